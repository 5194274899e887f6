// Turned and zoomed drawing (rotozoom.cpp, called by logo.cpp): rotozoomSurface(src, angle,
// zoom, 0) blitted with its colour key, drawn straight into the window when the source has the
// window's format.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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
// Where a source has ink, a colour other than black, by blocks of kInkBlock x kInkBlock pixels,
// summed from the top-left corner so that any rectangle of blocks is counted in four reads. Most
// of a logo's box is see-through, and at a large window reading it is most of a frame's time: the
// turned drawing passes over a run of pixels whose source holds no ink without reading the
// source or writing the window, which leaves the window as drawing the key would.
const int kInkBlock = 16;
// The run of pixels the drawing passes over at once where the blocks it crosses hold no ink.
const int kInkRun = 32;
struct ink_blocks {
    const SDL_Surface* src = nullptr; // the surface counted, null for none
    int bw = 0, bh = 0;               // blocks across and down
    std::vector<uint32_t> sums;       // (bw + 1) x (bh + 1): the inked blocks above and left of
                                      // each block corner
};
// The ink of a 32-bit surface without alpha, as it is now; no ink counted (src null) for others.
ink_blocks count_ink(const SDL_Surface* src);
// The inked blocks among those that hold the rectangle with corners (x0, y0) and (x1, y1), in
// any order, both inside the source.
inline uint32_t ink_between(const ink_blocks& ink, int x0, int y0, int x1, int y1) {
    const size_t across = size_t(ink.bw) + 1;
    const size_t left = size_t(std::min(x0, x1) / kInkBlock),
                 right = size_t(std::max(x0, x1) / kInkBlock) + 1;
    const size_t top = size_t(std::min(y0, y1) / kInkBlock),
                 bottom = size_t(std::max(y0, y1) / kInkBlock) + 1;
    const uint32_t* s = ink.sums.data();
    return s[bottom * across + right] - s[top * across + right] - s[bottom * across + left] +
           s[top * across + left];
}

// Onto screen with the turned image's top-left corner at (at.x, at.y); ink, when counted for the
// image's source as it is, lets the drawing pass over what has none.
void draw_turned(turned_image& image, SDL_Rect at, const ink_blocks* ink = nullptr);
