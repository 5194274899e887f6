// The logo's and the letters' animation, placement and drawing, with rotozoomSurface watched
// (and where it helps, replaced) through its seam.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

class Logo : public testing::Test {
  protected:
    void SetUp() override {
        reset_seams();
        screen = make_screen();
        v_logo = solid_surface(40, 30, 0xc02020);
        letters = solid_surface(270, 20, 0x20c020);
        for (int i = 0; i < 5; ++i)
            lls[i] = solid_surface(lls_pos[i].width, 20, 0x20c020);
    }
    void TearDown() override {
        for (SDL_Surface*& s : lls) {
            SDL_FreeSurface(s);
            s = nullptr;
        }
        for (SDL_Surface** s : {&letters, &v_logo, &screen}) {
            SDL_FreeSurface(*s);
            *s = nullptr;
        }
        reset_seams();
    }
};

TEST_F(Logo, RecordsStartAsConstructed) {
    const v_ctx a(0);
    EXPECT_EQ(a.angle, 0.0f);
    EXPECT_EQ(a.k, 0);
    EXPECT_EQ(a.k2, 0);
    const v_ctx b(30);
    EXPECT_EQ(b.angle, 0.0f);
    EXPECT_EQ(b.k, -30);
    EXPECT_EQ(b.k2, 30);
    const l_ctx l;
    EXPECT_EQ(l.k, 0);
    EXPECT_EQ(l.angle, 0.0f);
}

TEST_F(Logo, FirstDrawIsUnturnedAtElevenTenths) {
    v_ctx ctx(0);
    draw_v(ctx, 320, 240);
    ASSERT_EQ(seams.rotozooms.size(), 1u);
    const auto& call = seams.rotozooms[0];
    EXPECT_EQ(call.src, v_logo);
    EXPECT_EQ(call.angle, 0.0);
    EXPECT_EQ(call.zoom, double(1.1f));
    EXPECT_EQ(call.smooth, 0);
    EXPECT_EQ(ctx.angle, 0.0f);
    EXPECT_EQ(ctx.k, 1);
    EXPECT_EQ(ctx.k2, 1);
}

// The base angle each call draws with, and what it passes, over the first 530 calls.
struct timeline {
    std::vector<float> base;      // base[c] is the base angle of call c (from 1)
    std::vector<double> rotation; // the rotation passed in call c
    std::vector<double> zoom;
    std::vector<v_ctx> after; // the record after call c
};

timeline run_logo(int phase, int calls) {
    timeline t;
    v_ctx ctx(phase);
    t.base.push_back(0);
    t.rotation.push_back(0);
    t.zoom.push_back(0);
    t.after.push_back(ctx);
    for (int c = 1; c <= calls; ++c) {
        t.base.push_back(ctx.angle);
        draw_v(ctx, 320, 240);
        t.rotation.push_back(seams.rotozooms.back().angle);
        t.zoom.push_back(seams.rotozooms.back().zoom);
        t.after.push_back(ctx);
    }
    return t;
}

