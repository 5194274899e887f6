// demo-record's plain values: the kinds of file, the lengths and the frames in them, the
// captions' moments, the progress line, and the sizes an .mp4 refuses.
#include "record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

TEST(RecordPlan, TheKindIsTheExtensionsInAnyCase) {
    const struct {
        const char* path;
        record_kind kind;
    } cases[] = {
        {"show.mp4", record_kind::mp4},   {"out/SHOW.MP4", record_kind::mp4},
        {"a.b.webm", record_kind::webm},  {"x.mkv", record_kind::mkv},
        {"cut.MOV", record_kind::mov},    {"frame.Png", record_kind::png},
        {"show.avi", record_kind::none},  {"show", record_kind::none},
        {".mp4", record_kind::none},      {"dir.mp4/show", record_kind::none},
        {"show.mp4.", record_kind::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kind_of(c.path), c.kind) << c.path;
}

TEST(RecordPlan, SecondsAreWholeOrUpToSixPlacesAndAtMostADay) {
    // The day's limit is inclusive, so one microsecond more is refused. The twenty-digit number
    // exceeds 64 bits and must be refused, not wrapped into range.
    const struct {
        const char* text;
        int64_t us; // -1: refused
    } cases[] = {
        {"60", 60000000},
        {"0.5", 500000},
        {"1.000001", 1000001},
        {"0", 0},
        {"86400", 86400000000},
        {"86400.000001", -1},
        {"86401", -1},
        {"99999999999999999999", -1},
        {"1.0000001", -1},
        {".5", -1},
        {"5.", -1},
        {"-1", -1},
        {"1e3", -1},
        {"", -1},
        {" 5", -1},
    };
    for (const auto& c : cases) {
        // Neither a valid result nor the table's -1, so a refused text is seen to leave the output
        // untouched.
        int64_t us = -7;
        const std::string why = parse_seconds(c.text, us);
        EXPECT_EQ(why.empty(), c.us >= 0) << c.text << ": " << why;
        EXPECT_EQ(us, c.us >= 0 ? c.us : -7) << c.text;
    }
}

TEST(RecordPlan, FramesAreTheTimeOverThePeriodToTheNearestAndAtLeastOne) {
    EXPECT_EQ(frames_in(60000000, frame_rate{60}), 3600);
    EXPECT_EQ(frames_in(500000, frame_rate{60}), 30);
    EXPECT_EQ(frames_in(60000000, frame_rate{60000, 1001}), 3596); // 3596.4
    EXPECT_EQ(frames_in(25000, frame_rate{60}), 2);                // 1.5 rounds up
    // About 0.00002 of a frame, which would round to none.
    EXPECT_EQ(frames_in(1, frame_rate{24}), 1);
    EXPECT_EQ(frames_in(RECORD_MAX_US, frame_rate{240}), int64_t(86400) * 240);
}

TEST(RecordPlan, AMomentCountsFromTheStartOnBothClocks) {
    // Started 0.999 s into a second: the wall clock's second turns 1 ms in.
    const int64_t start = int64_t(1700000000) * 1000 + 999;
    EXPECT_EQ(moment_at(start, 0).ms, 0);
    EXPECT_EQ(moment_at(start, 0).wall, time_t(1700000000));
    // The offset is in nanoseconds: 1000000 is 1 ms, taking 1700000000999 ms to the next whole
    // second.
    EXPECT_EQ(moment_at(start, 1000000).wall, time_t(1700000001));
    EXPECT_EQ(moment_at(start, int64_t(2500) * 1000000).ms, 2500);
}

TEST(RecordPlan, TheProgressLineGivesTheRateAndTheTimeLeft) {
    // With no time gone there is no rate to divide by, so rate and time left are omitted.
    EXPECT_EQ(progress_text(0, 3600, 0), "0 of 3600 frames");
    // 600 frames in 5 s is 120 a second; the other 3000 take 25 s.
    EXPECT_EQ(progress_text(600, 3600, int64_t(5) * 1000000000),
              "600 of 3600 frames, 120 a second, 0:25 left");
    // Part of a second left shows as a whole one; none at the end.
    EXPECT_EQ(progress_text(3599, 3600, int64_t(30) * 1000000000),
              "3599 of 3600 frames, 120 a second, 0:01 left");
    EXPECT_EQ(progress_text(3600, 3600, int64_t(30) * 1000000000),
              "3600 of 3600 frames, 120 a second, 0:00 left");
    EXPECT_EQ(progress_text(100, 216000, int64_t(1) * 1000000000),
              "100 of 216000 frames, 100 a second, 35:59 left");
    // 215990 frames at 10 a second is 21599 s; past an hour, the hours get their own field.
    EXPECT_EQ(progress_text(10, 216000, int64_t(1) * 1000000000),
              "10 of 216000 frames, 10 a second, 5:59:59 left");
}

TEST(RecordPlan, AnMp4NeedsAnEvenWidthAndHeight) {
    EXPECT_EQ(size_refused(record_kind::mp4, stage{1920, 1080}), "");
    EXPECT_EQ(size_refused(record_kind::mp4, stage{641, 480}),
              "641x480: an .mp4 needs an even width and height; give --size one, such as 640x480");
    EXPECT_NE(size_refused(record_kind::mp4, stage{640, 481}), "");
    for (record_kind k : {record_kind::webm, record_kind::mkv, record_kind::png})
        EXPECT_EQ(size_refused(k, stage{641, 481}), "");
}

// The size offered instead is one a window may take: every odd size there is, in a table at
// the widths' ends, where halving alone would leave the range.
TEST(RecordPlan, TheEvenSizeOfferedIsOneTheShowTakes) {
    const struct {
        stage odd, even;
    } cases[] = {
        {{1154, 481}, {1152, 480}}, // 1154 is wider than 12:5 of 480
        {{641, 481}, {640, 480}},   {{642, 481}, {642, 480}},     {{865, 361}, {864, 360}},
        {{483, 361}, {482, 360}},   {{5183, 2160}, {5182, 2160}}, {{1921, 1081}, {1920, 1080}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stage_text(even_stage(c.odd)), stage_text(c.even)) << stage_text(c.odd);
    for (int h = STAGE_MIN_H; h <= STAGE_MAX_H; ++h)
        for (int w = (4 * h + 2) / 3; w <= 12 * h / 5; ++w) {
            stage st, parsed;
            st.w = w;
            st.h = h;
            if (w % 2 == 0 && h % 2 == 0)
                continue;
            const stage e = even_stage(st);
            ASSERT_EQ(parse_stage(stage_text(e), parsed), "") << stage_text(st);
            ASSERT_TRUE(e.w % 2 == 0 && e.h % 2 == 0) << stage_text(st);
        }
}

TEST(RecordPlan, AMomentInTimeIsItsStepAndPart) {
    EXPECT_EQ(time_motion(0).whole, 0);
    EXPECT_EQ(time_motion(0).part, 0.0f);
    EXPECT_EQ(time_motion(1350000).whole, 125); // 1.35 s: a whole step
    EXPECT_EQ(time_motion(1350000).part, 0.0f);
    // A microsecond short of the boundary still belongs to step 0, with its part just under one.
    EXPECT_EQ(time_motion(STEP_US - 1).whole, 0);
    EXPECT_GT(time_motion(STEP_US - 1).part, 0.99f);
    EXPECT_EQ(time_motion(STEP_US + STEP_US / 2).part, 0.5f);
}

// The affinity's processors, fewer under a container's quota, rounded up, at least one.
TEST(RecordPlan, TheProcessorsItMayUse) {
    const struct {
        int affinity;
        const char* cpu_max;
        int allowed;
    } cases[] = {
        {15, "", 15},
        {3, "", 3},
        {15, "max 100000\n", 15},
        {15, "200000 100000\n", 2},
        {15, "150000 100000", 2},
        {15, "50000 100000", 1},
        {1, "800000 100000", 1},
        {0, "", 1},
        {8, "garbage", 8},
        {8, "0 100000", 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processors_allowed(c.affinity, c.cpu_max), c.allowed)
            << c.affinity << " " << c.cpu_max;
}

// A quota on the process's own cgroup, or on one between it and the root, counts as one on
// the root does: the smallest of them, read from a tree of cgroups made here.
TEST(RecordPlan, TheProcessorsUnderNestedCgroups) {
    char made[] = "/tmp/cgroups-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string root = made;
    const auto quota = [&](const std::string& dir, const char* text) {
        ASSERT_EQ(system(("mkdir -p '" + root + dir + "'").c_str()), 0);
        FILE* f = fopen((root + dir + "/cpu.max").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    };
    quota("", "max 100000\n");
    quota("/system.slice", "max 100000\n");
    quota("/system.slice/box", "300000 100000\n");
    quota("/system.slice/box/inner", "max 100000\n");
    quota("/user.slice", "max 100000\n");
    const struct {
        const char* proc;
        int allowed;
    } cases[] = {
        {"0::/system.slice/box/inner\n", 3}, // the quota two levels up
        {"0::/system.slice/box\n", 3},       // on its own cgroup
        {"0::/system.slice\n", 15},
        {"0::/user.slice\n", 15},
        {"12:cpu,cpuacct:/x\n0::/system.slice/box/inner/\n", 3}, // v1's lines beside
        {"0::/system.slice/box/../../user.slice\n", 15},         // no climbing
        {"0::/gone/away\n", 15},                                 // a cgroup not there
        {"", 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processors_in_cgroups(15, c.proc, root), c.allowed) << c.proc;
    quota("", "100000 100000\n");
    EXPECT_EQ(processors_in_cgroups(15, "0::/system.slice/box/inner\n", root), 1) << "the root's";
    ASSERT_EQ(system(("rm -r '" + root + "'").c_str()), 0);
}

// A loop's length: the nearest to the one asked in which each motion makes whole cycles, each
// within 1 % of its own speed; the spin's cycle is v_step's own, counted here step by step.
TEST(RecordPlan, ALoopIsTheNearestLengthInWhichEveryMotionComesRoundWhole) {
    v_ctx ctx(0);
    int resets = 0, since = 0, cycle = 0;
    for (int i = 0; i < 2000 && resets < 2; ++i) {
        const float before = ctx.angle;
        v_step(ctx);
        ++since;
        if (ctx.k == 1 && before > 0) {
            cycle = since;
            since = 0;
            ++resets;
        }
    }
    EXPECT_EQ(spin_cycle_steps(), cycle);
    const frame_rate rates[] = {{60, 1}, {24, 1}, {60000, 1001}, {240, 1}};
    for (const frame_rate& r : rates)
        for (const int64_t asked : {int64_t(60), int64_t(600), int64_t(3600)}) {
            SCOPED_TRACE(rate_text(r) + " " + std::to_string(asked));
            const int64_t frames = frames_in(asked * 1000000, r);
            const loop_plan plan = plan_loop(frames, r);
            const double steps = frame_steps(plan.frames, r);
            const struct {
                int64_t cycles;
                double period;
            } motions[] = {{plan.pulses, PULSE_PERIOD}, {plan.waves, WAVE_PERIOD},
                           {plan.spins, double(cycle)}, {plan.star_flights, STAR_PERIOD},
                           {plan.holds, LETTER_HOLD},   {plan.depth_cycles, DEPTH_PERIOD}};
            for (const auto& m : motions) {
                EXPECT_GE(m.cycles, 1);
                EXPECT_NEAR(steps / (double(m.cycles) * m.period), 1.0, LOOP_TOLERANCE);
            }
            // No length nearer fits.
            loop_plan other;
            for (int64_t f = frames - (std::llabs(plan.frames - frames) - 1);
                 f < frames + std::llabs(plan.frames - frames); ++f)
                EXPECT_FALSE(f != plan.frames && loop_fits(f, r, other)) << f;
        }
}

// A loop's motion at its last frame runs into its first: each motion one frame's steps on
// from the last frame is where the first frame has it.
TEST(RecordPlan, ALoopsMotionComesBackToItsStart) {
    const frame_rate r{60, 1};
    const loop_plan plan = plan_loop(3600, r);
    const loop_moment first = loop_moment_at(plan, 0), last = loop_moment_at(plan, plan.frames - 1);
    const double per_frame = 1.0 / double(plan.frames);
    // The same phase of a cycle of period p, either side of its end.
    const auto apart = [](double a, double b, double p) {
        const double d = std::fabs(std::fmod(a - b, p));
        return std::min(d, p - d);
    };
    EXPECT_LT(apart(last.pulse + per_frame * double(plan.pulses) * PULSE_PERIOD, first.pulse,
                    PULSE_PERIOD),
              1e-6);
    EXPECT_LT(apart(last.stars + per_frame * double(plan.star_flights) * STAR_PERIOD, first.stars,
                    STAR_PERIOD),
              1e-6);
    EXPECT_LT(apart(last.spin + per_frame * double(plan.spins) * spin_cycle_steps(), first.spin,
                    spin_cycle_steps()),
              1e-6);
    for (int n = 0; n < 5; ++n)
        EXPECT_NE(loop_letter_zoom(first, n), 0.0f);
    EXPECT_EQ(loop_pose(first).angle, loop_pose(loop_moment_at(plan, plan.frames)).angle);
}

// Where each motion stands inside the loop, against the live show's own motion: the first
// frame in the middle of a rest (the logo unturned), a turn's last step going on to 360, each
// glyph's zoom as letter_zoom has it at the same step, and the nearer length first.
TEST(RecordPlan, ALoopsMotionsStandWhereTheLiveShowsDo) {
    const loop_plan plan = plan_loop(3600, {60, 1});
    const loop_moment first = loop_moment_at(plan, 0);
    EXPECT_EQ(first.spin, LOOP_SPIN_START);
    EXPECT_EQ(first.holds, 0.5);
    EXPECT_LE(std::fabs(loop_pose(first).angle), 5.0f) << "at rest, rocking only";
    // The turn's last step, from v_step itself, and halfway on from it: a cycle from the
    // first rest step after a turn (k 1) to the turn's last step.
    v_ctx ctx(0);
    v_step(ctx);
    std::vector<float> angles;
    do {
        angles.push_back(ctx.angle);
        v_step(ctx);
    } while (ctx.k != 1);
    ASSERT_EQ(int(angles.size()), spin_cycle_steps());
    const size_t last = angles.size() - 1;
    ASSERT_GT(angles[last], 300.0f);
    loop_moment turning;
    turning.spin = double(last) + 0.5;
    EXPECT_NEAR(loop_pose(turning).angle, (angles[last] + 360.0f) / 2, 1e-3);
    // The letters: at step k, the wave at k, the holds at k / 100 and one radian a hold.
    for (const int k : {0, 95, 140, 1234}) {
        loop_moment m;
        m.wave = k;
        m.holds = k / 100.0;
        m.depth_per_hold = 1;
        m.hold_count = 1000000;
        for (int n = 0; n < 5; ++n)
            EXPECT_NEAR(loop_letter_zoom(m, n), letter_zoom(k, n), 1e-6) << k << " " << n;
    }
    // At 24 a second, 1709 frames asked: 1644 and 1774 are as near; the longer is taken.
    EXPECT_EQ(plan_loop(1709, {24, 1}).frames, 1774);
}

// Seconds to the nearest thousandth.
TEST(RecordPlan, SecondsAreRoundedToTheMillisecond) {
    EXPECT_EQ(seconds_text(1, {60000, 1001}), "0.017");
    EXPECT_EQ(seconds_text(1, {24, 1}), "0.042");
    EXPECT_EQ(seconds_text(3628, {60, 1}), "60.467");
}
