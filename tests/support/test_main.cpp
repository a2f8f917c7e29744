// The main of every test program: GoogleTest's, with every test started from the default
// switches and from what the subsystems derive from them (tests/support/switches.h).
#include <gtest/gtest.h>

#include "tests/support/switches.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    switches_cleared_before_each_test();
    return RUN_ALL_TESTS();
}
