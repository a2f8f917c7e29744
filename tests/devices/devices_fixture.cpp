// State every test of the device programs starts from, whatever ran before it.
#include "tests/support/switches.h"

namespace {
const bool g_switches_cleared = switches_cleared_before_each_test();
}  // namespace
