// What the parts of the demo share: the screen constants, the scene that start-up builds
// and every layer draws from, the glyph table of the letter strip, and the parts' entry points.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <sys/stat.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const int SCREEN_WIDTH = 640;
const int SCREEN_HEIGHT = 480;
const int SCREEN_BPP = 32;

// The scene, null or 0 until start-up sets it (shell.cpp).
extern SDL_Surface* screen;  // the window surface; SDL owns it
extern TTF_Font* font;       // vcr.ttf at size 28
extern SDL_Surface* message; // the rendered caption; replaced by update_text
extern SDL_Surface* v_logo;  // v.png in the window's pixel format
extern SDL_Surface* letters; // letters.png in the window's pixel format
extern SDL_Surface* lls[5];  // the five glyphs cut from letters
extern int logo_y;           // current vertical centre of the logo
extern int logo_tget_y;      // where logo_y glides to; written by update_text

// Offset and width in the letter strip of each glyph; column 204 belongs to none.
struct glyph_span {
    int offset;
    int width;
};
inline constexpr glyph_span lls_pos[5] = {{0, 33}, {33, 55}, {88, 57}, {145, 59}, {205, 65}};
// Where glyph n starts in the row on screen, from the row's left end: where the previous glyph
// ends in the strip, so the unused column before glyph 4 closes up (0, 33, 88, 145, 204).
inline constexpr int letter_edge(int n) {
    return n == 0 ? 0 : lls_pos[n - 1].offset + lls_pos[n - 1].width;
}

struct v_ctx;
struct l_ctx;

// Application shell (shell.cpp).
bool start_up();
void shut_down();
void compose_frame(v_ctx& vv, l_ctx (&ll)[5]);
SDL_Surface* load_image(std::string filename);
int glide_step(int y, int target);
void handle_event(const SDL_Event& e, bool& stopEvent);
void clear_screen();

// Starfield (starfield.cpp).
void draw_starfield();
void p(int x, int y, uint8_t r, uint8_t g, uint8_t b);
float rand_float(float min, float max);
float star_brightness(float z);
void draw_star(float x, float y, float z);
float star_next_depth(float z);

// Logo and lettering (logo.cpp). Each record is owned by the frame loop and advanced by one
// frame in every call of its draw function.
struct v_ctx {
    float angle; // base rotation in degrees: 0 at rest, growing during a spin
    int k;       // frame of the rest-and-spin cycle; the spin runs from 200 on
    int k2;      // free-running frame counter of the pulse and the rocking
    explicit v_ctx(int phase);
};
void draw_v(v_ctx& ctx, int x, int y);
float v_zoom(int k2);
float v_tilt(int k2);
void v_step(v_ctx& ctx);
SDL_Rect logo_rect(int x, int y, int w, int h);

struct l_ctx {
    int k;       // the glyph's frame clock
    float angle; // rotation handed to the rotozoom, set to 1 degree at every draw
    l_ctx();
};
void draw_letters(l_ctx& ctx, int n, int y);
double letter_depth(int k, int n);
float letter_zoom(int k, int n);
SDL_Rect letter_rect(int x, int y, int n, int strip_w, int w, int h);

// Turned and zoomed drawing (rotozoom.cpp): rotozoomSurface(src, angle, zoom, 0) blitted with
// its colour key, drawn straight into the window when the source has the window's format.
// How the library lays out the turned image: its size, and the 16.16 fixed-point walk from each
// of its pixels back into the source.
struct turn_plan {
    int w = 0, h = 0;       // the source's size
    int tw = 0, th = 0;     // the turned image's: the library's temporary surface
    bool zoom_only = false; // |angle| <= 0.001: the library zooms without turning
    int isin = 0, icos = 0; // turning: the walk's steps from one pixel to the next
    int cx = 0, cy = 0;     // the turned image's half sizes
    int ax = 0, ay = 0, xd = 0, yd = 0;
    int step_x = 0, step_y = 0; // zooming only: the step from one column, and row, to the next
};
turn_plan plan_turn(int w, int h, double angle, double zoom);
// The source pixel that pixel (x, y) of the turned image shows; false where it shows none.
bool turned_source(const turn_plan& p, int x, int y, int& sx, int& sy);
// The pixels [x0, x1) of row y of the turned image that show the source.
void turned_span(const turn_plan& p, int y, int& x0, int& x1);
// Whether the direct drawing covers src turned so onto dst; else the library draws it.
bool draws_directly(const SDL_Surface* src, const SDL_Surface* dst, double angle, double zoom);

