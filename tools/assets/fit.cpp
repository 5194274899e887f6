// demo-assets' logo fitting, for `make` (make.cpp): the size a logo takes in the show's box, its
// resampling with pixman, and the lifting of its opaque blacks, which demo would show as
// see-through, and the fit that keeps a spinning logo's ink clear of the caption. Also what
// check.cpp asks of a logo's border and its ink.
#include "assets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void fit_size(int w, int h, int box, bool grow, int& fw, int& fh) {
    fw = w;
    fh = h;
    if (w <= 0 || h <= 0 || (!grow && w <= box && h <= box))
        return;
    // The longer side becomes the box exactly; the shorter keeps the proportion, rounded.
    if (w >= h) {
        fw = box;
        fh = std::max(1, int(std::lround(double(h) * box / w)));
    } else {
        fh = box;
        fw = std::max(1, int(std::lround(double(w) * box / h)));
    }
}

// Scaled as the show library scales (resample_premultiplied), in its word layout.
rgba_image resample(const rgba_image& src, int fw, int fh) {
    if (fw == src.w && fh == src.h)
        return src;
    std::vector<uint32_t> in(size_t(src.w) * src.h), out;
    for (size_t i = 0; i < in.size(); ++i) {
        const uint8_t* p = &src.px[i * 4];
        in[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    rgba_image result;
    if (!resample_premultiplied(in, src.w, src.h, out, fw, fh))
        return result;
    result = rgba_image(fw, fh);
    for (size_t i = 0; i < out.size(); ++i) {
        uint8_t* p = &result.px[i * 4];
        p[0] = uint8_t(out[i] >> 16);
        p[1] = uint8_t(out[i] >> 8);
        p[2] = uint8_t(out[i]);
        p[3] = uint8_t(out[i] >> 24);
    }
    return result;
}

long lift_blacks(rgba_image& img) {
    long lifted = 0;
    for (size_t i = 0; i < img.px.size(); i += 4) {
        uint8_t* p = &img.px[i];
        if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] >= kOpaqueEnough) {
            p[0] = p[1] = p[2] = 1;
            ++lifted;
        }
    }
    return lifted;
}

bool one_colour_border(const rgba_image& img, uint32_t& rgb) {
    if (img.w < 3 || img.h < 3)
        return false;
    const uint8_t* first = &img.px[0];
    bool same = true;
    auto look = [&](int x, int y) {
        const uint8_t* p = &img.px[(size_t(y) * img.w + x) * 4];
        same = same && p[3] == 255 && std::abs(p[0] - first[0]) <= kBorderLevels &&
               std::abs(p[1] - first[1]) <= kBorderLevels &&
               std::abs(p[2] - first[2]) <= kBorderLevels;
    };
    for (int x = 0; x < img.w && same; ++x) {
        look(x, 0);
        look(x, img.h - 1);
    }
    for (int y = 0; y < img.h && same; ++y) {
        look(0, y);
        look(img.w - 1, y);
    }
    // A black border is the window's own black.
    if (!same || std::max({first[0], first[1], first[2]}) <= kBorderLevels)
        return false;
    rgb = uint32_t(first[0]) << 16 | uint32_t(first[1]) << 8 | first[2];
    return true;
}

std::string square_warning(uint32_t rgb) {
    char colour[16];
    snprintf(colour, sizeof colour, "#%06x", unsigned(rgb));
    return std::string("is opaque with a border of one colour (") + colour +
           "), so it shows as a turning square: " + named("{tool} make --logo") +
           " keys that background out";
}

namespace {

// The mean colour of the outer edge, if every edge pixel is within kBorderLevels of it.
bool even_border(const rgba_image& img, int rgb[3]) {
    long sum[3] = {0, 0, 0}, n = 0;
    auto edge = [&](auto f) {
        for (int x = 0; x < img.w; ++x) {
            f(x, 0);
            f(x, img.h - 1);
        }
        for (int y = 1; y + 1 < img.h; ++y) {
            f(0, y);
            f(img.w - 1, y);
        }
    };
    edge([&](int x, int y) {
        const uint8_t* p = &img.px[(size_t(y) * img.w + x) * 4];
        for (int c = 0; c < 3; ++c)
            sum[c] += p[c];
        ++n;
    });
    for (int c = 0; c < 3; ++c)
        rgb[c] = int((sum[c] + n / 2) / n);
    bool even = true;
    edge([&](int x, int y) {
        const uint8_t* p = &img.px[(size_t(y) * img.w + x) * 4];
        for (int c = 0; c < 3; ++c)
            even = even && std::abs(p[c] - rgb[c]) <= kBorderLevels;
    });
    return even;
}

} // namespace

