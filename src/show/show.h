// The show's contract: what a show's files and its layout mean, in one place for demo (src/) and
// its companions (tools/). Values and files only: no window, and no globals but the text
// layout's (text.cpp), which adds a show's font to the process's fontconfig configuration.
#pragma once

#include <SDL.h> // SDL_Rect, the rectangle every caller blits or measures with

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The window, at the size the show is laid out for.
const int SCREEN_WIDTH = 640;
const int SCREEN_HEIGHT = 480;
const int SCREEN_BPP = 32;

// The window a show is drawn in, and its layout: the 640 x 480 one, its distances scaled by
// s = h / 480 about the window's middle column. A window wider than 4:3 is more starfield.
struct stage {
    int w = SCREEN_WIDTH, h = SCREEN_HEIGHT;
    double s() const { return double(h) / SCREEN_HEIGHT; }
    // A distance of the 640 x 480 layout at this size, to the nearest pixel.
    int px(double d) const { return int(std::lround(d * h / SCREEN_HEIGHT)); }
    bool operator==(const stage& o) const { return w == o.w && h == o.h; }
    bool operator!=(const stage& o) const { return !(*this == o); }
};
// The sizes a window may take: heights from 360 to 2160, widths from 4/3 to 12/5 of the height.
const int STAGE_MIN_H = 360, STAGE_MAX_H = 2160;
// "1920x1080" (or "1920X1080") as a stage: "" when it is one, else what is wrong with it.
std::string parse_stage(const std::string& text, stage& out);
std::string stage_text(const stage& st); // "1920x1080"
struct frame_rate;
// A show made for another size than 640 x 480, or for a frame rate, says so in this file: its
// one line the size, and the rate after an @ ("1920x1080@60").
inline constexpr const char* STAGE_FILE = "size.txt";
inline constexpr size_t STAGE_FILE_MAX = 256; // bytes
// That line as a size and a rate (none when it names none): "" when it is one, else what is wrong.
std::string parse_stage_line(const std::string& text, stage& size, frame_rate& rate);
std::string stage_line(const stage& size, const frame_rate& rate);
// Reads that file at path into size and rate: absent is no error, and leaves both as they were;
// anything else that is not a readable file holding one such line is, and says why, quoting what
// it found. The file is text as captions.txt is: UTF-8 or UTF-16, a byte-order mark dropped.
std::string read_stage(const std::string& path, stage& size, frame_rate& rate);
// The same of the file's bytes.
std::string parse_stage_file(std::string bytes, stage& size, frame_rate& rate);

const double PI = 3.141592653589793;

// The letter strip: offset and width of each glyph; column 204 belongs to none.
struct glyph_span {
    int offset;
    int width;
};
inline constexpr glyph_span lls_pos[5] = {{0, 33}, {33, 55}, {88, 57}, {145, 59}, {205, 65}};
// Glyph n's columns in a strip made for st: the ones above scaled, each edge to the nearest pixel.
inline glyph_span glyph_columns(int n, const stage& st = stage()) {
    const int from = st.px(lls_pos[n].offset);
    return {from, st.px(lls_pos[n].offset + lls_pos[n].width) - from};
}
// The strip's width for st: 270 pixels at 640 x 480.
inline int strip_width(const stage& st = stage()) {
    return st.px(lls_pos[4].offset + lls_pos[4].width);
}
// Where glyph n starts in the row on screen, from the row's left end: where the previous glyph
// ends in the strip, so the unused column before glyph 4 closes up (0, 33, 88, 145, 204 at
// 640 x 480).
inline int letter_edge(int n, const stage& st = stage()) {
    return n == 0 ? 0 : st.px(lls_pos[n - 1].offset + lls_pos[n - 1].width);
}
// The caption font's size in points, and the side of a star's square block.
inline int caption_points(const stage& st = stage()) {
    return st.px(28);
}
inline int star_side(const stage& st = stage()) {
    return st.px(2);
}
// The box a show's logo is made to fit: 340 x 340 at 640 x 480.
inline int logo_box(const stage& st = stage()) {
    return st.px(340);
}

