// The clear at the start of every frame (compose_frame calls clear_screen), and what each frame
// writes into the window for the next one's (the starfield, the caption and the turned drawing
// mark what they write). At 640 x 480 the whole window is cleared every frame. At 1920 x 1080
// it is 8 MB, and clearing all of it took a fifth of the program's time, where a frame writes
// about a third of it: away from 640 x 480 only what the last frame wrote is cleared, and every
// pixel left unmarked is still the backdrop of an earlier clear. Nothing but the frame writes
// into the window's pixels. The backdrop is black, or the colour demo --background and
// demo-record --background give for a colour key.
#include "demo.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The window the marks are for; any other (a new window, a test's surface) is cleared whole.
struct window_id {
    const SDL_Surface* surface = nullptr;
    const void* pixels = nullptr;
    int w = 0, h = 0, pitch = 0;
    bool operator==(const window_id& o) const {
        return surface == o.surface && pixels == o.pixels && w == o.w && h == o.h &&
               pitch == o.pitch;
    }
};

window_id marked_window;
bool whole = true;
// Each row's written columns, [from, to), their hull when marked more than once; from >= to
// where nothing was written.
std::vector<int> from, to;
// Lone pixels (the stars), as offsets in 32-bit pixels from the window's first.
std::vector<size_t> points;
// What the window is cleared to, in its pixel format, and whether the stars are drawn on it.
Uint32 backdrop = 0;
bool with_stars = true;

// n pixels of the backdrop from p.
void fill(uint8_t* p, size_t n) {
    if (backdrop == 0) {
        memset(p, 0, n * 4);
        return;
    }
    Uint32* px = reinterpret_cast<Uint32*>(p);
    std::fill(px, px + n, backdrop);
}

window_id id_of(const SDL_Surface* s) {
    return {s, s->pixels, s->w, s->h, s->pitch};
}

void forget_rows(int h) {
    from.assign(size_t(std::max(h, 0)), INT_MAX);
    to.assign(size_t(std::max(h, 0)), INT_MIN);
    points.clear();
}

bool marking() {
    return screen != nullptr && !whole && id_of(screen) == marked_window;
}

} // namespace

void mark_span(int row, int x0, int x1) {
    if (!marking() || row < 0 || row >= screen->h)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, screen->w);
    if (x0 >= x1)
        return;
    from[size_t(row)] = std::min(from[size_t(row)], x0);
    to[size_t(row)] = std::max(to[size_t(row)], x1);
}

void mark_rect(const SDL_Rect& r) {
    for (int row = r.y; row < r.y + int(r.h); ++row)
        mark_span(row, r.x, r.x + int(r.w));
}

void mark_point(int x, int y) {
    if (marking() && x >= 0 && y >= 0 && x < screen->w && y < screen->h)
        points.push_back(size_t(y) * size_t(screen->pitch / 4) + size_t(x));
}

// The window is forgotten too: it may be freed next (the scene's end), and the address of its
// pixels is not kept past it, where a new window could take it.
void forget_marks() {
    whole = true;
    marked_window = window_id();
    forget_rows(0);
}

void clear_screen() {
    const bool lock = SDL_MUSTLOCK(screen);
    if (lock && SDL_LockSurface(screen) == -1)
        return;
    uint8_t* pixels = static_cast<uint8_t*>(screen->pixels);
    if (whole || !(id_of(screen) == marked_window)) {
        if (backdrop == 0)
            memset(pixels, 0, size_t(screen->pitch) * size_t(screen->h));
        else
            for (int row = 0; row < screen->h; ++row)
                fill(pixels + ptrdiff_t(row) * screen->pitch, size_t(screen->w));
    } else {
        for (int row = 0; row < screen->h; ++row)
            if (from[size_t(row)] < to[size_t(row)])
                fill(pixels + ptrdiff_t(row) * screen->pitch + ptrdiff_t(from[size_t(row)]) * 4,
                     size_t(to[size_t(row)] - from[size_t(row)]));
        Uint32* all = reinterpret_cast<Uint32*>(pixels);
        for (size_t at : points)
            all[at] = backdrop;
    }
    if (lock)
        SDL_UnlockSurface(screen);
    marked_window = id_of(screen);
    whole = layout == stage() || screen->pitch % 4 != 0;
    forget_rows(screen->h);
}

void set_backdrop(Uint32 pixel, bool stars) {
    if (pixel != backdrop)
        whole = true; // every pixel left unmarked holds the old one
    backdrop = pixel;
    with_stars = stars;
}

bool stars_on_backdrop() {
    return with_stars;
}
