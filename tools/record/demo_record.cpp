// demo-record: a show as a video file, or one frame of it as a picture, drawn offline by demo's
// own frame library with no window, as fast as the machine allows. The command line, the show's
// files, the frames' times, and the progress line; the file's making and naming are place.cpp's.
#include "record.h"
#include "scene.h"

#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string program_name = "demo-record";
bool progress_shown = false; // the progress line is on the terminal

// What a loop cannot hold: a time that runs would jump at the seam.
const std::string LOOP_RUNS = "--loop: the caption holds {clock}, {countdown} or {until}, whose "
                              "time would jump where the loop starts again; loop a caption "
                              "without them";

// A signal that asks the recording to stop: it ends after the frame in hand, leaving nothing.
volatile sig_atomic_t stop_signal = 0;
void ask_to_stop(int signal) {
    stop_signal = signal;
}

struct record_call {
    std::string file;
    record_kind kind = record_kind::none;
    int64_t length_us = int64_t(60) * 1000000;
    bool timed = false; // --seconds given
    int64_t at_us = 0;
    bool at_given = false;
    stage size;
    bool sized = false;
    frame_rate rate;
    int caption = 0; // the key, 1 to 9; 0 for none given
    bool seeded = false;
    unsigned seed = 0;
    bool force = false;
    bool loop = false;
    uint32_t backdrop = 0;    // --background's colour, 0xRRGGBB; black without it
    bool see_through = false; // --background none
    bool stars = true;        // false with --no-stars
    const char* folder = nullptr;
};

void say(const std::string& line) {
    if (progress_shown)
        fputs("\r\033[K", stderr);
    progress_shown = false;
    fprintf(stderr, "%s: %s\n", program_name.c_str(), line.c_str());
}

// The help, which names demo as it is installed beside this program (kolmia-demo beside
// kolmia-demo-record).
const char* help_text =
    "Draws the show in FOLDER, or in the current folder, as %s shows it, into FILE: a video\n"
    "of the show from its start, or with a .png one frame of it. No window opens; it needs no\n"
    "display. The kind of file is its extension's:\n"
    "  .mp4   H.264: for streaming software's media sources, which play it in a loop\n"
    "  .webm  VP9: for browsers and web pages\n"
    "  .mkv   FFV1, lossless: to keep the frames exactly\n"
    "  .mov   ProRes 4444: for video editors (Premiere, DaVinci Resolve, Final Cut)\n"
    "  .png   one frame, at --at\n"
    "\n"
    "  --seconds N  the video's length, 60 without it; a fraction is taken (0.5)\n"
    "  --at N       the time of a .png's frame, 0 without it\n"
    "  --size WxH   the frames' size, such as 1920x1080; without it the size the show is made\n"
    "               for (its size.txt), else 640x480\n"
    "  --fps RATE   the video's frame rate, from 24 to 240, or 23.976, 29.97 or 59.94; without\n"
    "               it the rate the show is made for, else 60\n"
    "  --caption N  shows caption N (1 to 9, as its key) from the start; the logo glides to it\n"
    "               as it does live, and the caption's clock and countdowns run from the start\n"
    "  --loop       a video whose last frame runs into its first as any frame into the next,\n"
    "               for a media source that loops it; its length is the nearest to --seconds\n"
    "               in which every motion comes round whole, and the logo rests at the\n"
    "               caption's place from the first frame\n"
    "  --seed N     places the stars as seed N does (0 to 4294967295), as %s --seed does:\n"
    "               the same command gives the same frames\n"
    "  --background COLOUR\n"
    "               the show over COLOUR instead of black (#00b140, 00ff00, green ...), for a\n"
    "               colour key; none makes the black see-through, for an overlay, in a .webm\n"
    "               (VP9 with alpha), .mov (ProRes 4444 with alpha) or .png (RGBA)\n"
    "  --no-stars   the logo, the letters and the caption alone, no starfield\n"
    "  --force      replaces FILE if it exists\n"
    "  --help       prints this and exits\n"
    "  --version    prints the version and exits\n"
    "\n"
    "FILE is written with no name (or a hidden one beside it) and takes its name once whole; a\n"
    "failure, Ctrl-C or a kill leaves no part of it. On a terminal a line shows the progress.\n";