// The motion in time (clock.cpp). One step of the motion lasts this many microseconds: the pass
// of a 640 x 480 window on an idle machine, a 10 ms pause after a frame that takes 0.8 ms.
const int STEP_US = 10800;

// A frame rate, num / den frames a second (60000 / 1001 is 59.94); num 0 for none asked.
struct frame_rate {
    int64_t num = 0, den = 1;
    bool set() const { return num > 0; }
    bool operator==(const frame_rate& o) const { return num * o.den == o.num * den; }
};
// The rate of a frame to each step: what a window away from 640 x 480 keeps without a rate.
inline constexpr frame_rate STEP_RATE = {1000000, STEP_US};
// Rates from 24 to 240 a second, whole, or the three NTSC ones.
const int RATE_MIN = 24, RATE_MAX = 240;
// "60", "59.94", "29.97" or "23.976" as a rate: "" when it is one, else what is wrong with it.
std::string parse_rate(const std::string& text, frame_rate& out);
std::string rate_text(const frame_rate& r); // "60", "59.94"

// Where frame n of a run at rate r stands in the motion: between step whole and the next,
// part of the way (0 <= part < 1). A frame on a whole step has part 0 exactly.
struct motion_time {
    int64_t whole;
    float part;
};
motion_time frame_motion(int64_t n, const frame_rate& r);
// The steps a frame loop takes to bring its motion from a step to the one a frame's time
// reaches, behind steps behind: all of them while they are a second's or fewer, so that a slow
// frame is caught up; past that (the program was stopped, its machine paused) one, and the
// motion goes on from where it was instead of running through every step missed.
const int64_t CATCH_UP_STEPS = 1000000 / STEP_US; // a second's
inline int64_t steps_to_take(int64_t behind) {
    return behind <= CATCH_UP_STEPS ? behind : 1;
}
// Where the motion stands us microseconds from its start (us >= 0).
motion_time time_motion(int64_t us);
// When frame n is due, in nanoseconds from the run's start.
int64_t frame_deadline(int64_t n, const frame_rate& r);
// The frame to draw after frame n, at elapsed nanoseconds from the start: the next, or, when
// that one is already more than a period late, the latest frame already due: missed frames are
// skipped, not caught up.
int64_t frame_after(int64_t n, int64_t elapsed, const frame_rate& r);

// The steady clock frames keep, in nanoseconds, and a sleep until a time on it; with C names,
// which the tests can wrap at link time for a clock of their own.
extern "C" int64_t steady_ns();
extern "C" void sleep_until_ns(int64_t ns);

// A drawn quantity part of the way from its value at one step to the next; the first exactly
// at part 0.
inline float between(float at, float next, float part) {
    return at + (next - at) * part;
}

// The stars' seed as a user gives it (demo --seed, demo-record --seed): a whole number from 0 to
// 4294967295. "" when it is one, else what is wrong with it.
std::string parse_seed(const std::string& text, unsigned& out);

// A colour as a user names it (make --ink-colour, --background): one of the common names
// (white, green, blue, magenta ...), #RRGGBB, #RGB, or RRGGBB as colour pickers copy it; rgb
// is 0xRRGGBB. false when it names none.
bool parse_colour(const std::string& text, uint32_t& rgb);

// The keyboard's digit row: its keys 1 to 9 are X keycodes 10 to 18 (the kernel's codes plus 8,
// in the evdev and the older xfree86 numbering alike). demo takes a key there by its place when
// its symbol is no digit, and demo-remote sends that key when no key types the digit unshifted.
const int DIGIT_ROW_FIRST = 10;

// The motion, as functions of the frame. They are inline so that each program computes them
// with its own floating-point flags: demo's frames stay those of its fast-math build, and the
// companions need neither fast math nor AVX.

// Frame counters step in unsigned arithmetic: past the largest int they wrap, and the
// animation goes on, instead of overflowing.
inline int next_count(int c) {
    return int(unsigned(c) + 1u);
}

