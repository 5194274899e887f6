// The application shell: main with its command line, start-up, frame loop and shutdown, and the
// scene that the layers draw from. The tests run main itself through a link-time seam; the
// benchmark calls start-up, the frame's composition and shutdown directly.
#include "demo.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

static bool sdl_started = false;
// The digit each key typed when it went down, by scancode, as 1 + the digit; 0 for none. SDL
// gives what a key types only with its press, and the caption changes on its release.
static uint8_t typed_with_press[256];
// The name demo was started by, for its lines on standard error.
static std::string program_name = "demo";
// What the window shows, as published on it: the folder, size and rate from start-up, the
// caption from each pass.
static shown_state shown;

// Releases whatever start-up got to, in the order the scene was built, and closes the
// libraries. Safe after a partial start-up; leaves the scene as it was before start-up.
void shut_down() {
    free_scene();
    set_backdrop(0, true);
    stop_publishing();
    stop_presenting();
    screen = nullptr;
    memset(typed_with_press, 0, sizeof typed_with_press);
    if (sdl_started) {
        TTF_Quit();
        IMG_Quit();
        SDL_Quit();
        sdl_started = false;
    }
}

static bool start_up_failed(const char* line) {
    puts(line);
    shut_down();
    return false;
}

video_choice choose_video(const char* sdl_videodriver, const char* sdl_video_driver,
                          const char* display) {
    const auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
    video_choice c;
    if (set(sdl_videodriver))
        c.driver = sdl_videodriver;
    else if (set(sdl_video_driver))
        c.driver = sdl_video_driver;
    else if (set(display))
        c.driver = "x11";
    // The first of a list of names is the one SDL tries first.
    const std::string first = c.driver.substr(0, c.driver.find(','));
    c.framebuffer = first == "x11" || first == "dummy" || first == "offscreen";
    return c;
}

// A variable of the environment, unless it holds a choice already.
static void set_unless_chosen(const char* name, const std::string& value) {
    const char* was = getenv(name);
    if (was == nullptr || *was == '\0')
        setenv(name, value.c_str(), 1);
}

// Where there is an X display (a Wayland session's XWayland included), demo asks for X11: its
// captions are switched through X (demo-remote), it is captured as an X window, and X takes a
// plain framebuffer. Left alone, SDL 3 would take Wayland, which has no framebuffer, and draw
// through OpenGL. SDL 1.2 and 2 read SDL_VIDEODRIVER, SDL 3 reads SDL_VIDEO_DRIVER: both are set,
// and a choice already in either is kept and handed to the other.
//
// On a driver with a framebuffer, SDL 2 or 3 under sdl12-compat is asked to present each frame
// through its software renderer onto it, the way classic SDL 1.2 does, through shared memory;
// its OpenGL renderer, on a machine without a GPU (a headless capture box under Xvfb), is Mesa's
// software rasteriser, several threads busy all the time. A driver without one (Wayland) needs
// OpenGL to show anything, so nothing is asked there. Choices in the environment are kept;
// classic SDL reads none of the renderer's variables.
static video_choice choose_presentation() {
    const video_choice c =
        choose_video(getenv("SDL_VIDEODRIVER"), getenv("SDL_VIDEO_DRIVER"), getenv("DISPLAY"));
    if (!c.driver.empty()) {
        set_unless_chosen("SDL_VIDEODRIVER", c.driver);
        set_unless_chosen("SDL_VIDEO_DRIVER", c.driver);
    }
    if (c.framebuffer) {
        set_unless_chosen("SDL_RENDER_DRIVER", "software");
        set_unless_chosen("SDL_FRAMEBUFFER_ACCELERATION", "0");
    }
    return c;
}

std::string larger_than_screen(const stage& window, int screen_w, int screen_h) {
    if (screen_w <= 0 || screen_h <= 0 || (window.w <= screen_w && window.h <= screen_h))
        return "";
    return "the window, " + stage_text(window) + ", is larger than the screen, " +
           stage_text(stage{screen_w, screen_h}) +
           ", and part of it is off the screen; give --size a size that fits, or capture it "
           "as it is, which may still take it whole";
}

std::string choose_audio(const char* sdl_audiodriver, const char* sdl_audio_driver) {
    const auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
    return set(sdl_audiodriver)    ? sdl_audiodriver
           : set(sdl_audio_driver) ? sdl_audio_driver
                                   : "dummy";
}