// The command line into call: -1 to go on, else the exit status; a wrong call gets its line and
// the usage, status 2.
int take_arguments(int argc, char** argv, record_call& call) {
    std::string name = argc > 0 && argv[0] != nullptr && *argv[0] != '\0' ? argv[0] : "demo-record";
    name = name.substr(name.rfind('/') + 1);
    program_name = name;
    const std::string usage = "usage: " + name +
                              " FILE [--seconds N] [--loop] [--size WxH] [--fps RATE] "
                              "[--caption N] [--seed N] [--at N] [--background COLOUR|none] "
                              "[--no-stars] [--force] [FOLDER]\n";
    const auto wrong_call = [&](const std::string& why) {
        fprintf(stderr, "%s: %s\n%s", name.c_str(), why.c_str(), usage.c_str());
        return 2;
    };
    bool have_file = false, rest_are_names = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!rest_are_names && (arg == "--help" || arg == "--version")) {
            if (argc != 2)
                return wrong_call(arg + " goes alone");
            if (arg == "--version")
                printf("%s %s\n", name.c_str(), DEMO_VERSION);
            else {
                const size_t tail = name.rfind("-record");
                const std::string demo = tail == std::string::npos ? "demo" : name.substr(0, tail);
                printf("%s", usage.c_str());
                printf(help_text, demo.c_str(), demo.c_str());
            }
            return 0;
        }
        if (!rest_are_names && arg == "--") {
            rest_are_names = true;
            continue;
        }
        if (!rest_are_names && arg == "--force") {
            call.force = true;
            continue;
        }
        if (!rest_are_names && arg == "--loop") {
            call.loop = true;
            continue;
        }
        if (!rest_are_names && arg == "--no-stars") {
            call.stars = false;
            continue;
        }
        // The options with a value, as --name VALUE or --name=VALUE.
        static const char* const valued[] = {"--seconds", "--at",   "--size",      "--fps",
                                             "--caption", "--seed", "--background"};
        std::string option, value;
        for (const char* v : valued) {
            const std::string o = v;
            if (rest_are_names)
                break;
            if (arg == o) {
                if (i + 1 == argc || strncmp(argv[i + 1], "--", 2) == 0)
                    return wrong_call(o + " needs a value");
                option = o;
                value = argv[++i];
            } else if (arg.rfind(o + "=", 0) == 0) {
                option = o;
                value = arg.substr(o.size() + 1);
            }
        }
        if (!option.empty()) {
            std::string why;
            if (option == "--seconds") {
                why = parse_seconds(value, call.length_us);
                if (why.empty() && call.length_us == 0)
                    why = "a video needs more than no time";
                call.timed = true;
            } else if (option == "--at") {
                why = parse_seconds(value, call.at_us);
                call.at_given = true;
            } else if (option == "--size") {
                why = parse_stage(value, call.size);
                call.sized = true;
            } else if (option == "--fps") {
                why = parse_rate(value, call.rate);
            } else if (option == "--background") {
                call.see_through = value == "none";
                if (!call.see_through && !parse_colour(value, call.backdrop))
                    why = "not a colour such as #00b140, 00ff00 or green, nor none";
            } else if (option == "--caption") {
                if (value.size() == 1 && value[0] >= '1' && value[0] <= '9')
                    call.caption = value[0] - '0';
                else
                    why = "a caption is one of the keys 1 to 9";
            } else {
                why = parse_seed(value, call.seed);
                call.seeded = true;
            }
            if (!why.empty())
                return wrong_call(option + " " + value + ": " + why);
        } else if (!rest_are_names && arg.size() > 1 && arg[0] == '-') {
            return wrong_call("unknown option " + arg);
        } else if (arg.empty()) {
            return wrong_call(have_file ? "the folder's name is empty"
                                        : "the file's name is empty");
        } else if (!have_file) {
            call.file = arg;
            have_file = true;
        } else if (call.folder == nullptr) {
            call.folder = argv[i];
        } else {
            return wrong_call("one file and one folder at most");
        }
    }
    if (!have_file)
        return wrong_call("no file to write; name one, such as show.mp4");
    call.kind = kind_of(call.file);
    if (call.kind == record_kind::none)
        return wrong_call(call.file + ": name it .mp4, .webm, .mkv, .mov or .png");
    if (call.kind == record_kind::png && call.timed)
        return wrong_call("--seconds is a video's; a .png's frame is at --at");
    if (call.kind != record_kind::png && call.at_given)
        return wrong_call("--at is a .png's; a video's length is --seconds");
    if (call.kind == record_kind::png && call.loop)
        return wrong_call("--loop is a video's; a .png is one frame");
    if (call.see_through && (call.kind == record_kind::mp4 || call.kind == record_kind::mkv))
        return wrong_call("--background none: " + call.file +
                          " has no alpha to carry it; name it .webm, .mov or .png");
    // A size given that the kind cannot take is the call's fault; one from size.txt is told
    // later, as the show's.
    if (call.sized && !size_refused(call.kind, call.size).empty())
        return wrong_call(size_refused(call.kind, call.size));
    return -1;
}