double key_out_background(rgba_image& img, uint32_t& rgb, bool keep_inside, enclosed_parts& parts) {
    parts = enclosed_parts();
    if (img.w < 3 || img.h < 3)
        return 0;
    for (size_t i = 3; i < img.px.size(); i += 4)
        if (img.px[i] != 255)
            return 0; // it has see-through pixels of its own
    int bg[3];
    if (!even_border(img, bg))
        return 0;
    rgb = uint32_t(bg[0]) << 16 | uint32_t(bg[1]) << 8 | uint32_t(bg[2]);
    auto near = [&](size_t i) {
        const uint8_t* p = &img.px[i * 4];
        return std::abs(p[0] - bg[0]) <= kKeyLevels && std::abs(p[1] - bg[1]) <= kKeyLevels &&
               std::abs(p[2] - bg[2]) <= kKeyLevels;
    };
    // The background: what is near the border's colour and joined to the edge, side by side.
    const size_t n = size_t(img.w) * img.h;
    std::vector<uint8_t> out(n, 0);
    std::vector<size_t> todo;
    for (int x = 0; x < img.w; ++x)
        for (int y : {0, img.h - 1})
            todo.push_back(size_t(y) * img.w + x);
    for (int y = 0; y < img.h; ++y)
        for (int x : {0, img.w - 1})
            todo.push_back(size_t(y) * img.w + x);
    long keyed = 0;
    while (!todo.empty()) {
        const size_t i = todo.back();
        todo.pop_back();
        if (out[i] || !near(i))
            continue;
        out[i] = 1;
        ++keyed;
        const int x = int(i % img.w), y = int(i / img.w);
        if (x > 0)
            todo.push_back(i - 1);
        if (x + 1 < img.w)
            todo.push_back(i + 1);
        if (y > 0)
            todo.push_back(i - img.w);
        if (y + 1 < img.h)
            todo.push_back(i + img.w);
    }
    if (keyed == long(n)) {
        rgb = 0;
        return 0; // one colour all over: nothing would be left of it
    }
    // What the logo encloses of the background's colour (a ring's inside, the counters of its
    // letters) is background too when there is room in it for a square of kInsideSide: a
    // thinner part (a line, a highlight) is the artwork's own, and stays.
    std::vector<uint8_t> enclosed(n, 0);
    for (size_t i = 0; i < n; ++i)
        enclosed[i] = !out[i] && near(i);
    const int r = kInsideSide / 2;
    std::vector<uint8_t> seen(n, 0);
    for (size_t start = 0; start < n; ++start) {
        if (!enclosed[start] || seen[start])
            continue;
        // One part, side by side, and whether a square fits in it anywhere.
        std::vector<size_t> part = {start};
        seen[start] = 1;
        bool roomy = false;
        for (size_t k = 0; k < part.size(); ++k) {
            const size_t i = part[k];
            const int x = int(i % img.w), y = int(i / img.w);
            if (!roomy && x >= r && y >= r && x + r < img.w && y + r < img.h) {
                bool all = true;
                for (int dy = -r; dy <= r && all; ++dy)
                    for (int dx = -r; dx <= r && all; ++dx)
                        all = enclosed[size_t(y + dy) * img.w + size_t(x + dx)] != 0;
                roomy = all;
            }
            const size_t next[4] = {x > 0 ? i - 1 : i, x + 1 < img.w ? i + 1 : i,
                                    y > 0 ? i - img.w : i, y + 1 < img.h ? i + img.w : i};
            for (size_t j : next)
                if (enclosed[j] && !seen[j]) {
                    seen[j] = 1;
                    part.push_back(j);
                }
        }
        if (!roomy) {
            ++parts.thin_kept;
        } else if (keep_inside) {
            ++parts.kept;
        } else {
            ++parts.keyed;
            for (size_t i : part)
                out[i] = 1;
            keyed += long(part.size());
        }
    }
    // Pixels within two of the background are partly of its colour, as an edge drawn onto it
    // is: each gets the least opacity its colour allows, and that much of the background's
    // colour taken out, which leaves it blended onto black.
    auto beside = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < img.w && v < img.h && out[size_t(v) * img.w + u])
                    return true;
            }
        return false;
    };
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const size_t i = size_t(y) * img.w + x;
            uint8_t* p = &img.px[i * 4];
            if (out[i]) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            if (!beside(x, y))
                continue;
            double alpha = 0;
            for (int c = 0; c < 3; ++c)
                alpha = std::max(alpha, p[c] > bg[c]   ? double(p[c] - bg[c]) / (255 - bg[c])
                                        : p[c] < bg[c] ? double(bg[c] - p[c]) / bg[c]
                                                       : 0.0);
            const int a = int(std::lround(255 * std::min(1.0, alpha)));
            for (int c = 0; c < 3; ++c)
                p[c] =
                    uint8_t(std::clamp(int(std::lround(p[c] - (255 - a) * bg[c] / 255.0)), 0, a));
            p[3] = uint8_t(a);
        }
    return double(keyed) / double(n);
}