// demo plays no sound, but SDL brings its audio up with everything else: on a machine without a
// sound card (a capture box, a server under Xvfb) ALSA would print a screenful at every start,
// and on a desktop the program would show up as a client of the sound server. SDL's dummy
// driver is asked for instead, unless the user chose one; SDL 1.2 and 2 read SDL_AUDIODRIVER,
// SDL 3 reads SDL_AUDIO_DRIVER.
static void choose_no_sound() {
    const std::string driver = choose_audio(getenv("SDL_AUDIODRIVER"), getenv("SDL_AUDIO_DRIVER"));
    set_unless_chosen("SDL_AUDIODRIVER", driver);
    set_unless_chosen("SDL_AUDIO_DRIVER", driver);
}

// After a failure to bring up SDL or the window: the video driver tried and SDL's reason, one
// line on standard error beside the fixed line on standard output.
static void say_why(const video_choice& asked) {
    char name[32] = "";
    const bool started = SDL_VideoDriverName(name, sizeof name) != nullptr;
    const std::string driver = started                 ? name
                               : !asked.driver.empty() ? asked.driver
                                                       : "of SDL's own choice";
    fprintf(stderr, "%s: video driver %s: %s\n", program_name.c_str(), driver.c_str(),
            SDL_GetError());
}

// Brings up the libraries, the window and the scene; on a failure prints its one line,
// releases what it had made and returns false.
bool start_up(const stage* size, frame_rate* rate) {
    stage made_for;
    frame_rate made_at;
    const std::string size_file = read_stage(STAGE_FILE, made_for, made_at);
    if (!size_file.empty())
        return start_up_failed(("cannot read size.txt: " + size_file).c_str());
    const video_choice video = choose_presentation();
    choose_no_sound();
    if (SDL_Init(SDL_INIT_EVERYTHING) == -1) {
        puts("Cannot init SDL");
        say_why(video);
        return false;
    }
    sdl_started = true;
    // Classic SDL 1.2 runs its timers on a thread that wakes every millisecond as long as the
    // timer subsystem is up, half of what demo takes of a core at 640 x 480; demo sets no timer
    // (its pauses and its clock need none), so the thread is stopped again.
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0)
        return start_up_failed("Cannot init SDL_image (PNG)");
    if (TTF_Init() == -1)
        return start_up_failed("Cannot init SDL_ttf");
    layout = size != nullptr ? *size : made_for;
    if (rate != nullptr)
        *rate = made_at;
    // The desktop's size, as SDL finds it before a mode is set.
    const SDL_VideoInfo* desktop = SDL_GetVideoInfo();
    const std::string too_big =
        desktop != nullptr ? larger_than_screen(layout, desktop->current_w, desktop->current_h)
                           : "";
    if (!too_big.empty())
        fprintf(stderr, "%s: %s\n", program_name.c_str(), too_big.c_str());
    screen = SDL_SetVideoMode(layout.w, layout.h, SCREEN_BPP, SDL_HWSURFACE);
    if (screen == nullptr) {
        say_why(video);
        return start_up_failed("Cannot init screen");
    }
    start_presenting();
    // What a key types, with Shift or without, on the layout in use: Programmer Dvorak's digits
    // are shifted, in another order than the row's places.
    SDL_EnableUNICODE(1);
    // Each fixed line, and beside it on standard error why the file was refused; a file that is
    // missing, empty or no image at all has the fixed line alone, as it always had.
    std::string refused;
    const auto refuse = [&](const std::string& line) {
        if (reason_told(refused))
            fprintf(stderr, "%s: %s: %s\n", program_name.c_str(),
                    line.substr(line.rfind(' ') + 1).c_str(), refused.c_str());
        return start_up_failed(line.c_str());
    };
    const std::string no_font = open_font(&refused);
    if (!no_font.empty())
        return refuse(no_font);
    SDL_WM_SetCaption("kolmia demo", nullptr);
    const std::string no_pictures = load_pictures(made_for, &refused);
    if (!no_pictures.empty())
        return refuse(no_pictures);
    if (far_larger_than_drawn(v_logo->w, v_logo->h, layout)) {
        const std::string box = std::to_string(logo_box(layout));
        // The asset tool beside this program: kolmia-demo-assets beside kolmia-demo.
        const std::string tool = program_name.substr(0, program_name.find('_')) + "-assets";
        fprintf(stderr,
                "%s: v.png is %d x %d pixels in the window, far larger than the %s x %s it is "
                "laid out for: every frame turns all of it, so frames will be slow (%s "
                "make --logo fits it)\n",
                program_name.c_str(), v_logo->w, v_logo->h, box.c_str(), box.c_str(), tool.c_str());
    }
    // The file is marked before it is read, so that a change made meanwhile is still seen.
    start_watching(caption_now().ms);
    // Pango's captions are laid out beside the frame loop, never in a frame.
    typeset_in_background(true);
    const std::string captions = load_captions();
    if (!captions.empty())
        return start_up_failed(captions.c_str());
    update_text(0);
    logo_y = logo_tget_y;
    return true;
}

