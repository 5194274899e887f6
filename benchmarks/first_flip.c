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

/* A frame has been shown. */
static void shown(void) {
    static long frames;
    static FILE* log;
    static int log_opened;
    if (!log_opened) {
        const char* path = getenv("DEMO_FLIP_LOG");
        log = path != NULL ? fopen(path, "w") : NULL;
        log_opened = 1;
    }
    const double t = now();
    if (log != NULL)
        fprintf(log, "%.7f\n", t);
    if (frames++ % 100 == 0)
        fprintf(stderr, "flip %ld %.6f\n", frames, t);
    if (log != NULL && frames % 256 == 0)
        fflush(log);
}

/* Inside SDL_Flip: what SDL itself puts into the window is that flip's, not a frame of its own. */
static int flipping;

int SDL_Flip(SDL_Surface* screen) {
    static int (*real_flip)(SDL_Surface*);
    if (real_flip == NULL)
        real_flip = (int (*)(SDL_Surface*))dlsym(RTLD_NEXT, "SDL_Flip");
    flipping = 1;
    const int result = real_flip(screen);
    flipping = 0;
    shown();
    return result;
}

/* Where demo shows its frames itself (sdl12-compat on X11), a frame is shown once the XSync
 * after its XShmPutImage returns. An SDL linked to libX11 makes the same calls inside its
 * flip, which are not counted again. */
static int put;

int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int src_x, int src_y,
                 int dst_x, int dst_y, unsigned int w, unsigned int h, int send) {
    static int (*real_put)(void*, unsigned long, void*, void*, int, int, int, int, unsigned int,
                           unsigned int, int);
    if (real_put == NULL)
        real_put = (int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned int,
                            unsigned int, int))dlsym(RTLD_NEXT, "XShmPutImage");
    put = !flipping;
    return real_put(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, w, h, send);
}

int XSync(void* display, int discard) {
    static int (*real_sync)(void*, int);
    if (real_sync == NULL)
        real_sync = (int (*)(void*, int))dlsym(RTLD_NEXT, "XSync");
    const int result = real_sync(display, discard);
    if (put) {
        put = 0;
        shown();
    }
    return result;
}
