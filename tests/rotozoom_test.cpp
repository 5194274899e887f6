// The direct drawing of turned images against the library it stands for: for a table of sizes,
// angles, zooms and places, the window comes out byte for byte as rotozoomSurface and the
// colour-keyed blit leave it. The sanitizer builds run the same table, so a read outside a
// surface shows too.
#include "support.h"

#include <SDL_rotozoom.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

// A source of the window's format: random colours, a fifth of them pure black (the key), and
// top bytes of every kind, 0xff000000 (black with its top byte set, as SDL 3 gives black) among
// them.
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

// A source mostly see-through, as a logo's box is: a ring of noisy ink about its centre, a few
// lone inked pixels, and black everywhere else, its top byte set or not.
SDL_Surface* ringed_source(int w, int h, std::mt19937& rng) {
    SDL_Surface* s = noisy_source(w, h, rng);
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r = std::min(w, h) / 2.0;
    for (int y = 0; y < h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy) / r;
            if ((d < 0.7 || d > 0.85) && rng() % 997 != 0)
                row[x] = rng() % 2 == 0 ? 0u : 0xff000000u;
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

    // "" when the drawing leaves the window as the library does, else what differs. It is to
    // be drawn directly, or when `direct` is false, to be left to the library.
    std::string compare(const drawing& d, SDL_Surface* src, bool direct = true,
                        const ink_blocks* ink = nullptr) {
        fill_window(screen, Uint32(d.x * 31 + d.y));
        fill_window(reference_, Uint32(d.x * 31 + d.y));
        SDL_Surface* made = rotozoomSurface(src, d.angle, d.zoom, 0);
        if (made == nullptr)
            return "the library made nothing";
        // Black is judged by its colour channels: the library's pixels with the top byte
        // cleared, so that every black pixel is the key 0. Then the blit as the program made
        // it before: with the colour key and without the run-length encoding, which would keep
        // the top byte where the plain blit clears it.
        for (int y = 0; y < made->h; ++y) {
            auto* row =
                reinterpret_cast<Uint32*>(static_cast<uint8_t*>(made->pixels) + y * made->pitch);
            for (int x = 0; x < made->w; ++x)
                row[x] &= 0xffffffu;
        }
        SDL_SetColorKey(made, SDL_SRCCOLORKEY, made->format->colorkey);
        SDL_Rect at = logo_rect(d.x, d.y, made->w, made->h);
        SDL_UpperBlit(made, nullptr, reference_, &at);
        const int made_w = made->w, made_h = made->h;
        SDL_FreeSurface(made);

        if (draws_directly(src, screen, d.angle, d.zoom) != direct)
            return direct ? "not drawn directly" : "drawn directly";
        turned_image image;
        if (!turn_image(src, d.angle, d.zoom, image))
            return "nothing turned";
        if ((image.made != nullptr) == direct || image.w != made_w || image.h != made_h)
            return "turned to " + std::to_string(image.w) + " x " + std::to_string(image.h) +
                   ", the library to " + std::to_string(made_w) + " x " + std::to_string(made_h);
        draw_turned(image, logo_rect(d.x, d.y, image.w, image.h), ink);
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

// Zooms that land a walk exactly on the source's last fixed-point position, w * 65536 - 1, at a
// quarter, half and three-quarter turn: the row there still shows the source.
TEST_F(Turned, WalksLandingExactlyOnTheEdgeMatchTheLibrary) {
    std::mt19937 rng(90);
    const struct {
        int w, h;
        double zoom;
    } cases[] = {
        {2, 2, 1.0000076294527394}, {2, 1, 1.0000076294527394}, {3, 1, 0.66667005752592734}};
    for (const auto& c : cases) {
        SDL_Surface* src = noisy_source(c.w, c.h, rng);
        for (double angle : {90.0, 180.0, 270.0, -90.0}) {
            const drawing d{c.w, c.h, angle, c.zoom, 320, 240};
            EXPECT_EQ(compare(d, src), "") << describe(d);
        }
        SDL_FreeSurface(src);
    }
}

// What the direct drawing leaves to the library, the library draws, and the window shows its
// pixels: zooms too small for the walk, and the largest sources.
TEST_F(Turned, WhatIsLeftToTheLibraryMatchesItToo) {
    std::mt19937 rng(7);
    SDL_Surface* wide = noisy_source(2000, 1000, rng);
    // Below 0.001 the library zooms by 0.001: 4 x 2 here, where the walk would make 2 x 2.
    EXPECT_EQ(compare({2000, 1000, 10, 0.0009, 320, 240}, wide, false), "");
    EXPECT_EQ(compare({2000, 1000, 10, 0.000999, 320, 240}, wide, false), "");
    EXPECT_EQ(compare({2000, 1000, 10, 0.001, 320, 240}, wide), "");
    SDL_FreeSurface(wide);
}

// A pixel format that differs from the window's in any one mask is left to the library, which
// converts it: an 8 x 8 source of (10, 200, 30) shows as (10, 200, 30).
TEST_F(Turned, ASourceDifferingInAnyOneMaskShowsItsColours) {
    const Uint32 normal[4] = {0xff0000, 0xff00, 0xff, 0};
    for (int mask = 0; mask < 4; ++mask) {
        Uint32 m[4] = {normal[0], normal[1], normal[2], normal[3]};
        m[mask] = 0xff000000; // the byte the window leaves unused
        SDL_Surface* src = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, m[0], m[1], m[2], m[3]);
        ASSERT_NE(src, nullptr);
        SDL_FillRect(src, nullptr, SDL_MapRGBA(src->format, 10, 200, 30, 255));
        SCOPED_TRACE("mask " + std::to_string(mask));
        EXPECT_FALSE(draws_directly(src, screen, 10, 1));
        SDL_FillRect(screen, nullptr, 0);
        turned_image image;
        ASSERT_TRUE(turn_image(src, 10, 1, image));
        draw_turned(image, logo_rect(320, 240, image.w, image.h));
        EXPECT_EQ(rgb_at(screen, 320, 240), 0x0ac81eu);
        SDL_FreeSurface(src);
    }
}

// The walk runs in 32-bit arithmetic, the library's and the direct drawing's alike: every sum
// it forms is bounded by the plan's reach, |ax| + |ay| + |xd| + |yd| + (|isin| + |icos|) (tw +
// th + 4), so a reach under 2^31 keeps both exact. The rule takes it under 2^30, which leaves
// the largest sources it draws small enough to check here against the library: a line of
// 15,693 pixels turned 1 degree is drawn directly, and one of 15,694 is left to the library.
TEST_F(Turned, TheWalksReachIsPinnedWhereItCanBeChecked) {
    std::mt19937 rng(31);
    for (int w : {15693, 15694}) {
        SDL_Surface* src = noisy_source(w, 1, rng);
        const bool direct = w == 15693;
        EXPECT_EQ(compare({w, 1, 1, 1, 320, 240}, src, direct), "") << w;
        const turn_plan p = plan_turn(w, 1, 1, 1);
        // Where the library's walk goes: its extremes are at the corners of the turned image.
        int64_t farthest = 0;
        for (int64_t dy : {int64_t(p.cy), int64_t(p.cy) - (p.th - 1)})
            for (int64_t x : {int64_t(0), int64_t(p.tw)}) {
                farthest =
                    std::max<int64_t>(farthest, std::llabs(p.ax + p.isin * dy + p.xd + p.icos * x));
                farthest =
                    std::max<int64_t>(farthest, std::llabs(p.ay - p.icos * dy + p.yd + p.isin * x));
            }
        EXPECT_LT(farthest, int64_t(1) << 31) << w;
        SDL_FreeSurface(src);
    }
    // Sources this large as squares are left to the library too. The size alone decides, so
    // the surface's pixels are never read; its pitch is still a whole row's, which SDL 2 (under
    // sdl12-compat) insists on.
    SDL_Surface* big = SDL_CreateRGBSurfaceFrom(screen->pixels, 8000, 8000, 32, 8000 * 4, 0xff0000,
                                                0xff00, 0xff, 0);
    ASSERT_NE(big, nullptr) << SDL_GetError();
    EXPECT_FALSE(draws_directly(big, screen, 1, 1));
    SDL_FreeSurface(big);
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
                             {64, 64, 0.0005, 1.1, 0, 0}, {64, 64, 180, 1, 0, 0},
                             {340, 340, 45, 1.1, 0, 0}};
    for (const drawing& d : cases) {
        const turn_plan p = plan_turn(d.w, d.h, d.angle, d.zoom);
        for (int y = 0; y < p.th; ++y) {
            int x0 = 0, x1 = 0;
            turned_span(p, y, x0, x1);
            // [x0, x1), empty rows included (row 0 of the square at 45 degrees is one).
            ASSERT_LE(x0, x1) << describe(d) << ": row " << y;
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
    // An infinite zoom or angle is no size to plan for (the undefined-behaviour build would stop
    // at the conversion).
    EXPECT_FALSE(draws_directly(same, window, 10, INFINITY));
    EXPECT_FALSE(draws_directly(same, window, 10, -INFINITY));
    EXPECT_FALSE(draws_directly(same, window, INFINITY, 1));
    EXPECT_FALSE(draws_directly(same, window, 10, NAN));
    for (SDL_Surface* s : {window, same, swapped, alpha, keyed, narrow})
        SDL_FreeSurface(s);
}

} // namespace

// Where a source has ink, by blocks of 16: a 40 x 20 source has 3 x 2 blocks, the last column
// and row cut short. Black with its top byte set is no ink; the least blue is.
TEST(Ink, CountedByBlocksAndReadByRectangles) {
    SDL_Surface* src = solid_surface(40, 20, 0);
    auto put = [&](int x, int y, Uint32 v) {
        reinterpret_cast<Uint32*>(static_cast<uint8_t*>(src->pixels) + y * src->pitch)[x] = v;
    };
    put(0, 0, 0xff000000u); // block (0, 0): none
    put(16, 15, 0x000001u); // block (1, 0), its last row
    put(5, 16, 0x800000u);  // block (0, 1), its first row
    put(39, 19, 0xffffffu); // block (2, 1), the corner cut short
    const ink_blocks ink = count_ink(src);
    ASSERT_EQ(ink.src, src);
    EXPECT_EQ(std::make_pair(ink.bw, ink.bh), std::make_pair(3, 2));
    const struct {
        int x0, y0, x1, y1;
        uint32_t inked;
    } cases[] = {
        {0, 0, 15, 15, 0},  {15, 15, 0, 0, 0},  {16, 0, 16, 0, 1},   {31, 15, 31, 15, 1},
        {0, 16, 15, 19, 1}, {32, 0, 39, 15, 0}, {32, 16, 39, 19, 1}, {15, 15, 16, 16, 2},
        {0, 0, 39, 19, 3},  {39, 19, 0, 0, 3},  {32, 19, 16, 16, 1}, {0, 0, 15, 19, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ink_between(ink, c.x0, c.y0, c.x1, c.y1), c.inked)
            << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")";
    SDL_FreeSurface(src);
    // Only 32-bit pixels without alpha are counted.
    SDL_Surface* alpha =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
    SDL_Surface* wide = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 16, 0xf800, 0x7e0, 0x1f, 0);
    EXPECT_EQ(count_ink(alpha).src, nullptr);
    EXPECT_EQ(count_ink(wide).src, nullptr);
    EXPECT_EQ(count_ink(nullptr).src, nullptr);
    SDL_FreeSurface(alpha);
    SDL_FreeSurface(wide);
}

// Passing over what has no ink leaves the window as the library leaves it: mostly see-through
// sources, at sizes on and off the blocks, turned, zoomed and placed as the table above has them.
TEST_F(Turned, PassingOverWhatHasNoInkMatchesTheLibrary) {
    std::mt19937 rng(4711);
    const int sizes[][2] = {{1, 1},    {16, 16},   {17, 33},  {64, 64},
                            {101, 75}, {340, 340}, {765, 765}};
    const double angles[] = {0, 0.37, 5, -5, 12.125, 30, 45, 90, 180, 353.3};
    const double zooms[] = {0.5, double(0.9f), 1, double(1.1f), 1.6};
    const int centres[][2] = {{320, 240}, {0, 0}, {639, 479}, {-20, 240}};
    for (const auto& size : sizes) {
        SDL_Surface* src = ringed_source(size[0], size[1], rng);
        const ink_blocks ink = count_ink(src);
        for (double angle : angles)
            for (double zoom : zooms)
                for (const auto& c : centres) {
                    const drawing d{size[0], size[1], angle, zoom, c[0], c[1]};
                    ASSERT_EQ(compare(d, src, true, &ink), "") << describe(d);
                }
        SDL_FreeSurface(src);
    }
}

TEST_F(Turned, RandomDrawingsPassingOverWhatHasNoInkMatchTheLibrary) {
    std::mt19937 rng(2027);
    std::uniform_real_distribution<double> angle(-720, 720), zoom(0.5, 1.6);
    std::uniform_int_distribution<int> side(1, 800), centre_x(-500, 1140), centre_y(-500, 980);
    for (int i = 0; i < 300; ++i) {
        const int w = side(rng), h = side(rng);
        SDL_Surface* src = ringed_source(w, h, rng);
        const ink_blocks ink = count_ink(src);
        const drawing d{w, h, angle(rng), zoom(rng), centre_x(rng), centre_y(rng)};
        const std::string wrong = compare(d, src, true, &ink);
        SDL_FreeSurface(src);
        ASSERT_EQ(wrong, "") << describe(d);
    }
}

// What the count found without ink is passed over unread: ink put into such a block after the
// count does not show, and without the count it does. Ink counted for another surface is not
// used.
TEST_F(Turned, BlocksCountedWithoutInkAreNotRead) {
    SDL_Surface* src = solid_surface(64, 64, 0);
    // Another surface with no ink at all: its blocks, if taken for src's, would pass over all.
    SDL_Surface* other = solid_surface(64, 64, 0);
    SDL_Rect lone = {40, 40, 1, 1}, corner = {0, 0, 32, 32};
    SDL_FillRect(src, &lone, 0x102030);
    const ink_blocks ink = count_ink(src), others = count_ink(other);
    SDL_FillRect(src, &corner, 0xffffff);
    // Turned a half turn about (320, 240), the source's top-left corner shows at the bottom
    // right, from (321, 241) to (352, 272), and the lone pixel at (312, 232).
    struct {
        const ink_blocks* ink;
        Uint32 seen;
    } cases[] = {{&ink, 0}, {nullptr, 0xffffff}, {&others, 0xffffff}};
    for (const auto& c : cases) {
        SDL_FillRect(screen, nullptr, 0);
        turned_image image;
        ASSERT_TRUE(turn_image(src, 180, 1, image));
        draw_turned(image, logo_rect(320, 240, image.w, image.h), c.ink);
        EXPECT_EQ(rgb_at(screen, 340, 260), c.seen);
        EXPECT_EQ(rgb_at(screen, 312, 232), 0x102030u) << "the lone inked pixel";
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(other);
}
