// The scaling of a show's images to the window, once, at start-up (shell.cpp calls it) when the
// show is made for another size: with the show library's filter, as demo-assets make fits a logo.
#include "demo.h"

#include <cstring>
#include <vector>

// Through the 0xRRGGBB words the show library scales (resample_shown), in a known format on
// both sides, the padding byte ignored.
SDL_Surface* resize_image(SDL_Surface* img, int w, int h) {
    SDL_PixelFormat xrgb = {};
    xrgb.BitsPerPixel = 32;
    xrgb.BytesPerPixel = 4;
    xrgb.Rmask = 0xff0000;
    xrgb.Gmask = 0xff00;
    xrgb.Bmask = 0xff;
    xrgb.Rshift = 16;
    xrgb.Gshift = 8;
    xrgb.alpha = 255;
    SDL_Surface* from = SDL_ConvertSurface(img, &xrgb, SDL_SWSURFACE);
    SDL_FreeSurface(img);
    if (from == nullptr)
        return nullptr;
    std::vector<uint32_t> in(size_t(from->w) * size_t(from->h)), out;
    SDL_LockSurface(from);
    for (int y = 0; y < from->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(from->pixels) + size_t(y) * size_t(from->pitch));
        for (int x = 0; x < from->w; ++x)
            in[size_t(y) * size_t(from->w) + size_t(x)] = row[x] & 0xffffff;
    }
    SDL_UnlockSurface(from);
    const int fw = from->w, fh = from->h;
    SDL_FreeSurface(from);
    if (!resample_shown(in, fw, fh, out, w, h))
        return nullptr;
    SDL_Surface* to = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0);
    if (to == nullptr)
        return nullptr;
    SDL_LockSurface(to);
    for (int y = 0; y < h; ++y)
        memcpy(static_cast<uint8_t*>(to->pixels) + size_t(y) * size_t(to->pitch),
               &out[size_t(y) * size_t(w)], size_t(w) * 4);
    SDL_UnlockSurface(to);
    SDL_Surface* shown = SDL_DisplayFormat(to);
    SDL_FreeSurface(to);
    return shown;
}
