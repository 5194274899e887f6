// A recording is demo's own frames: what demo-record writes, decoded again by FFmpeg's own tool,
// against the frames the program's main flips for the same seed, size and rate (on a clock that
// is never late, so that frame n is drawn at n / rate). Run in the optimised flavour, whose frame
// library demo-record links.
#include "support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using frame = std::vector<uint8_t>; // rows of R G B bytes

frame rgb_of(const SDL_Surface* s) {
    frame f;
    f.reserve(size_t(s->w) * s->h * 3);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const Uint32 rgb = rgb_at(s, x, y);
            f.push_back(uint8_t(rgb >> 16));
            f.push_back(uint8_t(rgb >> 8));
            f.push_back(uint8_t(rgb));
        }
    return f;
}

// A show of the sample's files, in a folder of its own while the object lives.
struct sample_show {
    asset_dir dir;
    sample_show() {
        for (const char* name : {"v.png", "letters.png"}) {
            std::ifstream in(std::string(DEMO_SAMPLE_DIR) + "/" + name, std::ios::binary);
            dir.write(name, std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
};

// demo's frames 0 to last with the arguments given, those wanted kept.
std::map<int, frame> demo_frames(const std::vector<std::string>& args, int last) {
    reset_seams();
    seams.virtual_clock = true;
    std::map<int, frame> kept;
    const main_result r = run_main(
        [&](int f) {
            kept[f] = rgb_of(screen);
            if (f == last)
                push_quit();
            return true;
        },
        args);
    EXPECT_EQ(r.status, 0) << r.err;
    return kept;
}

// Runs a command, its standard output kept; the exit status comes back.
int run(const std::string& command, std::string* out = nullptr) {
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return -1;
    std::string got;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        got.append(buf, n);
    const int status = pclose(p);
    if (out != nullptr)
        *out = std::move(got);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// demo-record in the current folder, its lines on standard error kept in err.
int record(const std::string& args, std::string& err) {
    return run(std::string(DEMO_RECORD) + " " + args + " 2>&1", &err);
}

// The file's frames as FFmpeg decodes them, each w x h.
std::vector<frame> decoded(const std::string& path, int w, int h) {
    std::string raw;
    EXPECT_EQ(run("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -", &raw), 0);
    const size_t bytes = size_t(w) * h * 3;
    std::vector<frame> frames;
    for (size_t at = 0; at + bytes <= raw.size(); at += bytes)
        frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + bytes));
    EXPECT_EQ(raw.size() % bytes, 0u);
    return frames;
}

double psnr(const frame& a, const frame& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

const char* const kShow = "--seed 7 --fps 60";

} // namespace

// At 60 frames a second frame 81 is step 125 exactly: 1.35 seconds in.
TEST(Recorded, APngAtAWholeStepIsDemosFramePixelForPixel) {
    for (const char* size : {"640x480", "1280x720"}) {
        SCOPED_TRACE(size);
        sample_show show;
        const std::map<int, frame> demo =
            demo_frames({"--seed", "7", "--fps", "60", "--size", size}, 81);
        std::string err;
        ASSERT_EQ(record(std::string("frame.png --at 1.35 --size ") + size + " " + kShow, err), 0)
            << err;
        EXPECT_EQ(err, "");
        stage st;
        ASSERT_EQ(parse_stage(size, st), "");
        const std::vector<frame> png = decoded("frame.png", st.w, st.h);
        ASSERT_EQ(png.size(), 1u);
        EXPECT_TRUE(png[0] == demo.at(81)) << "the .png differs from demo's frame 81";
        // And it is that frame, not just any: its neighbour differs.
        EXPECT_FALSE(png[0] == demo.at(80));
    }
}

// Every frame of the lossless .mkv is demo's, parts of steps included; the compressed ones are
// within their codecs' loss, each frame nearer its own than its neighbour.
TEST(Recorded, TheVideosFramesAreDemosFrames) {
    sample_show show;
    const int kCount = 30; // 0.5 seconds at 60
    const std::map<int, frame> demo = demo_frames({"--seed", "7", "--fps", "60"}, kCount);
    for (const char* file : {"show.mkv", "show.mp4", "show.webm"}) {
        SCOPED_TRACE(file);
        std::string err;
        ASSERT_EQ(record(std::string(file) + " --seconds 0.5 " + kShow, err), 0) << err;
        const std::vector<frame> video = decoded(file, SCREEN_WIDTH, SCREEN_HEIGHT);
        ASSERT_EQ(video.size(), size_t(kCount));
        for (int n = 0; n < kCount; ++n) {
            if (std::string(file) == "show.mkv") {
                EXPECT_TRUE(video[size_t(n)] == demo.at(n)) << "frame " << n;
                continue;
            }
            const double own = psnr(video[size_t(n)], demo.at(n));
            EXPECT_GE(own, 30.0) << "frame " << n;
            EXPECT_GT(own, psnr(video[size_t(n)], demo.at(n + 1))) << "frame " << n;
        }
    }
}