int typed_digit(SDLKey sym, Uint16 unicode) {
    if (sym >= SDLK_KP0 && sym <= SDLK_KP9)
        return -1; // the keypad's digits are no captions'
    return unicode >= '0' && unicode <= '9' ? unicode - '0' : -1;
}

int key_digit(int typed, SDLKey sym, Uint8 scancode) {
    return typed >= 0 ? typed : released_digit(sym, scancode);
}

// The digit row by place (DIGIT_ROW_FIRST): SDL 1.2 hands the X keycode on as the scancode,
// and sdl12-compat makes the same numbers from SDL 2's scancodes.
int released_digit(SDLKey sym, Uint8 scancode) {
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return sym - SDLK_0;
    // A layout with no digits on the row's keys unshifted (AZERTY's & é " ' ...): the place.
    if (scancode >= DIGIT_ROW_FIRST && scancode < DIGIT_ROW_FIRST + 9)
        return scancode - DIGIT_ROW_FIRST + 1;
    return 0;
}

void handle_event(const SDL_Event& e, bool& stopEvent) {
    switch (e.type) {
    case SDL_QUIT:
        stopEvent = true;
        break;
    case SDL_KEYDOWN: {
        if (e.key.keysym.sym == SDLK_ESCAPE)
            stopEvent = true;
        const int typed = typed_digit(e.key.keysym.sym, e.key.keysym.unicode);
        typed_with_press[e.key.keysym.scancode] = uint8_t(typed + 1);
        break;
    }
    case SDL_KEYUP: {
        const Uint8 code = e.key.keysym.scancode;
        const int digit = key_digit(typed_with_press[code] - 1, e.key.keysym.sym, code);
        typed_with_press[code] = 0;
        if (digit > 0)
            update_text(digit - 1);
        break;
    }
    default:
        break;
    }
}

// The events of a pass, captions.txt edited on air, and the caption's clock and countdowns.
static void take_events(bool& stopEvent) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0)
        handle_event(e, stopEvent);
    const caption_moment now = caption_now();
    watch_captions(now);
    tick_caption(now);
    // What the window shows, on the window, for anyone who asks (written when it changes).
    shown.key = caption_key();
    shown.caption = caption_shown();
    shown.ended = countdown_end();
    publish_state(shown);
}

// At 640 x 480 with no rate asked for, a pass draws a frame, shows it, then pauses 10 ms, and
// each pass is one step of the motion. Runs until a stop is requested; the pass that requests it
// is still shown. False when a frame could not be shown.
static bool paused_loop() {
    bool stopEvent = false;
    v_ctx vv(0);
    l_ctx ll[5];
    while (!stopEvent) {
        take_events(stopEvent);
        compose_frame(vv, ll);
        if (!present_frame())
            return false;
        SDL_Delay(10);
    }
    return true;
}

// Frame n is due at start + n / rate. It is composed first, at the step of the motion its time
// reaches, and shown when due, so that the flip, which a capture sees, keeps its time whatever
// the frame cost. A late frame is shown at once and the next keeps its own time; frames more
// than a period late are skipped. The motion runs at one speed whatever the rate and the size;
// more than a second behind, it goes on from where it was.
static bool clocked_loop(const frame_rate& rate) {
    bool stopEvent = false;
    v_ctx vv(0);
    l_ctx ll[5];
    int64_t steps = 0; // the step vv and ll are at
    const int64_t start = steady_ns();
    for (int64_t n = 0; !stopEvent; n = frame_after(n, steady_ns() - start, rate)) {
        take_events(stopEvent);
        const motion_time at = frame_motion(n, rate);
        for (int64_t k = steps_to_take(at.whole - steps); k > 0; --k)
            step_motion(vv, ll);
        steps = std::max(steps, at.whole);
        compose_frame_at(vv, ll, at.part);
        sleep_until_ns(start + frame_deadline(n, rate));
        if (!present_frame())
            return false;
    }
    return true;
}