TEST_F(Logo, RestsTwoHundredFramesThenSpinsOneAcceleratingTurn) {
    const timeline t = run_logo(0, 530);
    EXPECT_EQ(t.after[200].angle, 0.0f);
    EXPECT_EQ(t.after[200].k, 200);
    EXPECT_EQ(t.after[201].angle, 4.0f);
    EXPECT_EQ(t.after[201].k, 201);
    for (int c = 1; c <= 201; ++c)
        ASSERT_EQ(t.base[size_t(c)], 0.0f) << "call " << c;
    EXPECT_EQ(t.base[202], 4.0f) << "call 202 is the first to draw a turn";

    const float first_steps[] = {4.0f, 8.04f, 12.1f, 16.2f, 20.4f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(t.base[size_t(202 + i)], first_steps[i], 0.05f) << "spin step " << i;
    for (int c = 203; c <= 265; ++c)
        EXPECT_GT(t.base[size_t(c)] - t.base[size_t(c - 1)],
                  t.base[size_t(c - 1)] - t.base[size_t(c - 2)] - 0.01f)
            << "the turn speeds up";
    EXPECT_NEAR(t.base[264], 346.0f, 0.5f);
    EXPECT_NEAR(t.base[265], 353.0f, 0.5f);
    EXPECT_EQ(t.after[265].angle, 0.0f);
    EXPECT_EQ(t.after[265].k, 1);
    EXPECT_EQ(t.base[266], 0.0f);

    // Then exactly 200 frames of rest, and the same spin again.
    for (int c = 266; c <= 465; ++c)
        ASSERT_EQ(t.base[size_t(c)], 0.0f) << "call " << c;
    for (int c = 466; c <= 529; ++c)
        ASSERT_EQ(t.base[size_t(c)], t.base[size_t(c - 264)]) << "call " << c;
    EXPECT_EQ(t.base[530], 0.0f);

    // The pulse and the rocking run on their own clock, across the end of a spin too.
    for (int c = 1; c <= 530; ++c)
        ASSERT_EQ(t.after[size_t(c)].k2, c);
}

// The rock adds to the turn: the rotation handed over is the base angle plus the tilt, which
// at a quarter cycle (k2 = 16) is nearly +5 degrees and at three quarters nearly -5.
TEST_F(Logo, TheRockTurnsTheLogoByTheTiltOnTopOfTheBaseAngle) {
    const timeline t = run_logo(0, 530);
    EXPECT_NEAR(t.rotation[17], 5.0, 0.01);
    EXPECT_NEAR(t.rotation[48], -5.0, 0.01);
    for (int c = 1; c <= 530; ++c) {
        const float tilt = v_tilt(c - 1); // call c draws with k2 = c - 1
        ASSERT_EQ(t.rotation[size_t(c)], double(t.base[size_t(c)] + tilt)) << "call " << c;
    }
    // During a spin too: call 210 turns by its base angle and its own tilt.
    EXPECT_GT(t.base[210], 30.0f);
    EXPECT_NE(v_tilt(209), 0.0f);
    EXPECT_EQ(t.rotation[210], double(t.base[210] + v_tilt(209)));
}

TEST_F(Logo, APhaseLengthensTheFirstRest) {
    const timeline t = run_logo(30, 240);
    for (int c = 1; c <= 231; ++c)
        ASSERT_EQ(t.base[size_t(c)], 0.0f) << "call " << c;
    EXPECT_EQ(t.base[232], 4.0f);
}

TEST_F(Logo, RestingItPulsesAndRocksWithinBounds) {
    const timeline t = run_logo(0, 530);
    for (int c = 1; c <= 530; ++c) {
        ASSERT_GE(t.zoom[size_t(c)], 0.9 - 1e-6);
        ASSERT_LE(t.zoom[size_t(c)], 1.1 + 1e-6);
        if (t.base[size_t(c)] == 0.0f) {
            ASSERT_LE(std::fabs(t.rotation[size_t(c)]), 5.0 + 1e-6) << "call " << c;
        }
    }
    // A quarter cycle in (k2 about 15.7) it is at its own size and tilted nearly +5 degrees.
    EXPECT_NEAR(v_zoom(16), 1.0f, 0.01f);
    EXPECT_NEAR(v_tilt(16), 5.0f, 0.01f);
    EXPECT_NEAR(v_zoom(31), 0.9f, 0.001f);
    EXPECT_NEAR(v_tilt(47), -5.0f, 0.01f);
    EXPECT_EQ(v_zoom(0), 1.1f);
    EXPECT_EQ(v_tilt(0), 0.0f);
}

// demo-assets check's reach (how far below its centre the logo's ink goes as it pulses and
// rocks, which tells whether it covers the caption) is that of the frames draw_v really draws:
// a whole span of frames at rest, their zooms and turns taken from the seam. Any change of the
// motion moves both together, or this fails.
TEST_F(Logo, CheckReachesAsLowAsTheDrawnFrames) {
    const int w = 61, h = 40; // a diamond over a bar, off-centre in its box
    std::vector<ink_row> ink;
    for (int y = 3; y < 36; ++y) {
        const int half = y < 25 ? 2 + y : 30 - (y - 25) / 3;
        ink.push_back({y, std::max(0, 28 - half), std::min(w, 28 + half)});
    }
    v_ctx ctx(0);
    ctx.k = INT_MIN; // a rest that outlasts the span
    for (int f = 0; f < PULSE_SPAN; ++f)
        draw_v(ctx, 320, 240);
    ASSERT_EQ(seams.rotozooms.size(), size_t(PULSE_SPAN));
    double drawn = 0;
    for (const auto& call : seams.rotozooms) {
        const double t = call.angle * 3.141592653589793 / 180;
        for (const ink_row& row : ink)
            for (int x : {row.first, row.end}) {
                // A corner of the row's last pixels, turned both ways about the logo's centre.
                const double dx = x - w / 2, dy = row.y + 1 - h / 2;
                for (double sign : {-1.0, 1.0})
                    drawn =
                        std::max(drawn, call.zoom * (dy * std::cos(t) + sign * dx * std::sin(t)));
            }
    }
    EXPECT_GT(drawn, 1.1 * 16); // the largest pulse on the lowest row (16 below the centre)
    EXPECT_NEAR(lowest_reach(ink, w, h), drawn, 1e-4);
}

// The spins demo draws over a whole pulse span bring the logo's farthest corner round to
// every side: the lowest any drawn frame reaches comes within one per cent of what check
// and make take for the turning logo, and none goes past it.
TEST_F(Logo, TheTurningReachIsWhatTheSpinsDraw) {
    const int w = 61, h = 40; // the same diamond over a bar, off-centre in its box
    std::vector<ink_row> ink;
    for (int y = 3; y < 36; ++y) {
        const int half = y < 25 ? 2 + y : 30 - (y - 25) / 3;
        ink.push_back({y, std::max(0, 28 - half), std::min(w, 28 + half)});
    }
    v_ctx ctx(0);
    for (int f = 0; f < PULSE_SPAN; ++f)
        draw_v(ctx, 320, 240);
    double drawn = 0;
    for (const auto& call : seams.rotozooms) {
        const double t = call.angle * 3.141592653589793 / 180;
        for (const ink_row& row : ink)
            for (int y : {row.y, row.y + 1})
                for (int x : {row.first, row.end}) {
                    // How far below the centre the corner is drawn, turned by the frame's angle.
                    const double dx = x - w / 2, dy = y - h / 2;
                    drawn = std::max(drawn, call.zoom * (dy * std::cos(t) + dx * std::sin(t)));
                }
    }
    const double turning = turning_reach(ink, w, h);
    EXPECT_GT(turning, 1.1 * 32); // the bar's corners are farther from the centre than its rows
    EXPECT_LE(drawn, turning + 1e-4);
    EXPECT_GT(drawn, turning * 0.99);
    EXPECT_GT(turning, lowest_reach(ink, w, h));
}

TEST_F(Logo, ASpinEndsOnlyWhenTheAnglePasses360) {
    v_ctx ctx(0);
    ctx.k = 230;
    ctx.angle = 350; // steps to about 357.5
    v_step(ctx);
    EXPECT_NEAR(ctx.angle, 357.5f, 0.1f);
    EXPECT_EQ(ctx.k, 231);
    ctx.angle = 355; // steps past 360
    v_step(ctx);
    EXPECT_EQ(ctx.angle, 0.0f);
    EXPECT_EQ(ctx.k, 1);
    ctx.k = 100000;
    ctx.angle = 0;
    v_step(ctx);
    EXPECT_GT(ctx.angle, 0.0f);
    EXPECT_EQ(ctx.k, 100001) << "k alone never ends a spin";
}

TEST_F(Logo, IsCentredOnItsPoint) {
    const SDL_Rect r = logo_rect(320, 240, 101, 75);
    EXPECT_EQ(r.x, 270);
    EXPECT_EQ(r.y, 203);
    EXPECT_EQ(r.w, 101);
    EXPECT_EQ(r.h, 75);

    seams.fake_rotozoom = [](const seam_state::rotozoom_call&) {
        return solid_surface(101, 75, 0xff00ff);
    };
    v_ctx ctx(0);
    draw_v(ctx, 320, 240);
    EXPECT_EQ(rgb_at(screen, 270, 203), 0xff00ffu);
    EXPECT_EQ(rgb_at(screen, 370, 277), 0xff00ffu);
    EXPECT_EQ(rgb_at(screen, 269, 203), 0u);
    EXPECT_EQ(rgb_at(screen, 270, 202), 0u);
    EXPECT_EQ(rgb_at(screen, 371, 277), 0u);
    EXPECT_EQ(rgb_at(screen, 370, 278), 0u);
}

TEST_F(Logo, WithoutARotatedSurfaceNothingIsDrawnAndTheClocksRunOn) {
    seams.fail_rotozoom = true;
    v_ctx vv(0);
    l_ctx ll[5];
    for (int frame = 1; frame <= 300; ++frame) {
        for (int n = 0; n < 5; ++n)
            draw_letters(ll[n], n, 240);
        draw_v(vv, 320, 240);
    }
    for (const l_ctx& l : ll)
        EXPECT_EQ(l.k, 300);
    EXPECT_EQ(vv.k2, 300);
    EXPECT_EQ(vv.k, 300 - 264);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            ASSERT_EQ(rgb_at(screen, x, y), 0u);
}

TEST_F(Logo, LettersPulseInAWaveFromRightToLeft) {
    EXPECT_EQ(letter_zoom(0, 0), 1.0f);
    EXPECT_EQ(letter_zoom(0, 1), letter_zoom(0, 4));
    EXPECT_EQ(letter_zoom(0, 2), letter_zoom(0, 3));
    EXPECT_NEAR(letter_zoom(0, 1), 1.0176f, 1e-4);
    EXPECT_NEAR(letter_zoom(0, 2), 1.0285f, 1e-4);

    for (int n = 1; n < 5; ++n)
        EXPECT_GT(letter_zoom(100, n), letter_zoom(100, n - 1)) << "glyph " << n;
    EXPECT_NEAR(letter_zoom(100, 0), 0.96f, 0.01f);
    EXPECT_NEAR(letter_zoom(100, 4), 1.04f, 0.01f);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(letter_zoom(100, n) < 1.0f, n <= 2) << "glyph " << n;

    for (int k = 0; k < 3000; ++k)
        for (int n = 0; n < 5; ++n) {
            ASSERT_GE(letter_zoom(k, n), 0.95f);
            ASSERT_LE(letter_zoom(k, n), 1.05f);
        }
}

TEST_F(Logo, EachGlyphsDepthHoldsAHundredFramesGlyphFourChangingFirst) {
    for (int n = 0; n < 5; ++n) {
        std::vector<int> changes;
        for (int k = 1; k <= 300; ++k)
            if (letter_depth(k, n) != letter_depth(k - 1, n))
                changes.push_back(k);
        EXPECT_EQ(changes, (std::vector<int>{100 - 10 * n, 200 - 10 * n, 300 - 10 * n}))
            << "glyph " << n;
    }
    EXPECT_EQ(letter_depth(0, 0), 0.03);
}

TEST_F(Logo, GlyphsAreTurnedOneDegreeAndTheirClocksAdvance) {
    l_ctx ctx;
    ctx.angle = 7.5f;
    for (int c = 1; c <= 3; ++c) {
        draw_letters(ctx, 2, 240);
        EXPECT_EQ(ctx.angle, 1.0f);
        EXPECT_EQ(ctx.k, c);
        EXPECT_EQ(seams.rotozooms.back().angle, 1.0);
        EXPECT_EQ(seams.rotozooms.back().zoom, double(letter_zoom(c - 1, 2)));
        EXPECT_EQ(seams.rotozooms.back().smooth, 0);
        EXPECT_EQ(seams.rotozooms.back().src, lls[2]);
    }
}

TEST_F(Logo, TheRowIsPlacedByTheStripWidthWithTheGapClosed) {
    const int edges[] = {202, 235, 290, 347, 406};
    for (int strip_w : {270, 271})
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(letter_rect(320, 240, n, strip_w, 60, 50).x, edges[n])
                << "glyph " << n << ", strip " << strip_w;
    for (int strip_w : {270, 300, 301, 1000})
        EXPECT_EQ(letter_rect(320, 240, 4, strip_w, 60, 50).x, 337 - strip_w / 2 + 204);
    const SDL_Rect r = letter_rect(320, 240, 1, 270, 57, 51);
    EXPECT_EQ(r.y, 228);
    EXPECT_EQ(r.w, 57);
    EXPECT_EQ(r.h, 51);
    EXPECT_EQ(letter_rect(320, 100, 0, 270, 57, 50).y, 88);
}

// Days into a show the pulse still moves every frame, as smoothly as in the first minute: each
// step's change of size stays within what the first cycle shows.
TEST_F(Logo, ThePulseStaysSmoothForWeeks) {
    double largest_step = 0;
    for (int k2 = 1; k2 < 200; ++k2)
        largest_step = std::max(largest_step, std::fabs(double(v_zoom(k2)) - v_zoom(k2 - 1)));
    const int week = 7 * 24 * 3600 * 100;
    for (int start : {7099, 50 * 1000 * 1000, week, INT_MAX - 300})
        for (int k2 = start; k2 < start + 200; ++k2) {
            const double step = std::fabs(double(v_zoom(k2 + 1)) - v_zoom(k2));
            ASSERT_LE(step, largest_step * 1.01 + 1e-6) << "at " << k2;
            // Wherever the pulse is not at a turning point, the size changes every frame.
            if (std::fabs(v_zoom(k2) - 1.0f) < 0.09f) {
                ASSERT_GT(step, 0.0) << "at " << k2;
            }
        }
    // The exact formula in the first span.
    for (int k2 : {0, 1, 63, 7099})
        EXPECT_EQ(v_zoom(k2), float(1 + 0.1 * cosf(float(k2) / 10))) << k2;
}

// Frame clocks started just below the largest int run on past it: no undefined behaviour
// (the undefined-behaviour sanitizer build aborts on any), and the picture keeps moving.
TEST_F(Logo, ClocksRunOnPastTheLargestInt) {
    v_ctx resting(0);
    resting.k2 = INT_MAX - 2;
    v_ctx spinning(0);
    spinning.k = INT_MAX - 2;
    spinning.k2 = INT_MAX - 2;
    l_ctx glyph;
    glyph.k = INT_MAX - 2;
    std::vector<double> zooms;
    for (int c = 0; c < 6; ++c) {
        draw_v(resting, 320, 240);
        draw_v(spinning, 320, 240);
        for (int n = 0; n < 5; ++n) {
            l_ctx each = glyph;
            draw_letters(each, n, 240);
        }
        draw_letters(glyph, 4, 240);
        zooms.push_back(seams.rotozooms.back().zoom);
    }
    EXPECT_EQ(resting.k2, INT_MIN + 3);
    EXPECT_EQ(glyph.k, INT_MIN + 3);
    for (const auto& call : seams.rotozooms) {
        ASSERT_GE(call.zoom, 0.9 - 1e-6);
        ASSERT_LE(call.zoom, 1.1 + 1e-6);
    }
    EXPECT_NE(zooms.front(), zooms.back()) << "the glyph still pulses";
}

// The frame's layering, read off the screen: with the rotated images replaced by opaque blocks
// (glyph n in colour n, 80 x 400; the logo 100 x 100), each later glyph covers the earlier one,
// the letters cover the caption, and the logo covers everything.
TEST(Layers, LettersOverTheCaptionLaterGlyphsOverEarlierOnesTheLogoOverAll) {
    reset_seams();
    asset_dir dir;
    write_standard_assets(dir);
    const Uint32 glyph_colour[5] = {0x0000f0, 0x00f000, 0x00f0f0, 0xf0f000, 0x808000};
    const Uint32 logo_colour = 0xf000f0;
    seams.fake_rotozoom = [&](const seam_state::rotozoom_call& c) {
        for (int n = 0; n < 5; ++n)
            if (c.src == lls[n])
                return solid_surface(80, 400, glyph_colour[n]);
        return solid_surface(100, 100, logo_colour);
    };
    bool checked = false;
    const main_result r = run_main([&](int frame) {
        if (frame == 0)
            push_key(SDL_KEYUP, SDLK_2); // a caption long enough to pass under the row
        if (frame == 1) {
            // Glyph n's block starts at 202, 235, 290, 347, 406 and is 80 wide; the logo covers
            // columns 270 to 369 around logo_y.
            const int y = logo_y + 13;
            EXPECT_EQ(rgb_at(screen, 220, y), glyph_colour[0]);
            EXPECT_EQ(rgb_at(screen, 250, y), glyph_colour[1]);
            EXPECT_EQ(rgb_at(screen, 380, y), glyph_colour[3]);
            EXPECT_EQ(rgb_at(screen, 420, y), glyph_colour[4]);
            EXPECT_EQ(rgb_at(screen, 480, y), glyph_colour[4]);
            EXPECT_EQ(rgb_at(screen, 300, logo_y), logo_colour);
            EXPECT_EQ(rgb_at(screen, 369, logo_y + 40), logo_colour);
            // The caption shows left of the row and nowhere under it.
            int white_left = 0, white_under = 0;
            for (int yy = 400; yy < 440; ++yy)
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    const bool white = rgb_at(screen, x, yy) == 0xffffffu;
                    white_left += white && x < 202;
                    white_under += white && x >= 202 && x < 486;
                }
            EXPECT_GT(white_left, 50);
            EXPECT_EQ(white_under, 0);
            checked = true;
            push_quit();
        }
        return true;
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(r.status, 0);
    reset_seams();
}

} // namespace

namespace {

// A w x h surface of the window's format that SDL 3 could have made: black as 0xff000000, its
// padding byte set, with a centred square of (32, 192, 32) whose padding byte is set too.
SDL_Surface* padded_image(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0);
    for (int y = 0; y < h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            const bool inked = std::abs(2 * x - w) < w / 2 && std::abs(2 * y - h) < h / 2;
            row[x] = inked ? 0xff20c020u : 0xff000000u;
        }
    }
    return s;
}

