// State every kernel test starts from, whatever ran before it.
#include <gtest/gtest.h>

#include "tests/kernel/kernel_fixture.h"

namespace {
// A test may leave this thread's esp on a stack of its own (a bridge test points it at a few
// words near guest 0) or inside an interrupt gate: the next test starts as a new thread does.
bool guest_context_fresh_before_each_test() {
    struct FreshContext : testing::EmptyTestEventListener {
        void OnTestStart(const testing::TestInfo&) override { kernel_test::fresh_guest_context(); }
    };
    testing::UnitTest::GetInstance()->listeners().Append(new FreshContext);
    return true;
}
const bool g_guest_context_fresh = guest_context_fresh_before_each_test();
}  // namespace