// Away from 640 x 480 a frame takes longer to draw and to show, and a pause after it would slow
// the motion; there frames come every 10.8 ms, a step each, the pace 640 x 480 keeps on an idle
// machine. A rate asked for sets its own pace at every size.
static bool main_loop(const frame_rate& rate) {
    if (rate.set())
        return clocked_loop(rate);
    if (layout != stage())
        return clocked_loop(STEP_RATE);
    return paused_loop();
}

// The command line: the usage, the help and the version, or the window's size and a show's
// folder to start in, as if started there. -1 to go on, else the exit status; a wrong call gets
// its line and the usage, status 2, and a folder it cannot enter its line and status 1, before
// SDL starts.
struct demo_call {
    stage size;
    bool sized = false; // --size named one
    frame_rate rate;    // set when --fps names one
    bool seeded = false;
    unsigned seed = 0;     // --seed's
    uint32_t backdrop = 0; // --background's colour, 0xRRGGBB; black without it
    bool stars = true;     // false with --no-stars
};
static int take_arguments(int argc, char** argv, demo_call& call) {
    std::string name = argc > 0 && argv[0] != nullptr && *argv[0] != '\0' ? argv[0] : "demo";
    name = name.substr(name.rfind('/') + 1);
    program_name = name;
    const std::string usage = "usage: " + name +
                              " [--size WxH] [--fps RATE] [--seed N] [--background COLOUR] "
                              "[--no-stars] [FOLDER]\n";
    const auto wrong_call = [&](const std::string& why) {
        fprintf(stderr, "%s: %s\n%s", name.c_str(), why.c_str(), usage.c_str());
        return 2;
    };
    const char* folder = nullptr;
    bool rest_are_folders = false; // after --, a folder may begin with a dash
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!rest_are_folders && (arg == "--help" || arg == "--version")) {
            if (argc != 2)
                return wrong_call(arg + " goes alone");
            if (arg == "--version") {
                printf("%s %s\n", name.c_str(), DEMO_VERSION);
                return 0;
            }
            printf(
                "%sShows the intermission screen of the show in FOLDER, or in the current folder:\n"
                "its vcr.ttf, v.png, letters.png and, if it has one, captions.txt. Releasing 1 to\n"
                "9 in the window switches the captions (%s-remote does it from anywhere); Escape\n"
                "or closing the window stops it.\n"
                "\n"
                "  --size WxH  opens the window at that size (1920x1080, say): a height from 360\n"
                "              to 2160, a width from 4:3 to 12:5 of it. Without it the window\n"
                "              takes the size the show is made for (its size.txt), else 640x480\n"
                "  --fps RATE  shows RATE frames a second, the motion at its one speed: set it to\n"
                "              your stream's frame rate, so that each frame the stream takes is a\n"
                "              new one. From 24 to 240, or 23.976, 29.97 or 59.94. Without it,\n"
                "              the rate the show is made for, else about 92\n"
                "  --seed N    places the stars as seed N does (0 to 4294967295): the same seed\n"
                "              gives the same frames, as %s-record draws them. Without it,\n"
                "              the stars differ at each start\n"
                "  --background COLOUR\n"
                "              shows the show over COLOUR instead of black (#00b140, 00ff00,\n"
                "              green, blue, magenta ...), for the streaming software's colour\n"
                "              key filter to take away\n"
                "  --no-stars  the logo, the letters and the caption alone, no starfield\n"
                "  --help      prints this and exits\n"
                "  --version   prints the version and exits\n",
                usage.c_str(), name.c_str(), name.c_str());
            return 0;
        }
        if (!rest_are_folders && arg == "--") {
            rest_are_folders = true;
            if (i + 1 == argc)
                return wrong_call("no folder after --");
        } else if (!rest_are_folders && (arg == "--size" || arg.rfind("--size=", 0) == 0)) {
            if (arg == "--size" && (i + 1 == argc || strncmp(argv[i + 1], "--", 2) == 0))
                return wrong_call("--size needs a size, such as 1920x1080");
            const std::string value = arg == "--size" ? argv[++i] : arg.substr(7);
            const std::string why = parse_stage(value, call.size);
            if (!why.empty())
                return wrong_call("--size " + value + ": " + why);
            call.sized = true;
        } else if (!rest_are_folders && (arg == "--fps" || arg.rfind("--fps=", 0) == 0)) {
            if (arg == "--fps" && (i + 1 == argc || argv[i + 1][0] == '-'))
                return wrong_call("--fps needs a rate, such as 60");
            const std::string value = arg == "--fps" ? argv[++i] : arg.substr(6);
            const std::string why = parse_rate(value, call.rate);
            if (!why.empty())
                return wrong_call("--fps " + value + ": " + why);
        } else if (!rest_are_folders && (arg == "--seed" || arg.rfind("--seed=", 0) == 0)) {
            if (arg == "--seed" && (i + 1 == argc || argv[i + 1][0] == '-'))
                return wrong_call("--seed needs a number, such as 7");
            const std::string value = arg == "--seed" ? argv[++i] : arg.substr(7);
            const std::string why = parse_seed(value, call.seed);
            if (!why.empty())
                return wrong_call("--seed " + value + ": " + why);
            call.seeded = true;
        } else if (!rest_are_folders &&
                   (arg == "--background" || arg.rfind("--background=", 0) == 0)) {
            if (arg == "--background" && (i + 1 == argc || argv[i + 1][0] == '-'))
                return wrong_call("--background needs a colour, such as #00b140");
            const std::string value = arg == "--background" ? argv[++i] : arg.substr(13);
            if (value == "none")
                return wrong_call("--background none: a window cannot be see-through to the "
                                  "stream; give a colour for a colour key, or record a video "
                                  "with demo-record --background none");
            if (!parse_colour(value, call.backdrop))
                return wrong_call("--background " + value +
                                  ": not a colour such as #00b140, 00ff00 or green");
        } else if (!rest_are_folders && arg == "--no-stars") {
            call.stars = false;
        } else if (!rest_are_folders && arg.size() > 1 && arg[0] == '-') {
            return wrong_call("unknown option " + arg);
        } else if (folder != nullptr) {
            return wrong_call("one folder at most");
        } else if (arg.empty()) {
            return wrong_call("the folder's name is empty");
        } else {
            folder = argv[i];
        }
    }
    if (folder == nullptr)
        return -1;
    const std::string wrong = enter_show(folder);
    if (wrong.empty())
        return -1;
    fprintf(stderr, "%s: %s%s\n", name.c_str(), folder, wrong.c_str());
    return 1;
}

