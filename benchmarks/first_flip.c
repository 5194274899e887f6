/* Preloaded into demo by real_pacing.py: notes on standard error, with the monotonic clock,
 * when the program starts, when its first frame has been shown and every 100th frame after it;
 * otherwise it changes nothing. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

__attribute__((constructor)) static void started(void) {
    fprintf(stderr, "start %.6f\n", now());
}

int SDL_Flip(SDL_Surface* screen) {
    static int (*real_flip)(SDL_Surface*);
    static long frames;
    if (real_flip == NULL)
        real_flip = (int (*)(SDL_Surface*))dlsym(RTLD_NEXT, "SDL_Flip");
    const int result = real_flip(screen);
    if (frames++ % 100 == 0)
        fprintf(stderr, "flip %ld %.6f\n", frames, now());
    return result;
}
