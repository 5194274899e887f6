// Turned and zoomed drawing for the logo and the glyphs (logo.cpp calls it): the pixels that
// rotozoomSurface(src, angle, zoom, 0) makes and its colour-keyed blit puts on the window, drawn
// straight into the window, row by row over only the span that shows the source.
//
// The library makes a temporary surface, walks every pixel of it through the source in 16.16
// fixed point, and then SDL's blitter walks it again, skipping the key. Here the same fixed-point
// walk is solved per row for the run of pixels that land inside the source, and only those are
// read and written. The size arithmetic is the library's, in the same order and precision; this
// file is built without fast math and without contracting into FMA, which would move a size by
// a pixel now and then and so shift the whole image.
#include "rotozoom.h"

#include "demo.h"

#include <SDL_rotozoom.h>
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Below this the library only zooms; above it, the temporary would be too large for the 16.16
// walk in 32 bits, and the library is left to it.
const double kAngleLimit = 0.001;
const int kLargest = 16384;

int64_t floor_div(int64_t n, int64_t d) {
    const int64_t q = n / d;
    return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
}

int64_t ceil_div(int64_t n, int64_t d) {
    return -floor_div(-n, d);
}

// Narrows [from, to) to the x for which lo <= a + k x <= hi.
void keep_between(int64_t a, int64_t k, int64_t lo, int64_t hi, int64_t& from, int64_t& to) {
    if (k == 0) {
        if (a < lo || a > hi)
            to = from;
        return;
    }
    const int64_t first = k > 0 ? ceil_div(lo - a, k) : ceil_div(hi - a, k);
    const int64_t last = k > 0 ? floor_div(hi - a, k) : floor_div(lo - a, k);
    from = std::max(from, first);
    to = std::min(to, last + 1);
}

// One row's run of n pixels, every one inside the source: black (the key) is skipped, the rest
// is written with the bits outside the colour channels cleared, as the blit writes them. Black
// is judged by the colour channels (keep) alone: SDL 3 fills the padding byte of a 32-bit pixel
// with 0xff, so its black is 0xff000000, where classic SDL and SDL 2 give 0.
void run_scalar(const Uint32* src, int pitch, int sdx, int sdy, int icos, int isin, Uint32* d,
                int n, Uint32 keep) {
    for (int i = 0; i < n; ++i) {
        const Uint32 p = src[(sdy >> 16) * pitch + (sdx >> 16)] & keep;
        if (p != 0)
            d[i] = p;
        sdx += icos;
        sdy += isin;
    }
}

// Rows of the window ahead of the one drawn whose pixels, and whose source, the drawing asks the
// processor to fetch. Each row reads mostly what the row before it read, and the source lines new
// to it are those the walk reaches first; the window's lines were last touched by the clear.
// Fetched early, both arrive in time: after the pause between frames this took a quarter off
// the logo's drawing at 1920 x 1080, and the window's lines another tenth of the program's time.
const int kRowsAhead = 8;

// The same four pixels at a time with 128-bit integer AVX: the source addresses in vectors, the
// four reads one by one (AVX has no gather), black skipped by a blend with what is there. With
// ink, runs of kInkRun pixels whose source holds none are passed over. ahead: the offset, in
// source pixels, of where the walk will be kRowsAhead rows further down, and below: the offset
// in bytes of the window's row kRowsAhead rows down. Fetching is only a hint, which never
// faults, so either address may lie outside its surface.
__attribute__((target("avx"))) void run_avx(const Uint32* src, int pitch, int sdx, int sdy,
                                            int icos, int isin, Uint32* d, int n, Uint32 keep,
                                            const ink_blocks* ink, ptrdiff_t ahead,
                                            ptrdiff_t below) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(src);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i lanes_x = _mm_mullo_epi32(lanes, _mm_set1_epi32(icos));
    const __m128i lanes_y = _mm_mullo_epi32(lanes, _mm_set1_epi32(isin));
    const __m128i step_x = _mm_set1_epi32(4 * icos), step_y = _mm_set1_epi32(4 * isin);
    const __m128i rows = _mm_set1_epi32(pitch), mask = _mm_set1_epi32(int(keep));
    const __m128i zero = _mm_setzero_si128();
    const int whole = n & ~3;
    int i = 0;
    while (i < whole) {
        const int end = ink != nullptr ? std::min(whole, i + kInkRun) : whole;
        const int x = sdx + i * icos, y = sdy + i * isin;
        if (ink != nullptr && ink_between(*ink, x >> 16, y >> 16, (sdx + (end - 1) * icos) >> 16,
                                          (sdy + (end - 1) * isin) >> 16) == 0) {
            i = end;
            continue;
        }
        __m128i vx = _mm_add_epi32(_mm_set1_epi32(x), lanes_x);
        __m128i vy = _mm_add_epi32(_mm_set1_epi32(y), lanes_y);
        for (; i < end; i += 4) {
            const __m128i at = _mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(vy, 16), rows),
                                             _mm_srai_epi32(vx, 16));
            _mm_prefetch(reinterpret_cast<const char*>(
                             base + uintptr_t((_mm_cvtsi128_si32(at) + ahead) * 4)),
                         _MM_HINT_T0);
            const __m128i p = _mm_setr_epi32(
                int(src[_mm_cvtsi128_si32(at)]), int(src[_mm_extract_epi32(at, 1)]),
                int(src[_mm_extract_epi32(at, 2)]), int(src[_mm_extract_epi32(at, 3)]));
            __m128i* out = reinterpret_cast<__m128i*>(d + i);
            _mm_prefetch(
                reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(out) + uintptr_t(below)),
                _MM_HINT_T0);
            const __m128i was = _mm_loadu_si128(out);
            const __m128i colour = _mm_and_si128(p, mask);
            _mm_storeu_si128(out, _mm_blendv_epi8(colour, was, _mm_cmpeq_epi32(colour, zero)));
            vx = _mm_add_epi32(vx, step_x);
            vy = _mm_add_epi32(vy, step_y);
        }
    }
    run_scalar(src, pitch, sdx + i * icos, sdy + i * isin, icos, isin, d + i, n - i, keep);
}

