// A long show, headless: a million frames of the real frame loop with caption switches in
// between, resident memory held flat. In the sanitizer builds any leak, overflow or undefined
// behaviour on the way ends the test.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace {

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Soak, AMillionFramesWithCaptionSwitchesKeepMemoryFlat) {
    reset_seams();
    asset_dir dir;
    write_standard_assets(dir);
    seams.record_rotozooms = false;
    const int frames = 1000 * 1000;
    const int warm_up = 50 * 1000; // allocator caches and the sanitizer's quarantine filled
    const long bound_kib = 4 * 1024;
    const SDLKey keys[] = {SDLK_2, SDLK_3, SDLK_1, SDLK_4, SDLK_5, SDLK_1, SDLK_9};
    long at_warm_up = 0, peak = 0;
    const main_result r = run_main([&](int frame) {
        if (frame % 997 == 0)
            push_key(SDL_KEYUP, keys[(frame / 997) % 7]);
        if (frame == warm_up)
            at_warm_up = resident_kib();
        if (frame > warm_up && frame % 10000 == 0)
            peak = std::max(peak, resident_kib());
        if (frame == frames - 1)
            push_quit();
        return true;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(seams.flips, frames + 1);
    EXPECT_GT(seams.renders, 500) << "the captions were switched";
    EXPECT_LE(peak - at_warm_up, bound_kib)
        << "resident memory grew from " << at_warm_up << " KiB to " << peak << " KiB";
    reset_seams();
}

} // namespace