// Counts the window's pixels that are not the grey it was filled with, and those among them
// that are not the square's colour: the black around the square must leave the grey showing.
void count_drawn(int& drawn, int& not_ink) {
    drawn = not_ink = 0;
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x) {
            const Uint32 v = rgb_at(screen, x, y);
            drawn += v != 0x808080u;
            not_ink += v != 0x808080u && v != 0x20c020u;
        }
}

} // namespace

// Black is see-through by its colour channels alone, whatever the padding byte holds: on the
// direct drawing unturned (the logo's first frame) and turned (its second, and every glyph),
// and on the library's. Judged by the whole pixel, the logo's box and each glyph's would come
// out solid black.
TEST_F(Logo, BlackWithItsPaddingByteSetIsSeeThroughOnEveryPath) {
    SDL_FreeSurface(v_logo);
    v_logo = padded_image(40, 30);
    for (int i = 0; i < 5; ++i) {
        SDL_FreeSurface(lls[i]);
        lls[i] = padded_image(lls_pos[i].width, 20);
    }
    for (bool library : {false, true}) {
        seams.library_turns = library;
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(std::string(library ? "library" : "direct") + ", logo frame " +
                         std::to_string(frame));
            v_ctx ctx(0);
            for (int f = 0; f <= frame; ++f) {
                SDL_FillRect(screen, nullptr, 0x808080);
                draw_v(ctx, 320, 240);
            }
            int drawn = 0, not_ink = 0;
            count_drawn(drawn, not_ink);
            EXPECT_GT(drawn, 200); // the square, about 20 x 15 at 1.1 times
            EXPECT_EQ(not_ink, 0);
        }
        for (int n = 0; n < 5; ++n) {
            SCOPED_TRACE(std::string(library ? "library" : "direct") + ", glyph " +
                         std::to_string(n));
            l_ctx ctx;
            SDL_FillRect(screen, nullptr, 0x808080);
            draw_letters(ctx, n, 240);
            int drawn = 0, not_ink = 0;
            count_drawn(drawn, not_ink);
            EXPECT_GT(drawn, lls_pos[n].width * 10 / 3);
            EXPECT_EQ(not_ink, 0);
        }
    }
}