// The logo pulses between 0.9 and 1.1 times its size on a cycle of 20 pi frames. The
// single-precision quotient would lose whole frames once k2 grows past a few million (after a
// day or so), and the pulse would judder; so it is taken of k2 less a whole number of 7100-frame
// spans, which are 113 cycles to within 6e-5 radian. The first 7100 frames are exactly k2 / 10.
const int PULSE_SPAN = 7100;
inline float v_zoom(int k2) {
    return float(1 + 0.1 * cosf(float(k2 % PULSE_SPAN) / 10));
}

// It rocks up to 5 degrees either way on the same cycle.
inline float v_tilt(int k2) {
    return float(5 * sin(double(k2) / 10));
}

// The logo's animation record, owned by demo's frame loop and advanced once a frame.
struct v_ctx {
    float angle; // base rotation in degrees: 0 at rest, growing during a spin
    int k;       // frame of the rest-and-spin cycle; the spin runs from 200 on
    int k2;      // free-running frame counter of the pulse and the rocking
    // k = -phase, negated in unsigned arithmetic so that no phase overflows.
    explicit v_ctx(int phase) : angle(0), k(int(0u - unsigned(phase))), k2(phase) {}
};

// A rest of 200 frames, then a turn that speeds up until it passes 360.
inline void v_step(v_ctx& ctx) {
    const int n = 200;
    if (ctx.k < n) {
        ctx.angle = 0;
    } else {
        const double A = ctx.angle;
        ctx.angle = float(A + (A / 100 + (2 + 2 * cos(double(ctx.k - n) / 180))));
        if (ctx.angle > 360) {
            ctx.k = 0;
            ctx.angle = 0;
        }
    }
    ctx.k = next_count(ctx.k);
    ctx.k2 = next_count(ctx.k2);
}

// The logo as it is drawn part of the way from ctx's step to the next: its angle (the turn and
// the rock) and its zoom. The turn's last step before it starts again at 0 goes on to 360.
struct v_pose {
    float angle, zoom;
};
inline v_pose v_pose_at(const v_ctx& ctx, float part) {
    v_ctx next = ctx;
    v_step(next);
    const float turn_to = next.angle < ctx.angle ? 360.0f : next.angle;
    return {between(ctx.angle, turn_to, part) + between(v_tilt(ctx.k2), v_tilt(next.k2), part),
            between(v_zoom(ctx.k2), v_zoom(next.k2), part)};
}

// A show that loops (loop.cpp, for demo-record --loop). Each motion's period in steps: the pulse
// and rock, the letters' wave, a star's flight from the far end to the near one (20 / 0.05),
// a glyph's depth hold, and the depth's own cycle (2 pi holds); the spin's comes from v_step.
const double PULSE_PERIOD = 20 * PI, WAVE_PERIOD = 40 * PI, STAR_PERIOD = 400, LETTER_HOLD = 100,
             DEPTH_PERIOD = 200 * PI;
const double LOOP_TOLERANCE = 0.01; // how far off its own speed a motion may run to fit
const double LOOP_SPIN_START = 100; // a loop starts this far into the spin's rest of 200 steps
int spin_cycle_steps();
// The steps of frames frames at rate r.
double frame_steps(int64_t frames, const frame_rate& r);
// A loop of frames frames, and the whole cycles each motion makes in it.
struct loop_plan {
    int64_t frames = 0;
    double steps = 0;
    int64_t pulses = 0, waves = 0, spins = 0, star_flights = 0, holds = 0, depth_cycles = 0;
};
// Whether every motion fits a loop of frames frames at r within LOOP_TOLERANCE; plan then
// holds it.
bool loop_fits(int64_t frames, const frame_rate& r, loop_plan& plan);
// The loop nearest to frames frames in which every motion fits.
loop_plan plan_loop(int64_t frames, const frame_rate& r);
// Where each motion stands at frame n of a loop, in its own steps: the pulse and rock, the
// letters' wave, the spin, the stars' flight, and the glyphs' depth, as holds and the radians
// each hold turns it by.
struct loop_moment {
    double pulse = 0, wave = 0, spin = 0, stars = 0, holds = 0, depth_per_hold = 1;
    int64_t hold_count = 1;
};
loop_moment loop_moment_at(const loop_plan& plan, int64_t n);
v_pose loop_pose(const loop_moment& m);
float loop_letter_zoom(const loop_moment& m, int n);

