/*
 * Lets a test that needs a process to itself run again alone; in that second run only one test is
 * selected, so the count check returns true and nothing recurses.
 */
#include "tests/support/fresh_process.h"

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

bool in_process_of_its_own(int timeout_s) {
    const ::testing::UnitTest* u = ::testing::UnitTest::GetInstance();
    if (u->test_to_run_count() <= 1) return true;
    const ::testing::TestInfo* t = u->current_test_info();
    const ChildResult r = run_this_test_alone(timeout_s);
    EXPECT_TRUE(r.exited(0)) << "the run of " << t->test_suite_name() << "." << t->name() << " alone failed (status "
                             << r.status << "):\n"
                             << r.output;
    return false;
}
