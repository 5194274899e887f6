// Seams, in-process runs of main and fixture folders for the tests (support.h).
#include "support.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <SDL_image.h>
#include <SDL_rotozoom.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <unistd.h>

// The wrappers below both obey and fill this one object: switches such as fail_render are read at
// each call, counters such as renders grow with each call. It has no lock of its own.
seam_state seams;

// Libraries that SDL loads while it tries its drivers stay loaded: unloaded, what they still hold
// (as sdl12-compat's SDL 2 does at a driver it gave up on) would have nothing left pointing at it,
// and the leak checker would take it for a leak of ours with no name to tell it by.
extern "C" int dlclose(void*) {
    return 0;
}

// The leak checker of the sanitizer builds takes the libraries' own known leaks from
// tests/lsan.supp, as the real-window runs do through LSAN_OPTIONS; it asks at its first check.
extern "C" const char* __lsan_default_suppressions() {
    // Static, because the returned pointer must stay valid after the call. A file that cannot be
    // read leaves the text empty, so nothing is suppressed.
    static std::string text;
    std::ifstream in(DEMO_LSAN_SUPPRESSIONS);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text.c_str();
}

namespace {
// Set during static initialisation, so it holds the id of the thread that starts the program and
// later runs the tests.
const std::thread::id test_thread = std::this_thread::get_id();
std::atomic<int> draws_beside{0};
} // namespace

void reset_seams() {
    // Assigning a fresh object restores every default at once, hooks and scripts included. Not to
    // be called from inside on_flip, since that would destroy the function being run.
    seams = seam_state();
    draws_beside = 0;
}

int pango_draws_beside() {
    return draws_beside;
}

