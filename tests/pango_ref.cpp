// Lays a caption out with Pango as the program's show library does (its typesetter, vcr.ttf
// first and the system's fonts after), for a window of the size given, its last line on the
// baseline of the font's one line, and prints where its picture goes and which of its pixels
// are opaque white, for the end-to-end test to compare with the window:
// pango_ref <font> <W>x<H> <text>  prints "X Y W H", then H rows of W characters, '#' opaque
// white, 'c' opaque colour, '.' anything else.
#include "show.h"

#include <SDL_ttf.h>

#include <cstdio>

int main(int argc, char** argv) {
    stage st;
    if (argc != 4 || !parse_stage(argv[2], st).empty()) {
        fprintf(stderr, "usage: pango_ref <font> <W>x<H> <text>\n");
        return 2;
    }
    if (TTF_Init() == -1)
        return 1;
    TTF_Font* font = TTF_OpenFont(argv[1], caption_points(st));
    typesetter t(argv[1]);
    if (font == nullptr || !t.ready()) {
        fprintf(stderr, "pango_ref: cannot open %s\n", argv[1]);
        return 1;
    }
    const int baseline = caption_rect(0, TTF_FontHeight(font), st).y + TTF_FontAscent(font);
    const caption_art art = t.set(argv[3], st, baseline, t.size_for(argv[3], st));
    printf("%d %d %d %d\n", art.x, art.y, art.w, art.h);
    for (int y = 0; y < art.h; ++y) {
        for (int x = 0; x < art.w; ++x) {
            const uint32_t v = art.pixels[size_t(y) * size_t(art.w) + size_t(x)];
            putchar((v >> 24) != 255 ? '.' : (v & 0xffffff) == 0xffffff ? '#' : 'c');
        }
        putchar('\n');
    }
    TTF_CloseFont(font);
    TTF_Quit();
    return 0;
}
