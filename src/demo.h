// What the parts of the demo share: the screen constants, the scene that start-up builds
// and every layer draws from, the glyph table of the letter strip, and the parts' entry points.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>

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

// Captions (captions.cpp).
void update_text(int n);
SDL_Rect caption_rect(int w, int h);
void draw_caption();
