// The main of every test program: GoogleTest's, with every test started from the default
// switches and from what the subsystems derive from them (tests/support/switches.h).
#include <gtest/gtest.h>

#include "tests/support/switches.h"
#include "tests/support/sdl_drivers.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A program's tests all meet SDL's headless drivers, whichever test starts SDL first.
    sdl_drivers_for_the_start("offscreen", "dummy");
    switches_cleared_before_each_test();
    return RUN_ALL_TESTS();
}