// Each glyph's pulse depth holds for 100 frames; glyph n's changes 10 n frames before glyph 0's.
inline double letter_depth(int k, int n) {
    // The sum is formed in 64 bits so a clock near its largest value cannot overflow it.
    const double q = double((int64_t(10) * n + k) / 100);
    return 0.03 + 0.02 * sin(q);
}

// The glyphs' pulse runs as a wave from glyph 4 to glyph 0, a tenth of a cycle between
// neighbours.
inline float letter_zoom(int k, int n) {
    const double phase = k / 20.0 + PI * (n / 5.0);
    return float(1.0 + sin(phase) * letter_depth(k, n));
}

// Glyph n's zoom part of the way from frame k to the next.
inline float letter_zoom_at(int k, int n, float part) {
    return between(letter_zoom(k, n), letter_zoom(next_count(k), n), part);
}

// The glyphs are drawn turned by this many degrees.
const float LETTER_ANGLE = 1.0f;

// One step of the logo's glide: a tenth of the way, truncated, so from below it comes to
// rest 9 pixels short of the target and from above it reaches it.
inline int glide_step(int y, int target) {
    if (y == target)
        return y;
    return int(y * 0.9 + target * 0.1);
}

// The logo's height part of the way from y to its next step toward target, to the nearest pixel.
inline int glide_at(int y, int target, float part) {
    const int next = glide_step(y, target);
    return y + int(std::lround(double(next - y) * part));
}

// The layout.

// The layout, for a window st (at 640 x 480 when none is named); the distances below are those
// of 640 x 480, scaled with it.

// Where the logo's centre glides to: the middle of the window while the caption is blank, else
// with the top of a logo logo_h pixels tall, at its own size, 40 pixels below the window's top;
// higher by rise, what a caption on more lines than one reaches above the one line's place, so
// that the logo never covers it, but never with its top above the window's, nor so high that its
// ink, reach pixels from its centre as it turns at its largest (turning_reach), leaves the window
// as it spins: where that leaves too little room, demo draws the logo smaller over the caption.
int logo_target(bool blank, int logo_h, const stage& st = stage(), int rise = 0, double reach = 0);
// A w x h surface centred on (x, y): the logo's place.
SDL_Rect logo_rect(int x, int y, int w, int h);
// Glyph n's place, w x h, for a logo centred at (x, y) and a strip strip_w wide: the row sits
// where the strip would if centred 17 pixels right of x, with the strip's unused column before
// glyph 4 closed up; each glyph is centred 13 pixels below y.
SDL_Rect letter_rect(int x, int y, int n, int strip_w, int w, int h, const stage& st = stage());
// The caption band for a caption w x h: centred on the window's middle column, its last row 40
// above the bottom (439 at 640 x 480).
SDL_Rect caption_rect(int w, int h, const stage& st = stage());

// Premultiplied pixels, a8r8g8b8 words (opacity in the top byte), w x h, scaled to fw x fh into
// out with a windowed sinc (resample.cpp); false when pixman cannot.
bool resample_premultiplied(const std::vector<uint32_t>& in, int w, int h,
                            std::vector<uint32_t>& out, int fw, int fh);

// An image as demo shows it, 0xRRGGBB words with black see-through, scaled so to fw x fh: what
// is seen stays as it would be over black, and black stays see-through.
bool resample_shown(const std::vector<uint32_t>& rgb, int w, int h, std::vector<uint32_t>& out,
                    int fw, int fh);

// A logo's ink: each row that holds any, with its first inked column and one past its last.
struct ink_row {
    int y, first, end;
};
// How far below its centre a w x h logo's ink reaches at most, at rest, as it pulses and rocks
// through one whole span of v_zoom and v_tilt (the frames demo draws it with).
double lowest_reach(const std::vector<ink_row>& ink, int w, int h);
// How far from its centre a w x h logo's ink reaches at most in any direction once it spins: a
// full turn brings its farthest inked corner round to every side, at the pulse's largest zoom.
double turning_reach(const std::vector<ink_row>& ink, int w, int h);

