// What a frame costs, on SDL's dummy driver with the sample assets: the whole frame, each layer
// on its own, the frame for logos of several sizes, and the same library calls made bare, as
// the plain code makes them, so that the two can be set against each other. Heap allocations
// are counted per frame by where they are made. Run from the build folder:
// benchmarks/frame_bench; with DEMO_SIZE=WxH, at that window size.
#include "demo.h"
#include "rotozoom.h"

#include <SDL_rotozoom.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

// Counting allocations: this program's malloc family stands in for the C library's, for the
// SDL libraries too, counts and forwards. The wrapped library calls say where a call is made.
extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t n);
void __libc_free(void* p);
}

namespace {

enum place { ours, in_rotozoom, in_blit, places };
place current = ours;
bool counting = false;
long allocations[places] = {};

void count() {
    if (counting)
        ++allocations[current];
}

} // namespace

extern "C" {
void* malloc(size_t n) {
    count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    count();
    return __libc_realloc(p, n);
}
void free(void* p) {
    __libc_free(p);
}

SDL_Surface* __real_rotozoomSurface(SDL_Surface* src, double angle, double zoom, int smooth);
int __real_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srect, SDL_Surface* dst, SDL_Rect* drect);

SDL_Surface* __wrap_rotozoomSurface(SDL_Surface* src, double angle, double zoom, int smooth) {
    current = in_rotozoom;
    SDL_Surface* s = __real_rotozoomSurface(src, angle, zoom, smooth);
    current = ours;
    return s;
}

int __wrap_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srect, SDL_Surface* dst, SDL_Rect* drect) {
    current = in_blit;
    const int r = __real_SDL_UpperBlit(src, srect, dst, drect);
    current = ours;
    return r;
}
}

