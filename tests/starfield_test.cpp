// The starfield: the pixel writer, the random numbers, the projection, brightness and depth of
// one star, and the whole field as draw_starfield keeps it from frame to frame.
#include "support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <utility>

namespace {

using pixel_set = std::set<std::pair<int, int>>;

class Starfield : public testing::Test {
  protected:
    void SetUp() override {
        reset_seams();
        screen = make_screen();
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        SDL_FreeSurface(screen);
        screen = nullptr;
        reset_seams();
    }
    pixel_set lit() const {
        pixel_set s;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (rgb_at(screen, x, y) != 0)
                    s.insert({x, y});
        return s;
    }
    void clear() { memset(screen->pixels, 0, size_t(screen->pitch) * screen->h); }
};

TEST_F(Starfield, PixelWriterWritesOnlyInsideTheWindowAndOnlyThreeBytes) {
    const size_t bytes = size_t(screen->pitch) * screen->h;
    const struct {
        int x, y;
        bool written;
    } cases[] = {{0, 0, true},       {639, 479, true}, {639, 0, true},    {0, 479, true},
                 {320, 240, true},   {-1, 0, false},   {640, 0, false},   {0, -1, false},
                 {0, 480, false},    {-1, -1, false},  {640, 480, false}, {INT_MIN, 5, false},
                 {5, INT_MAX, false}};
    for (const auto& c : cases) {
        memset(screen->pixels, 0xab, bytes);
        const std::vector<uint8_t> before(static_cast<uint8_t*>(screen->pixels),
                                          static_cast<uint8_t*>(screen->pixels) + bytes);
        p(c.x, c.y, 1, 2, 3);
        const uint8_t* now = static_cast<uint8_t*>(screen->pixels);
        std::vector<size_t> changed;
        for (size_t i = 0; i < bytes; ++i)
            if (now[i] != before[i])
                changed.push_back(i);
        if (!c.written) {
            EXPECT_TRUE(changed.empty()) << c.x << "," << c.y;
            continue;
        }
        const size_t at = size_t(c.y) * screen->pitch + 4 * size_t(c.x);
        EXPECT_EQ(changed, (std::vector<size_t>{at, at + 1, at + 2})) << c.x << "," << c.y;
        EXPECT_EQ(now[at], 1);
        EXPECT_EQ(now[at + 1], 2);
        EXPECT_EQ(now[at + 2], 3);
        EXPECT_EQ(now[at + 3], 0xab) << "the fourth byte is left alone";
    }
}

TEST_F(Starfield, PixelWriterStridesByThePitch) {
    const int pitch = 4 * SCREEN_WIDTH + 64;
    std::vector<uint8_t> memory(size_t(pitch) * SCREEN_HEIGHT, 0);
    SDL_FreeSurface(screen);
    screen = SDL_CreateRGBSurfaceFrom(memory.data(), SCREEN_WIDTH, SCREEN_HEIGHT, 32, pitch,
                                      0xff0000, 0xff00, 0xff, 0);
    ASSERT_NE(screen, nullptr);
    p(3, 2, 9, 8, 7);
    EXPECT_EQ(memory[size_t(2 * pitch + 12)], 9);
    EXPECT_EQ(memory[size_t(2 * pitch + 13)], 8);
    EXPECT_EQ(memory[size_t(2 * pitch + 14)], 7);
}

TEST_F(Starfield, RandomNumbersReachBothBoundsExactlyAndNeverLeaveThem) {
    const std::pair<float, float> ranges[] = {{-1, 1}, {1, 20}};
    for (const auto& [lo, hi] : ranges) {
        seams = seam_state();
        seams.rand_script = {0, RAND_MAX, RAND_MAX - 1, RAND_MAX - 63, RAND_MAX / 2};
        EXPECT_EQ(rand_float(lo, hi), lo);
        EXPECT_EQ(rand_float(lo, hi), hi);
        EXPECT_EQ(rand_float(lo, hi), hi) << "RAND_MAX - 1 rounds to the divisor";
        EXPECT_EQ(rand_float(lo, hi), hi);
        EXPECT_FLOAT_EQ(rand_float(lo, hi), (lo + hi) / 2);
        for (int i = 0; i < 20000; ++i) {
            const float v = rand_float(lo, hi);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
    for (float a : {-1.0f, 0.0f, 0.3f, 20.0f})
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(rand_float(a, a), a);
}

TEST_F(Starfield, AStarOnTheAxisLightsTheFourCentrePixelsAtAnyDepth) {
    const pixel_set centre = {{320, 240}, {321, 240}, {320, 241}, {321, 241}};
    for (float z : {0.5f, 0.55f, 1.0f, 2.0f, 4.6f, 10.0f, 19.99f, 20.0f, 20.45f, 20.5f}) {
        clear();
        draw_star(0, 0, z);
        EXPECT_EQ(lit(), centre) << "depth " << z;
    }
}

// Where w * px (or h * py) lands, and which columns (or rows) the block then lights.
struct edge_case {
    float projected;
    std::set<int> lines;
};

TEST_F(Starfield, BlocksAreTruncatedTowardZeroAndClippedAtTheEdges) {
    const edge_case columns[] = {{-0.5f, {0}},     {-1.5f, {0}},   {-2.5f, {}},
                                 {0.0f, {0, 1}},   {0.5f, {0, 1}}, {639.25f, {639}},
                                 {639.75f, {639}}, {640.0f, {}},   {638.5f, {638, 639}}};
    for (const auto& c : columns) {
        clear();
        draw_star(c.projected / 640.0f - 0.5f, 0, 1);
        pixel_set want;
        for (int x : c.lines)
            want.insert({{x, 240}, {x, 241}});
        EXPECT_EQ(lit(), want) << "column " << c.projected;
    }
    const edge_case rows[] = {{-0.5f, {0}},   {-1.5f, {0}},        {-2.5f, {}},
                              {0.0f, {0, 1}}, {479.25f, {479}},    {479.75f, {479}},
                              {480.0f, {}},   {478.5f, {478, 479}}};
    for (const auto& c : rows) {
        clear();
        draw_star(0, c.projected / 480.0f - 0.5f, 1);
        pixel_set want;
        for (int y : c.lines)
            want.insert({{320, y}, {321, y}});
        EXPECT_EQ(lit(), want) << "row " << c.projected;
    }
    // The left edge case both ways at once: only the block's lower-right pixel stays.
    clear();
    draw_star(-1.5f / 640.0f - 0.5f, -1.5f / 480.0f - 0.5f, 1);
    EXPECT_EQ(lit(), (pixel_set{{0, 0}}));
}

TEST_F(Starfield, NearerStarsAreBrighter) {
    const struct {
        float z;
        int grey;
    } cases[] = {{0.5f, 255}, {1.0f, 255}, {4.6f, 255}, {5.0f, 204}, {10.0f, 25},
                 {15.0f, 7},  {20.0f, 3},  {20.45f, 2}, {20.5f, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(int(uint8_t(star_brightness(c.z))), c.grey) << "depth " << c.z;
        clear();
        draw_star(0.1f, -0.2f, c.z);
        const pixel_set shown = lit();
        ASSERT_EQ(shown.size(), 4u);
        for (const auto& [x, y] : shown)
            EXPECT_EQ(rgb_at(screen, x, y), Uint32(c.grey) * 0x010101u) << "depth " << c.z;
    }
}

TEST_F(Starfield, DepthStepsTowardTheViewerAndWrapsBelowHalf) {
    const float z1 = star_next_depth(0.55f);
    EXPECT_EQ(z1, 0.5f) << "0.5 is drawn, not wrapped";
    const float z2 = star_next_depth(z1);
    EXPECT_NEAR(z2, 20.45f, 1e-5f);

    // Every pass from the far end takes 400 frames, now and then 401, and every depth drawn
    // lies between 0.5 and 20.5.
    float z = z2;
    int frames = 0, passes = 0, long_passes = 0;
    for (int i = 0; i < 400 * 60; ++i) {
        ASSERT_GE(z, 0.5f);
        ASSERT_LT(z, 20.5f);
        const float next = star_next_depth(z);
        ++frames;
        if (next > z) {
            EXPECT_TRUE(frames == 400 || frames == 401) << "pass of " << frames;
            long_passes += frames == 401;
            ++passes;
            frames = 0;
        }
        z = next;
    }
    EXPECT_GE(passes, 59);
    EXPECT_LT(long_passes, passes / 2);
}

TEST_F(Starfield, AJustWrappedStarIsDrawnNearTheCentre) {
    const float wrapped = star_next_depth(star_next_depth(0.55f)); // the nearest a wrap gives
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f}) {
            clear();
            draw_star(x, y, wrapped);
            for (const auto& [px, py] : lit()) {
                EXPECT_LE(std::abs(px - 320), 32) << x << "," << y;
                EXPECT_LE(std::abs(py - 240), 24) << x << "," << y;
            }
        }
}

// The field itself lives in draw_starfield's statics and is made on the first call, so each of
// these runs in a process of its own.
void expect_in_fresh_process(void (*check)()) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            reset_seams();
            screen = make_screen();
            check();
            exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// The first call seeds with the time and draws 600 numbers, x, y, depth star after star; the
// field then flies on unchanged: every frame shows exactly the 200 stars the seed gives.
void field_follows_from_the_seed() {
    const unsigned seed = 1234567;
    seams.fixed_time = seed;
    draw_starfield();
    EXPECT_EQ(seams.seeds, std::vector<unsigned>{seed});
    EXPECT_EQ(seams.rand_calls, 600);

    SDL_Surface* field = screen;
    SDL_Surface* expected = make_screen();
    srand(seed);
    struct star {
        float x, y, z;
    };
    std::vector<star> stars;
    for (int i = 0; i < 200; ++i) {
        const float x = rand_float(-1, 1), y = rand_float(-1, 1), z = rand_float(1, 20);
        stars.push_back({x, y, z});
    }
    const size_t bytes = size_t(field->pitch) * field->h;
    for (int frame = 0; frame < 450; ++frame) {
        if (frame > 0) {
            memset(field->pixels, 0, bytes);
            screen = field;
            draw_starfield();
        }
        memset(expected->pixels, 0, bytes);
        screen = expected;
        for (star& s : stars) {
            draw_star(s.x, s.y, s.z);
            s.z = star_next_depth(s.z);
        }
        screen = field;
        if (memcmp(field->pixels, expected->pixels, bytes) != 0) {
            ADD_FAILURE() << "frame " << frame << " differs from the seed's 200 stars";
            break;
        }
    }
    EXPECT_EQ(seams.rand_calls, 1200) << "600 for the field, 600 for the test's own copy";
    EXPECT_EQ(seams.seeds.size(), 2u);
    SDL_FreeSurface(expected);
}

TEST(StarfieldField, ExactlyTheSeedsTwoHundredStarsFlyOnFrameAfterFrame) {
    expect_in_fresh_process(field_follows_from_the_seed);
}

// demo --seed N makes the field from N instead of the time, anew at each start that names one,
// the largest seed included; a start without one keeps the field it has.
void each_start_takes_its_seed() {
    SDL_FreeSurface(screen); // the program makes its own
    screen = nullptr;
    asset_dir dir;
    write_standard_assets(dir);
    const auto one_frame = [](int) {
        push_quit();
        return true;
    };
    for (const char* seed : {"99", "4294967295", "0"})
        ASSERT_EQ(run_main(one_frame, {"--seed", seed}).status, 0) << seed;
    EXPECT_EQ(seams.seeds, (std::vector<unsigned>{99u, 4294967295u, 0u}));
    EXPECT_EQ(seams.rand_calls, 1800);
    ASSERT_EQ(run_main(one_frame).status, 0);
    EXPECT_EQ(seams.seeds.size(), 3u);
}

TEST(StarfieldField, EachStartWithASeedMakesTheFieldFromIt) {
    expect_in_fresh_process(each_start_takes_its_seed);
}

// Two stars, worked out by hand from their random numbers, make the whole field: star A at
// (0.5, -0.5), depth 10.5, on every even index, star B at (-1, 1), depth 20, on every odd one.
// Their blocks in a few frames, from x / z and y / z in single precision, the depth less 0.05
// a frame and 20 more once below 0.5, and the grey 25500 / z^3 capped at 255.
void two_stars_worked_out() {
    const int a[3] = {1610612735, 536870912, 1073741824}; // 0.75, 0.25 and 0.5 of RAND_MAX
    const int b[3] = {0, RAND_MAX, RAND_MAX};
    for (int i = 0; i < 100; ++i) {
        seams.rand_script.insert(seams.rand_script.end(), a, a + 3);
        seams.rand_script.insert(seams.rand_script.end(), b, b + 3);
    }
    struct block {
        int x, y, grey;
    };
    const struct {
        int frame;
        std::vector<block> blocks;
    } frames[] = {
        {1, {{350, 217, 22}, {287, 264, 3}}},    // A at 10.45, B at 19.95
        {97, {{376, 197, 141}, {277, 271, 7}}},  // 5.65 and 15.15
        {291, {{340, 224, 6}, {202, 328, 157}}}, // A wrapped to 15.95; B at 5.45
        {399, {{350, 217, 21}, {288, 263, 3}}},  // 10.55 and 20.05, B once round
    };
    size_t next = 0;
    for (int frame = 0; next < std::size(frames); ++frame) {
        memset(screen->pixels, 0, size_t(screen->pitch) * screen->h);
        draw_starfield();
        if (frame != frames[next].frame)
            continue;
        std::map<std::pair<int, int>, Uint32> want, shown;
        for (const block& k : frames[next].blocks)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    want[{k.x + dx, k.y + dy}] = Uint32(k.grey) * 0x010101u;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (rgb_at(screen, x, y) != 0)
                    shown[{x, y}] = rgb_at(screen, x, y);
        EXPECT_EQ(shown, want) << "frame " << frame;
        ++next;
    }
}

TEST(StarfieldField, TwoStarsWorkedOutByHand) {
    expect_in_fresh_process(two_stars_worked_out);
}

// All stars on the axis: where their blocks overlap the later star decides the grey.
void later_star_decides_the_grey() {
    for (int i = 0; i < 200; ++i) {
        const int depth = i == 199 ? RAND_MAX : 0; // star 199 far (grey 3), the rest at 1 (255)
        seams.rand_script.insert(seams.rand_script.end(), {RAND_MAX / 2, RAND_MAX / 2, depth});
    }
    draw_starfield();
    EXPECT_EQ(rgb_at(screen, 320, 240), 0x030303u);
    EXPECT_EQ(rgb_at(screen, 321, 241), 0x030303u);
}

TEST(StarfieldField, WhereBlocksOverlapTheLaterStarDecides) {
    expect_in_fresh_process(later_star_decides_the_grey);
}

} // namespace