extern "C" {
// With the linker's --wrap option a call to X lands in __wrap_X, and __real_X reaches the wrapped
// function. The C linkage keeps both names exactly as the linker looks for them.
int __real_main(int argc, char** argv);
int __real_SDL_Flip(SDL_Surface* s);
void __real_SDL_Delay(Uint32 ms);
void __real_SDL_WM_SetCaption(const char* title, const char* icon);
int __real_SDL_SetColorKey(SDL_Surface* s, Uint32 flags, Uint32 key);
SDL_Surface* __real_TTF_RenderText_Solid(TTF_Font* f, const char* text, SDL_Color fg);
SDL_Surface* __real_TTF_RenderUTF8_Solid(TTF_Font* f, const char* text, SDL_Color fg);
void __real_SDL_FreeSurface(SDL_Surface* s);
void __real_SDL_Quit();
void __real_TTF_CloseFont(TTF_Font* f);
void __real_TTF_Quit();
void __real_IMG_Quit();
int __real_TTF_Init();
int __real_IMG_Init(int flags);
int __real_SDL_Init(Uint32 flags);
SDL_Surface* __real_SDL_SetVideoMode(int w, int h, int bpp, Uint32 flags);
SDL_Surface* __real_SDL_CreateRGBSurface(Uint32 flags, int w, int h, int depth, Uint32 r, Uint32 g,
                                         Uint32 b, Uint32 a);
SDL_Surface* __real_IMG_Load_RW(SDL_RWops* src, int freesrc);
int __real_rand();
void __real_srand(unsigned seed);
time_t __real_time(time_t* t);
FILE* __real_fopen(const char* path, const char* mode);

FILE* __wrap_fopen(const char* path, const char* mode) {
    const std::string name = path;
    const std::string file = "captions.txt";
    // The size test comes first: for a shorter name the subtraction would wrap round and compare
    // would throw. Any path with this ending counts, and it counts even if the open then fails.
    if (name.size() >= file.size() &&
        name.compare(name.size() - file.size(), file.size(), file) == 0)
        ++seams.captions_opens;
    return __real_fopen(path, mode);
}

bool __real_turn_image(SDL_Surface* src, double angle, double zoom, turned_image& out);

bool __wrap_turn_image(SDL_Surface* src, double angle, double zoom, turned_image& out) {
    const seam_state::rotozoom_call call{src, angle, zoom, 0};
    // Recorded before the failure switch is looked at, so a turn that is made to fail still shows
    // in the list.
    if (seams.record_calls)
        seams.rotozooms.push_back(call);
    if (seams.fail_rotozoom)
        return false;
    if (!seams.fake_rotozoom && !seams.library_turns)
        return __real_turn_image(src, angle, zoom, out);
    // Clears what an earlier turn left in out. On this path fake_rotozoom wins over library_turns
    // when both are set.
    out = turned_image();
    out.src = src;
    out.made =
        seams.fake_rotozoom ? seams.fake_rotozoom(call) : rotozoomSurface(src, angle, zoom, 0);
    if (out.made == nullptr)
        return false;
    out.w = out.made->w;
    out.h = out.made->h;
    return true;
}

int __wrap_rand() {
    // The counter is also the index into the script: with five entries, calls 0 to 4 are scripted
    // and call 5 is the first to reach the real generator. Entries added after calls were made are
    // skipped up to the current count, so a script belongs right after a reset.
    const size_t i = size_t(seams.rand_calls++);
    return i < seams.rand_script.size() ? seams.rand_script[i] : __real_rand();
}

void __wrap_srand(unsigned seed) {
    // A test's own srand passes through here too and adds to the list.
    seams.seeds.push_back(seed);
    __real_srand(seed);
}

time_t __wrap_time(time_t* t) {
    // -1 stands for the real clock, so that one value cannot be used as a fixed time.
    if (seams.fixed_time == -1)
        return __real_time(t);
    if (t != nullptr)
        *t = seams.fixed_time;
    return seams.fixed_time;
}

int __wrap_SDL_Flip(SDL_Surface* s) {
    // The hook gets the number of flips before this one, so the first frame is 0. If it returns
    // false the caller sees a failed flip, yet the flip has been counted.
    const int frame = seams.flips++;
    if (seams.on_flip && !seams.on_flip(frame))
        return -1;
    return __real_SDL_Flip(s);
}

extern "C" int64_t __real_steady_ns();
extern "C" void __real_sleep_until_ns(int64_t ns);

extern "C" int64_t __wrap_steady_ns() {
    return seams.virtual_clock ? seams.virtual_ns : __real_steady_ns();
}

extern "C" void __wrap_sleep_until_ns(int64_t ns) {
    if (seams.record_calls) {
        seams.sleeps.push_back(ns);
        // Pairs by index with sleeps and tells how many turns had been recorded when that sleep
        // began. Both lists grow with every frame, which is why a very long run switches
        // record_calls off.
        seams.turns_at_sleep.push_back(seams.rotozooms.size());
    }
    if (seams.virtual_clock)
        seams.virtual_ns = std::max(seams.virtual_ns, ns);
    else
        __real_sleep_until_ns(ns);
}

// The pause only paces the real window; tests run at full speed.
void __wrap_SDL_Delay(Uint32 ms) {
    ++seams.delays;
    if (seams.record_calls)
        seams.delay_calls.emplace_back(seams.flips, ms);
}

int __wrap_SDL_SetColorKey(SDL_Surface* s, Uint32 flags, Uint32 key) {
    if (seams.record_calls)
        seams.colour_key_flags.push_back(flags);
    // The plain library calls: the surface keeps what rotozoomSurface set, encoding and all.
    if (seams.keep_rle)
        return 0;
    return __real_SDL_SetColorKey(s, flags, key);
}

void __wrap_SDL_WM_SetCaption(const char* title, const char* icon) {
    // A null title is replaced because a std::string cannot be built from null. The entry also
    // notes whether the font was there and how many images had been asked for, so a test can check
    // the order of start-up.
    seams.wm_captions.push_back(
        {title != nullptr ? title : "(null)", icon == nullptr, font != nullptr, seams.image_loads});
    __real_SDL_WM_SetCaption(title, icon);
}

SDL_Surface* __wrap_TTF_RenderText_Solid(TTF_Font* f, const char* text, SDL_Color fg) {
    ++seams.renders;
    // Both text renderers share this field; the separate counters tell which one ran. It is set
    // before the failure switch, so a failed render leaves its text too.
    seams.last_render_text = text;
    if (seams.fail_render)
        return nullptr;
    return __real_TTF_RenderText_Solid(f, text, fg);
}

extern "C" void __real_pango_cairo_show_layout(cairo_t* cr, PangoLayout* layout);
extern "C" void __wrap_pango_cairo_show_layout(cairo_t* cr, PangoLayout* layout) {
    // The records are the test's thread's; a draw on another thread is counted apart.
    if (std::this_thread::get_id() == test_thread) {
        ++seams.pango_draws;
        seams.last_pango_text = pango_layout_get_text(layout);
    } else {
        // Only the atomic is touched here, since writing to seams from a second thread would race
        // with the test.
        ++draws_beside;
    }
    __real_pango_cairo_show_layout(cr, layout);
}

SDL_Surface* __wrap_TTF_RenderUTF8_Solid(TTF_Font* f, const char* text, SDL_Color fg) {
    ++seams.utf8_renders;
    seams.last_render_text = text;
    if (seams.fail_render)
        return nullptr;
    return __real_TTF_RenderUTF8_Solid(f, text, fg);
}

void __wrap_SDL_FreeSurface(SDL_Surface* s) {
    // The address is logged as a number before the surface goes, so a test can match it with one
    // it noted earlier. Null is left out, as freeing it does nothing. All release wrappers append
    // to the same list, which therefore gives their order.
    if (seams.log_releases && s != nullptr)
        seams.releases.push_back("free " + std::to_string(reinterpret_cast<uintptr_t>(s)));
    __real_SDL_FreeSurface(s);
}

void __wrap_TTF_CloseFont(TTF_Font* f) {
    if (seams.log_releases)
        seams.releases.push_back("close font");
    __real_TTF_CloseFont(f);
}

void __wrap_TTF_Quit() {
    if (seams.log_releases)
        seams.releases.push_back("ttf quit");
    __real_TTF_Quit();
}

void __wrap_IMG_Quit() {
    if (seams.log_releases)
        seams.releases.push_back("img quit");
    __real_IMG_Quit();
}

void __wrap_SDL_Quit() {
    seams.sdl_quit_called = true;
    if (seams.log_releases)
        seams.releases.push_back("quit");
    __real_SDL_Quit();
}

int __wrap_TTF_Init() {
    return seams.fail_ttf_init ? -1 : __real_TTF_Init();
}

int __wrap_IMG_Init(int flags) {
    // IMG_Init returns the formats it made ready, so 0 is its failure, where TTF_Init uses -1.
    return seams.fail_img_init ? 0 : __real_IMG_Init(flags);
}

int __wrap_SDL_Init(Uint32 flags) {
    // Gives "-" for an unset variable, which keeps it apart from one set to nothing, and copies
    // the value because the environment may change later.
    const auto seen = [](const char* name) {
        const char* v = getenv(name);
        return std::string(v != nullptr ? v : "-");
    };
    seams.videodriver_at_init = seen("SDL_VIDEODRIVER");
    seams.video_driver_at_init = seen("SDL_VIDEO_DRIVER");
    seams.render_driver_at_init = seen("SDL_RENDER_DRIVER");
    seams.acceleration_at_init = seen("SDL_FRAMEBUFFER_ACCELERATION");
    seams.audiodriver_at_init = seen("SDL_AUDIODRIVER");
    seams.audio_driver_at_init = seen("SDL_AUDIO_DRIVER");
    return __real_SDL_Init(flags);
}

SDL_Surface* __wrap_SDL_SetVideoMode(int w, int h, int bpp, Uint32 flags) {
    // Read a second time, so a test can see whether these two changed between SDL_Init and the
    // video mode.
    const char* driver = getenv("SDL_RENDER_DRIVER");
    const char* acceleration = getenv("SDL_FRAMEBUFFER_ACCELERATION");
    seams.render_driver_at_video_mode = driver ? driver : "-";
    seams.acceleration_at_video_mode = acceleration ? acceleration : "-";
    return seams.fail_set_video_mode ? nullptr : __real_SDL_SetVideoMode(w, h, bpp, flags);
}

SDL_Surface* __wrap_SDL_CreateRGBSurface(Uint32 flags, int w, int h, int depth, Uint32 r, Uint32 g,
                                         Uint32 b, Uint32 a) {
    // Calls count from 0, so a value of 2 fails the third. Surfaces made by solid_surface below
    // count as well.
    if (seams.create_surface_calls++ == seams.fail_create_surface_call)
        return nullptr;
    return __real_SDL_CreateRGBSurface(flags, w, h, depth, r, g, b, a);
}

SDL_Surface* __wrap_IMG_Load_RW(SDL_RWops* src, int freesrc) {
    ++seams.image_loads;
    return __real_IMG_Load_RW(src, freesrc);
}

// The test binaries' entry: the program's main stays callable as __real_main.
int __wrap_main(int argc, char** argv) {
    // The dummy driver gives a 640 x 480 x 32 surface in memory; no display is needed.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The final 0 keeps a value that is already set, so the environment can choose another driver.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
}

main_result run_main(std::function<bool(int frame)> on_flip, const std::vector<std::string>& args) {
    seams.on_flip = std::move(on_flip);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<std::string> words = {"demo"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings themselves, so words must not change or grow from here
    // until main has returned.
    for (std::string& w : words)
        argv.push_back(&w[0]);
    // C++ promises main a null after the last argument; argc does not count it.
    argv.push_back(nullptr);
    const int status = __real_main(int(words.size()), argv.data());
    main_result r{status, testing::internal::GetCapturedStdout(),
                  testing::internal::GetCapturedStderr()};
    // The hook usually refers to the calling test's locals, so it must not outlive this run.
    seams.on_flip = nullptr;
    return r;
}

void push_key(Uint8 type, SDLKey sym, Uint8 scancode, Uint16 unicode) {
    SDL_Event e = {};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.unicode = unicode;
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

void push_quit() {
    SDL_Event e = {};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

asset_dir::asset_dir() {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/demo-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made == nullptr)
        throw std::runtime_error("cannot make a fixture folder");
    dir_ = made;
    char cwd[PATH_MAX];
    // The old folder is read before the change, for the destructor to return to. The working
    // folder belongs to the whole process, so nested fixtures must end in reverse order.
    if (getcwd(cwd, sizeof cwd) == nullptr || chdir(dir_.c_str()) != 0)
        throw std::runtime_error("cannot enter the fixture folder");
    old_cwd_ = cwd;
    // Opened after the chdir, so a relative font path would be looked up inside the new folder.
    std::ifstream font(DEMO_SAMPLE_FONT, std::ios::binary);
    write("vcr.ttf", std::string(std::istreambuf_iterator<char>(font), {}));
}

asset_dir::~asset_dir() {
    // Leaves the folder before deleting it. Failures are only printed, as a destructor should not
    // throw.
    if (chdir(old_cwd_.c_str()) != 0)
        perror("chdir");
    const std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0)
        perror("rm");
}

void asset_dir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
}

void asset_dir::write_png(const std::string& name, const rgba_image& img) const {
    ASSERT_TRUE(::write_png(path(name), img)) << name;
}

void asset_dir::remove(const std::string& name) const {
    unlink(path(name).c_str());
}

rgba_image solid_image(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    rgba_image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.set(x, y, r, g, b);
    return img;
}

Uint32 strip_colour(int column) {
    // Each column gets its own colour: 0 gives 0x4000a0, 255 gives 0x40ffa0, and 256 carries into
    // red as 0x4100a0. A pixel's colour thus tells which column it came from.
    return Uint32(0x40 + (column >> 8)) << 16 | Uint32(column & 0xff) << 8 | 0xa0;
}

rgba_image column_strip(int w, int h) {
    rgba_image img(w, h);
    for (int x = 0; x < w; ++x) {
        const Uint32 c = strip_colour(x);
        for (int y = 0; y < h; ++y)
            img.set(x, y, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
    }
    return img;
}

Uint32 rgb_at(const SDL_Surface* s, int x, int y) {
    // The pitch is in bytes and may exceed the row's width, hence the division by 4. Only for
    // 32-bit surfaces, with x and y inside them.
    const Uint32 p = static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
    Uint8 r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return Uint32(r) << 16 | Uint32(g) << 8 | b;
}

SDL_Surface* make_screen() {
    return solid_surface(SCREEN_WIDTH, SCREEN_HEIGHT, 0);
}

SDL_Surface* solid_surface(int w, int h, Uint32 rgb) {
    // These masks put red, green and blue where 0xRRGGBB has them, so rgb serves directly as the
    // fill value. The caller owns the surface, and gets null if it could not be made.
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0);
    if (s != nullptr)
        SDL_FillRect(s, nullptr, rgb);
    return s;
}

void write_standard_assets(const asset_dir& dir, int logo_w, int logo_h) {
    dir.write_png("v.png", solid_image(logo_w, logo_h, 200, 40, 40));
    // 270 columns go past 256, so the strip uses both red values of strip_colour.
    dir.write_png("letters.png", column_strip(270, 48));
}
