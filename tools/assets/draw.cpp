// demo-assets' drawing: the sample logo, the letter strip in the sample's style, and a user's
// logo composited onto black. demo_assets.cpp calls these for `make`.
//
// demo shows both images without their alpha channel and treats pure black as see-through when
// it rotates them, so every pixel is stored premultiplied: what the picture looks like over the
// black window, with black wherever nothing is drawn.
#include "assets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const int kStripHeight = 56;

struct colour {
    float r, g, b;
};

colour hue(float h) // h in turns; a fully saturated, bright colour
{
    auto ch = [h](float offset) {
        const float t = std::fabs(std::fmod(h * 6.0f + offset, 6.0f) - 3.0f) - 1.0f;
        return std::clamp(t, 0.0f, 1.0f);
    };
    return {ch(0.0f), ch(4.0f), ch(2.0f)};
}

colour mix(colour a, colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Accumulates coverage-weighted colour per pixel, then stores it premultiplied.
struct canvas {
    int w, h;
    std::vector<colour> rgb;
    std::vector<float> cover;
    float unit; // pixels to one unit of the drawing's coordinates
    canvas(int width, int height, float pixels_a_unit = 1)
        : w(width), h(height), rgb(size_t(w) * h, {0, 0, 0}), cover(size_t(w) * h, 0),
          unit(pixels_a_unit) {}

    // Paints where inside(x, y) holds, with 4 x 4 samples a pixel for smooth edges.
    template <class Inside, class Paint> void fill(Inside inside, Paint paint) {
        const int n = 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int hits = 0;
                for (int sy = 0; sy < n; ++sy)
                    for (int sx = 0; sx < n; ++sx)
                        hits += inside((x + (sx + 0.5f) / n) / unit, (y + (sy + 0.5f) / n) / unit)
                                    ? 1
                                    : 0;
                if (hits == 0)
                    continue;
                const float a = float(hits) / (n * n);
                const colour c = paint((x + 0.5f) / unit, (y + 0.5f) / unit);
                const size_t i = size_t(y) * w + x;
                rgb[i] = mix(rgb[i], c, a);
                cover[i] = cover[i] + a * (1 - cover[i]);
            }
    }

    rgba_image image() const {
        rgba_image img(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                auto byte = [](float v) {
                    return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255));
                };
                img.set(x, y, byte(rgb[i].r * cover[i]), byte(rgb[i].g * cover[i]),
                        byte(rgb[i].b * cover[i]), byte(cover[i]));
            }
        return img;
    }
};

bool inside_triangle(float px, float py, const float (&t)[6]) {
    auto side = [&](int a, int b) {
        return (t[b] - t[a]) * (py - t[a + 1]) - (t[b + 1] - t[a + 1]) * (px - t[a]);
    };
    const float d1 = side(0, 2), d2 = side(2, 4), d3 = side(4, 0);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

} // namespace

// A neon ring with the hue running round it, a bold chevron in its upper half and a few
// sparkles; its middle stays open so the letter row shows through. Drawn in the coordinates of
// 340 x 340, at size pixels square.
rgba_image draw_sample_logo(int size) {
    const float c = 340 / 2.0f;
    canvas cv(size, size, float(size) / 340);
    const float pi = 3.14159265f;

    cv.fill(
        [&](float x, float y) {
            const float r = std::hypot(x - c, y - c);
            return r <= 166 && r >= 150;
        },
        [&](float x, float y) {
            const float turn = (std::atan2(y - c, x - c) + pi) / (2 * pi);
            const float r = std::hypot(x - c, y - c);
            const float glow = 1.0f - std::fabs(r - 158) / 12.0f; // brighter along the middle
            return mix(hue(turn), colour{1, 1, 1}, std::max(0.0f, glow) * 0.45f);
        });

    // The chevron: two slanted bars meeting at a point above the centre.
    const float top = c - 118, tip = c - 34, half = 78, bar = 30;
    const float left[6] = {c - half, top, c - half + bar, top, c, tip};
    const float left2[6] = {c - half + bar, top, c + bar * 0.5f, tip - 26, c, tip};
    const float right[6] = {c + half, top, c + half - bar, top, c, tip};
    const float right2[6] = {c + half - bar, top, c - bar * 0.5f, tip - 26, c, tip};
    cv.fill(
        [&](float x, float y) {
            return inside_triangle(x, y, left) || inside_triangle(x, y, left2) ||
                   inside_triangle(x, y, right) || inside_triangle(x, y, right2);
        },
        [&](float, float y) {
            const float t = std::clamp((y - top) / (tip - top), 0.0f, 1.0f);
            return mix(colour{0.2f, 0.95f, 1.0f}, colour{1.0f, 0.25f, 0.85f}, t);
        });

    // Four-pointed sparkles in the lower half.
    const float sparkles[3][3] = {{c - 70, c + 92, 16}, {c + 64, c + 104, 11}, {c, c + 126, 8}};
    for (const auto& s : sparkles)
        cv.fill(
            [&](float x, float y) {
                const float dx = std::fabs(x - s[0]), dy = std::fabs(y - s[1]);
                return std::sqrt(dx) + std::sqrt(dy) <= std::sqrt(s[2]);
            },
            [](float, float) { return colour{1.0f, 0.97f, 0.75f}; });
    return cv.image();
}

