// demo in an X server, in this process (the run after the unit suite's, under xvfb-run): on
// sdl12-compat its own shared-memory image of the window is made at start-up and let go at
// shut-down, so that a start-up after a shut-down, as here, finds none left. Skipped on the
// dummy driver and on classic SDL, where SDL shows the frames.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The System V shared-memory segments this process has attached.
int attached_segments() {
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        n += line.find("/SYSV") != std::string::npos;
    return n;
}

} // namespace

TEST(OwnImage, IsLetGoAtShutDownSoThatTheNextStartUpFindsNone) {
    // Only in the run made for it (DEMO_X11_UNIT), never on a desktop's display by chance.
    const char* display = getenv("DISPLAY");
    if (getenv("DEMO_X11_UNIT") == nullptr || display == nullptr || *display == '\0' ||
        SDL_Linked_Version()->patch < 50)
        GTEST_SKIP() << "needs the unit_x11 run's X server and sdl12-compat";
    asset_dir dir;
    write_standard_assets(dir);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        reset_seams();
        EXPECT_EQ(attached_segments(), 0);
        // The frames go to the server without SDL_Flip, so a clock ends the run: it counts the
        // segments while the window is up, then asks the program to stop.
        int during = -1;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            during = attached_segments();
            push_quit();
        });
        const main_result r = run_main(nullptr, {});
        stopper.join();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_GE(during, 1) << "demo's own image, and SDL's";
        EXPECT_EQ(attached_segments(), 0);
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}
