// Captions: the five built-in texts (msgs, in show.h) or the show's own captions.txt (read by
// start-up, and again by the watcher when it changes), selecting one (update_text, from start-up
// and the key handling), its placeholders ticking (the frame loop) and drawing the current one
// into each frame (the shell's frame loop). A caption SDL_ttf draws as it is written, in
// vcr.ttf and within the window, is rendered by SDL_ttf; any other is laid out by Pango
// (typeset.cpp, with the show library's typesetter), ahead of its selection where it can be,
// and shown once it is ready. A countdown's 0:00 on screen is told (countdown_end).
#include "demo.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>

// The show's own captions.txt, each line as it is laid out (caption_spacing); without one the
// built-in texts hold.
static caption_file own;
// The caption selected last (0 to 8), when, and the text its surface shows.
static int selected = 0;
static caption_moment selected_at = {0, 0};
static std::string rendered;
static bool ticking = false;  // it has placeholders
static int64_t next_tick = 0; // when its text is worked out again
// Where the caption surface goes when Pango drew it (SDL_ttf's goes where caption_rect puts
// it), and on how many lines.
static bool set_by_pango = false;
static SDL_Rect set_at = {0, 0, 0, 0};
static int set_lines = 1;
static bool inkless = false; // Pango laid it out and it draws nothing: it is the blank caption
// A caption Pango is still laying out (typeset.cpp), shown once it is ready; the caption before
// it stays up meanwhile.
static bool waiting = false;
static caption_order awaited;
// Countdowns that reached 0:00 on screen, counted: the key and the count, "" before the first.
static int zero_due = 0; // the key whose 0:00 is being put up, 0 for none
static int ends = 0;
static std::string last_end;

caption_moment caption_now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return {int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000, time(nullptr)};
}

static bool plain_text(const std::string& text, bool ticking = false);

// The order for Pango of a text sized as sized_as, its last line on the one line's baseline.
static caption_order order_of(const std::string& text, const std::string& sized_as,
                              bool lasting = true) {
    caption_order o;
    o.text = text;
    o.sized_as = sized_as;
    o.st = layout;
    o.baseline = ttf_baseline(font, layout);
    o.lasting = lasting;
    return o;
}

// Every caption of the show that Pango lays out, ordered ahead of its selection: a caption with
// placeholders in its widest form, which its size comes from and its fonts are loaded for.
static void order_show_captions() {
    std::vector<caption_order> show;
    if (font != nullptr)
        for (const std::string& line : own.lines) {
            const bool ticks = has_placeholders(line);
            const std::string widest = ticks ? widest_placeholders(line) : line;
            if (!blank_caption(line) && !plain_text(widest, ticks))
                show.push_back(order_of(widest, widest));
        }
    typeset_ahead(show);
}

static caption_file spaced(caption_file file) {
    for (std::string& line : file.lines)
        line = caption_spacing(line);
    return file;
}

// Reads captions.txt from the working directory; the line start-up stops with, or "".
std::string load_captions() {
    own = spaced(read_captions("captions.txt"));
    if (own.error.empty()) {
        order_show_captions();
        return "";
    }
    const std::string line = "cannot read captions.txt: " + own.error;
    own = caption_file();
    return line;
}

void drop_captions() {
    typeset_stop();
    own = caption_file();
    selected = 0;
    rendered.clear();
    ticking = false;
    set_by_pango = false;
    set_lines = 1;
    inkless = false;
    waiting = false;
    zero_due = ends = 0;
    last_end.clear();
}

// The line caption n shows from the captions in use, or null for none: with the file, keys 2
// to 9 take its lines, and a key without a line has none.
static const std::string* line_of(int n) {
    if (!own.present || n == 0)
        return nullptr;
    return n - 1 < int(own.lines.size()) ? &own.lines[size_t(n - 1)] : nullptr;
}

// Whether SDL_ttf draws the text as it is written, in vcr.ttf and within the window; a ticking
// one only in figures of one width.
static bool plain_text(const std::string& text, bool ticking) {
    return drawn_by_ttf(font, text, layout, nullptr, nullptr, ticking);
}

