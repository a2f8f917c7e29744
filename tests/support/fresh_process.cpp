#include "tests/support/fresh_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/child_process.h"

namespace {

std::string g_filter;

void run_this_test_alone() {
    const std::string filter = "--gtest_filter=" + g_filter;
    execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
    std::perror("in_process_of_its_own: exec");
    _exit(127);
}

}  // namespace

bool in_process_of_its_own(int timeout_s) {
    const ::testing::UnitTest* u = ::testing::UnitTest::GetInstance();
    if (u->test_to_run_count() <= 1) return true;
    const ::testing::TestInfo* t = u->current_test_info();
    g_filter = std::string(t->test_suite_name()) + "." + t->name();
    const ChildResult r = run_in_child(run_this_test_alone, timeout_s);
    EXPECT_TRUE(r.exited(0)) << "the run of " << g_filter << " alone failed (status " << r.status << "):\n"
                             << r.output;
    return false;
}