// The captions. Without a captions.txt, keys 1 to 5 show these; entry 0, the blank caption, is
// one space so that it renders like the others.
inline constexpr const char* msgs[5] = {
    " ",
    "Streaming is starting soon... :)",
    "Technical issues.. just a sec",
    "kolmia hour will start @ 11 AM GMT+2",
    "Thank you for watching",
};

// A show's own captions: captions.txt, one caption a line for keys 2 to 9, UTF-8 (or UTF-16
// with a byte-order mark).
inline constexpr size_t CAPTION_LINES = 8;
inline constexpr size_t CAPTION_FILE_MAX = 64 * 1024; // bytes, as SHOW_TEXT_MAX
inline constexpr long CAPTION_CHARS_MAX = 200;        // characters a line

struct caption_file {
    bool present = false;           // there is something named captions.txt
    std::vector<std::string> lines; // key 2's caption first; spaces only for a blank one
    std::string error;              // why it cannot be used, "" when it can
};

// A show's text file (captions.txt, scenes.txt) at path, as bytes: "" when it could be read or is
// absent (present says which), else why not: not a readable regular file, or larger than
// SHOW_TEXT_MAX. text_lines decodes such bytes as decode_text does and splits them into lines,
// a CR before each line feed and empty lines at the end dropped; "" or why not.
inline constexpr size_t SHOW_TEXT_MAX = 64 * 1024;
std::string read_show_text(const std::string& path, bool& present, std::string& bytes);
std::string text_lines(std::string bytes, std::vector<std::string>& lines);
// Splits the text into captions, or says what is wrong and on which line. A byte-order mark at
// the start, a CR before each line feed, empty lines at the end and spaces around a caption are
// dropped; UTF-16 with a byte-order mark (what Windows' editors call Unicode) is read too.
std::string parse_captions(std::string bytes, std::vector<std::string>& lines);
// Reads captions.txt at path: absent is no error; anything else that is not a readable regular
// file of UTF-8 captions is.
caption_file read_captions(const std::string& path);
// A caption that draws nothing (white space of any script and characters that are never
// drawn, such as joiners and direction marks, or none at all) is blank: it shows nothing and
// sends the logo to the middle. spaces_only: blank as the file's own spaces make it, " ".
bool blank_caption(const std::string& line);
bool spaces_only(const std::string& line);
// A caption as it is laid out: white space at either end dropped, in any script, and each run
// of it inside one space (its first, where that is a space of a script, else U+0020), so that a
// run of tabs never widens a caption past the window.
std::string caption_spacing(const std::string& line);
// captions.txt's bytes (before, or none where !present: the built-in captions then stay on
// keys 2 to 5) with key's caption set to text, into after: its other lines, their ends and
// the file's encoding kept, blank lines added up to a key past its last line. "" when after
// holds a file the captions reader takes, else why not (after then empty).
std::string set_caption(const std::string& before, bool present, int key, const std::string& text,
                        std::string& after);

// scenes.txt (scenes.cpp): which of the streaming software's scenes puts up which caption, a
// rule a line: "SCENE = KEY" or "SCENE = KEY then SCENE", the second scene the one to switch to
// when the caption's countdown reaches 0:00 while the first is on air. Read as captions.txt is
// (UTF-8 or UTF-16 with its mark, CR LF); names as the streaming software writes them, in any
// script, spaces inside kept and those around "=" dropped; blank lines and lines beginning
// with "#" are no rules.
struct scene_rule {
    std::string scene;
    int key = 0;      // 1 to 9, as the keys
    std::string then; // "" for none
    int line = 0;     // its line in the file, from 1
};
struct scene_file {
    bool present = false;
    std::vector<scene_rule> rules;
    std::string error; // why it cannot be used, "" when it can
};
inline constexpr size_t SCENES_MAX = 100;
inline constexpr long SCENE_NAME_MAX = 256; // characters
// The rules of the text, or what is wrong and on which line (rules then empty).
std::string parse_scenes(std::string bytes, std::vector<scene_rule>& rules);
scene_file read_scenes(const std::string& path);
// The rule for the scene, matched exactly; null for a scene the file does not name.
const scene_rule* rule_for(const std::vector<scene_rule>& rules, const std::string& scene);
// A name as two names that differ only in case or spaces have it alike.
std::string scene_likeness(const std::string& name);

