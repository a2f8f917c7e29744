// The test-program half of the switches: a listener that starts every test from the defaults.
// Apart from switches.cpp, which the fuzz targets link without GoogleTest.
#include <gtest/gtest.h>

#include "tests/support/switches.h"

bool switches_cleared_before_each_test() {
    static const bool installed = [] {
        struct ClearSwitches : testing::EmptyTestEventListener {
            void OnTestStart(const testing::TestInfo&) override { switches_clear(); }
        };
        testing::UnitTest::GetInstance()->listeners().Append(new ClearSwitches);
        return true;
    }();
    return installed;
}
