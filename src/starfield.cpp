// The starfield behind every frame: 200 stars flying toward the viewer, each a grey square block (2
// x 2 at 640 x 480) written straight into the window's pixels. The frame's composition draws it
// after the clear; the frame loop moves it on a step at a time.
#include "demo.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

static const float max_depth = 20.0f;
static const float num_stars = 200.0f;
static const float speed = 0.05f;

void p(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || x >= screen->w || y < 0 || y >= screen->h)
        return;
    uint8_t* base = static_cast<uint8_t*>(screen->pixels) + (y * screen->pitch + 4 * x);
    base[0] = r;
    base[1] = g;
    base[2] = b;
    mark_point(x, y);
}

// Both ends are reachable: RAND_MAX converts to the same float as the divisor.
float rand_float(float min, float max) {
    const float r0 = float(rand()) / float(RAND_MAX);
    return min + (max - min) * r0;
}

// 255 up to a depth of about 4.64, then 25500 / z^3.
float star_brightness(float z) {
    const float q = 255.0f / float(pow(z, 3) * 0.01);
    return q < 255.0f ? q : 255.0f;
}

// Plots the block of a star at (x, y) and depth z; the window's centre is the vanishing point.
void draw_star(float x, float y, float z) {
    const float px = x / z + 0.5f;
    const float py = y / z + 0.5f;
    const uint8_t v = uint8_t(star_brightness(z));
    const float w = float(screen->w);
    const float h = float(screen->h);
    const int side = star_side(layout);
    for (int oy = 0; oy < side; ++oy)
        for (int ox = 0; ox < side; ++ox)
            p(int(float(ox) + w * px), int(float(oy) + h * py), v, v, v);
}

// One frame nearer; past the near limit the star goes back to the far end on its line of sight.
float star_next_depth(float z) {
    z = z - speed;
    if (z < 0.5f)
        z = z + max_depth;
    return z;
}

// Part of the way to the next frame's depth: a star that passes the near limit on the way is
// already at the far end, where the next frame has it.
float star_depth_at(float z, float part) {
    z = z - speed * part;
    if (z < 0.5f)
        z = z + max_depth;
    return z;
}

namespace {

struct star_t {
    float x;
    float y;
    float z;
};
bool made = false; // the field is made on the first frame
std::vector<star_t> stars;
bool seeded = false; // a seed was chosen for the next field made, and is this
unsigned chosen_seed = 0;

void make_stars() {
    if (made)
        return;
    srand(seeded ? chosen_seed : unsigned(time(nullptr)));
    seeded = false;
    for (int i = 0; float(i) < num_stars; ++i) {
        const float rx = rand_float(-1, 1);
        const float ry = rand_float(-1, 1);
        const float rz = rand_float(1, max_depth);
        stars.push_back({rx, ry, rz});
    }
    made = true;
}

} // namespace

void seed_stars(unsigned seed) {
    seeded = true;
    chosen_seed = seed;
    made = false;
    stars.clear();
}

void draw_starfield_at(float part) {
    make_stars();
    const bool lock = SDL_MUSTLOCK(screen);
    if (lock && SDL_LockSurface(screen) != 0)
        return;
    for (const star_t& i : stars)
        draw_star(i.x, i.y, star_depth_at(i.z, part));
    if (lock)
        SDL_UnlockSurface(screen);
}

void draw_starfield_after(double steps) {
    make_stars();
    const bool lock = SDL_MUSTLOCK(screen);
    if (lock && SDL_LockSurface(screen) != 0)
        return;
    // The depth less the way flown, brought back into the field's range: a star past the near
    // limit is at the far end, as star_next_depth puts it.
    const double range = double(max_depth), way = double(speed) * steps;
    for (const star_t& i : stars) {
        double z = std::fmod(double(i.z) - 0.5 - way, range);
        if (z < 0)
            z += range;
        draw_star(i.x, i.y, float(z + 0.5));
    }
    if (lock)
        SDL_UnlockSurface(screen);
}

void step_starfield() {
    make_stars();
    for (star_t& i : stars)
        i.z = star_next_depth(i.z);
}

void draw_starfield() {
    draw_starfield_at(0);
    step_starfield();
}
