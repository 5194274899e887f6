// demo-assets' reading of the user's logo, for `make` (make.cpp): GdkPixbuf with Debian's
// loaders decodes it (CMYK JPEG, WebP with alpha, SVG rendered at the size it is fitted to, an
// animation's first frame). demo itself reads only the v.png that make writes, with SDL_image.
#include "assets.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cctype>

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

} // namespace

std::string read_logo(const std::string& path, int box, rgba_image& logo, std::string& note) {
    logo = rgba_image();
    note.clear();
    int w = 0, h = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &w, &h);
    if (format == nullptr)
        return "not an image of a kind this tool reads (PNG, JPEG, GIF, WebP, SVG, TIFF, BMP); "
               "save it as PNG";
    gchar* name = gdk_pixbuf_format_get_name(format);
    const bool scalable = gdk_pixbuf_format_is_scalable(format) != 0;
    const std::string kind = name != nullptr ? name : "";
    g_free(name);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = nullptr;
    if (scalable && w > 0 && h > 0) {
        // Drawn straight at the size of its box, so that it stays sharp.
        int fw = 0, fh = 0;
        fit_size(w, h, box, true, fw, fh);
        pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), fw, fh, TRUE, &error);
    } else {
        // GdkPixbuf 2.44 deprecates its animations with no successor of its own; they stay the
        // one way to tell an animation's first frame from a still, and 2.42 (Debian 12 and 13)
        // has nothing else.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(path.c_str(), &error);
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
            g_object_unref(animation);
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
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
