// What the frame's savings must not change: with the sample assets and one seed, every frame of
// a whole logo cycle and of a caption's glide up and back comes out byte for byte the same as
// with the library's plain calls (rotozoomSurface, and its surface blitted with the run-length
// encoding it asks for).
#include "support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

const int kFrames = 340; // the first rest and spin end at frame 265; the glides by frame 300
const size_t kBytes = size_t(SCREEN_WIDTH) * 4 * SCREEN_HEIGHT;

void copy_sample(const asset_dir& dir, const std::string& name) {
    std::ifstream in(std::string(DEMO_SAMPLE_DIR) + "/" + name, std::ios::binary);
    dir.write(name, std::string(std::istreambuf_iterator<char>(in), {}));
}

// Runs the show from a fixed seed: caption 2 from frame 10, the blank caption from frame 150.
// Each frame is handed over as it is flipped; false from frame() stops the run.
void run_show(const std::function<bool(int, const uint8_t*)>& frame,
              const std::vector<std::string>& args = {}, size_t bytes = kBytes) {
    seams.fixed_time = 1234567;
    // Away from 640 x 480 the frames keep a clock: one that is never late, so that both runs
    // draw every step whatever the machine is doing.
    seams.virtual_clock = true;
    const main_result r = run_main(
        [&](int f) {
            EXPECT_EQ(size_t(screen->pitch) * size_t(screen->h), bytes);
            if (!frame(f, static_cast<const uint8_t*>(screen->pixels)))
                return false;
            if (f == 10)
                push_key(SDL_KEYUP, SDLK_2);
            if (f == 150)
                push_key(SDL_KEYUP, SDLK_1);
            if (f == kFrames - 2)
                push_quit();
            return true;
        },
        args);
    EXPECT_EQ(r.status, 0);
}

bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool read_all(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// What a run hands over of each frame: all of it, or a digest.
using frame_view = std::function<std::string(const uint8_t*)>;

// Runs the show from the sample assets in two fresh processes (the starfield lives in statics):
// a child, after `reference` has set it up, hands over `view` of each of its frames through a
// pipe and calls `after_frame`; this process runs it as the program does and compares.
// `which` names the child's run.
void compare_with_a_child(const std::vector<std::string>& args, size_t bytes,
                          const frame_view& view, const std::function<void()>& reference,
                          const std::function<void()>& after_frame, const char* which,
                          bool plain_logo = false) {
    asset_dir dir;
    // The sample logo, or a plain opaque one, whose every edge pixel is ink.
    if (plain_logo)
        dir.write_png("v.png", solid_image(100, 60, 200, 120, 40));
    else
        copy_sample(dir, "v.png");
    copy_sample(dir, "letters.png");
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        reference();
        run_show(
            [&](int, const uint8_t* pixels) {
                const std::string seen = view(pixels);
                after_frame();
                return write_all(pipe_fds[1], reinterpret_cast<const uint8_t*>(seen.data()),
                                 seen.size());
            },
            args, bytes);
        close(pipe_fds[1]);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    close(pipe_fds[1]);
    int compared = 0, first_difference = -1;
    run_show(
        [&](int f, const uint8_t* pixels) {
            const std::string ours = view(pixels);
            std::string theirs(ours.size(), '\0');
            if (!read_all(pipe_fds[0], reinterpret_cast<uint8_t*>(&theirs[0]), theirs.size()))
                return false;
            if (first_difference < 0 && ours != theirs)
                first_difference = f;
            ++compared;
            return true;
        },
        args, bytes);
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << which << " failed";
    EXPECT_EQ(compared, kFrames);
    EXPECT_EQ(first_difference, -1) << "frame " << first_difference << " differs";
}

// The child runs the show through the library, encoding and all, and hands over whole frames.
void frames_match_the_library() {
    compare_with_a_child(
        {}, kBytes,
        [](const uint8_t* pixels) {
            return std::string(reinterpret_cast<const char*>(pixels), kBytes);
        },
        [] {
            seams.keep_rle = true;
            seams.library_turns = true;
        },
        [] {}, "the library's run");
    // The program's own run drew every element straight into the window: no surface was made,
    // so no colour key was set.
    EXPECT_EQ(seams.rotozooms.size(), size_t(6 * kFrames));
    EXPECT_TRUE(seams.colour_key_flags.empty());
}

TEST(Frames, TheDirectDrawingGivesTheLibrarysFrames) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            reset_seams();
            frames_match_the_library();
            exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// A surface marked for the encoding but without a colour key is blitted as it comes: no colour
// key is added.
TEST(Frames, ASurfaceWithoutAColourKeyKeepsNone) {
    reset_seams();
    SDL_Surface* saved_screen = screen;
    screen = make_screen();
    SDL_Surface* saved_logo = v_logo;
    v_logo = solid_surface(20, 20, 0);
    seams.fake_rotozoom = [](const seam_state::rotozoom_call&) {
        SDL_Surface* s = solid_surface(20, 20, 0x000000); // black, and no colour key: it covers
        s->flags |= SDL_RLEACCELOK;
        return s;
    };
    SDL_FillRect(screen, nullptr, 0x808080);
    v_ctx ctx(0);
    draw_v(ctx, 320, 240);
    EXPECT_EQ(rgb_at(screen, 320, 240), 0u);
    EXPECT_TRUE(seams.colour_key_flags.empty());
    SDL_FreeSurface(v_logo);
    SDL_FreeSurface(screen);
    v_logo = saved_logo;
    screen = saved_screen;
    reset_seams();
}

} // namespace

// Away from 640 x 480 a frame clears only what the last one wrote. At 1280 x 720, with the sample
// show scaled to it, every frame of the logo's first rest and spin and of both glides is the one
// a whole clear gives, drawn directly or by the library: a child clears the whole window before
// each frame, and hands over a digest of each frame.
uint64_t digest(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603u;
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint64_t w = 0;
        memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211u;
    }
    return h;
}

void cleared_frames_match_whole_clears(bool library, bool plain_logo) {
    seams.library_turns = library;
    const size_t bytes = size_t(1280) * 4 * 720;
    compare_with_a_child(
        {"--size", "1280x720"}, bytes,
        [bytes](const uint8_t* pixels) {
            const uint64_t h = digest(pixels, bytes);
            return std::string(reinterpret_cast<const char*>(&h), sizeof h);
        },
        [] {}, forget_marks, "the whole clears' run", plain_logo);
}

// The sample logo drawn directly and by the library; and a plain opaque one, whose edges are
// ink wherever it turns, so that a span marked short at either end would leave a trace.
TEST(Frames, AwayFrom640x480WhatTheLastFrameWroteIsAllThatIsCleared) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (auto [library, plain] : {std::pair{false, false}, {true, false}, {false, true}}) {
                reset_seams();
                cleared_frames_match_whole_clears(library, plain);
            }
            exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