#ifdef __AVX__
const bool kAvx = true;
#else
const bool kAvx = __builtin_cpu_supports("avx");
#endif

// The library's own: the colour key of the source, or 0.
Uint32 source_key(const SDL_Surface* src) {
    return (src->flags & SDL_SRCCOLORKEY) != 0 ? src->format->colorkey : 0;
}

// Clears the bits outside the colour channels of a 32-bit surface without alpha, so that its
// black is the key 0 whatever its padding byte held: SDL's blitters compare the whole pixel with
// the key (classic SDL's and SDL 2's do), and SDL 3 gives black a padding byte of 0xff.
void clear_padding(SDL_Surface* surf) {
    const SDL_PixelFormat* f = surf->format;
    const Uint32 keep = f->Rmask | f->Gmask | f->Bmask;
    if (f->BytesPerPixel != 4 || f->Amask != 0)
        return;
    const bool locked = SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) == 0;
    if (SDL_MUSTLOCK(surf) && !locked)
        return;
    for (int y = 0; y < surf->h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(surf->pixels) +
                                                ptrdiff_t(y) * surf->pitch);
        for (int x = 0; x < surf->w; ++x)
            row[x] &= keep;
    }
    if (locked)
        SDL_UnlockSurface(surf);
}

// The library path, for what the direct one does not take: rotozoomSurface marks its surface
// for run-length encoding, which SDL would build at this one blit only to free it with the
// surface; the colour key alone gives the same pixels for less work. The surface is the
// library's, made for this one blit, so its padding can be cleared in place.
void blit_and_free(SDL_Surface* surf, SDL_Rect at, SDL_Surface* dst) {
    if ((surf->flags & SDL_SRCCOLORKEY) != 0 && surf->format->colorkey == 0)
        clear_padding(surf);
    if ((surf->flags & SDL_RLEACCELOK) != 0 && (surf->flags & SDL_SRCCOLORKEY) != 0)
        SDL_SetColorKey(surf, SDL_SRCCOLORKEY, surf->format->colorkey);
    if (SDL_UpperBlit(surf, nullptr, dst, &at) == 0 && dst == screen)
        mark_rect(at); // cut to the window by the blit
    SDL_FreeSurface(surf);
}

} // namespace

ink_blocks count_ink(const SDL_Surface* src) {
    ink_blocks ink;
    const SDL_PixelFormat* f = src != nullptr ? src->format : nullptr;
    if (f == nullptr || f->BytesPerPixel != 4 || f->Amask != 0 || src->w <= 0 || src->h <= 0)
        return ink;
    SDL_Surface* surf = const_cast<SDL_Surface*>(src);
    const bool locked = SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) == 0;
    if (SDL_MUSTLOCK(surf) && !locked)
        return ink;
    const Uint32 keep = f->Rmask | f->Gmask | f->Bmask;
    ink.bw = (src->w + kInkBlock - 1) / kInkBlock;
    ink.bh = (src->h + kInkBlock - 1) / kInkBlock;
    std::vector<uint8_t> inked(size_t(ink.bw) * size_t(ink.bh));
    for (int y = 0; y < src->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(
            static_cast<const uint8_t*>(src->pixels) + ptrdiff_t(y) * src->pitch);
        for (int x = 0; x < src->w; ++x)
            if ((row[x] & keep) != 0)
                inked[size_t(y / kInkBlock) * size_t(ink.bw) + size_t(x / kInkBlock)] = 1;
    }
    if (locked)
        SDL_UnlockSurface(surf);
    const size_t across = size_t(ink.bw) + 1;
    ink.sums.assign(across * (size_t(ink.bh) + 1), 0);
    for (int by = 0; by < ink.bh; ++by)
        for (int bx = 0; bx < ink.bw; ++bx)
            ink.sums[(by + 1) * across + bx + 1] =
                inked[size_t(by) * size_t(ink.bw) + size_t(bx)] + ink.sums[by * across + bx + 1] +
                ink.sums[(by + 1) * across + bx] - ink.sums[by * across + bx];
    ink.src = src;
    return ink;
}

