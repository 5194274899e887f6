// Scaling an image with a proper filter, once: demo-assets make fits a logo with it, and demo's
// start-up scales a show's images to the window with it when the show was made for another size.
#include "show.h"

#include <pixman.h>

#include <algorithm>
#include <cstdlib>

// A windowed sinc (Lanczos, three lobes) over the premultiplied pixels, as pixman's separable
// convolution does it: each output pixel a weighted sum of the source pixels under it, colour
// weighted by opacity, so that soft edges neither darken nor fringe. Outside the image the edge
// pixels go on, as ImageMagick's resize takes them. The words are in pixman's own layout,
// a8r8g8b8: in a8b8g8r8, pixman 0.42's convolution lets a negative lobe wrap round to full
// brightness.
bool resample_premultiplied(const std::vector<uint32_t>& in, int w, int h,
                            std::vector<uint32_t>& out, int fw, int fh) {
    if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0 || in.size() != size_t(w) * size_t(h))
        return false;
    std::vector<uint32_t> in_copy = in; // pixman takes the bits as writable
    out.assign(size_t(fw) * size_t(fh), 0);
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, in_copy.data(), w * 4);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, fw, fh, out.data(), fw * 4);
    bool done = false;
    if (from != nullptr && to != nullptr) {
        const double sx = double(w) / fw, sy = double(h) / fh;
        pixman_transform_t scale;
        pixman_transform_init_scale(&scale, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
        pixman_image_set_transform(from, &scale);
        // When shrinking, the kernel spreads over the source pixels one output pixel covers.
        int n = 0;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, pixman_double_to_fixed(std::max(sx, 1.0)),
            pixman_double_to_fixed(std::max(sy, 1.0)), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
            PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_LANCZOS3, 4, 4);
        if (params != nullptr &&
            pixman_image_set_filter(from, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n)) {
            pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
            pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, fw, fh);
            // The sinc's lobes can ring a colour above its opacity; premultiplied, it cannot be.
            for (uint32_t& p : out) {
                const uint32_t a = p >> 24;
                uint32_t c[3] = {p >> 16 & 0xff, p >> 8 & 0xff, p & 0xff};
                for (uint32_t& v : c)
                    v = std::min(v, a);
                p = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
            }
            done = true;
        }
        free(params);
    }
    if (from != nullptr)
        pixman_image_unref(from);
    if (to != nullptr)
        pixman_image_unref(to);
    return done;
}

// Black has no opacity and every other colour full opacity, so the scaled edge is what it would
// be over black. A pixel less than a sixteenth covered (the sinc's faint ringing outside an
// edge) is see-through again, so that stars still show right up to the ink; a covered one that
// came out black is lifted to (1, 1, 1), as make lifts an opaque black.
bool resample_shown(const std::vector<uint32_t>& rgb, int w, int h, std::vector<uint32_t>& out,
                    int fw, int fh) {
    std::vector<uint32_t> in(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i)
        in[i] = (rgb[i] & 0xffffff) != 0 ? 0xff000000u | rgb[i] : 0;
    if (!resample_premultiplied(in, w, h, out, fw, fh))
        return false;
    for (uint32_t& p : out) {
        const uint32_t colour = p & 0xffffff;
        p = (p >> 24) < 16 ? 0 : colour != 0 ? colour : 0x010101;
    }
    return true;
}
