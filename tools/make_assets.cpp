// Draws the sample logo (v.png) and letter strip (letters.png) that the build puts beside the
// programs. Run by the build: make_assets <bold font .ttf> <output folder>.
//
// The program shows both images without their alpha channel and treats pure black as see-through
// when it rotates them, so every pixel is stored premultiplied: what the picture looks like over
// the black window, with black wherever nothing is drawn.
#include "../src/demo.h"
#include "png_write.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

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
    canvas(int width, int height)
        : w(width), h(height), rgb(size_t(w) * h, {0, 0, 0}), cover(size_t(w) * h, 0) {}

    // Paints where inside(x, y) holds, with 4 x 4 samples a pixel for smooth edges.
    template <class Inside, class Paint> void fill(Inside inside, Paint paint) {
        const int n = 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int hits = 0;
                for (int sy = 0; sy < n; ++sy)
                    for (int sx = 0; sx < n; ++sx)
                        hits += inside(x + (sx + 0.5f) / n, y + (sy + 0.5f) / n) ? 1 : 0;
                if (hits == 0)
                    continue;
                const float a = float(hits) / (n * n);
                const colour c = paint(x + 0.5f, y + 0.5f);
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

// A neon ring with the hue running round it, a bold chevron in its upper half and a few
// sparkles; its middle stays open so the letter row shows through.
rgba_image draw_logo() {
    const int size = 340;
    const float c = size / 2.0f;
    canvas cv(size, size);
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
            [](float, float) {
                return colour{1.0f, 0.97f, 0.75f};
            });
    return cv.image();
}

// The strip: five letters in their columns, warm gold fading to orange downward.
bool draw_letters(const char* font_path, rgba_image& strip) {
    const char word[] = "BREAK";
    const int height = 56;
    strip = rgba_image(270, height);

    // The largest size at which every letter fits its column with a margin.
    TTF_Font* font = nullptr;
    for (int size = 48; size >= 8 && font == nullptr; --size) {
        font = TTF_OpenFont(font_path, size);
        if (font == nullptr)
            return false;
        bool fits = TTF_FontHeight(font) <= height;
        for (int i = 0; i < 5 && fits; ++i) {
            int w = 0, h = 0;
            const char glyph[2] = {word[i], 0};
            TTF_SizeText(font, glyph, &w, &h);
            fits = w <= lls_pos[i].width - 4;
        }
        if (!fits) {
            TTF_CloseFont(font);
            font = nullptr;
        }
    }
    if (font == nullptr)
        return false;

    const SDL_Color white = {255, 255, 255, 255};
    for (int i = 0; i < 5; ++i) {
        const char glyph[2] = {word[i], 0};
        SDL_Surface* s = TTF_RenderText_Blended(font, glyph, white);
        if (s == nullptr) {
            TTF_CloseFont(font);
            return false;
        }
        SDL_LockSurface(s);
        const int x0 = lls_pos[i].offset + (lls_pos[i].width - s->w) / 2;
        const int y0 = (height - s->h) / 2;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                const int sx = x0 + x, sy = y0 + y;
                if (sx < lls_pos[i].offset || sx >= lls_pos[i].offset + lls_pos[i].width ||
                    sy < 0 || sy >= height)
                    continue;
                const Uint32 p = static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x];
                const float a = float((p & s->format->Amask) >> s->format->Ashift) / 255.0f;
                const colour c =
                    mix(colour{1.0f, 0.93f, 0.35f}, colour{1.0f, 0.45f, 0.1f}, float(sy) / height);
                strip.set(sx, sy, uint8_t(c.r * a * 255), uint8_t(c.g * a * 255),
                          uint8_t(c.b * a * 255), uint8_t(a * 255));
            }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make_assets <bold font .ttf> <output folder>\n");
        return 2;
    }
    const std::string out = argv[2];
    if (TTF_Init() == -1) {
        fprintf(stderr, "make_assets: cannot init SDL_ttf\n");
        return 1;
    }
    rgba_image strip;
    const bool letters_ok = draw_letters(argv[1], strip);
    TTF_Quit();
    if (!letters_ok) {
        fprintf(stderr, "make_assets: cannot render the letters with %s\n", argv[1]);
        return 1;
    }
    if (!write_png(out + "/v.png", draw_logo()) || !write_png(out + "/letters.png", strip)) {
        fprintf(stderr, "make_assets: cannot write the images into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
