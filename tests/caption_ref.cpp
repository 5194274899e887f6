// Renders a caption as the program does (TTF_RenderText_Solid, or TTF_RenderUTF8_Solid for a
// show's own captions, the font at size 28 or the size given) and prints its ink as text, for
// the end-to-end test to compare with the window:
// caption_ref [--utf8] [--points N] <font> <text>  prints "W H", then H rows of W characters,
// '#' ink and '.' not.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    bool utf8 = false;
    int points = 28;
    for (; argc > 3 && argv[1][0] == '-'; --argc, ++argv) {
        if (strcmp(argv[1], "--utf8") == 0) {
            utf8 = true;
        } else if (strcmp(argv[1], "--points") == 0 && argc > 4) {
            points = atoi(argv[2]);
            --argc, ++argv;
        } else {
            break;
        }
    }
    if (argc != 3) {
        fprintf(stderr, "usage: caption_ref [--utf8] [--points N] <font> <text>\n");
        return 2;
    }
    if (TTF_Init() == -1)
        return 1;
    TTF_Font* font = TTF_OpenFont(argv[1], points);
    const SDL_Color white = {255, 255, 255, 255};
    SDL_Surface* s = font == nullptr ? nullptr
                     : utf8          ? TTF_RenderUTF8_Solid(font, argv[2], white)
                                     : TTF_RenderText_Solid(font, argv[2], white);
    if (s == nullptr) {
        fprintf(stderr, "caption_ref: cannot render the text\n");
        return 1;
    }
    printf("%d %d\n", s->w, s->h);
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            const Uint8 index = static_cast<const Uint8*>(s->pixels)[y * s->pitch + x];
            putchar(index != s->format->colorkey ? '#' : '.');
        }
        putchar('\n');
    }
    SDL_FreeSurface(s);
    TTF_CloseFont(font);
    TTF_Quit();
    return 0;
}
