// demo-record's plain values: the kinds of file, the lengths and the frames in them, the
// captions' moments, the progress line, and the sizes an .mp4 refuses.
#include "record.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(frames_in(1, frame_rate{24}), 1);
    EXPECT_EQ(frames_in(RECORD_MAX_US, frame_rate{240}), int64_t(86400) * 240);
}

TEST(RecordPlan, AMomentCountsFromTheStartOnBothClocks) {
    // Started 0.999 s into a second: the wall clock's second turns 1 ms in.
    const int64_t start = int64_t(1700000000) * 1000 + 999;
    EXPECT_EQ(moment_at(start, 0).ms, 0);
    EXPECT_EQ(moment_at(start, 0).wall, time_t(1700000000));
    EXPECT_EQ(moment_at(start, 1000000).wall, time_t(1700000001));
    EXPECT_EQ(moment_at(start, int64_t(2500) * 1000000).ms, 2500);
}

TEST(RecordPlan, TheProgressLineGivesTheRateAndTheTimeLeft) {
    EXPECT_EQ(progress_text(0, 3600, 0), "0 of 3600 frames");
    EXPECT_EQ(progress_text(600, 3600, int64_t(5) * 1000000000),
              "600 of 3600 frames, 120 a second, 0:25 left");
    // Part of a second left shows as a whole one; none at the end.
    EXPECT_EQ(progress_text(3599, 3600, int64_t(30) * 1000000000),
              "3599 of 3600 frames, 120 a second, 0:01 left");
    EXPECT_EQ(progress_text(3600, 3600, int64_t(30) * 1000000000),
              "3600 of 3600 frames, 120 a second, 0:00 left");
    EXPECT_EQ(progress_text(100, 216000, int64_t(1) * 1000000000),
              "100 of 216000 frames, 100 a second, 35:59 left");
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
