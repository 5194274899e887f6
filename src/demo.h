// demo's own rooms: the scene that start-up builds and every layer draws from, and the entry
// points of the shell, the starfield, the logo and lettering, and the captions. What a show's
// files and layout mean is the show library's (show/show.h).
#pragma once

#include "show.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>

// The scene, null or 0 until start-up sets it (shell.cpp).
extern SDL_Surface* screen;  // the window surface; SDL owns it
extern TTF_Font* font;       // vcr.ttf at size 28
extern SDL_Surface* message; // the rendered caption; replaced by update_text
extern SDL_Surface* v_logo;  // v.png in the window's pixel format
extern SDL_Surface* letters; // letters.png in the window's pixel format
extern SDL_Surface* lls[5];  // the five glyphs cut from letters
extern int logo_y;           // current vertical centre of the logo
extern int logo_tget_y;      // where logo_y glides to; written by update_text
extern stage layout;         // the window's size and the layout's scale; 640 x 480 until set

struct l_ctx;

// Application shell (shell.cpp). start_up opens the window at size, or else at the size the
// show in the working directory is made for (its size.txt, else 640 x 480); rate, when given,
// is set to the show's frame rate, if its size.txt names one.
bool start_up(const stage* size = nullptr, frame_rate* rate = nullptr);
void shut_down();
// A frame of the motion as vv and ll hold it, part of the way to their next step (the stars and
// the glide too); nothing is moved on.
void compose_frame_at(const v_ctx& vv, const l_ctx (&ll)[5], float part);
// One step of all the motion: the stars, the logo, the letters and the glide.
void step_motion(v_ctx& vv, l_ctx (&ll)[5]);
// A frame at the whole step, then one step on: a pass of the frame loop at 640 x 480.
void compose_frame(v_ctx& vv, l_ctx (&ll)[5]);
SDL_Surface* load_image(std::string filename);
void handle_event(const SDL_Event& e, bool& stopEvent);
// The digit a released key stands for, 1 to 9, or 0 for none: the digit it typed when pressed,
// with Shift or without, on the layout in use (typed, from typed_digit: -1 for none); else
// its symbol when that is a digit; else, when it is no digit at all, its place in the digit
// row, whatever the layout (released_digit).
int key_digit(int typed, SDLKey sym, Uint8 scancode);
int released_digit(SDLKey sym, Uint8 scancode);
// The digit a pressed key typed, from the character SDL gives with the press; -1 for none, and
// for the keypad, whose digits select nothing.
int typed_digit(SDLKey sym, Uint16 unicode);
// The video driver to ask SDL for, from SDL_VIDEODRIVER, SDL_VIDEO_DRIVER and DISPLAY as the
// environment has them (null for unset): a choice in either variable, else X11 where there is an
// X display, else "" for SDL's own; and whether that driver has a framebuffer to present on.
struct video_choice {
    std::string driver;
    bool framebuffer = false;
};
video_choice choose_video(const char* sdl_videodriver, const char* sdl_video_driver,
                          const char* display);
// What demo says when its window is larger than the screen (screen_w x screen_h, 0 when SDL
// does not know it); "" when it fits. The window opens all the same.
std::string larger_than_screen(const stage& window, int screen_w, int screen_h);
// The audio driver to ask SDL for, from SDL_AUDIODRIVER and SDL_AUDIO_DRIVER (null for unset): a
// choice in either, else "dummy", as demo plays no sound.
std::string choose_audio(const char* sdl_audiodriver, const char* sdl_audio_driver);

// Showing the frame (present.cpp). start_presenting, once the window is made, takes the path of
// demo's own shared-memory image where SDL 1.2 is sdl12-compat on X11 (screen is then a surface
// over it), unless DEMO_X11_SHM is 0 or the user chose SDL's renderer (SDL_RENDER_DRIVER
// other than software, SDL_FRAMEBUFFER_ACCELERATION other than 0: own_presentation_wanted);
// true when it took it.
// present_frame shows the frame composed in screen, false when it cannot; stop_presenting lets
// go of it all, before SDL closes.
bool own_presentation_wanted(const char* setting, const char* render_driver,
                             const char* acceleration);
bool start_presenting();
bool present_frame();
void stop_presenting();

// What a frame writes into the window (marks.cpp). clear_screen zeroes what the last frame
// marked, or the whole window when it is new to it or forget_marks was called; the layers mark
// every pixel they write, as spans of a row, rectangles (cut to the window) or lone pixels.
void clear_screen();
void mark_span(int row, int x0, int x1);
void mark_rect(const SDL_Rect& r);
void mark_point(int x, int y);
void forget_marks();

// A show's image scaled to w x h with a proper filter, in the window's pixel format, black
// staying see-through (resize.cpp); img is freed either way, and null comes back on a failure.
SDL_Surface* resize_image(SDL_Surface* img, int w, int h);

// Starfield (starfield.cpp): draw_starfield_at draws the stars part of the way to their next
// step, step_starfield moves them one step on, and draw_starfield does both.
void draw_starfield_at(float part);
void step_starfield();
void draw_starfield();
float star_depth_at(float z, float part);
void p(int x, int y, uint8_t r, uint8_t g, uint8_t b);
float rand_float(float min, float max);
float star_brightness(float z);
void draw_star(float x, float y, float z);
float star_next_depth(float z);

// Logo and lettering (logo.cpp). Each record (v_ctx, in show.h, and l_ctx) is owned by the
// frame loop. The _at functions draw it part of the way to its next step and leave it as it is;
// draw_v and draw_letters draw it at its step and move it one step on.
void draw_v_at(const v_ctx& ctx, int x, int y, float part);
void draw_v(v_ctx& ctx, int x, int y);
// Counts where v_logo, as it is now, has ink, for draw_v to pass over the rest; start-up calls
// it once the logo is made, and shut_down once it is freed.
void count_logo_ink();

struct l_ctx {
    int k;       // the glyph's frame clock
    float angle; // rotation handed to the rotozoom, set to 1 degree at every draw
    l_ctx();
};
void l_step(l_ctx& ctx);
void draw_letters_at(const l_ctx& ctx, int n, int y, float part);
void draw_letters(l_ctx& ctx, int n, int y);

// Captions (captions.cpp).
std::string load_captions();
void drop_captions();
void update_text(int n);
void draw_caption();
// The clocks the captions read: the steady one and the system's.
caption_moment caption_now();
// update_text at a moment of the caller's: the moment the caption's placeholders count from.
void select_caption(int n, const caption_moment& now);
// Works the shown caption's placeholders out again when due, and renders it if they changed.
void tick_caption(const caption_moment& now);
// New captions in use from now on; the caption on screen is selected again if its line changed.
// If its line is gone it is blank, its key still selected, and it shows again when its line
// comes back.
void take_captions(const caption_file& file, const caption_moment& now);

// Watching captions.txt (watch.cpp): the file as start-up found it, then a look every 250 ms.
void start_watching(int64_t now_ms);
void watch_captions(const caption_moment& now);
