// Test support: the link-time seams around the library calls the program makes, a way to run
// the program's own main in-process with a hook at every flip, and fixture asset folders.
#pragma once

#include "demo.h"
#include "png_write.h"
#include "rotozoom.h"

#include <functional>
#include <string>
#include <vector>

// Controls and records of the wrapped calls. Everything passes through to the real call unless
// a test asks otherwise; reset before each test.
struct seam_state {
    // Runs before every SDL_Flip with the frame's number from 0; returning false makes that
    // flip fail.
    std::function<bool(int frame)> on_flip;
    int flips = 0;
    int delays = 0;
    // The frame loop's clock: the real one, or one that is at each frame's deadline as soon as
    // it is waited for, so that no frame is ever late and runs compare frame for frame.
    bool virtual_clock = false;
    int64_t virtual_ns = 0;
    std::vector<int64_t> sleeps;                     // each time slept until, on either clock
    std::vector<std::pair<int, Uint32>> delay_calls; // (flips made before it, milliseconds)

    // SDL_WM_SetCaption: what each call set, and how far start-up had got by then.
    struct caption_call {
        std::string title;
        bool no_icon;
        bool font_open;  // the font was open
        int image_loads; // images loaded before it
    };
    std::vector<caption_call> wm_captions;

    bool fail_ttf_init = false;
    bool fail_img_init = false;
    bool fail_set_video_mode = false;
    // SDL_SetVideoMode, where SDL 2 under sdl12-compat picks how frames reach the window: the
    // two variables that choose it, as the environment had them then ("-" for unset).
    std::string render_driver_at_video_mode, acceleration_at_video_mode;
    // SDL_Init, where SDL picks its video driver: the variables that choose it, and the two
    // above, as the environment had them then ("-" for unset).
    std::string videodriver_at_init, video_driver_at_init, render_driver_at_init,
        acceleration_at_init;
    // And the audio driver's two variables, SDL 1.2's and 2's, and SDL 3's.
    std::string audiodriver_at_init, audio_driver_at_init;
    bool fail_render = false;
    int fail_create_surface_call = -1; // the nth SDL_CreateRGBSurface (from 0) returns null
    int create_surface_calls = 0;

    // Each rand() call takes the next value here while any are left, then the real one.
    std::vector<int> rand_script;
    int rand_calls = 0;
    // What time() returns, and so the starfield's seed: fixed, so that a failure replays;
    // -1 for the real time.
    long fixed_time = 86400;
    std::vector<unsigned> seeds;

    // turn_image, which stands for rotozoomSurface(src, angle, zoom, 0): every call is
    // recorded; it can fail, return a surface the test makes, or leave the turning to the
    // library as the plain calls do.
    struct rotozoom_call {
        SDL_Surface* src;
        double angle, zoom;
        int smooth; // always 0: the drawing never smooths
    };
    std::vector<rotozoom_call> rotozooms;
    // The turns made by the time of each sleep_until_ns: how far the frame was drawn before
    // its deadline.
    std::vector<size_t> turns_at_sleep;
    bool library_turns = false;
    // Off for long runs, where the records of calls (rotozooms, pauses, colour keys) would only
    // grow.
    bool record_calls = true;
    bool fail_rotozoom = false;
    std::function<SDL_Surface*(const rotozoom_call&)> fake_rotozoom;

    // SDL_SetColorKey: the flags of each call; keep_rle makes the calls do nothing, so that
    // surfaces keep the run-length encoding rotozoomSurface asks for.
    std::vector<Uint32> colour_key_flags;
    bool keep_rle = false;

    int captions_opens = 0; // fopen of a file named captions.txt: each read of the captions

    int renders = 0;      // TTF_RenderText_Solid, the built-in captions' renderer
    int utf8_renders = 0; // TTF_RenderUTF8_Solid, captions.txt's
    int pango_draws = 0;  // pango_cairo_show_layout: a caption laid out by Pango, drawn
    std::string last_pango_text;
    std::string last_render_text;
    int image_loads = 0;

    bool log_releases = false;
    // "free <pointer>", "close font", "ttf quit", "img quit" and "quit", in call order.
    std::vector<std::string> releases;
    bool sdl_quit_called = false;
};
extern seam_state seams;
void reset_seams();
// Pango's draws on threads other than the test's own (demo's layouts beside its frame loop),
// since the last reset.
int pango_draws_beside();

struct main_result {
    int status;
    std::string out; // what went to standard output
    std::string err; // and to standard error
};
// Runs the program's main with the current working directory's assets, and the arguments given.
main_result run_main(std::function<bool(int frame)> on_flip,
                     const std::vector<std::string>& args = {});

// Pushes a key event (SDL_KEYDOWN or SDL_KEYUP), with the character a press typed, or a quit
// event onto SDL's queue.
void push_key(Uint8 type, SDLKey sym, Uint8 scancode = 0, Uint16 unicode = 0);
void push_quit();

// A fresh folder that becomes the working directory while the object lives, holding the
// sample caption font as vcr.ttf.
class asset_dir {
  public:
    asset_dir();
    ~asset_dir();
    asset_dir(const asset_dir&) = delete;
    asset_dir& operator=(const asset_dir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    void write_png(const std::string& name, const rgba_image& img) const;
    void remove(const std::string& name) const;

  private:
    std::string dir_;
    std::string old_cwd_;
};

// A logo of one opaque colour, and a strip whose every column has a colour of its own
// (strip_colour), so a test can tell which strip column a glyph pixel came from.
rgba_image solid_image(int w, int h, uint8_t r, uint8_t g, uint8_t b);
rgba_image column_strip(int w, int h);
Uint32 strip_colour(int column); // as 0xRRGGBB

// The 0xRRGGBB value of a pixel of a 32-bit surface.
Uint32 rgb_at(const SDL_Surface* s, int x, int y);
// Black or a grey of the starfield.
inline bool is_grey(Uint32 rgb) {
    return rgb >> 16 == (rgb & 0xff) && ((rgb >> 8) & 0xff) == (rgb & 0xff);
}
// A 640 x 480 surface of the window's layout (32 bits, R in the high byte), black.
SDL_Surface* make_screen();

// A 32-bit surface of one colour (0xRRGGBB) in the window's layout.
SDL_Surface* solid_surface(int w, int h, Uint32 rgb);

// The standard fixture: the sample font, a solid logo and a column-coded 270-wide strip.
void write_standard_assets(const asset_dir& dir, int logo_w = 100, int logo_h = 200);