// The file's path from the working directory at the start, before FOLDER is entered.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char* here = getcwd(nullptr, 0);
    if (here == nullptr)
        throw std::runtime_error("the current folder: " + system_reason(errno));
    std::string full = std::string(here) + "/" + path;
    free(here);
    return full;
}

// SDL with its dummy driver: the frames are drawn into a surface of the window's own layout, and
// no window opens, whatever display there is or is not.
bool start_sdl(const stage& size) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) == -1) {
        say(std::string("cannot start SDL: ") + SDL_GetError());
        return false;
    }
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0 || TTF_Init() == -1) {
        say("cannot start SDL_image or SDL_ttf");
        return false;
    }
    screen = SDL_SetVideoMode(size.w, size.h, SCREEN_BPP, SDL_SWSURFACE);
    if (screen == nullptr) {
        say("cannot make the frames' surface: " + std::string(SDL_GetError()));
        return false;
    }
    layout = size;
    return true;
}

void stop_sdl() {
    free_scene();
    screen = nullptr;
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
}

int64_t wall_ms() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int64_t steady_now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The frame compose draws, with its black see-through, as a 32-bit surface with its opacity in
// its fourth byte: drawn over black (as it is when this is called) and again over white without
// the stars, the difference between the two is each pixel's opacity, so that every layer keeps
// its own (the logo and the letters solid where drawn, the caption's edges their coverage)
// and a star of grey level g is white at opacity g / 255. Laid over black it is the frame as
// drawn.
SDL_Surface* matted(const std::function<void()>& compose, bool stars) {
    static SDL_Surface* matte = nullptr;
    if (matte == nullptr || matte->w != screen->w || matte->h != screen->h) {
        SDL_FreeSurface(matte);
        matte = SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, 32, 0x00ff0000,
                                     0x0000ff00, 0x000000ff, 0xff000000);
        if (matte == nullptr)
            throw std::bad_alloc();
    }
    const SDL_PixelFormat& f = *screen->format;
    static std::vector<Uint32> black;
    black.resize(size_t(screen->w) * size_t(screen->h));
    for (int y = 0; y < screen->h; ++y)
        memcpy(&black[size_t(y) * size_t(screen->w)],
               static_cast<const Uint8*>(screen->pixels) + y * screen->pitch,
               size_t(screen->w) * 4);
    set_backdrop(SDL_MapRGB(screen->format, 255, 255, 255), false);
    compose();
    set_backdrop(0, stars);
    const Uint32 rgb = f.Rmask | f.Gmask | f.Bmask;
    for (int y = 0; y < screen->h; ++y) {
        const Uint32* over_white = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(screen->pixels) + y * screen->pitch);
        const Uint32* over_black = &black[size_t(y) * size_t(screen->w)];
        Uint32* out =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(matte->pixels) + y * matte->pitch);
        for (int x = 0; x < screen->w; ++x) {
            const Uint32 b = over_black[x] & rgb, w = over_white[x] & rgb;
            // Most pixels are the same over both (solid) or black and white (see-through).
            if (b == w) {
                out[x] = 0xff000000u | (b >> f.Rshift & 0xff) << 16 | (b >> f.Gshift & 0xff) << 8 |
                         (b >> f.Bshift & 0xff);
                continue;
            }
            if (b == 0 && w == rgb) {
                out[x] = 0;
                continue;
            }
            const int channel[3][2] = {{int(b >> f.Rshift & 0xff), int(w >> f.Rshift & 0xff)},
                                       {int(b >> f.Gshift & 0xff), int(w >> f.Gshift & 0xff)},
                                       {int(b >> f.Bshift & 0xff), int(w >> f.Bshift & 0xff)}};
            // Over black a pixel is c * a, over white c * a + 255 - a, in each channel alike.
            int spread = 0;
            for (const auto& c : channel)
                spread += c[1] - c[0];
            const int a = std::clamp(255 - (spread + 1) / 3, 0, 255);
            Uint32 px = Uint32(a) << 24;
            for (int i = 0; i < 3; ++i) {
                const int c = a == 0 ? 0 : std::min(255, (channel[i][0] * 255 + a / 2) / a);
                px |= Uint32(c) << (16 - 8 * i);
            }
            out[x] = px;
        }
    }
    return matte;
}