turn_plan plan_turn(int w, int h, double angle, double zoom) {
    turn_plan p;
    p.w = w;
    p.h = h;
    if (std::fabs(angle) <= kAngleLimit) {
        // Zoom only: the size rounds to the nearest pixel and may be odd.
        p.zoom_only = true;
        p.tw = std::max(1, int(std::floor(double(w) * zoom + 0.5)));
        p.th = std::max(1, int(std::floor(double(h) * zoom + 0.5)));
        p.step_x = int(65536.0 * float(w) / float(p.tw));
        p.step_y = int(65536.0 * float(h) / float(p.th));
        return p;
    }
    const double r = angle * (M_PI / 180.0);
    const double s = std::sin(r) * zoom, c = std::cos(r) * zoom;
    const double x = double(w / 2), y = double(h / 2);
    const double cx = c * x, cy = c * y, sx = s * x, sy = s * y;
    const int half_w = std::max(
        1, int(std::ceil(std::max(
               std::max(std::max(std::fabs(cx + sy), std::fabs(cx - sy)), std::fabs(-cx + sy)),
               std::fabs(-cx - sy)))));
    const int half_h = std::max(
        1, int(std::ceil(std::max(
               std::max(std::max(std::fabs(sx + cy), std::fabs(sx - cy)), std::fabs(-sx + cy)),
               std::fabs(-sx - cy)))));
    p.tw = 2 * half_w;
    p.th = 2 * half_h;
    const double zoominv = 65536.0 / (zoom * zoom);
    p.isin = int(s * zoominv);
    p.icos = int(c * zoominv);
    p.cx = half_w;
    p.cy = half_h;
    p.xd = (w - p.tw) * 32768;
    p.yd = (h - p.th) * 32768;
    p.ax = p.cx * 65536 - p.icos * p.cx;
    p.ay = p.cy * 65536 - p.isin * p.cx;
    return p;
}

bool turned_source(const turn_plan& p, int x, int y, int& sx, int& sy) {
    if (p.zoom_only) {
        sx = int(std::min(int64_t(x) * p.step_x, int64_t(p.w) * 65536 - 1) >> 16);
        sy = int(std::min(int64_t(y) * p.step_y, int64_t(p.h) * 65536 - 1) >> 16);
        return true;
    }
    const int dy = p.cy - y;
    sx = int16_t((int64_t(p.ax) + int64_t(p.isin) * dy + p.xd + int64_t(p.icos) * x) >> 16);
    sy = int16_t((int64_t(p.ay) - int64_t(p.icos) * dy + p.yd + int64_t(p.isin) * x) >> 16);
    return sx >= 0 && sy >= 0 && sx < p.w && sy < p.h;
}

void turned_span(const turn_plan& p, int y, int& x0, int& x1) {
    int64_t from = 0, to = p.tw;
    if (!p.zoom_only) {
        const int dy = p.cy - y;
        const int64_t bx = int64_t(p.ax) + int64_t(p.isin) * dy + p.xd;
        const int64_t by = int64_t(p.ay) - int64_t(p.icos) * dy + p.yd;
        keep_between(bx, p.icos, 0, int64_t(p.w) * 65536 - 1, from, to);
        keep_between(by, p.isin, 0, int64_t(p.h) * 65536 - 1, from, to);
    }
    x0 = int(from);
    x1 = int(std::max(from, to));
}