namespace {

// The frame loop's state, carried from one benchmark iteration to the next as from frame to
// frame.
v_ctx vv(0);
l_ctx ll[5];

void flip() {
    if (SDL_Flip(screen) == -1)
        abort();
}

void BM_Frame(benchmark::State& state) {
    for (auto _ : state) {
        compose_frame(vv, ll);
        flip();
    }
    // Steady-state allocations per frame, counted over a whole logo cycle of 264 frames.
    for (long& a : allocations)
        a = 0;
    counting = true;
    for (int i = 0; i < 264; ++i) {
        compose_frame(vv, ll);
        flip();
    }
    counting = false;
    state.counters["allocs_in_rotozoom"] = double(allocations[in_rotozoom]) / 264;
    state.counters["allocs_in_blit"] = double(allocations[in_blit]) / 264;
    state.counters["allocs_ours"] = double(allocations[ours]) / 264;
}
BENCHMARK(BM_Frame);

void BM_Clear(benchmark::State& state) {
    for (auto _ : state)
        clear_screen();
}
BENCHMARK(BM_Clear);

void BM_Starfield(benchmark::State& state) {
    for (auto _ : state)
        draw_starfield();
}
BENCHMARK(BM_Starfield);

void BM_Caption(benchmark::State& state) {
    for (auto _ : state)
        draw_caption();
}
BENCHMARK(BM_Caption);

void BM_Letters(benchmark::State& state) {
    for (auto _ : state)
        for (int n = 0; n < 5; ++n)
            draw_letters(ll[n], n, logo_y);
}
BENCHMARK(BM_Letters);

void BM_Logo(benchmark::State& state) {
    for (auto _ : state)
        draw_v(vv, layout.w / 2, logo_y);
}
BENCHMARK(BM_Logo);

// The frame as demo draws it on air: after a 10 ms pause, in which the processor may drop what
// its caches held, and at full speed the drawing of the logo within it. Manual time: the frame
// only, not the pause.
void BM_FrameAfterPause(benchmark::State& state) {
    double logo_s = 0;
    for (auto _ : state) {
        SDL_Delay(10);
        const auto t0 = std::chrono::steady_clock::now();
        clear_screen();
        draw_starfield();
        draw_caption();
        for (int n = 0; n < 5; ++n)
            draw_letters(ll[n], n, logo_y);
        const auto t1 = std::chrono::steady_clock::now();
        draw_v(vv, layout.w / 2, logo_y);
        const auto t2 = std::chrono::steady_clock::now();
        flip();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        logo_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["logo_us"] = logo_s * 1e6 / double(state.iterations());
}
BENCHMARK(BM_FrameAfterPause)->UseManualTime()->Iterations(500);

void BM_Flip(benchmark::State& state) {
    for (auto _ : state)
        flip();
}
BENCHMARK(BM_Flip);

// What the frame loop adds to each pass for captions that change on air: reading the clocks,
// the watcher (a look at captions.txt every 250 ms, here every 25th pass on a clock stepping
// 10 ms a pass) and the caption's tick, for a caption without placeholders and one with a
// countdown (rendered again once a second, and long enough not to end in the run).
void BM_FollowCaptions(benchmark::State& state) {
    caption_file file;
    file.present = true;
    file.lines = {"plain", "Back in {countdown 100:00:00}"};
    take_captions(file, caption_now());
    caption_moment now = caption_now();
    select_caption(int(state.range(0)), now);
    start_watching(now.ms);
    for (auto _ : state) {
        benchmark::DoNotOptimize(caption_now());
        now.ms += 10;
        watch_captions(now);
        tick_caption(now);
    }
    state.counters["placeholders"] = double(state.range(0) == 2);
    drop_captions();
    update_text(1);
}
BENCHMARK(BM_FollowCaptions)->Arg(1)->Arg(2);

// A frame with a caption of the show's own up: a Latin one, which SDL_ttf draws, a Japanese
// one, which Pango lays out, and a long one Pango wraps on three lines, drawn each frame from
// the picture made once.
void BM_FrameWithCaption(benchmark::State& state) {
    caption_file file;
    file.present = true;
    file.lines = {"Back in a moment, thanks", "ただいま準備中です。少々お待ちください",
                  "We will be right back after this short break, grab a drink and stretch"};
    take_captions(file, caption_now());
    select_caption(int(state.range(0)), caption_now());
    for (auto _ : state) {
        compose_frame(vv, ll);
        flip();
    }
    state.counters["pango"] = double(state.range(0) >= 2);
    drop_captions();
    update_text(1);
}
BENCHMARK(BM_FrameWithCaption)->Arg(1)->Arg(2)->Arg(3);

// Laying a caption out and drawing it, as a selection or a new second of a countdown does:
// the Latin one by SDL_ttf, the Japanese one and a long one wrapped on three lines by Pango.
void BM_SetCaption(benchmark::State& state) {
    caption_file file;
    file.present = true;
    file.lines = {"Back in a moment, thanks", "ただいま準備中です。少々お待ちください",
                  "We will be right back after this short break, grab a drink and stretch"};
    take_captions(file, caption_now());
    for (auto _ : state)
        select_caption(int(state.range(0)), caption_now());
    drop_captions();
    update_text(1);
}
BENCHMARK(BM_SetCaption)->Arg(1)->Arg(2)->Arg(3);

// The sample logo scaled to px pixels tall stands in for it while the object lives, at the
// caption target for that logo; 0 keeps the sample.
class scaled_logo {
  public:
    explicit scaled_logo(int px) : sample_(v_logo) {
        if (px > 0) {
            SDL_Surface* scaled = rotozoomSurface(sample_, 0, double(px) / sample_->h, 0);
            v_logo = SDL_DisplayFormat(scaled);
            SDL_FreeSurface(scaled);
            count_logo_ink();
        }
        update_text(1);
        logo_y = logo_tget_y;
    }
    ~scaled_logo() {
        if (v_logo != sample_)
            SDL_FreeSurface(v_logo);
        v_logo = sample_;
        count_logo_ink();
        update_text(1);
        logo_y = logo_tget_y;
    }
    scaled_logo(const scaled_logo&) = delete;
    scaled_logo& operator=(const scaled_logo&) = delete;

  private:
    SDL_Surface* sample_;
};

// The whole frame with the sample logo scaled to the given height.
void BM_FrameByLogoSize(benchmark::State& state) {
    const scaled_logo logo(int(state.range(0)));
    for (auto _ : state) {
        compose_frame(vv, ll);
        flip();
    }
    state.counters["logo_px"] = double(state.range(0));
}
BENCHMARK(BM_FrameByLogoSize)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->Arg(1600);

// The library calls a frame makes, with the same arguments, and nothing else: the clear, the
// caption blit, five glyphs and the logo turned, zoomed, blitted and freed, and the flip. The
// arguments of a span of frames are worked out beforehand, outside the timing.
struct call {
    SDL_Surface* src;
    double angle, zoom;
    int x, y; // the centre, or for a glyph its left edge and vertical centre
    bool logo;
};

std::vector<call> frame_calls(int frames) {
    std::vector<call> calls;
    v_ctx v(0);
    l_ctx l[5];
    for (int f = 0; f < frames; ++f) {
        for (int n = 0; n < 5; ++n) {
            const SDL_Rect at = letter_rect(layout.w / 2, logo_y, n, letters->w, 0, 0, layout);
            calls.push_back(
                {lls[n], 1.0, letter_zoom(l[n].k, n), at.x, logo_y + layout.px(13), false});
            ++l[n].k;
        }
        calls.push_back({v_logo, v.angle + v_tilt(v.k2), v_zoom(v.k2), layout.w / 2, logo_y, true});
        v_step(v);
    }
    return calls;
}

// One frame's bare calls, the next six of the list from next on.
void bare_frame(const std::vector<call>& calls, size_t& next) {
    memset(screen->pixels, 0, size_t(screen->pitch) * size_t(screen->h));
    SDL_Rect caption = caption_rect(message->w, message->h, layout);
    SDL_UpperBlit(message, nullptr, screen, &caption);
    for (int i = 0; i < 6; ++i) {
        const call& c = calls[next];
        next = (next + 1) % calls.size();
        SDL_Surface* s = rotozoomSurface(c.src, c.angle, c.zoom, 0);
        SDL_Rect at = {Sint16(c.logo ? c.x - s->w / 2 : c.x), Sint16(c.y - s->h / 2), 0, 0};
        SDL_UpperBlit(s, nullptr, screen, &at);
        SDL_FreeSurface(s);
    }
    flip();
}

void BM_BareLibraryCalls(benchmark::State& state) {
    const std::vector<call> calls = frame_calls(2640);
    size_t next = 0;
    for (auto _ : state)
        bare_frame(calls, next);
}
BENCHMARK(BM_BareLibraryCalls);

// The whole frame against the bare calls, frame for frame in turn so that both meet the same
// machine: the time is the frame's; the counters are the two costs per frame in microseconds,
// their ratio, and each one's allocations per frame over a whole logo cycle. Both start at the
// same phase and step in lockstep. Argument: the logo's height (0: the sample logo).
void BM_FrameAgainstBare(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const scaled_logo logo(int(state.range(0)));
    const int cycle = 264;
    const std::vector<call> calls = frame_calls(cycle);
    v_ctx v(0);
    l_ctx l[5];
    size_t next = 0;
    int frame = 0;
    double frame_s = 0, bare_s = 0;
    for (auto _ : state) {
        if (frame++ % cycle == 0) { // back in lockstep at each cycle
            v = v_ctx(0);
            for (l_ctx& each : l)
                each = l_ctx();
            next = 0;
        }
        const auto t0 = clock::now();
        compose_frame(v, l);
        flip();
        const auto t1 = clock::now();
        bare_frame(calls, next);
        const auto t2 = clock::now();
        const double this_frame = std::chrono::duration<double>(t1 - t0).count();
        frame_s += this_frame;
        bare_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(this_frame);
    }
    const double frames = double(state.iterations());
    state.counters["frame_us"] = 1e6 * frame_s / frames;
    state.counters["bare_us"] = 1e6 * bare_s / frames;
    state.counters["ratio"] = frame_s / bare_s;
    state.counters["logo_px"] = double(v_logo->h);

    // Allocations per frame, by where they are made, over one whole cycle each way.
    auto count_cycle = [&](auto&& one_frame) {
        for (long& a : allocations)
            a = 0;
        counting = true;
        for (int i = 0; i < cycle; ++i)
            one_frame();
        counting = false;
    };
    v = v_ctx(0);
    count_cycle([&] {
        compose_frame(v, l);
        flip();
    });
    state.counters["frame_allocs_in_blit"] = double(allocations[in_blit]) / cycle;
    state.counters["frame_allocs_in_rotozoom"] = double(allocations[in_rotozoom]) / cycle;
    state.counters["frame_allocs_ours"] = double(allocations[ours]) / cycle;
    next = 0;
    count_cycle([&] { bare_frame(calls, next); });
    state.counters["bare_allocs_in_blit"] = double(allocations[in_blit]) / cycle;
    state.counters["bare_allocs_in_rotozoom"] = double(allocations[in_rotozoom]) / cycle;
}
BENCHMARK(BM_FrameAgainstBare)
    ->UseManualTime()
    ->Arg(0)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024);

} // namespace

// The program's own main is linked in too; this benchmark's entry stands in front of it.
extern "C" int __wrap_main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    const char* assets = getenv("DEMO_ASSETS");
    if (assets != nullptr && chdir(assets) != 0) {
        perror(assets);
        return 1;
    }
    // DEMO_SIZE=1920x1080 measures the window at that size, with the show DEMO_ASSETS holds.
    stage size;
    const char* asked = getenv("DEMO_SIZE");
    if (asked != nullptr && !parse_stage(asked, size).empty()) {
        fprintf(stderr, "frame_bench: DEMO_SIZE=%s is not a size such as 1920x1080\n", asked);
        return 2;
    }
    if (!start_up(asked != nullptr ? &size : nullptr))
        return 1;
    update_text(1);
    logo_y = logo_tget_y;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shut_down();
    return 0;
}
