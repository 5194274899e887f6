// The logo and the letter row: the draw functions that the frame's composition calls, the letters
// first and the logo last, on top of everything. Their motion is the show library's.
#include "demo.h"
#include "rotozoom.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Where v_logo has ink, counted once for the surface start-up made; a logo drawn in its place
// (as the tests do) is drawn whole.
static ink_blocks logo_ink;
// How far from its centre the logo's ink reaches at the pulse's largest, in any direction as it
// turns: what must stay above logo_floor.
static double logo_reach = 0;

void count_logo_ink() {
    logo_ink = count_ink(v_logo);
    logo_reach = 0;
    if (v_logo == nullptr || SDL_LockSurface(v_logo) != 0)
        return;
    const Uint32 key = v_logo->format->colorkey;
    const bool keyed = (v_logo->flags & SDL_SRCCOLORKEY) != 0;
    const Uint32 rgb = v_logo->format->Rmask | v_logo->format->Gmask | v_logo->format->Bmask;
    std::vector<ink_row> ink;
    for (int y = 0; y < v_logo->h; ++y) {
        const Uint8* row = static_cast<const Uint8*>(v_logo->pixels) + y * v_logo->pitch;
        int first = -1, last = -1;
        for (int x = 0; x < v_logo->w; ++x) {
            Uint32 px = 0;
            memcpy(&px, row + x * v_logo->format->BytesPerPixel,
                   std::min<size_t>(4, v_logo->format->BytesPerPixel));
            px &= rgb;
            if (keyed ? px == (key & rgb) : px == 0)
                continue;
            first = first < 0 ? x : first;
            last = x;
        }
        if (first >= 0)
            ink.push_back({y, first, last + 1});
    }
    SDL_UnlockSurface(v_logo);
    // As demo-assets reckons it, so that check and make fit the logo as demo places it.
    logo_reach = turning_reach(ink, v_logo->w, v_logo->h);
}

double logo_turning_reach() {
    return logo_reach;
}

// The logo's zoom at centre row y: its own, less where its ink would reach a wrapped caption,
// so that it never covers one; as a function of the row it glides along, the change is as
// smooth as the glide.
static float fitted(float zoom, int y) {
    if (logo_floor == INT_MAX || logo_reach <= 0)
        return zoom;
    const double room = double(logo_floor - y);
    return room >= logo_reach ? zoom : float(zoom * std::max(0.1, room / logo_reach));
}

void draw_v_at(const v_ctx& ctx, int x, int y, float part) {
    draw_v_posed(v_pose_at(ctx, part), x, y);
}

void draw_v_posed(const v_pose& pose, int x, int y) {
    turned_image image;
    if (turn_image(v_logo, pose.angle, fitted(pose.zoom, y), image))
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
