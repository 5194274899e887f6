// The logo and the letter row: their animation records and the draw functions that the frame
// loop calls once per frame, the letters first and the logo last, on top of everything.
#include "demo.h"

#include <cmath>

// Frame counters step in unsigned arithmetic: past the largest int they wrap, and the
// animation goes on, instead of overflowing.
static int next_count(int c) {
    return int(unsigned(c) + 1u);
}

// k = -phase, negated in unsigned arithmetic so that no phase overflows.
v_ctx::v_ctx(int phase) : angle(0), k(int(0u - unsigned(phase))), k2(phase) {}

// Pulses between 0.9 and 1.1 on a cycle of 20 pi frames. The single-precision quotient would
// lose whole frames once k2 grows past a few million (after a day or so), and the pulse would
// judder; so it is taken of k2 less a whole number of 7100-frame spans, which are 113 cycles to
// within 6e-5 radian. The first 7100 frames are exactly k2 / 10.
float v_zoom(int k2) {
    const int span = 7100;
    return float(1 + 0.1 * cosf(float(k2 % span) / 10));
}

// Rocks up to 5 degrees either way on the same cycle.
float v_tilt(int k2) {
    return float(5 * sin(double(k2) / 10));
}

// A rest of 200 frames, then a turn that speeds up until it passes 360.
void v_step(v_ctx& ctx) {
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

// Centres a w x h surface on (x, y).
SDL_Rect logo_rect(int x, int y, int w, int h) {
    SDL_Rect r;
    r.x = Sint16(x - w / 2);
    r.y = Sint16(y - h / 2);
    r.w = Uint16(w);
    r.h = Uint16(h);
    return r;
}

void draw_v(v_ctx& ctx, int x, int y) {
    const float zoom = v_zoom(ctx.k2);
    const float a2 = v_tilt(ctx.k2);
    turned_image image;
    if (turn_image(v_logo, ctx.angle + a2, zoom, image))
        draw_turned(image, logo_rect(x, y, image.w, image.h));
    v_step(ctx);
}

l_ctx::l_ctx() : k(0), angle(0) {}

// Each glyph's pulse depth holds for 100 frames; glyph n's changes 10 n frames before glyph 0's.
double letter_depth(int k, int n) {
    // The sum is formed in 64 bits so a clock near its largest value cannot overflow it.
    const double q = double((int64_t(10) * n + k) / 100);
    return 0.03 + 0.02 * sin(q);
}

// The pulse runs as a wave from glyph 4 to glyph 0, a tenth of a cycle between neighbours.
float letter_zoom(int k, int n) {
    const double pi = 3.141592653589793;
    const double phase = k / 20.0 + pi * (n / 5.0);
    return float(1.0 + sin(phase) * letter_depth(k, n));
}

// The row sits where the strip would if centred 17 pixels right of x, with the strip's unused
// column before glyph 4 closed up; each glyph is centred 13 pixels below y.
SDL_Rect letter_rect(int x, int y, int n, int strip_w, int w, int h) {
    SDL_Rect r;
    r.x = Sint16(x - strip_w / 2 + letter_edge(n) + 17);
    r.y = Sint16(y - h / 2 + 13);
    r.w = Uint16(w);
    r.h = Uint16(h);
    return r;
}

void draw_letters(l_ctx& ctx, int n, int y) {
    const int x = SCREEN_WIDTH / 2;
    const float zoom = letter_zoom(ctx.k, n);
    ctx.angle = 1.0f;
    turned_image image;
    if (turn_image(lls[n], ctx.angle, zoom, image))
        draw_turned(image, letter_rect(x, y, n, letters->w, image.w, image.h));
    ctx.k = next_count(ctx.k);
}