namespace {

// The font at a size, with the width of one character at it; null when it does not open.
TTF_Font* open_at(const std::string& path, int size) {
    return TTF_OpenFont(path.c_str(), size);
}

int glyph_width(TTF_Font* font, uint16_t ch) {
    const Uint16 text[2] = {ch, 0};
    int w = 0, h = 0;
    return TTF_SizeUNICODE(font, text, &w, &h) == 0 ? w : 1 << 20;
}

// Whether a character fits its column with two pixels (at 640 x 480) to spare on either side.
bool fits(TTF_Font* font, uint16_t ch, int column, const stage& st) {
    return glyph_width(font, ch) <= glyph_columns(column, st).width - st.px(4);
}

// Paints one character centred in its column, warm gold fading to orange downward.
bool paint_glyph(TTF_Font* font, uint16_t ch, int column, rgba_image& strip, const stage& st) {
    const Uint16 text[2] = {ch, 0};
    const SDL_Color white = {255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderUNICODE_Blended(font, text, white);
    if (s == nullptr)
        return false;
    SDL_LockSurface(s);
    const glyph_span span = glyph_columns(column, st);
    const int x0 = span.offset + (span.width - s->w) / 2;
    const int y0 = (strip.h - s->h) / 2;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const int sx = x0 + x, sy = y0 + y;
            if (sx < span.offset || sx >= span.offset + span.width || sy < 0 || sy >= strip.h)
                continue;
            const Uint32 p = static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x];
            const float a = float((p & s->format->Amask) >> s->format->Ashift) / 255.0f;
            const colour c =
                mix(colour{1.0f, 0.93f, 0.35f}, colour{1.0f, 0.45f, 0.1f}, float(sy) / strip.h);
            strip.set(sx, sy, uint8_t(c.r * a * 255), uint8_t(c.g * a * 255),
                      uint8_t(c.b * a * 255), uint8_t(a * 255));
        }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

} // namespace

// One size for all five, the largest at which each fits its column, but not below three fifths
// of the largest whose line fits the strip's height; a character still too wide at that size is
// set smaller on its own until it fits.
std::string draw_letter_strip(const std::string& font_path, const std::vector<uint16_t>& text,
                              rgba_image& strip, const stage& st) {
    const std::string cannot = "cannot set the letters in " + font_path;
    const int strip_h = st.px(kStripHeight);
    int tallest = 0;
    for (int size = st.px(48); size >= 6 && tallest == 0; --size) {
        TTF_Font* font = open_at(font_path, size);
        if (font == nullptr)
            return font_path + " does not open as a font";
        if (TTF_FontHeight(font) <= strip_h)
            tallest = size;
        TTF_CloseFont(font);
    }
    if (tallest == 0)
        return cannot;
    int common = std::max(6, tallest * 3 / 5);
    for (int size = tallest; size > common; --size) {
        TTF_Font* font = open_at(font_path, size);
        bool all = font != nullptr;
        for (int i = 0; i < 5 && all; ++i)
            all = fits(font, text[size_t(i)], i, st);
        if (font != nullptr)
            TTF_CloseFont(font);
        if (all) {
            common = size;
            break;
        }
    }
    strip = rgba_image(strip_width(st), strip_h);
    for (int i = 0; i < 5; ++i) {
        TTF_Font* font = nullptr;
        for (int size = common; size >= 4; --size) {
            font = open_at(font_path, size);
            if (font == nullptr || fits(font, text[size_t(i)], i, st) || size == 4)
                break;
            TTF_CloseFont(font);
            font = nullptr;
        }
        const bool painted = font != nullptr && paint_glyph(font, text[size_t(i)], i, strip, st);
        if (font != nullptr)
            TTF_CloseFont(font);
        if (!painted)
            return cannot;
    }
    return "";
}

// Colour-keyed images have their key's pixels made see-through; an image without transparency
// is opaque throughout, whatever the conversion left in alpha.
rgba_image raw_rgba(SDL_Surface* image) {
    SDL_PixelFormat rgba = {};
    rgba.BitsPerPixel = 32;
    rgba.BytesPerPixel = 4;
    rgba.Rmask = 0x000000ff;
    rgba.Gmask = 0x0000ff00;
    rgba.Bmask = 0x00ff0000;
    rgba.Amask = 0xff000000;
    rgba.Gshift = 8;
    rgba.Bshift = 16;
    rgba.Ashift = 24;
    rgba.alpha = 255;
    SDL_Surface* s = SDL_ConvertSurface(image, &rgba, SDL_SWSURFACE);
    if (s == nullptr)
        return rgba_image();
    rgba_image out(image->w, image->h);
    const bool opaque = image->format->Amask == 0 && (image->flags & SDL_SRCCOLORKEY) == 0;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        uint8_t* row = out.at(0, y);
        memcpy(row, static_cast<const uint8_t*>(s->pixels) + y * s->pitch, size_t(s->w) * 4);
        if (opaque)
            for (int x = 0; x < s->w; ++x)
                row[x * 4 + 3] = 255;
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return out;
}

// Each pixel's colour weighted by its opacity, over black; what was see-through stays so, and
// black.
rgba_image onto_black(SDL_Surface* image) {
    rgba_image out = raw_rgba(image);
    for (size_t i = 0; i < out.px.size(); i += 4) {
        const int a = out.px[i + 3];
        for (size_t c = 0; c < 3; ++c)
            out.px[i + c] = uint8_t((out.px[i + c] * a + 127) / 255);
    }
    return out;
}
