#include <gtest/gtest.h>

#include "app/self_check.h"
#include "host/core/translated.h"
#include "tests/support/guest_layout.h"

// The continuation and the run-time's 2^x step together reproduce exp() over the whole range,
// including the overflow to +infinity and the exact underflow to 0.
TEST(RuntimeSelfCheck, ExponentialContinuationPassesEveryInput) {
    test_guest_layout();
    testing::internal::CaptureStdout();
    int rc = runtime_self_check();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[CRT CHECK] 20 checks, 0 failures"), std::string::npos) << out;
    EXPECT_NE(out.find("[CRT CHECK] exp(1000) PASS: inf"), std::string::npos) << out;
    EXPECT_NE(out.find("[CRT CHECK] exp(-30000) PASS: 0 "), std::string::npos) << out;
}