static int run_program(int argc, char** argv) {
    demo_call call;
    frame_rate made_at;
    const int said = take_arguments(argc, argv, call);
    if (said >= 0)
        return said;
    enable_flush_to_zero();
    if (call.seeded)
        seed_stars(call.seed);
    if (!start_up(call.sized ? &call.size : nullptr, &made_at))
        return 1;
    set_backdrop(SDL_MapRGB(screen->format, Uint8(call.backdrop >> 16), Uint8(call.backdrop >> 8),
                            Uint8(call.backdrop)),
                 call.stars);
    const frame_rate rate = call.rate.set() ? call.rate : made_at;
    shown = shown_state();
    if (char* here = getcwd(nullptr, 0)) {
        shown.folder = here;
        free(here);
    }
    shown.size = stage_text(layout);
    shown.rate = rate.set() ? rate_text(rate) : "";
    const bool stopped = main_loop(rate);
    if (!stopped && presentation_failure() != nullptr)
        fprintf(stderr, "%s: %s\n", program_name.c_str(), presentation_failure());
    shut_down();
    return stopped ? 0 : 1;
}

// Whatever fails beyond what the program tells (memory, a library's exception) ends it with one
// line on standard error and status 1, not an abort.
int main(int argc, char** argv) {
    try {
        return run_program(argc, argv);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "%s: out of memory\n", program_name.c_str());
    } catch (const std::exception& e) {
        fprintf(stderr, "%s: %s\n", program_name.c_str(), e.what());
    }
    return 1;
}
