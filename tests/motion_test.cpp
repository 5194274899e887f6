// The motion in time: the rates a user names, when each frame of a run is due and which step of
// the motion it shows, the drawn quantities between two steps, and the program's own main at a
// rate: its flips on their deadlines and each frame's logo at its time's step.
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(Rate, WholeRatesFrom24To240AndTheThreeNtscOnes) {
    const struct {
        const char* text;
        int64_t num, den; // 0 when refused
        const char* wrong;
    } cases[] = {
        {"24", 24, 1, ""},
        {"23", 0, 0, "the rate is not from 24 to 240 frames a second"},
        {"240", 240, 1, ""},
        {"241", 0, 0, "the rate is not from 24 to 240 frames a second"},
        {"60", 60, 1, ""},
        {"060", 60, 1, ""},
        {"99999999999999999999", 0, 0, "the rate is not from 24 to 240"},
        {"0", 0, 0, "the rate is not from 24 to 240"},
        {"23.976", 24000, 1001, ""},
        {"29.97", 30000, 1001, ""},
        {"59.94", 60000, 1001, ""},
        // Zeros after the point change nothing; any other fraction is no rate.
        {"59.940", 60000, 1001, ""},
        {"29.9700", 30000, 1001, ""},
        {"60.0", 60, 1, ""},
        {"240.000", 240, 1, ""},
        {"241.0", 0, 0, "the rate is not from 24 to 240 frames a second"},
        {"59.941", 0, 0, "the rates with a fraction are 23.976, 29.97 and 59.94"},
        {"60.5", 0, 0, "the rates with a fraction are"},
        {"60.", 0, 0, "not a rate such as 60 or 59.94"},
        {".5", 0, 0, "not a rate"},
        {"+60", 0, 0, "not a rate"},
        {"60 ", 0, 0, "not a rate"},
        {"", 0, 0, "not a rate"},
    };
    for (const auto& c : cases) {
        frame_rate r{7, 3};
        const std::string why = parse_rate(c.text, r);
        if (c.num != 0) {
            EXPECT_EQ(why, "") << c.text;
            EXPECT_EQ(r.num, c.num) << c.text;
            EXPECT_EQ(r.den, c.den) << c.text;
        } else {
            EXPECT_EQ(why.rfind(c.wrong, 0), 0u) << c.text << ": " << why;
            EXPECT_EQ(r.num, 7) << c.text << " leaves the rate as it was";
        }
    }
    for (const char* text : {"24", "240", "23.976", "29.97", "59.94"}) {
        frame_rate r;
        ASSERT_EQ(parse_rate(text, r), "");
        EXPECT_EQ(rate_text(r), text);
    }
}

TEST(Clock, EachFrameIsDueAtItsTimeAndShowsTheStepItReaches) {
    const frame_rate r60{60, 1}, r50{50, 1}, ntsc{60000, 1001};
    const struct {
        frame_rate rate;
        int64_t frame;
        int64_t whole; // the step it shows
        double part;   // and how far on to the next
        int64_t due;   // nanoseconds from the start
    } cases[] = {
        {r60, 0, 0, 0, 0},
        // 16.667 ms is 1.5432 steps of 10.8 ms.
        {r60, 1, 1, 125.0 / 81 - 1, 16666666},
        {r60, 3, 4, 0.6296296, 50000000},
        // 27 / 50 s is 540 ms, 50 steps exactly.
        {r50, 27, 50, 0, 540000000},
        {r50, 26, 48, 0.1481481, 520000000},
        {ntsc, 1, 1, 0.5447531, 16683333},
        {ntsc, 60, 92, 0.6851852, 1001000000},
        // A frame to each step: what a window away from 640 x 480 keeps.
        {STEP_RATE, 1, 1, 0, 10800000},
        {STEP_RATE, 1000000, 1000000, 0, int64_t(10800) * 1000000000},
        // A month at 60 frames a second: no overflow, still on whole steps where they fall.
        {r60, int64_t(60) * 86400 * 31, int64_t(86400) * 31 * 1000000 / 10800, 0.0,
         int64_t(86400) * 31 * 1000000000},
    };
    for (const auto& c : cases) {
        const motion_time at = frame_motion(c.frame, c.rate);
        EXPECT_EQ(at.whole, c.whole) << c.rate.num << " frame " << c.frame;
        EXPECT_NEAR(at.part, c.part, 1e-6) << c.rate.num << " frame " << c.frame;
        if (c.part == 0) {
            EXPECT_EQ(at.part, 0.0f) << "exactly, on a whole step";
        }
        EXPECT_GE(at.part, 0.0f);
        EXPECT_LT(at.part, 1.0f);
        EXPECT_EQ(frame_deadline(c.frame, c.rate), c.due) << c.rate.num << " frame " << c.frame;
    }
}

