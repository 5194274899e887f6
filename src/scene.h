// The frame's rooms: the scene that start-up builds and every layer draws from, the layers (the
// starfield, the logo and lettering, the captions, what a frame writes) and a frame composed from
// them. demo's shell and demo-record link these, the frame library; no window and no events here.
#pragma once

#include "show.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The scene, null or 0 until start-up sets it (screen, layout: the shell or demo-record; the
// rest: scene.cpp and captions.cpp).
extern SDL_Surface* screen;  // the window surface; SDL owns it
extern TTF_Font* font;       // vcr.ttf at size 28
extern SDL_Surface* message; // the rendered caption; replaced by update_text
extern SDL_Surface* v_logo;  // v.png in the window's pixel format
extern SDL_Surface* letters; // letters.png in the window's pixel format
extern SDL_Surface* lls[5];  // the five glyphs cut from letters
extern int logo_y;           // current vertical centre of the logo
extern int logo_tget_y;      // where logo_y glides to; written by update_text
extern int logo_floor;       // the row a caption on two or three lines begins at, less a margin,
                             // which the logo never reaches; INT_MAX for a caption on one line
extern stage layout;         // the window's size and the layout's scale; 640 x 480 until set

struct l_ctx;

// The scene (scene.cpp), once screen is the window's surface and layout its size. open_font
// opens vcr.ttf at the layout's size and load_pictures reads v.png and letters.png, both from the
// working directory, the pictures scaled from made_for, the size the show is made for; each
// gives "" or the line that says what failed; where a file is not one to open (a FIFO) or the
// show's image gate refused a picture, why holds its reason ("cut short: ..."), else "". free_scene
// lets go of what they and the captions made, and leaves the scene as it was before (screen alone
// is the caller's).
std::string open_font(std::string* why = nullptr);
std::string load_pictures(const stage& made_for, std::string* why = nullptr);
void free_scene();
// An image through the gate (read_show_image), in the window's pixel format; null when it is
// refused (why says why) or cannot be decoded or converted (why is then "").
SDL_Surface* load_image(std::string filename, std::string* why = nullptr);
// A frame of the motion as vv and ll hold it, part of the way to their next step (the stars and
// the glide too); nothing is moved on.
void compose_frame_at(const v_ctx& vv, const l_ctx (&ll)[5], float part);
// One step of all the motion: the stars, the logo, the letters and the glide.
void step_motion(v_ctx& vv, l_ctx (&ll)[5]);
// A frame at the whole step, then one step on: a pass of the frame loop at 640 x 480.
void compose_frame(v_ctx& vv, l_ctx (&ll)[5]);
// Frame n of a loop (demo-record --loop): every motion where the loop has it at that frame, the
// logo at rest at its target.
void compose_loop_frame(const loop_plan& plan, int64_t n);
// The fast-math build's frames are drawn with denormals flushed to zero and read as zero: each
// program that draws them calls this first.
void enable_flush_to_zero();

// What a frame writes into the window (marks.cpp). clear_screen zeroes what the last frame
// marked, or the whole window when it is new to it or forget_marks was called; the layers mark
// every pixel they write, as spans of a row, rectangles (cut to the window) or lone pixels.
void clear_screen();
void mark_span(int row, int x0, int x1);
void mark_rect(const SDL_Rect& r);
void mark_point(int x, int y);
void forget_marks();
// The backdrop: the pixel the window is cleared to (black, 0, unless a colour key's is asked
// for), in the window's pixel format, and whether the stars are drawn on it; the next clear is
// whole when it changes.
void set_backdrop(Uint32 pixel, bool stars);
bool stars_on_backdrop();

// A show's image scaled to w x h with a proper filter, in the window's pixel format, black
// staying see-through (resize.cpp); img is freed either way, and null comes back on a failure.
SDL_Surface* resize_image(SDL_Surface* img, int w, int h);

// Starfield (starfield.cpp): draw_starfield_at draws the stars part of the way to their next
// step, step_starfield moves them one step on, and draw_starfield does both.
void draw_starfield_at(float part);
void step_starfield();
void draw_starfield();
// The stars as they stand steps after the field was made (a loop's frames, which never step
// it): each back at its start after every whole flight of STAR_PERIOD steps.
void draw_starfield_after(double steps);
// The next field of stars comes from seed (demo --seed, demo-record --seed): it is made anew
// from it at the next frame. Without a call, a field comes from the time it is made at.
void seed_stars(unsigned seed);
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
// The logo and a glyph in a pose given whole (a loop's frames).
void draw_v_posed(const v_pose& pose, int x, int y);
void draw_letter_zoomed(int n, int y, float zoom);
// Counts where v_logo, as it is now, has ink, for draw_v to pass over the rest; start-up calls
// it once the logo is made, and shut_down once it is freed.
void count_logo_ink();
// How far the logo's ink reaches from its centre as it turns at its largest (turning_reach).
double logo_turning_reach();

struct l_ctx {
    int k;       // the glyph's frame clock
    float angle; // rotation handed to the rotozoom, set to 1 degree at every draw
    l_ctx();
};
void l_step(l_ctx& ctx);
void draw_letters_at(const l_ctx& ctx, int n, int y, float part);
void draw_letters(l_ctx& ctx, int n, int y);

// Pango's captions laid out ahead (typeset.cpp). An order is a caption's text, the text its size
// is chosen by (its widest form, for a caption whose placeholders tick), the window and the
// baseline of its last line; lasting for one of the show's captions, kept until the show's
// captions change, else one of a countdown's seconds, of which the newest few are kept.
struct caption_order {
    std::string text, sized_as;
    stage st;
    int baseline = 0;
    bool lasting = true;
};
// demo lays captions out on a thread of their own (on, before the first caption); without it,
// each is laid out when asked for.
void typeset_in_background(bool on);
// The show's captions, laid out ahead in the background; those of before are let go.
void typeset_ahead(const std::vector<caption_order>& show);
// The caption laid out (empty where Pango cannot start), or null while the background lays it
// out: it is then ordered before all others. typeset_soon orders it after the others, in the
// background alone.
std::shared_ptr<const caption_art> typeset(const caption_order& order);
void typeset_soon(const caption_order& order);
// Stops the background's work and lets go of every layout and of Pango.
void typeset_stop();

// Captions (captions.cpp).
std::string load_captions();
void drop_captions();
void update_text(int n);
void draw_caption();
// The clocks the captions read: the steady one and the system's.
caption_moment caption_now();
// update_text at a moment of the caller's: the moment the caption's placeholders count from.
// False, and nothing changes, when there is no caption n: its key has no line.
bool select_caption(int n, const caption_moment& now);
// The caption up: its key (1 to 9) and its text as rendered now.
int caption_key();
const std::string& caption_shown();
// Whether the caption on screen has placeholders, whose text changes as time runs.
bool caption_runs();
// The last countdown of a caption that reached 0:00 on screen, as "KEY N" (N counting such
// ends from 1), "" before the first; a caption selected when it already reads 0:00 counts none.
const std::string& countdown_end();
// Works the shown caption's placeholders out again when due, and renders it if they changed.
void tick_caption(const caption_moment& now);
// New captions in use from now on; the caption on screen is selected again if its line changed.
// If its line is gone it is blank, its key still selected, and it shows again when its line
// comes back.
void take_captions(const caption_file& file, const caption_moment& now);