// The frames, drawn and handed to the file one at a time. "" when all are in, else why not;
// interrupted is set when a signal stopped it, wrong_call when the call asked for what cannot be.
std::string draw_frames(const record_call& call, const frame_rate& rate, const loop_plan& loop,
                        recording& out, bool& interrupted, bool& wrong_call) {
    const int64_t start_ms = wall_ms();
    const caption_moment start = moment_at(start_ms, 0);
    select_caption(0, start);
    logo_y = logo_tget_y;
    if (call.caption != 0 && !select_caption(call.caption - 1, start))
        return "this show has no caption " + std::to_string(call.caption) + ": its key has no line";
    if (call.loop && caption_runs()) {
        wrong_call = true;
        return LOOP_RUNS;
    }
    if (call.loop && loop.frames != frames_in(call.length_us, rate))
        say("--loop: the video is " + seconds_text(loop.frames, rate) + " seconds long, not " +
            seconds_text(frames_in(call.length_us, rate), rate) +
            ": the nearest length in which every motion comes round whole");
    // A loop's logo rests at its target from the first frame: a glide would be moving at the
    // seam.
    if (call.loop)
        logo_y = logo_tget_y;
    v_ctx vv(0);
    l_ctx ll[5];
    int64_t steps = 0;
    const bool png = call.kind == record_kind::png;
    const int64_t total = png ? 1 : call.loop ? loop.frames : frames_in(call.length_us, rate);
    const bool progress = !png && isatty(STDERR_FILENO);
    const int64_t began = steady_now_ns();
    int64_t shown = began;
    for (int64_t n = 0; n < total; ++n) {
        if (stop_signal != 0) {
            interrupted = true;
            return "";
        }
        motion_time at = {0, 0};
        if (!call.loop) {
            const int64_t ns = png ? call.at_us * 1000 : frame_deadline(n, rate);
            tick_caption(moment_at(start_ms, ns));
            at = png ? time_motion(call.at_us) : frame_motion(n, rate);
            for (; steps < at.whole; ++steps)
                step_motion(vv, ll);
        }
        const auto compose = [&] {
            if (call.loop)
                compose_loop_frame(loop, n);
            else
                compose_frame_at(vv, ll, at.part);
        };
        compose();
        const std::string why =
            call.see_through ? out.add(matted(compose, call.stars)) : out.add(screen);
        if (!why.empty())
            return why;
        const int64_t now = steady_now_ns();
        if (progress && (now - shown >= 250000000 || n + 1 == total)) {
            fprintf(stderr, "\r%s: %s\033[K", program_name.c_str(),
                    progress_text(n + 1, total, now - began).c_str());
            progress_shown = true;
            shown = now;
        }
    }
    if (progress_shown)
        fputs("\r\033[K", stderr);
    progress_shown = false;
    return out.finish();
}