// Pango's picture of a caption as the caption surface; null for one with no ink.
static SDL_Surface* surface_of(const caption_art& art) {
    if (art.w <= 0 || art.h <= 0 || !has_ink(art))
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

// Where the logo rests for the caption up: a caption on two or three lines reaches above the
// one line's place, and the logo rests higher by as much; with none, in the middle.
static void settle_logo(bool blank) {
    blank = blank || inkless;
    const int rise = !blank && set_by_pango && set_lines > 1
                         ? caption_rect(0, TTF_FontHeight(font), layout).y - set_at.y
                         : 0;
    logo_tget_y = logo_target(blank, blank ? 0 : v_logo->h, layout, rise, logo_turning_reach());
    logo_floor = rise > 0 ? set_at.y - layout.px(4) : INT_MAX;
}

// Pango's caption in place as the caption surface.
static void put_up(const caption_art& art, const std::string& text) {
    SDL_FreeSurface(message);
    set_by_pango = true;
    message = surface_of(art);
    inkless = art.w > 0 && art.h > 0 && !has_ink(art);
    rendered = text;
}

// Renders text as the caption; false while Pango lays it out, the caption before it still up.
// A text that does not last is a ticking caption's, sized as its widest.
static bool render(const std::string& text, bool utf8, const std::string& sized_as = "",
                   bool lasting = true) {
    const std::string& widest = sized_as.empty() ? text : sized_as;
    if (utf8 && !plain_text(widest, !lasting)) {
        awaited = order_of(text, widest, lasting);
        const std::shared_ptr<const caption_art> art = typeset(awaited);
        waiting = art == nullptr;
        if (!waiting)
            put_up(*art, text);
        return !waiting;
    }
    waiting = false;
    SDL_FreeSurface(message);
    const SDL_Color white = {255, 255, 255, 255};
    set_by_pango = false;
    inkless = false;
    // A failed render leaves no caption until the next selection renders one.
    message = utf8 ? TTF_RenderUTF8_Solid(font, text.c_str(), white)
                   : TTF_RenderText_Solid(font, text.c_str(), white);
    rendered = text;
    return true;
}

// Shows caption n, selected at now; with the show's own captions, a key whose line is gone (the
// file emptied while it is rewritten, say) shows blank and stays selected, so that its line
// shows again when it comes back.
static void show_caption(int n, const caption_moment& now) {
    const std::string* line = line_of(n);
    const bool blank = n == 0 || (line != nullptr ? blank_caption(*line) : own.present || n >= 5);
    selected = n;
    selected_at = now;
    zero_due = 0;
    ticking = line != nullptr && !blank && has_placeholders(*line);
    bool up = true;
    if (ticking) {
        up = render(expand_placeholders(*line, now, now), true, widest_placeholders(*line), false);
        next_tick = now.ms + 1000;
    } else if (line != nullptr && !blank) {
        up = render(*line, true);
    } else {
        render(msgs[blank ? 0 : n], false);
    }
    if (up)
        settle_logo(blank);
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

const std::string& countdown_end() {
    return last_end;
}

bool caption_runs() {
    return ticking;
}

void update_text(int n) {
    select_caption(n, caption_now());
}

// A caption with placeholders is worked out again once a second, on the second of its
// selection, and rendered again only when its text has changed.
// Pango's layouts are taken up as they come in, the next second's text is ordered a second
// ahead.
// A countdown's 0:00 is told once it is on screen.
static void tell_zero_when_up() {
    if (zero_due != 0 && !waiting) {
        last_end = std::to_string(zero_due) + " " + std::to_string(++ends);
        zero_due = 0;
    }
}

void tick_caption(const caption_moment& now) {
    if (waiting) {
        const std::shared_ptr<const caption_art> art = typeset(awaited);
        if (art != nullptr) {
            waiting = false;
            put_up(*art, awaited.text);
            settle_logo(false);
        }
    }
    tell_zero_when_up();
    if (!ticking || now.ms < next_tick)
        return;
    next_tick += (now.ms - next_tick) / 1000 * 1000 + 1000;
    const std::string& line = *line_of(selected);
    const std::string text = expand_placeholders(line, selected_at, now);
    const bool at_zero = text != rendered && seconds_to_zero(line, selected_at, now) == 0;
    if (text != rendered && render(text, true, widest_placeholders(line), false))
        settle_logo(false);
    if (at_zero) {
        zero_due = selected + 1;
        tell_zero_when_up();
    }
    if (plain_text(widest_placeholders(line), true))
        return;
    const caption_moment next = {next_tick, now.wall + (next_tick - now.ms + 999) / 1000};
    const std::string coming = expand_placeholders(line, selected_at, next);
    if (coming != text)
        typeset_soon(order_of(coming, widest_placeholders(line), false));
}

// The text caption n shows with the captions in use, before its placeholders: its line, or the
// built-in text; blank for a key without a line.
static std::string text_of(int n) {
    const std::string* line = line_of(n);
    return line != nullptr ? *line : msgs[n == 0 || own.present || n >= 5 ? 0 : n];
}

void take_captions(const caption_file& file, const caption_moment& now) {
    const std::string before = text_of(selected);
    own = spaced(file);
    order_show_captions();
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
