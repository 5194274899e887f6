// libFuzzer target: a show's file as demo, check and demo-record load it. The bytes go through
// the image gate, then, where it lets them by, SDL_image and the window's pixel format, as
// load_image takes them; and through SDL_ttf as the caption font, a line drawn with it.
#include "show.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// SDL on its dummy driver, with a window surface of demo's format for SDL_DisplayFormat.
bool started() {
    static const bool up = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return SDL_Init(SDL_INIT_VIDEO) == 0 && (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0 &&
               TTF_Init() == 0 &&
               SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, SDL_SWSURFACE) != nullptr;
    }();
    return up;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!started())
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (check_show_image(bytes).empty()) {
        SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
        if (loaded != nullptr) {
            SDL_FreeSurface(SDL_DisplayFormat(loaded));
            SDL_FreeSurface(loaded);
        }
    }
    if (TTF_Font* font = TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1,
                                        caption_points(stage()))) {
        const SDL_Color white = {255, 255, 255, 0};
        SDL_FreeSurface(TTF_RenderUTF8_Solid(font, "Back soon", white));
        TTF_CloseFont(font);
    }
    return 0;
}