// Captions laid out by Pango (text.cpp): those that SDL_ttf cannot draw as they are written,
// or that are wider than the window.
// Whether a caption needs shaping that SDL_ttf does not do: combining marks, joiners,
// bidirectional text or controls, conjoining jamo, a character past U+FFFF.
bool needs_shaping(const std::string& text);
// Whether SDL_ttf draws the caption as it is written, and Pango need not lay it out: nothing to
// shape, every character the font has (has_glyph; a control character is drawn as its box
// either way) and its width, as SDL_ttf measures it, no more than the window's less its margins
// (caption_wrap_width), past which Pango wraps it. demo and demo-assets check decide by it
// alike. The built-in captions are SDL_ttf's whatever their width.
bool drawn_as_written(const std::string& text, const std::function<bool(uint32_t)>& has_glyph,
                      int width, const stage& st);
// The same decided of the caption font itself, its glyphs and its width as SDL_ttf has them
// (width and height set to SDL_ttf's measure when given), and the baseline of the one line
// SDL_ttf would draw, which Pango's lines keep: the inputs demo and check decide by, built once.
// A ticking caption (placeholders whose figures change each second, given at its widest) stays
// with SDL_ttf only where the font's figures are all of one width: elsewhere Pango asks the font
// for its tabular figures, so that a countdown keeps its width and its place each second.
struct _TTF_Font;
bool drawn_by_ttf(_TTF_Font* font, const std::string& text, const stage& st, int* width = nullptr,
                  int* height = nullptr, bool ticking = false);
int ttf_baseline(_TTF_Font* font, const stage& st);
// A caption wider than the window less this share of its width a side is wrapped, on up to
// CAPTION_LINES_MAX lines, and drawn smaller where it still does not fit.
inline constexpr double CAPTION_MARGIN = 0.04;
inline constexpr int CAPTION_LINES_MAX = 3;
int caption_wrap_width(const stage& st); // 588 at 640 x 480
// A premultiplied 0xAARRGGBB word (cairo's) as a plain one, each colour rounded to the nearest
// level and at most 255; a clear word is 0.
uint32_t unpremultiplied(uint32_t v);
// A caption as Pango drew it: w x h pixels, 0xAARRGGBB words (not premultiplied), white but
// for colour emoji, its top left at (x, y) in the window; its lines, and the characters drawn
// as boxes for want of any font that has them.
struct caption_art {
    int w = 0, h = 0, x = 0, y = 0;
    std::vector<uint32_t> pixels;
    int lines = 0, unknown = 0;
};
// The user's language as the environment names it (LANGUAGE's first, else LC_ALL, else LANG,
// each null when unset): "zh_CN" of "zh_CN.UTF-8", "" for none or for C and POSIX; whether its
// locale is generated does not matter.
std::string language_of(const char* language, const char* lc_all, const char* lang);
// The face Han characters of the text are drawn in: Japanese where the text has kana, Korean
// where it has hangul, else the language's (Simplified or Traditional Chinese, Japanese, Korean),
// Japanese for any other.
const char* han_face(const std::string& text, const std::string& language);
// Whether the caption's picture has any ink: one that has none draws nothing.
bool has_ink(const caption_art& art);
// A font that draws part of a caption, and how many of its characters (spaces aside).
struct font_share {
    std::string family;
    bool own; // the show's vcr.ttf
    long chars;
};
// Pango with the show's font first, then the system's through fontconfig.
class typesetter {
  public:
    explicit typesetter(const std::string& font_file);
    ~typesetter();
    typesetter(const typesetter&) = delete;
    typesetter& operator=(const typesetter&) = delete;
    bool ready() const; // the font file could be read and Pango started
    // The size, in pixels to the em, at which the text fits in the window st: the caption's
    // own size (caption_points), or smaller where it does not fit on three lines.
    double size_for(const std::string& text, const stage& st) const;
    // The text laid out and drawn at px, each line centred on the window's middle column and
    // the last line's baseline on row baseline.
    caption_art set(const std::string& text, const stage& st, int baseline, double px) const;
    // The fonts that draw the text, in the order they first do, and the characters none has.
    std::vector<font_share> fonts_of(const std::string& text, const stage& st,
                                     std::string& missing) const;
    struct impl;

