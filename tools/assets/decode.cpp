// demo-assets' decoding of the user's logo, for `make`, in the child process that bounded.cpp
// runs it in: GdkPixbuf with Debian's loaders decodes it (CMYK JPEG, WebP with alpha, SVG
// rendered at the size it is fitted to, an animation's first frame). demo itself reads only the
// v.png that make writes, with SDL_image.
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

namespace {

const char* const UNLISTED = "not an image of a kind this tool reads (PNG, JPEG, GIF, WebP, SVG, "
                             "TIFF, BMP); save it as PNG";

// Whether the bytes begin as an SVG does: XML text (after a byte-order mark and white space)
// with an svg element in its first 64 KB, or gzip's magic, as a .svgz has.
bool looks_like_svg(const std::string& b) {
    if (b.size() >= 2 && uint8_t(b[0]) == 0x1f && uint8_t(b[1]) == 0x8b)
        return true;
    size_t at = b.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    while (at < b.size() && isspace(static_cast<unsigned char>(b[at])))
        ++at;
    return at < b.size() && b[at] == '<' && b.find("<svg", at) < std::min<size_t>(b.size(), 65536);
}

// What the loader is told once it knows the image's size, before it makes room for its pixels:
// an SVG is drawn straight at the size of its box, so that it stays sharp; an image past the
// limits is not read on (the writing stops, and the loader is asked for a pixel).
struct sizing {
    int box;
    int64_t w = 0, h = 0;
    bool too_large = false;
};

void size_prepared(GdkPixbufLoader* loader, int w, int h, gpointer data) {
    auto* s = static_cast<sizing*>(data);
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    if (format != nullptr && gdk_pixbuf_format_is_scalable(format) && w > 0 && h > 0) {
        int fw = 0, fh = 0;
        fit_size(w, h, s->box, true, fw, fh);
        gdk_pixbuf_loader_set_size(loader, fw, fh);
    } else if (!too_large(w, h).empty()) {
        s->w = w;
        s->h = h;
        s->too_large = true;
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }
}

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

std::string chunk(const std::string& tag, const std::string& body) {
    std::string out = tag;
    for (int i = 0; i < 4; ++i)
        out += char((body.size() >> (8 * i)) & 0xff);
    out += body;
    if (body.size() % 2 != 0)
        out += '\0';
    return out;
}

// An animated WebP's first frame as a still WebP of its own, or "" for any other file (a still
// WebP among them): the loaders decode every frame of an animation before they hand over the
// first, which for a large canvas is gigabytes.
std::string first_webp_frame(const std::string& b) {
    if (b.size() < 30 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WEBPVP8X") != 0 ||
        (uint8_t(b[20]) & 0x02) == 0)
        return "";
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t n = le32(b, at + 4);
        if (uint64_t(at) + 8 + n > b.size())
            return "";
        if (b.compare(at, 4, "ANMF") == 0 && n >= 16) {
            // Its frame: the width and height less one after the offsets, then its chunks.
            const std::string frame = b.substr(at + 8, n);
            const uint32_t w = 1 + (le32(frame, 6) & 0xffffff), h = 1 + (le32(frame, 9) & 0xffffff);
            std::string alpha, image;
            for (size_t in = 16; in + 8 <= frame.size();) {
                const uint32_t m = le32(frame, in + 4);
                if (uint64_t(in) + 8 + m > frame.size())
                    return "";
                const std::string tag = frame.substr(in, 4), body = frame.substr(in + 8, m);
                if (tag == "ALPH")
                    alpha = body;
                else if (tag == "VP8 " || tag == "VP8L")
                    image = chunk(tag, body);
                in += 8 + m + (m % 2);
            }
            if (image.empty())
                return "";
            std::string payload = "WEBP";
            if (!alpha.empty()) {
                std::string vp8x(10, '\0');
                vp8x[0] = 0x10; // its alpha
                for (int i = 0; i < 3; ++i) {
                    vp8x[size_t(4 + i)] = char(((w - 1) >> (8 * i)) & 0xff);
                    vp8x[size_t(7 + i)] = char(((h - 1) >> (8 * i)) & 0xff);
                }
                payload += chunk("VP8X", vp8x) + chunk("ALPH", alpha);
            }
            payload += image;
            return chunk("RIFF", payload);
        }
        at += 8 + n + (n % 2);
    }
    return "";
}

} // namespace