TEST(Clock, ALateFrameIsFollowedByTheNextAndMissedOnesAreSkipped) {
    const frame_rate r{50, 1}; // a frame every 20 ms
    const int64_t ms = 1000000;
    const struct {
        int64_t shown, elapsed, next;
    } cases[] = {
        {4, 85 * ms, 5},               // early: the next, when due
        {4, 100 * ms, 5},              // frame 5 due now
        {4, 119 * ms, 5},              // frame 5 late by less than a period: shown at once
        {4, 120 * ms, 6},              // frame 6 due now: frame 5 is skipped
        {4, 211 * ms, 10}, {0, -5, 1}, // a clock read before the start
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_after(c.shown, c.elapsed, r), c.next) << c.shown << " at " << c.elapsed;
}

// Each drawn quantity between its values at two steps: at part 0 the step's own, exactly;
// nothing jumps back.
TEST(Between, TheLogoTurnsRocksAndPulsesBetweenItsSteps) {
    v_ctx ctx(0);
    for (int i = 0; i < 37; ++i)
        v_step(ctx);
    v_ctx next = ctx;
    v_step(next);
    const v_pose at = v_pose_at(ctx, 0), half = v_pose_at(ctx, 0.5f), to = v_pose_at(next, 0);
    EXPECT_EQ(at.angle, ctx.angle + v_tilt(ctx.k2)) << "a whole step draws as it always has";
    EXPECT_EQ(at.zoom, v_zoom(ctx.k2));
    EXPECT_NEAR(half.angle, (at.angle + to.angle) / 2, 1e-5);
    EXPECT_NEAR(half.zoom, (at.zoom + to.zoom) / 2, 1e-6);
    EXPECT_NE(half.angle, at.angle);
}

TEST(Between, TheSpinsLastStepGoesOnTo360) {
    v_ctx ctx(0);
    float last = 0;
    int steps = 0;
    // Into the spin, up to its last step before it starts again at 0.
    for (;; ++steps) {
        v_ctx next = ctx;
        v_step(next);
        if (ctx.k > 200 && next.angle == 0)
            break;
        last = ctx.angle;
        ctx = next;
    }
    ASSERT_GT(ctx.angle, last);
    ASSERT_LE(ctx.angle, 360.0f);
    const float tilt = v_tilt(ctx.k2);
    float was = v_pose_at(ctx, 0).angle - tilt;
    for (float part : {0.25f, 0.5f, 0.75f, 0.999f}) {
        const float turn = v_pose_at(ctx, part).angle - between(tilt, v_tilt(ctx.k2 + 1), part);
        EXPECT_GT(turn, was) << "part " << part << " goes on, not back toward 0";
        EXPECT_NEAR(turn, between(ctx.angle, 360.0f, part), 1e-3) << "part " << part;
        was = turn;
    }
}