namespace {

// The plan for drawing src turned so straight into dst; false when the library must draw it.
bool direct_plan(const SDL_Surface* src, const SDL_Surface* dst, double angle, double zoom,
                 turn_plan& p) {
    const SDL_PixelFormat* s = src->format;
    const SDL_PixelFormat* d = dst->format;
    if (s->BytesPerPixel != 4 || d->BytesPerPixel != 4 || s->Rmask != d->Rmask ||
        s->Gmask != d->Gmask || s->Bmask != d->Bmask || s->Amask != 0 || d->Amask != 0 ||
        source_key(src) != 0)
        return false;
    if (!std::isfinite(angle) || !std::isfinite(zoom) || zoom < kAngleLimit || src->w >= kLargest ||
        src->h >= kLargest)
        return false;
    p = plan_turn(src->w, src->h, angle, zoom);
    if (p.tw >= kLargest || p.th >= kLargest)
        return false;
    // Every sum the walk forms, the library's over the whole turned image and this drawing's
    // over a row's span, four pixels at a time included, is bounded by this reach; under 2^31
    // both are exact in 32 bits, and past it the library's own walk wraps. Half that keeps the
    // largest sources drawn directly (a line of about 15,700 pixels) small enough to be checked
    // against the library pixel for pixel; larger ones are left to it.
    const int64_t reach = std::llabs(p.ax) + std::llabs(p.ay) + std::llabs(p.xd) +
                          std::llabs(p.yd) +
                          (std::llabs(p.isin) + std::llabs(p.icos)) * (p.tw + p.th + 4);
    return reach < (int64_t(1) << 30);
}

} // namespace

bool draws_directly(const SDL_Surface* src, const SDL_Surface* dst, double angle, double zoom) {
    turn_plan p;
    return direct_plan(src, dst, angle, zoom, p);
}

bool turn_image(SDL_Surface* src, double angle, double zoom, turned_image& out) {
    out = turned_image();
    out.src = src;
    if (direct_plan(src, screen, angle, zoom, out.plan)) {
        out.w = out.plan.tw;
        out.h = out.plan.th;
        return true;
    }
    out.made = rotozoomSurface(src, angle, zoom, 0);
    if (out.made == nullptr)
        return false;
    out.w = out.made->w;
    out.h = out.made->h;
    return true;
}

void draw_turned(turned_image& image, SDL_Rect at, const ink_blocks* ink) {
    if (image.made != nullptr) {
        blit_and_free(image.made, at, screen);
        image.made = nullptr;
        return;
    }
    const turn_plan& p = image.plan;
    // The blit's clipping: the rectangle's corner as its 16-bit fields hold it, cut to the
    // window's clip rectangle.
    const SDL_Rect& clip = screen->clip_rect;
    const int left = std::max(int(at.x), int(clip.x));
    const int right = std::min(int(at.x) + p.tw, clip.x + clip.w);
    const int top = std::max(int(at.y), int(clip.y));
    const int bottom = std::min(int(at.y) + p.th, clip.y + clip.h);
    if (left >= right || top >= bottom)
        return;
    const bool locked = SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) == 0;
    if (SDL_MUSTLOCK(screen) && !locked)
        return;
    const Uint32* src = static_cast<const Uint32*>(image.src->pixels);
    const int pitch = image.src->pitch / 4;
    const Uint32 keep = screen->format->Rmask | screen->format->Gmask | screen->format->Bmask;
    if (ink != nullptr && (ink->src != image.src || ink->sums.empty()))
        ink = nullptr;
    // One row down, the walk moves by (-isin, icos) in the source.
    const ptrdiff_t ahead = ptrdiff_t(std::lround(kRowsAhead * double(p.icos) / 65536)) * pitch -
                            ptrdiff_t(std::lround(kRowsAhead * double(p.isin) / 65536));
    for (int row = top; row < bottom; ++row) {
        const int y = row - at.y;
        int x0 = 0, x1 = 0;
        turned_span(p, y, x0, x1);
        x0 = std::max(x0, left - at.x);
        x1 = std::min(x1, right - at.x);
        if (x0 >= x1)
            continue;
        mark_span(row, at.x + x0, at.x + x1);
        Uint32* d = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(screen->pixels) +
                                              ptrdiff_t(row) * screen->pitch) +
                    at.x + x0;
        if (p.zoom_only) {
            const Uint32* line =
                src +
                ptrdiff_t(std::min(int64_t(y) * p.step_y, int64_t(p.h) * 65536 - 1) >> 16) * pitch;
            const int64_t last = int64_t(p.w) * 65536 - 1;
            for (int x = x0; x < x1; ++x) {
                const Uint32 v = line[std::min(int64_t(x) * p.step_x, last) >> 16] & keep;
                if (v != 0)
                    d[x - x0] = v;
            }
            continue;
        }
        const int dy = p.cy - y;
        const int sdx = p.ax + p.isin * dy + p.xd + p.icos * x0;
        const int sdy = p.ay - p.icos * dy + p.yd + p.isin * x0;
        if (kAvx)
            run_avx(src, pitch, sdx, sdy, p.icos, p.isin, d, x1 - x0, keep, ink, ahead,
                    ptrdiff_t(kRowsAhead) * screen->pitch);
        else
            run_scalar(src, pitch, sdx, sdy, p.icos, p.isin, d, x1 - x0, keep);
    }
    if (locked)
        SDL_UnlockSurface(screen);
}