std::string decode_logo(const std::string& path, int box, rgba_image& logo, std::string& note) {
    logo = rgba_image();
    note.clear();
    std::string bytes;
    if (const int error = read_file(path, bytes))
        return reason(error);
    // The header first: a size past the limits, or a header no file of its kind has, is told
    // before any decoder makes room for its pixels.
    const image_header head = read_header(bytes);
    if (!head.damaged.empty())
        return "a " + head.kind + " file that cannot be read: " + head.damaged + "; save it as PNG";
    if (const std::string big = too_large(head.w, head.h); !big.empty())
        return big + "; save it as PNG at the size it is shown";
    // The whole file through a loader, which is told where it ends: a file cut short is
    // refused, where the decoder would give what was decoded before the end and grey after it.
    if (cut_short(bytes))
        return CUT_SHORT + std::string("; save it whole as PNG");
    // Of the kinds with no header read here, SVG alone is taken: GdkPixbuf's loaders for the
    // others (TGA, ICO, XPM, ...) would make room for whatever their few bytes say.
    if (head.kind.empty() && !looks_like_svg(bytes))
        return UNLISTED;
    const std::string first = first_webp_frame(bytes);
    if (!first.empty()) {
        bytes = first;
        note = "took the first frame of the animated WebP " + path;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf = nullptr;
    std::string kind;
    sizing size{box};
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(size_prepared), &size);
    // In pieces, so that an image whose size is told too large is read no further.
    bool written = true;
    for (size_t at = 0; written && !size.too_large && at < bytes.size(); at += 1 << 16)
        written =
            gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()) + at,
                                    std::min<size_t>(1 << 16, bytes.size() - at), &error);
    // Closed either way; its reason is wanted only when the writing had none.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    const bool unknown = error != nullptr && error->domain == GDK_PIXBUF_ERROR &&
                         error->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    if (GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader)) {
        gchar* name = gdk_pixbuf_format_get_name(format);
        kind = name != nullptr ? name : "";
        g_free(name);
    }
    // GdkPixbuf 2.44 deprecates its animations with no successor of its own; they stay the one
    // way to tell an animation's first frame from a still, and 2.42 (Debian 12 and 13) has
    // nothing else.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkPixbufAnimation* animation =
        written && closed && !size.too_large ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
    if (animation != nullptr) {
        if (!gdk_pixbuf_animation_is_static_image(animation) && note.empty())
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
    std::string why = error != nullptr && error->message != nullptr ? error->message : "";
    if (error != nullptr)
        g_error_free(error);
    if (size.too_large)
        return too_large(size.w, size.h) + "; save it as PNG at the size it is shown";
    if (pixbuf == nullptr) {
        // An SVG that does not parse (cut short, say): its decoder says why.
        const std::string svg = svg_fault(path);
        if (!svg.empty())
            return svg + "; save it as PNG";
        if (head.kind.empty() && (unknown || kind.empty()))
            return UNLISTED;
        // A word's capital made small, not an abbreviation's ("BMP image has ...").
        if (why.size() > 1 && !isupper(static_cast<unsigned char>(why[1])))
            why[0] = char(tolower(static_cast<unsigned char>(why[0])));
        // The kind as it is spelled, GdkPixbuf's "svg" as SVG; an abbreviation that begins
        // with a vowel's sound takes "an" (an SVG).
        std::string what = !head.kind.empty() ? head.kind : kind;
        if (head.kind.empty())
            for (char& c : what)
                c = char(toupper(static_cast<unsigned char>(c)));
        const bool vowel = !what.empty() && strchr("AEFHILMNORSX", what[0]) != nullptr;
        return std::string(vowel ? "an " : "a ") + what + " file that cannot be read" +
               (why.empty() ? "" : ": " + why) + "; save it as PNG";
    }
    logo = from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    if (logo.w == 0)
        return "holds pixels of a kind this tool cannot take; save it as 8-bit PNG";
    return "";
}
