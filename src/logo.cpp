// The logo and the letter row: the draw functions that the frame's composition calls, the letters
// first and the logo last, on top of everything. Their motion is the show library's.
#include "demo.h"
#include "rotozoom.h"

// Where v_logo has ink, counted once for the surface start-up made; a logo drawn in its place
// (as the tests do) is drawn whole.
static ink_blocks logo_ink;

void count_logo_ink() {
    logo_ink = count_ink(v_logo);
}

void draw_v_at(const v_ctx& ctx, int x, int y, float part) {
    draw_v_posed(v_pose_at(ctx, part), x, y);
}

void draw_v_posed(const v_pose& pose, int x, int y) {
    turned_image image;
    if (turn_image(v_logo, pose.angle, pose.zoom, image))
        draw_turned(image, logo_rect(x, y, image.w, image.h),
                    logo_ink.src == v_logo ? &logo_ink : nullptr);
}

void draw_v(v_ctx& ctx, int x, int y) {
    draw_v_at(ctx, x, y, 0);
    v_step(ctx);
}

l_ctx::l_ctx() : k(0), angle(0) {}

void l_step(l_ctx& ctx) {
    ctx.angle = LETTER_ANGLE;
    ctx.k = next_count(ctx.k);
}

void draw_letters_at(const l_ctx& ctx, int n, int y, float part) {
    draw_letter_zoomed(n, y, letter_zoom_at(ctx.k, n, part));
}

void draw_letter_zoomed(int n, int y, float zoom) {
    const int x = layout.w / 2;
    turned_image image;
    if (turn_image(lls[n], LETTER_ANGLE, zoom, image))
        draw_turned(image, letter_rect(x, y, n, letters->w, image.w, image.h, layout));
}

void draw_letters(l_ctx& ctx, int n, int y) {
    draw_letters_at(ctx, n, y, 0);
    l_step(ctx);
}