TEST(Between, AStarPassingTheNearLimitIsAlreadyAtTheFarEnd) {
    const struct {
        float z, part, drawn;
    } cases[] = {
        {10.0f, 0.0f, 10.0f},
        {10.0f, 0.5f, 9.975f},
        {0.52f, 0.2f, 0.51f},
        // 0.52 - 0.05 * 0.6 = 0.49 is past the limit: the far end, as the next step has it.
        {0.52f, 0.6f, 20.49f},
        {0.5f, 0.0f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(star_depth_at(c.z, c.part), c.drawn, 1e-5) << c.z << " part " << c.part;
    // Past the limit it is drawn between the wrapped depth and the next step's.
    EXPECT_LT(star_depth_at(0.52f, 0.6f), star_next_depth(0.52f) + 0.05f);
    EXPECT_GT(star_depth_at(0.52f, 0.6f), star_next_depth(0.52f));
}

TEST(Between, TheGlideMovesPartOfItsStepToTheNearestPixel) {
    const struct {
        int y, target;
        float part;
        int drawn;
    } cases[] = {
        {240, 140, 0.0f, 240},  {240, 140, 0.5f, 235}, // the step is to 230
        {240, 140, 0.96f, 230}, {140, 240, 0.5f, 145}, // up to 150
        {200, 200, 0.7f, 200},  {231, 240, 0.5f, 231}, // 9 short stays, the glide at rest
    };
    for (const auto& c : cases)
        EXPECT_EQ(glide_at(c.y, c.target, c.part), c.drawn) << c.y << " to " << c.target;
}

TEST(Between, LettersPulseBetweenTheirSteps) {
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(letter_zoom_at(99, n, 0), letter_zoom(99, n));
        // Across the change of depth at frame 100.
        EXPECT_NEAR(letter_zoom_at(99, n, 0.5f), (letter_zoom(99, n) + letter_zoom(100, n)) / 2,
                    1e-6);
    }
}

class AtARate : public testing::Test {
  protected:
    void SetUp() override { reset_seams(); }
    void TearDown() override { reset_seams(); }
    asset_dir dir;
};

double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// At --fps 50 the flips keep 20 ms deadlines, with no pause after them, and each frame's logo is
// drawn at the step its time reaches: frame 27, 540 ms in, is step 50 exactly. A loaded machine
// may skip a frame, which the check allows for by finding each frame's number from its time.
TEST_F(AtARate, FlipsKeepTheirDeadlinesAndEachFrameShowsItsTimesStep) {
    write_standard_assets(dir);
    std::vector<double> at;
    const main_result r = run_main(
        [&](int) {
            at.push_back(now_ms());
            if (at.size() == 30)
                push_quit();
            return true;
        },
        {"--fps", "50"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(at.size(), 31u);
    EXPECT_EQ(seams.delays, 0);
    // The logo's calls, one a frame, after the letters' five.
    std::vector<double> zooms;
    for (size_t i = 5; i < seams.rotozooms.size(); i += 6)
        zooms.push_back(seams.rotozooms[i].zoom);
    ASSERT_EQ(zooms.size(), at.size());
    const frame_rate rate{50, 1};
    const auto zoom_of = [&](int64_t frame) {
        const motion_time m = frame_motion(frame, rate);
        v_ctx ctx(0);
        for (int64_t s = 0; s < m.whole; ++s)
            v_step(ctx);
        return double(v_pose_at(ctx, m.part).zoom);
    };
    int64_t frame = 0;
    int skipped = 0;
    for (size_t i = 0; i < zooms.size(); ++i) {
        int64_t found = -1;
        for (int64_t f = frame; f < frame + 10 && found < 0; ++f)
            if (std::fabs(zooms[i] - zoom_of(f)) < 1e-6)
                found = f;
        ASSERT_GE(found, 0) << "flip " << i << " draws the logo at no frame's step";
        skipped += int(found - frame);
        frame = found + 1;
    }
    EXPECT_LE(skipped, 10) << "a loaded machine skips a frame now and then, not most";
    if (skipped == 0) {
        // 30 frames, 600 ms: within a frame of their deadlines.
        EXPECT_NEAR(at.back() - at[0], 600.0, 20.0);
        EXPECT_EQ(zooms[27], double(v_zoom(50))) << "frame 27 is step 50";
    }
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 1.0) << "flips " << i - 1 << " and " << i;
}

// A show made for a rate runs at it; --fps overrides it.
TEST_F(AtARate, AShowMadeForARateRunsAtItAndFpsOverridesIt) {
    write_standard_assets(dir);
    const struct {
        std::vector<std::string> args;
        double period_ms;
    } cases[] = {{{}, 1000.0 / 30}, {{"--fps", "120"}, 1000.0 / 120}};
    for (const auto& c : cases) {
        reset_seams();
        dir.write("size.txt", "640x480@30\n");
        std::vector<double> at;
        const main_result r = run_main(
            [&](int) {
                at.push_back(now_ms());
                if (at.size() == 10)
                    push_quit();
                return true;
            },
            c.args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(seams.delays, 0) << "no pause at a rate, even at 640 x 480";
        EXPECT_GE(at.back() - at[1], 8 * c.period_ms * 0.95);
        // And no slower than twice that: 120 a second is not the show's 30.
        EXPECT_LT(at.back() - at[1], 8 * c.period_ms * 2 + 60);
    }
}

} // namespace

// A clock stopped for hours (SIGSTOP, a paused machine) and one late by half a second: past a
// second behind, the next frame is one step on from the last; within it, every step is caught
// up. Away from 640 x 480 each frame is a whole step, so frame n's logo is step n's.
TEST_F(AtARate, AMotionMoreThanASecondBehindGoesOnFromWhereItWas) {
    write_standard_assets(dir);
    const int64_t second = 1000000000;
    const struct {
        int64_t stopped_ns;
        int64_t step_after; // the step the frame after the stop shows
    } cases[] = {
        {8 * 3600 * second, 4},
        {CATCH_UP_STEPS * STEP_US * int64_t(1000), 3 + CATCH_UP_STEPS}, // a second's: caught up
        {(CATCH_UP_STEPS + 1) * STEP_US * int64_t(1000), 4},            // one step past it
        {second / 2, 3 + second / 2 / (int64_t(STEP_US) * 1000)},       // half a second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopped_ns);
        reset_seams();
        seams.virtual_clock = true;
        const main_result r = run_main(
            [&](int frame) {
                if (frame == 3)
                    seams.virtual_ns += c.stopped_ns;
                if (frame == 5)
                    push_quit();
                return true;
            },
            {"--size", "1280x720"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<double> zooms;
        for (size_t i = 5; i < seams.rotozooms.size(); i += 6)
            zooms.push_back(seams.rotozooms[i].zoom);
        ASSERT_EQ(zooms.size(), 7u); // the pass that asks to stop is shown too
        EXPECT_EQ(zooms[3], double(v_zoom(3)));
        EXPECT_EQ(zooms[4], double(v_zoom(int(c.step_after))));
        EXPECT_EQ(zooms[5], double(v_zoom(int(c.step_after + 1))));
    }
}

TEST(Clock, AllStepsBehindAreTakenUpToASecondsAndOnePastIt) {
    EXPECT_EQ(steps_to_take(0), 0);
    EXPECT_EQ(steps_to_take(1), 1);
    EXPECT_EQ(steps_to_take(CATCH_UP_STEPS), CATCH_UP_STEPS);
    EXPECT_EQ(steps_to_take(CATCH_UP_STEPS + 1), 1);
    EXPECT_EQ(steps_to_take(int64_t(8) * 3600 * 1000000 / STEP_US), 1);
}

// Each frame is drawn whole before its deadline, and only the flip waits for it: at the sleep
// before frame n's flip, the five letters and the logo of frames 0 to n are turned.
TEST_F(AtARate, EachFrameIsComposedBeforeItsDeadline) {
    write_standard_assets(dir);
    seams.virtual_clock = true;
    const main_result r = run_main(
        [&](int frame) {
            if (frame == 5)
                push_quit();
            return true;
        },
        {"--fps", "50"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(seams.turns_at_sleep.size(), 7u);
    for (size_t n = 0; n < seams.turns_at_sleep.size(); ++n)
        EXPECT_EQ(seams.turns_at_sleep[n], 6 * (n + 1)) << "frame " << n;
}

// Signals while the loop sleeps (a terminal's resize, a profiler's ticks) cut the sleep short;
// it sleeps on to its deadline, so that no frame comes early.
TEST(Clock, ASleepCutShortBySignalsGoesOnToItsDeadline) {
    reset_seams();
    struct sigaction tick = {}, was = {};
    tick.sa_handler = [](int) {};
    sigemptyset(&tick.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &tick, &was), 0);
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> awake{false};
    std::thread signals([&] {
        while (!awake) {
            pthread_kill(sleeper, SIGUSR1);
            usleep(1000);
        }
    });
    const int64_t deadline = steady_ns() + 150000000;
    sleep_until_ns(deadline);
    const int64_t woke = steady_ns();
    awake = true;
    signals.join();
    sigaction(SIGUSR1, &was, nullptr);
    EXPECT_GE(woke, deadline);
}
