#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "tests/support/switches.h"

namespace {

std::string log_path() { return "/tmp/kernel_log_test_" + std::to_string(getpid()) + ".log"; }

std::string read_all(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_all_levels() {
    kernel_log(kLogError, "THUNK", "error %d", 1);
    kernel_log(kLogWarn, "HAL", "warn");
    kernel_log(kLogInfo, "CRYPTO", "info");
    kernel_log(kLogDebug, "XBOX", "debug");
    kernel_log(kLogTrace, "IO", "trace %s", "x");
    kernel_log(7, "OB", "odd level");
}

}  // namespace

TEST(KernelLog, LineFormatAndLevelThreshold) {
    g_kernel_host.local_time = [] { return LocalClockTime{9, 5, 7, 42}; };
    const std::string path = log_path();

    switch_set("XBOX_LOG_LEVEL", "9");  // above the range: everything
    kernel_log_open(path.c_str());
    EXPECT_EQ(kernel_log_threshold(), 4);
    write_all_levels();
    kernel_log_close();
    EXPECT_EQ(read_all(path),
              "[09:05:07.042] ERROR [THUNK ] error 1\n"
              "[09:05:07.042] WARN  [HAL   ] warn\n"
              "[09:05:07.042] INFO  [CRYPTO] info\n"
              "[09:05:07.042] DEBUG [XBOX  ] debug\n"
              "[09:05:07.042] TRACE [IO    ] trace x\n");

    switch_set("XBOX_LOG_LEVEL", "-1");  // below the range: errors only
    kernel_log_open(path.c_str());
    write_all_levels();
    kernel_log_close();
    EXPECT_EQ(read_all(path), "[09:05:07.042] ERROR [THUNK ] error 1\n");
    std::remove(path.c_str());
    switch_unset("XBOX_LOG_LEVEL");
}

TEST(KernelLog, DefaultThresholdIsInfoAndUnknownLevelsPrintQuestionMarks) {
    switch_unset("XBOX_LOG_LEVEL");
    g_kernel_host.local_time = [] { return LocalClockTime{23, 59, 59, 999}; };
    const std::string path = log_path();
    kernel_log_open(path.c_str());
    EXPECT_EQ(kernel_log_threshold(), 2);
    kernel_log(kLogDebug, "SYNC", "hidden");
    kernel_log(-3, "SYNC", "shown");
    kernel_log_close();
    EXPECT_EQ(read_all(path), "[23:59:59.999] ????? [SYNC  ] shown\n");
    std::remove(path.c_str());
}

TEST(KernelLog, WithoutAFileLinesGoToStandardError) {
    g_kernel_host.local_time = [] { return LocalClockTime{1, 2, 3, 4}; };
    kernel_log_open("/nonexistent-dir/xbox_kernel.log");
    testing::internal::CaptureStderr();
    kernel_log(kLogError, "FILE", "lost file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[01:02:03.004] ERROR [FILE  ] lost file\n");
}
