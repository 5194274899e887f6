// The logo and the letter row: the draw functions that the frame loop calls once per frame, the
// letters first and the logo last, on top of everything. Their motion is the show library's.
#include "demo.h"
#include "rotozoom.h"

// Where v_logo has ink, counted once for the surface start-up made; a logo drawn in its place
// (as the tests do) is drawn whole.
static ink_blocks logo_ink;

void count_logo_ink() {
    logo_ink = count_ink(v_logo);
}

void draw_v(v_ctx& ctx, int x, int y) {
    const float zoom = v_zoom(ctx.k2);
    const float a2 = v_tilt(ctx.k2);
    turned_image image;
    if (turn_image(v_logo, ctx.angle + a2, zoom, image))
        draw_turned(image, logo_rect(x, y, image.w, image.h),
                    logo_ink.src == v_logo ? &logo_ink : nullptr);
    v_step(ctx);
}

l_ctx::l_ctx() : k(0), angle(0) {}

void draw_letters(l_ctx& ctx, int n, int y) {
    const int x = layout.w / 2;
    const float zoom = letter_zoom(ctx.k, n);
    ctx.angle = LETTER_ANGLE;
    turned_image image;
    if (turn_image(lls[n], ctx.angle, zoom, image))
        draw_turned(image, letter_rect(x, y, n, letters->w, image.w, image.h, layout));
    ctx.k = next_count(ctx.k);
}
