// The main of every test program: GoogleTest's, with every test started from the default
// switches and from what the subsystems derive from them (tests/support/switches.h).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/switches.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // SDL starts once per process, with the drivers named when it starts (host/platform/sdl_start.h):
    // a program's tests all meet the headless ones, whichever test asks first. A test that wants
    // others names them in a process of its own before SDL starts there.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    switches_cleared_before_each_test();
    return RUN_ALL_TESTS();
}
