// Captions: the five built-in texts (msgs, in show.h) or the show's own captions.txt (read by
// start-up, and again by the watcher when it changes), selecting one (update_text, from start-up
// and the key handling), its placeholders ticking (the frame loop) and drawing the current one
// into each frame (the shell's frame loop). A caption SDL_ttf draws as it is written, in
// vcr.ttf and within the window, is rendered by SDL_ttf; any other is laid out by Pango
// (typesetter, in the show library), once each time its text changes.
#include "demo.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>

// The show's own captions.txt; without one the built-in texts hold.
static caption_file own;
// The caption selected last (0 to 8), when, and the text its surface shows.
static int selected = 0;
static caption_moment selected_at = {0, 0};
static std::string rendered;
static bool ticking = false;  // it has placeholders
static int64_t next_tick = 0; // when its text is worked out again
// Pango with vcr.ttf first, made at the first caption that needs it; where the caption surface
// goes when Pango drew it (SDL_ttf's goes where caption_rect puts it).
static std::unique_ptr<typesetter> setter;
static bool set_by_pango = false;
static SDL_Rect set_at = {0, 0, 0, 0};
static int set_lines = 1; // the lines Pango laid the caption out on

caption_moment caption_now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return {int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000, time(nullptr)};
}

// Reads captions.txt from the working directory; the line start-up stops with, or "".
static bool plain_text(const std::string& text);

std::string load_captions() {
    own = read_captions("captions.txt");
    if (own.error.empty()) {
        // Pango and fontconfig start in some tens of milliseconds: at start-up, where a caption
        // will need them, rather than at its first selection on air.
        for (const std::string& line : own.lines)
            if (font != nullptr && !setter && !blank_caption(line) &&
                !plain_text(has_placeholders(line) ? widest_placeholders(line) : line))
                setter.reset(new typesetter("vcr.ttf"));
        return "";
    }
    const std::string line = "cannot read captions.txt: " + own.error;
    own = caption_file();
    return line;
}

void drop_captions() {
    own = caption_file();
    selected = 0;
    rendered.clear();
    ticking = false;
    setter.reset();
    set_by_pango = false;
    set_lines = 1;
}

// The line caption n shows from the captions in use, or null for none: with the file, keys 2
// to 9 take its lines, and a key without a line has none.
static const std::string* line_of(int n) {
    if (!own.present || n == 0)
        return nullptr;
    return n - 1 < int(own.lines.size()) ? &own.lines[size_t(n - 1)] : nullptr;
}

// Whether SDL_ttf draws the text as it is written, in vcr.ttf and within the window.
static bool plain_text(const std::string& text) {
    return drawn_by_ttf(font, text, layout);
}

// The text through Pango: wrapped, shaped and with fallback fonts, sized by sized_as (its
// widest form, for a caption whose placeholders tick).
static SDL_Surface* set_text(const std::string& text, const std::string& sized_as) {
    if (!setter)
        setter.reset(new typesetter("vcr.ttf"));
    if (!setter->ready())
        return nullptr;
    // The baseline of the one line SDL_ttf would draw.
    const int baseline = ttf_baseline(font, layout);
    const caption_art art = setter->set(text, layout, baseline, setter->size_for(sized_as, layout));
    if (art.w <= 0 || art.h <= 0)
        return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_SRCALPHA, art.w, art.h, 32,
                                          0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    if (s == nullptr)
        return nullptr;
    for (int y = 0; y < art.h; ++y)
        memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch,
               &art.pixels[size_t(y) * size_t(art.w)], size_t(art.w) * 4);
    // Run-length encoded at its first blit: each frame then copies the glyphs' opaque runs,
    // skips the clear ones and blends only their edges, instead of blending the whole box.
    SDL_SetAlpha(s, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
    set_lines = art.lines;
    set_at.x = Sint16(art.x);
    set_at.y = Sint16(art.y);
    set_at.w = Uint16(art.w);
    set_at.h = Uint16(art.h);
    return s;
}

static void render(const std::string& text, bool utf8, const std::string& sized_as = "") {
    SDL_FreeSurface(message);
    const SDL_Color white = {255, 255, 255, 255};
    const std::string& widest = sized_as.empty() ? text : sized_as;
    set_by_pango = utf8 && !plain_text(widest);
    // A failed render leaves no caption until the next selection renders one.
    message = set_by_pango ? set_text(text, widest)
              : utf8       ? TTF_RenderUTF8_Solid(font, text.c_str(), white)
                           : TTF_RenderText_Solid(font, text.c_str(), white);
    rendered = text;
}

// Shows caption n, selected at now; with the show's own captions, a key whose line is gone (the
// file emptied while it is rewritten, say) shows blank and stays selected, so that its line
// shows again when it comes back.
static void show_caption(int n, const caption_moment& now) {
    const std::string* line = line_of(n);
    const bool blank = n == 0 || (line != nullptr ? blank_caption(*line) : own.present || n >= 5);
    selected = n;
    selected_at = now;
    ticking = line != nullptr && !blank && has_placeholders(*line);
    if (ticking) {
        render(expand_placeholders(*line, now, now), true, widest_placeholders(*line));
        next_tick = now.ms + 1000;
    } else if (line != nullptr && !blank) {
        render(*line, true);
    } else {
        render(msgs[blank ? 0 : n], false);
    }
    // A caption on two or three lines reaches above the one line's place: the logo rests
    // higher by as much.
    const int rise = !blank && set_by_pango && message != nullptr && set_lines > 1
                         ? caption_rect(0, TTF_FontHeight(font), layout).y - set_at.y
                         : 0;
    logo_tget_y = logo_target(blank, blank ? 0 : v_logo->h, layout, rise);
    logo_floor = rise > 0 ? set_at.y - layout.px(4) : INT_MAX;
}

bool select_caption(int n, const caption_moment& now) {
    const int last = own.present ? int(own.lines.size()) : 4;
    if (n < 0 || n > last)
        return false;
    show_caption(n, now);
    return true;
}

int caption_key() {
    return selected + 1;
}

const std::string& caption_shown() {
    return rendered;
}

bool caption_runs() {
    return ticking;
}

void update_text(int n) {
    select_caption(n, caption_now());
}

// A caption with placeholders is worked out again once a second, on the second of its
// selection, and rendered again only when its text has changed.
void tick_caption(const caption_moment& now) {
    if (!ticking || now.ms < next_tick)
        return;
    next_tick += (now.ms - next_tick) / 1000 * 1000 + 1000;
    const std::string text = expand_placeholders(*line_of(selected), selected_at, now);
    if (text != rendered)
        render(text, true, widest_placeholders(*line_of(selected)));
}

// The text caption n shows with the captions in use, before its placeholders: its line, or the
// built-in text; blank for a key without a line.
static std::string text_of(int n) {
    const std::string* line = line_of(n);
    return line != nullptr ? *line : msgs[n == 0 || own.present || n >= 5 ? 0 : n];
}

void take_captions(const caption_file& file, const caption_moment& now) {
    const std::string before = text_of(selected);
    own = file;
    // A line gone shows blank, its key still selected; a line back shows again.
    if (text_of(selected) != before)
        show_caption(selected, now);
}

void draw_caption() {
    if (message == nullptr)
        return;
    SDL_Rect drect = set_by_pango ? set_at : caption_rect(message->w, message->h, layout);
    if (SDL_UpperBlit(message, nullptr, screen, &drect) == 0)
        mark_rect(drect); // cut to the window by the blit
}
