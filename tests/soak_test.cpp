// A long show, headless: a million frames of the real frame loop with caption switches in
// between, the heap and resident memory held flat. In the sanitizer builds any leak, overflow or
// undefined behaviour on the way ends the test.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // AddressSanitizer's run-time
#else
#include <malloc.h>
#endif

namespace {

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Bytes the program holds on the heap right now, as its allocator counts them.
size_t live_heap_bytes() {
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST(Soak, AMillionFramesWithCaptionSwitchesKeepMemoryFlat) {
    reset_seams();
    asset_dir dir;
    write_standard_assets(dir);
    seams.record_calls = false;
    const int frames = 1000 * 1000;
    const int warm_up = 50 * 1000; // allocator caches and the sanitizer's quarantine filled
    // The live heap may differ by a caption surface or two between samples, no more. Resident
    // memory is held to a bound too, except under AddressSanitizer, whose allocator keeps
    // freed memory in quarantine and its own pools and grows on its own.
    const long heap_bound = 256 * 1024;
    const SDLKey keys[] = {SDLK_2, SDLK_3, SDLK_1, SDLK_4, SDLK_5, SDLK_1, SDLK_9};
    long heap_at_warm_up = 0, heap_peak = 0, resident_at_warm_up = 0, resident_peak = 0;
    const main_result r = run_main([&](int frame) {
        if (frame % 997 == 0)
            push_key(SDL_KEYUP, keys[(frame / 997) % 7]);
        if (frame == warm_up) {
            heap_at_warm_up = long(live_heap_bytes());
            resident_at_warm_up = resident_kib();
        }
        if (frame > warm_up && frame % 10000 == 0) {
            heap_peak = std::max(heap_peak, long(live_heap_bytes()));
            resident_peak = std::max(resident_peak, resident_kib());
        }
        if (frame == frames - 1)
            push_quit();
        return true;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(seams.flips, frames + 1);
    EXPECT_GT(seams.renders, 500) << "the captions were switched";
    EXPECT_LE(heap_peak - heap_at_warm_up, heap_bound)
        << "the heap grew from " << heap_at_warm_up << " to " << heap_peak << " bytes";
#ifndef __SANITIZE_ADDRESS__
    const long resident_bound_kib = 4 * 1024;
    EXPECT_LE(resident_peak - resident_at_warm_up, resident_bound_kib)
        << "resident memory grew from " << resident_at_warm_up << " KiB to " << resident_peak
        << " KiB";
#endif
    reset_seams();
}

} // namespace
