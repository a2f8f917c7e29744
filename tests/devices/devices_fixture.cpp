// State every test of the device programs starts from, whatever ran before it.
#include <gtest/gtest.h>

#include "host/devices/key_state.h"
#include "tests/support/switches.h"

namespace {
const bool g_switches_cleared = switches_cleared_before_each_test();

// The keys a test held down, as the game window would on losing the focus, are let go before
// the next test.
bool keys_released_before_each_test() {
    struct ReleaseKeys : testing::EmptyTestEventListener {
        void OnTestStart(const testing::TestInfo&) override { key_state_clear(); }
    };
    testing::UnitTest::GetInstance()->listeners().Append(new ReleaseKeys);
    return true;
}
const bool g_keys_released = keys_released_before_each_test();
}  // namespace