  private:
    impl* p_;
};

// What an image file's header says (picture.cpp): its kind by its content ("PNG", "JPEG",
// "GIF", "WebP", "BMP", "TIFF", "PNM"; "" for another), the size it declares (0 x 0 where it does
// not say; a GIF's largest image where it is larger than its screen, a TIFF's first image), and
// what in it no file of its kind has ("" for nothing).
struct image_header {
    std::string kind;
    int64_t w = 0, h = 0;
    std::string damaged;
};
image_header read_header(const std::string& bytes);
// The largest image read: far past any logo, within what SDL 1.2 can make (16383 a side), and
// short of what would take the machine's memory.
const int64_t IMAGE_SIDE_MAX = 16383, IMAGE_PIXELS_MAX = 40000000;
// "" for a w x h image within those, else what is said of it.
std::string too_large(int64_t w, int64_t h);
// Whether an image file (PNG, JPEG, WebP, GIF or BMP, by its content) ends before its format
// says it does: cut short, as a download or a copy broken off leaves it; and what is said of
// such a file.
bool cut_short(const std::string& bytes);
inline constexpr const char* CUT_SHORT = "cut short: the file ends before its image does";
// A show's image (v.png, letters.png), read whole into bytes through the gate that every
// program opening one passes before SDL_image sees a byte: a regular file of at most
// SHOW_IMAGE_FILE_MAX bytes, of a kind whose header is read here, not damaged, whole, and
// within the limits above. "" when it may be decoded, else why not (bytes then empty).
const int64_t SHOW_IMAGE_FILE_MAX = int64_t(64) << 20;
inline constexpr const char* NOT_AN_IMAGE = "not a PNG, JPEG, GIF, WebP, BMP, TIFF or PNM image";
// Whether a refusal's reason is told beside the fixed line that a program cannot open the file
// ("cannot open v.png"): not for a file missing, empty or no image at all, which that line
// has always said alone.
inline bool reason_told(const std::string& why) {
    return !why.empty() && why != "missing" && why != "empty" && why != NOT_AN_IMAGE;
}
std::string read_show_image(const std::string& path, std::string& bytes);
// The same of a file's bytes, read: "" when they may be decoded, else why not.
std::string check_show_image(const std::string& bytes);
// "" when path is a regular file that can be opened for reading, else why not ("missing", "not
// a regular file"); looked at without waiting on a FIFO. For the font, which its library opens.
std::string not_a_regular_file(const std::string& path);
// The same, keeping the file open: its descriptor (to be closed) with what fstat says of it, or
// -1 and why not, so that what is checked of a file is the file then read.
struct stat;
int open_regular_file(const std::string& path, struct stat& st, std::string& why);
// Whether a logo of w x h in the window st is far larger than the box it is laid out in, so
// that every frame's turning and zooming of it is slow.
const double LOGO_FAR_LARGER = 16; // times the box's area
bool far_larger_than_drawn(int w, int h, const stage& st);

// The X properties on demo's window that say what it shows, each UTF-8 text: the key of the
// caption up (1 to 9), the caption as shown (its placeholders worked out), the show's folder,
// the window's size ("1920x1080") and frame rate ("60", "" for none asked). demo writes them,
// demo-remote status reads them.
inline constexpr const char* DEMO_PROPERTY_KEY = "_KOLMIA_DEMO_KEY";
inline constexpr const char* DEMO_PROPERTY_CAPTION = "_KOLMIA_DEMO_CAPTION";
inline constexpr const char* DEMO_PROPERTY_FOLDER = "_KOLMIA_DEMO_FOLDER";
inline constexpr const char* DEMO_PROPERTY_SIZE = "_KOLMIA_DEMO_SIZE";
inline constexpr const char* DEMO_PROPERTY_RATE = "_KOLMIA_DEMO_RATE";
inline constexpr const char* DEMO_PROPERTY_ENDED = "_KOLMIA_DEMO_ENDED";

