// demo-assets' reading of the user's logo, for `make` (make.cpp): GdkPixbuf with Debian's
// loaders decodes it (CMYK JPEG, WebP with alpha, SVG rendered at the size it is fitted to, an
// animation's first frame). demo itself reads only the v.png that make writes, with SDL_image.
#include "assets.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// The pixbuf's pixels as 8-bit RGBA composited onto black and stored premultiplied, as
// onto_black leaves an SDL surface.
rgba_image from_pixbuf(const GdkPixbuf* pixbuf) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != 0;
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 || w <= 0 || h <= 0)
        return rgba_image();
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    rgba_image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guint8* p = pixels + size_t(y) * stride + size_t(x) * channels;
            const int a = alpha ? p[3] : 255;
            out.set(x, y, uint8_t((p[0] * a + 127) / 255), uint8_t((p[1] * a + 127) / 255),
                    uint8_t((p[2] * a + 127) / 255), uint8_t(a));
        }
    return out;
}

uint32_t big_endian(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

uint32_t little_endian(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at + 3])) << 24 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at]);
}

// For a file that begins as SVG text does, what its decoder says of it; "" for any other file.
std::string svg_fault(const std::string& path) {
    gchar* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &bytes, &size, nullptr))
        return "";
    const std::string head(bytes, std::min<gsize>(size, 1024));
    std::string why;
    GError* error = nullptr;
    GdkPixbufLoader* loader = head.find("<svg") != std::string::npos
                                  ? gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr)
                                  : nullptr;
    if (loader != nullptr) {
        const bool written =
            gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes), size, &error);
        if (!gdk_pixbuf_loader_close(loader, written ? &error : nullptr) || !written)
            why = error != nullptr && error->message != nullptr ? error->message
                                                                : "an SVG that does not read whole";
        g_object_unref(loader);
    }
    if (error != nullptr)
        g_error_free(error);
    g_free(bytes);
    // One line, as the rest of ours: its line ends made spaces, and a word's capital (not an
    // abbreviation's, "XML") made small.
    for (char& c : why)
        if (c == '\n' || c == '\r')
            c = ' ';
    why.erase(why.find_last_not_of(' ') + 1);
    if (why.size() > 1 && !isupper(static_cast<unsigned char>(why[1])))
        why[0] = char(tolower(static_cast<unsigned char>(why[0])));
    return why;
}

} // namespace

// Each format says where it ends, and its decoders make do without the rest: JPEG's fills it in
// grey, WebP's too, and a PNG's rows missing are never drawn.
bool cut_short(const std::string& b) {
    if (b.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) {
        // Chunk after chunk, to the IEND that closes every PNG.
        for (size_t at = 8; at + 8 <= b.size();) {
            if (b.compare(at + 4, 4, "IEND") == 0)
                return at + 12 > b.size(); // its length, type and CRC whole
            at += 12 + size_t(big_endian(b, at));
        }
        return true;
    }
    if (b.compare(0, 2, "\xff\xd8", 2) == 0) {
        // The image ends at the EOI marker after its last scan; a scan's data never holds it,
        // since a 0xff there is always followed by 0.
        const size_t scan = b.rfind("\xff\xda", std::string::npos, 2);
        return scan == std::string::npos || b.find("\xff\xd9", scan, 2) == std::string::npos;
    }
    if (b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0 && b.size() >= 12)
        return b.size() < size_t(little_endian(b, 4)) + 8; // the length the header gives
    if (b.compare(0, 3, "GIF") == 0)
        return b.find_last_not_of('\0') == std::string::npos || b[b.find_last_not_of('\0')] != ';';
    if (b.compare(0, 2, "BM") == 0 && b.size() >= 6)
        return b.size() < size_t(little_endian(b, 2));
    return false;
}

std::string read_logo(const std::string& path, int box, rgba_image& logo, std::string& note) {
    logo = rgba_image();
    note.clear();
    int w = 0, h = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &w, &h);
    if (format == nullptr) {
        // An SVG that does not parse (cut short, say) is not even known for one: its decoder
        // says why.
        const std::string why = svg_fault(path);
        if (!why.empty())
            return why + "; save it whole as PNG";
        return "not an image of a kind this tool reads (PNG, JPEG, GIF, WebP, SVG, TIFF, BMP); "
               "save it as PNG";
    }
    gchar* name = gdk_pixbuf_format_get_name(format);
    const bool scalable = gdk_pixbuf_format_is_scalable(format) != 0;
    const std::string kind = name != nullptr ? name : "";
    g_free(name);
    // The whole file through a loader, which is told where it ends: a file cut short is
    // refused with the decoder's reason, where reading it from the file would give what was
    // decoded before the end and grey after it.
    GError* error = nullptr;
    GdkPixbuf* pixbuf = nullptr;
    gchar* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &bytes, &size, &error))
        bytes = nullptr;
    else if (cut_short(std::string(bytes, size))) {
        g_free(bytes);
        return CUT_SHORT + std::string("; save it whole as PNG");
    }
    GdkPixbufLoader* loader = bytes != nullptr ? gdk_pixbuf_loader_new() : nullptr;
    if (loader != nullptr) {
        if (scalable && w > 0 && h > 0) {
            // Drawn straight at the size of its box, so that it stays sharp.
            int fw = 0, fh = 0;
            fit_size(w, h, box, true, fw, fh);
            gdk_pixbuf_loader_set_size(loader, fw, fh);
        }
        const bool written =
            gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes), size, &error);
        // Closed either way; its reason is wanted only when the writing had none.
        const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
        // GdkPixbuf 2.44 deprecates its animations with no successor of its own; they stay the
        // one way to tell an animation's first frame from a still, and 2.42 (Debian 12 and 13)
        // has nothing else.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GdkPixbufAnimation* animation =
            written && closed ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
        if (animation != nullptr) {
            if (!gdk_pixbuf_animation_is_static_image(animation))
                note = "took the first frame of the animated " +
                       std::string(kind == "gif"    ? "GIF"
                                   : kind == "webp" ? "WebP"
                                                    : "image") +
                       " " + path;
            pixbuf = gdk_pixbuf_animation_get_static_image(animation);
            if (pixbuf != nullptr)
                g_object_ref(pixbuf);
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(loader);
    }
    g_free(bytes);
    if (pixbuf == nullptr) {
        std::string why = error != nullptr && error->message != nullptr ? error->message : "";
        if (error != nullptr)
            g_error_free(error);
        if (!why.empty())
            why[0] = char(tolower(static_cast<unsigned char>(why[0])));
        return (why.empty() ? std::string("cannot be read") : why) + "; save it as PNG";
    }
    logo = from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    if (logo.w == 0)
        return "holds pixels of a kind this tool cannot take; save it as 8-bit PNG";
    return "";
}
