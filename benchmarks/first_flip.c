/* Preloaded into demo by real_pacing.py and stream_cadence.py: notes on standard error, with the
 * monotonic clock, when the program starts, when its first frame has been shown and every 100th
 * frame after it; with DEMO_FLIP_LOG set, it also writes the time each flip returned, one a line,
 * into that file. Otherwise it changes nothing. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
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
    static FILE* log;
    static int log_opened;
    if (!log_opened) {
        const char* path = getenv("DEMO_FLIP_LOG");
        log = path != NULL ? fopen(path, "w") : NULL;
        log_opened = 1;
    }
    const int result = real_flip(screen);
    const double t = now();
    if (log != NULL)
        fprintf(log, "%.7f\n", t);
    if (frames++ % 100 == 0)
        fprintf(stderr, "flip %ld %.6f\n", frames, t);
    if (log != NULL && frames % 256 == 0)
        fflush(log);
    return result;
}