// A show's folder named on a command line, entered as if the program were started there
// (demo FOLDER, demo-record FILE FOLDER): "" when it is, else the rest of the line that says why
// not, after the folder's name (": no such folder", " is not a folder").
std::string enter_show(const char* folder);
// What the system said, as the rest of a line ("permission denied").
std::string system_reason(int error);

// A file written whole (replace.cpp). What a file was when it was read: its identity, size and
// time, so that a save can tell that it changed since.
struct file_stamp {
    bool exists = false;
    uint64_t dev = 0, ino = 0;
    int64_t size = 0, mtime_ns = 0;
};
file_stamp stamp_of(const std::string& path);              // the file itself, a link not followed
bool same_stamp(const file_stamp& a, const file_stamp& b); // the same file, unchanged
// Replaces the file at path with bytes as an editor saves: beside it, synced, renamed over it,
// the folder synced; the old file's mode (without set-id bits), owner, group and extended
// attributes (an ACL among them) kept, new_mode for a new file. Refused, why saying so, where
// path is a link or no regular file, may not be written, has other hard links, or what it was
// cannot be kept; raced, and nothing written, where expected is given and the file is no longer
// as it says.
// A file's or a folder's bytes on the disk (fsync): 0, or -1 with errno.
int sync_path(const std::string& path);
// The one way the show's files are written whole: write fills a temporary file beside path
// (given by its name), which gets mode, is synced, and, where still_so (when given) still
// holds, is renamed over path; then the folder is synced. 0 when done, else the system's error
// (ESTALE where still_so said no), nothing left behind.
int write_whole(const std::string& path, const std::function<bool(const std::string&)>& write,
                mode_t mode, const std::function<bool()>& still_so = nullptr);
enum class replaced { done, raced, refused, failed };
replaced replace_file(const std::string& path, const std::string& bytes, const file_stamp* expected,
                      mode_t new_mode, std::string& why);
// Text a user saved, as UTF-8 in place: a UTF-8 byte-order mark dropped, UTF-16 with a
// byte-order mark decoded. "" when it is so, else why not (UTF-16 that does not decode whole,
// UTF-16 without a byte-order mark, UTF-32).
std::string decode_text(std::string& bytes);
// s in double quotes, its control characters written out (\t, \x01, \u0085), so that a line
// quoting it stays one line and a terminal acts on none of it.
std::string quoted(const std::string& s);

// The live parts of a show's own captions (placeholders.cpp). These forms alone; any other text
// in braces stays as it is written:
//   {clock}              the local time, HH:MM on the 24-hour clock
//   {countdown M:SS}     counting down from then, from the moment the caption is selected;
//   {countdown H:MM:SS}  M:SS under an hour, H:MM:SS from an hour up, stopping at 0:00
//   {until HH:MM}        the time left, from the selection on, to the next HH:MM of the local
//                        clock, in the same form, staying at 0:00 once it has passed
struct caption_moment {
    int64_t ms;  // a steady clock, in milliseconds: what the countdowns count
    time_t wall; // the system's clock: what {clock} and {until} read, in the local time zone
};
bool has_placeholders(const std::string& text);
// The caption as it reads at now, for a caption selected at selected.
std::string expand_placeholders(const std::string& text, const caption_moment& selected,
                                const caption_moment& now);
// Whether the caption counts down ({countdown}, {until}), and the whole seconds left, at now,
// until all it counts down reads 0:00 (0 from then on); -1 for a caption that counts nothing.
bool counts_down(const std::string& text);
long seconds_to_zero(const std::string& text, const caption_moment& selected,
                     const caption_moment& now);
// The caption with each placeholder at its largest: where a caption is at its widest.
std::string widest_placeholders(const std::string& text);
// Each brace form that looks like a placeholder and is not one, with the form meant:
// ("{countdown 5}", "{countdown 5:00}").
std::vector<std::pair<std::string, std::string>> near_placeholders(const std::string& text);
// seconds as a placeholder shows them: M:SS under an hour, H:MM:SS from one up; 0:00 for none.
std::string time_left(long seconds);