double box_covered(const rgba_image& img) {
    long ink = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            ink += inked(img, x, y);
    return img.w > 0 && img.h > 0 ? double(ink) / (double(img.w) * img.h) : 0;
}

std::string rectangle_warning(double covered) {
    return "covers " + std::to_string(int(covered * 100)) +
           " % of its box, so it shows as a turning rectangle: give it a see-through background";
}

// Relative luminance of an 8-bit sRGB colour, as the contrast of web colours is reckoned.
static double luminance(const uint8_t* p) {
    double l = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
        const double v = p[c] / 255.0;
        l += weight[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return l;
}

double contrast_on_black(const uint8_t* rgb) {
    return (luminance(rgb) + 0.05) / 0.05;
}

double dark_ink_share(const rgba_image& img) {
    long ink = 0, dark = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if (inked(img, x, y)) {
                ++ink;
                dark += contrast_on_black(&img.px[(size_t(y) * img.w + x) * 4]) < kInkContrast;
            }
    return ink > 0 ? double(dark) / double(ink) : 0;
}

std::string dark_warning(double share) {
    char ratio[16];
    snprintf(ratio, sizeof ratio, "%g", kInkContrast);
    return std::to_string(int(std::lround(share * 100))) +
           " % of its ink is too dark to stand out on the show's black (under " + ratio +
           ":1 against it), so the logo can hardly be seen";
}

void recolour_ink(rgba_image& img, uint32_t rgb) {
    const uint8_t c[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    for (size_t i = 0; i < img.px.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            img.px[i + k] = uint8_t((c[k] * img.px[i + 3] + 127) / 255);
}

bool inked(const rgba_image& img, int x, int y) {
    const uint8_t* p = &img.px[(size_t(y) * img.w + x) * 4];
    return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

std::vector<ink_row> ink_rows(const rgba_image& logo) {
    std::vector<ink_row> rows;
    for (int y = 0; y < logo.h; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < logo.w; ++x)
            if (inked(logo, x, y)) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (first >= 0)
            rows.push_back({y, first, last + 1});
    }
    return rows;
}

int lowest_row(double reach, int logo_h, int h, const stage& st, int rise, double turning) {
    const double r = double(h) / logo_h;
    return int(std::ceil(logo_target(false, h, st, rise, turning * r) + reach * r)) - 1;
}

int clear_height(double reach, int logo_h, const std::vector<caption_band>& bands, const stage& st,
                 double turning) {
    int h = logo_h;
    for (const caption_band& b : bands)
        while (h > 1 && lowest_row(reach, logo_h, h, st, b.rise, turning) >= b.top)
            --h;
    return h;
}

int spin_clear_height(const rgba_image& logo, const std::vector<caption_band>& bands,
                      const stage& st) {
    const double turning = turning_reach(ink_rows(logo), logo.w, logo.h);
    return clear_height(turning, logo.h, bands, st, turning);
}
