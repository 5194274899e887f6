// The direct drawing of turned images against the library it stands for: for a table of sizes,
// angles, zooms and places, the window comes out byte for byte as rotozoomSurface and the
// colour-keyed blit leave it. The sanitizer builds run the same table, so a read outside a
// surface shows too.
#include "support.h"

#include <SDL_rotozoom.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// A source of the window's format: random colours, a fifth of them pure black (the key), and
// top bytes of every kind, 0xff000000 (black with its top byte set) among them.
SDL_Surface* noisy_source(int w, int h, std::mt19937& rng) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0);
    for (int y = 0; y < h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            const unsigned kind = rng() % 10;
            row[x] = kind < 2    ? 0u
                     : kind == 2 ? 0xff000000u
                     : kind == 3 ? rng() | 0xff000000u
                                 : rng();
        }
    }
    return s;
}

void fill_window(SDL_Surface* s, Uint32 seed) {
    auto* p = static_cast<Uint32*>(s->pixels);
    for (int i = 0; i < s->pitch / 4 * s->h; ++i)
        p[i] = seed * 2654435761u + Uint32(i) * 40503u;
}

struct drawing {
    int w, h;
    double angle, zoom;
    int x, y; // the centre, as the logo is placed
};

std::string describe(const drawing& d) {
    std::ostringstream out;
    out.precision(17);
    out << d.w << " x " << d.h << " turned " << d.angle << " zoomed " << d.zoom << " at (" << d.x
        << ", " << d.y << ")";
    return out.str();
}

class Turned : public testing::Test {
  protected:
    void SetUp() override {
        reset_seams();
        seams.record_calls = false;
        saved_ = screen;
        screen = make_screen();
        reference_ = make_screen();
    }
    void TearDown() override {
        SDL_FreeSurface(screen);
        SDL_FreeSurface(reference_);
        screen = saved_;
        reset_seams();
    }

    // "" when the direct drawing leaves the window as the library does, else what differs.
    std::string compare(const drawing& d, SDL_Surface* src) {
        fill_window(screen, Uint32(d.x * 31 + d.y));
        fill_window(reference_, Uint32(d.x * 31 + d.y));
        SDL_Surface* made = rotozoomSurface(src, d.angle, d.zoom, 0);
        if (made == nullptr)
            return "the library made nothing";
        // The blit as the program made it before: with the colour key and without the
        // run-length encoding, which would keep the top byte where the plain blit clears it.
        SDL_SetColorKey(made, SDL_SRCCOLORKEY, made->format->colorkey);
        SDL_Rect at = logo_rect(d.x, d.y, made->w, made->h);
        SDL_UpperBlit(made, nullptr, reference_, &at);
        const int made_w = made->w, made_h = made->h;
        SDL_FreeSurface(made);

        if (!draws_directly(src, screen, d.angle, d.zoom))
            return "not drawn directly";
        turned_image image;
        if (!turn_image(src, d.angle, d.zoom, image))
            return "nothing turned";
        if (image.made != nullptr || image.w != made_w || image.h != made_h)
            return "turned to " + std::to_string(image.w) + " x " + std::to_string(image.h) +
                   ", the library to " + std::to_string(made_w) + " x " + std::to_string(made_h);
        draw_turned(image, logo_rect(d.x, d.y, image.w, image.h));
        for (int y = 0; y < screen->h; ++y) {
            const auto* ours = reinterpret_cast<const Uint32*>(
                static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch);
            const auto* theirs = reinterpret_cast<const Uint32*>(
                static_cast<const uint8_t*>(reference_->pixels) + y * reference_->pitch);
            for (int x = 0; x < screen->w; ++x)
                if (ours[x] != theirs[x]) {
                    std::ostringstream out;
                    out << std::hex << "pixel (" << std::dec << x << ", " << y << ") is 0x"
                        << std::hex << ours[x] << ", the library's 0x" << theirs[x];
                    return out.str();
                }
        }
        return "";
    }

    SDL_Surface* saved_ = nullptr;
    SDL_Surface* reference_ = nullptr;
};

