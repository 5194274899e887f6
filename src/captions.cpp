// Captions: the five built-in texts (msgs, in show.h) or the show's own captions.txt (read by
// start-up), selecting one (update_text, from start-up and the key handling) and drawing the
// current one into each frame (the shell's frame loop).
#include "demo.h"

// The show's own captions.txt, read once at start-up; without one the built-in texts hold.
static caption_file own;

// Reads captions.txt from the working directory; the line start-up stops with, or "".
std::string load_captions() {
    own = read_captions("captions.txt");
    if (own.error.empty())
        return "";
    const std::string line = "cannot read captions.txt: " + own.error;
    own = caption_file();
    return line;
}

void drop_captions() {
    own = caption_file();
}

void update_text(int n) {
    // With the file, keys 2 to 9 take its lines, and a key without a line changes nothing.
    const int last = own.present ? int(own.lines.size()) : 4;
    if (n < 0 || n > last)
        return;
    SDL_FreeSurface(message);
    const SDL_Color white = {255, 255, 255, 255};
    const std::string* line = own.present && n > 0 ? &own.lines[size_t(n - 1)] : nullptr;
    const bool blank = n == 0 || (line != nullptr && blank_caption(*line));
    // A failed render leaves no caption until the next selection renders one.
    if (line != nullptr && !blank)
        message = TTF_RenderUTF8_Solid(font, line->c_str(), white);
    else
        message = TTF_RenderText_Solid(font, msgs[blank ? 0 : n], white);
    logo_tget_y = logo_target(blank, blank ? 0 : v_logo->h);
}

void draw_caption() {
    if (message == nullptr)
        return;
    SDL_Rect drect = caption_rect(message->w, message->h);
    SDL_UpperBlit(message, nullptr, screen, &drect);
}