// One element of a frame, turned: planned for the direct drawing, or made by the library.
struct turned_image {
    SDL_Surface* src = nullptr;
    turn_plan plan;
    SDL_Surface* made = nullptr; // the library's surface, freed when drawn
    int w = 0, h = 0;            // its size
};
// False when there is nothing to draw (the library could not make its surface). C linkage, so
// that the tests can put a seam in front of it as they do in front of the libraries.
extern "C" bool turn_image(SDL_Surface* src, double angle, double zoom, turned_image& out);
// Onto screen with the turned image's top-left corner at (at.x, at.y).
void draw_turned(turned_image& image, SDL_Rect at);

// A show's own captions: captions.txt, one caption a line for keys 2 to 9, UTF-8. demo reads it
// at start-up (captions.cpp) and demo-assets check reads it the same way, so it lives here.
inline constexpr size_t CAPTION_LINES = 8;
inline constexpr size_t CAPTION_FILE_MAX = 64 * 1024; // bytes
inline constexpr long CAPTION_CHARS_MAX = 200;        // characters a line

struct caption_file {
    bool present = false;           // there is something named captions.txt
    std::vector<std::string> lines; // key 2's caption first; spaces only for a blank one
    std::string error;              // why it cannot be used, "" when it can
};

// Splits the text into captions, or says what is wrong and on which line. A byte-order mark at
// the start, a CR before each line feed and empty lines at the end are dropped.
inline std::string parse_captions(std::string bytes, std::vector<std::string>& lines) {
    lines.clear();
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    std::vector<std::string> all;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = std::min(bytes.find('\n', start), bytes.size());
        all.push_back(bytes.substr(start, end - start));
        if (!all.back().empty() && all.back().back() == '\r')
            all.back().pop_back();
        start = end + 1;
    }
    while (!all.empty() && all.back().empty())
        all.pop_back();
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string at = "line " + std::to_string(i + 1);
        const std::string& line = all[i];
        if (i >= CAPTION_LINES)
            return at + " is a ninth caption, and keys 2 to 9 take eight";
        if (line.find('\0') != std::string::npos)
            return at + " holds a NUL byte";
        const auto* text = reinterpret_cast<const utf8proc_uint8_t*>(line.data());
        const utf8proc_ssize_t size = utf8proc_ssize_t(line.size());
        long chars = 0;
        for (utf8proc_ssize_t pos = 0; pos < size; ++chars) {
            utf8proc_int32_t cp = 0;
            const utf8proc_ssize_t n = utf8proc_iterate(text + pos, size - pos, &cp);
            if (n <= 0)
                return at + " is not UTF-8 text";
            pos += n;
        }
        if (chars > CAPTION_CHARS_MAX)
            return at + " is longer than " + std::to_string(CAPTION_CHARS_MAX) + " characters";
    }
    lines = all;
    return "";
}

// What the system said, as the rest of a line.
inline std::string system_reason(int error) {
    std::string why = strerror(error);
    if (!why.empty())
        why[0] = char(tolower(static_cast<unsigned char>(why[0])));
    return why;
}

// Reads captions.txt at path: absent is no error; anything else that is not a readable regular
// file of UTF-8 captions is.
inline caption_file read_captions(const std::string& path) {
    caption_file f;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return f;
    f.present = true;
    if (stat(path.c_str(), &st) != 0) {
        f.error = errno == ENOENT ? "a link that leads nowhere" : system_reason(errno);
        return f;
    }
    if (!S_ISREG(st.st_mode)) {
        f.error = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        return f;
    }
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) {
        f.error = system_reason(errno);
        return f;
    }
    std::string bytes(CAPTION_FILE_MAX + 1, '\0');
    bytes.resize(fread(&bytes[0], 1, bytes.size(), in));
    const int failed = ferror(in) != 0 ? errno : 0;
    fclose(in);
    if (failed != 0)
        f.error = system_reason(failed);
    else if (bytes.size() > CAPTION_FILE_MAX)
        f.error = "larger than 64 KiB";
    else
        f.error = parse_captions(bytes, f.lines);
    return f;
}

// Captions (captions.cpp).
std::string load_captions();
void drop_captions();
void update_text(int n);
SDL_Rect caption_rect(int w, int h);
void draw_caption();