// Every combination of a few sizes, the angles where the library changes path or where the
// arithmetic is exact, and the zooms at both ends of the animation's and beyond.
TEST_F(Turned, TheTableOfEdgesMatchesTheLibrary) {
    std::mt19937 rng(12345);
    const int sizes[][2] = {{1, 1},   {1, 2},   {2, 1},    {3, 3},   {7, 5},
                            {33, 56}, {64, 64}, {101, 75}, {255, 3}, {340, 340}};
    const double angles[] = {0,    0.001, -0.001, 0.0010001, -0.0010001, 0.37, 1,   -1,  5,
                             -5,   45,    89.99,  90,        -90,        180,  270, 360, 720,
                             -720, 353.3, 1e-4,   4.0,       12.125,     -3.7, 0.5, 30};
    const double zooms[] = {0.5, double(0.9f), 0.95, 1, 1.05, double(1.1f), 1.6};
    const int centres[][2] = {{320, 240}, {0, 0}, {639, 479}, {-20, 240}, {660, 100}, {320, -3000}};
    int cases = 0;
    for (const auto& size : sizes) {
        SDL_Surface* src = noisy_source(size[0], size[1], rng);
        // A picture loaded with an alpha channel keeps its surface alpha flag through
        // SDL_DisplayFormat, as the sample logo does; the library reads its pixels all the same.
        if (size[0] % 2 == 1)
            SDL_SetAlpha(src, SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
        for (double angle : angles)
            for (double zoom : zooms)
                for (const auto& c : centres) {
                    const drawing d{size[0], size[1], angle, zoom, c[0], c[1]};
                    const std::string wrong = compare(d, src);
                    ASSERT_EQ(wrong, "") << describe(d);
                    ++cases;
                }
        SDL_FreeSurface(src);
    }
    EXPECT_EQ(cases, 10 * 26 * 7 * 6);
}

// Random drawings over the whole range: any size up to 1024, any angle a spin or a rock can
// reach and more, zooms from 0.5 to 1.6, and centres anywhere from far outside to inside.
TEST_F(Turned, RandomDrawingsMatchTheLibrary) {
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> angle(-720, 720), zoom(0.5, 1.6);
    std::uniform_int_distribution<int> side(1, 420), centre_x(-500, 1140), centre_y(-500, 980);
    for (int i = 0; i < 1500; ++i) {
        const bool big = i % 100 == 0;
        const int w = big ? 1024 : side(rng), h = big ? 1024 - i % 3 : side(rng);
        SDL_Surface* src = noisy_source(w, h, rng);
        const drawing d{w,
                        h,
                        i % 7 == 0 ? std::round(angle(rng)) : angle(rng),
                        zoom(rng),
                        centre_x(rng),
                        centre_y(rng)};
        const std::string wrong = compare(d, src);
        SDL_FreeSurface(src);
        ASSERT_EQ(wrong, "") << describe(d);
    }
}

// The walk's arithmetic, pixel by pixel: the span of each row holds exactly the pixels whose
// walk lands inside the source.
TEST(TurnPlan, EachRowsSpanIsWhereTheWalkLandsInsideTheSource) {
    const drawing cases[] = {{340, 340, 10, 1.1, 0, 0},   {33, 56, 1, 0.95, 0, 0},
                             {1, 1, 45, 1.6, 0, 0},       {7, 300, -91, 0.5, 0, 0},
                             {64, 64, 0.0005, 1.1, 0, 0}, {64, 64, 180, 1, 0, 0}};
    for (const drawing& d : cases) {
        const turn_plan p = plan_turn(d.w, d.h, d.angle, d.zoom);
        for (int y = 0; y < p.th; ++y) {
            int x0 = 0, x1 = 0;
            turned_span(p, y, x0, x1);
            for (int x = 0; x < p.tw; ++x) {
                int sx = 0, sy = 0;
                const bool inside = turned_source(p, x, y, sx, sy);
                ASSERT_EQ(inside, x >= x0 && x < x1)
                    << describe(d) << ": (" << x << ", " << y << ")";
                if (inside) {
                    ASSERT_GE(sx, 0);
                    ASSERT_LT(sx, d.w);
                    ASSERT_GE(sy, 0);
                    ASSERT_LT(sy, d.h);
                }
            }
        }
    }
}

// What the library would not take from this drawing, it draws itself: a source of another
// pixel format, or one with a colour key.
TEST(TurnPlan, OtherFormatsAndKeysAreLeftToTheLibrary) {
    SDL_Surface* window = make_screen();
    SDL_Surface* same = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xff0000, 0xff00, 0xff, 0);
    SDL_Surface* swapped = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xff, 0xff00, 0xff0000, 0);
    SDL_Surface* alpha =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
    SDL_Surface* keyed = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xff0000, 0xff00, 0xff, 0);
    SDL_SetColorKey(keyed, SDL_SRCCOLORKEY, 0x123456);
    SDL_Surface* narrow = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 16, 0xf800, 0x7e0, 0x1f, 0);
    EXPECT_TRUE(draws_directly(same, window, 10, 1));
    EXPECT_FALSE(draws_directly(swapped, window, 10, 1));
    EXPECT_FALSE(draws_directly(alpha, window, 10, 1));
    EXPECT_FALSE(draws_directly(keyed, window, 10, 1));
    EXPECT_FALSE(draws_directly(narrow, window, 10, 1));
    EXPECT_FALSE(draws_directly(same, window, 10, 0));
    EXPECT_FALSE(draws_directly(same, window, NAN, 1));
    for (SDL_Surface* s : {window, same, swapped, alpha, keyed, narrow})
        SDL_FreeSurface(s);
}

} // namespace
