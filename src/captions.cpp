// Captions: the five texts, selecting one (update_text, from start-up and the key handling)
// and drawing the current one into each frame (the shell's frame loop).
#include "demo.h"

static const char* const msgs[5] = {
    " ",
    "Streaming is starting soon... :)",
    "Technical issues.. just a sec",
    "kolmia hour will start @ 11 AM GMT+2",
    "Thank you for watching",
};

void update_text(int n) {
    if (n < 0 || n > 4)
        return;
    SDL_FreeSurface(message);
    const SDL_Color white = {255, 255, 255, 255};
    // A failed render leaves no caption until the next selection renders one.
    message = TTF_RenderText_Solid(font, msgs[n], white);
    logo_tget_y = n == 0 ? SCREEN_HEIGHT / 2 : v_logo->h / 2 + 40;
}

// Centred on the window's middle column, last row 439.
SDL_Rect caption_rect(int w, int h) {
    SDL_Rect r;
    r.x = Sint16(SCREEN_WIDTH / 2 - w / 2);
    r.y = Sint16(SCREEN_HEIGHT - 40 - h);
    r.w = Uint16(w);
    r.h = Uint16(h);
    return r;
}

void draw_caption() {
    if (message == nullptr)
        return;
    SDL_Rect drect = caption_rect(message->w, message->h);
    SDL_UpperBlit(message, nullptr, screen, &drect);
}