int run(int argc, char** argv) {
    record_call call;
    const int said = take_arguments(argc, argv, call);
    if (said >= 0)
        return said;
    const std::string target = absolute(call.file);
    // FILE itself, before any work: a symbolic link, even one to nothing, is a file that is
    // there, and --force replaces the link, not what it points to.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        struct stat to;
        if (S_ISDIR(st.st_mode) ||
            (S_ISLNK(st.st_mode) && stat(target.c_str(), &to) == 0 && S_ISDIR(to.st_mode))) {
            say(call.file + " is a folder");
            return 1;
        }
        if (!call.force) {
            say(call.file + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " exists") +
                "; give --force to replace it");
            return 1;
        }
    }
    quiet_ffmpeg();
    const std::string no_encoder = missing_encoder(call.kind);
    if (!no_encoder.empty()) {
        say(no_encoder);
        return 1;
    }
    if (call.folder != nullptr) {
        const std::string wrong = enter_show(call.folder);
        if (!wrong.empty()) {
            say(call.folder + wrong);
            return 1;
        }
    }
    // The show as demo would take it, and refused with demo's own reasons.
    stage made_for;
    frame_rate made_at;
    const std::string size_file = read_stage(STAGE_FILE, made_for, made_at);
    if (!size_file.empty()) {
        say("cannot read size.txt: " + size_file);
        return 1;
    }
    const stage size = call.sized ? call.size : made_for;
    const frame_rate rate = call.rate.set() ? call.rate : made_at.set() ? made_at : frame_rate{60};
    const std::string wrong_size = size_refused(call.kind, size);
    if (!wrong_size.empty()) {
        say(wrong_size);
        return 1;
    }

    // A loop's length: the nearest in which every motion comes round whole, told (once the show
    // is known to hold a loop) where it is not the one asked for.
    loop_plan loop;
    if (call.loop) {
        const int64_t asked = frames_in(call.length_us, rate);
        loop = plan_loop(asked, rate);
    }

    enable_flush_to_zero();
    if (call.seeded)
        seed_stars(call.seed);
    if (!start_sdl(size)) {
        stop_sdl();
        return 1;
    }
    set_backdrop(SDL_MapRGB(screen->format, Uint8(call.backdrop >> 16), Uint8(call.backdrop >> 8),
                            Uint8(call.backdrop)),
                 call.stars);
    std::string refused;
    std::string why = open_font(&refused);
    if (why.empty())
        why = load_pictures(made_for, &refused);
    if (reason_told(refused))
        why += ": " + refused;
    if (why.empty())
        why = load_captions();
    if (!why.empty()) {
        say(why);
        stop_sdl();
        return 1;
    }

    // A signal from here on ends the recording cleanly; a file grown past the user's limit fails
    // its write, which is told, instead of killing the program with its temporary file left.
    struct sigaction stop = {};
    stop.sa_handler = ask_to_stop;
    sigemptyset(&stop.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &stop, nullptr);
    signal(SIGXFSZ, SIG_IGN);

    // An exception from here on takes the file with it as the stack unwinds to main.
    file_in_making made;
    why = made.make(target, call.file);
    bool interrupted = false, wrong_call = false;
    if (why.empty()) {
        recording out;
        why = out.open(call.kind, made.path(), call.file, size, rate, call.see_through);
        if (why.empty())
            why = draw_frames(call, rate, loop, out, interrupted, wrong_call);
    }
    if (why.empty() && !interrupted)
        why = made.name(call.force);
    made.discard();
    stop_sdl();
    if (wrong_call) {
        say(why);
        return 2;
    }
    if (interrupted) {
        say("interrupted; " + call.file + " was not written");
        return 1;
    }
    if (!why.empty()) {
        say(why);
        return 1;
    }
    return 0;
}

} // namespace

// Whatever fails beyond what the program tells ends it with one line and status 1; the file in
// the making went with the unwinding.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        say("out of memory");
    } catch (const std::exception& e) {
        say(e.what());
    }
    return 1;
}
