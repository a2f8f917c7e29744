// The kernel's lines: the kernel channel of the log, with their category and the threshold
// XBOX_LOG_LEVEL sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/kernel/kernel_log.h"
#include "tests/support/log_capture.h"
#include "tests/support/switches.h"

namespace {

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
    {
        LogCapture log;
        switch_set("XBOX_LOG_LEVEL", "9");  // above the range: everything
        kernel_log_start();
        EXPECT_EQ(kernel_log_threshold(), 4);
        write_all_levels();
        EXPECT_EQ(log.lines(),
                  "ERROR [kernel] [THUNK] error 1\n"
                  "WARN  [kernel] [HAL] warn\n"
                  "INFO  [kernel] [CRYPTO] info\n"
                  "DEBUG [kernel] [XBOX] debug\n"
                  "TRACE [kernel] [IO] trace x\n");
        EXPECT_EQ(log.terminal(), "[kernel] error: [THUNK] error 1\n[kernel] warning: [HAL] warn\n");
    }
    {
        LogCapture log;
        switch_set("XBOX_LOG_LEVEL", "-1");  // below the range: errors only
        kernel_log_start();
        write_all_levels();
        EXPECT_EQ(log.lines(), "ERROR [kernel] [THUNK] error 1\n");
    }
    switch_unset("XBOX_LOG_LEVEL");
}

// The test above ends with its threshold at errors only; the next test, which writes without
// starting the kernel's log again, still writes at the default threshold (in file order it
// runs right after it).
TEST(KernelLog, TheNextTestWritesAtTheDefaultThreshold) {
    LogCapture log;
    EXPECT_EQ(kernel_log_threshold(), 2);
    write_all_levels();
    EXPECT_EQ(log.lines(),
              "ERROR [kernel] [THUNK] error 1\n"
              "WARN  [kernel] [HAL] warn\n"
              "INFO  [kernel] [CRYPTO] info\n");
}

TEST(KernelLog, DefaultThresholdIsInfoAndUnknownLevelsPrintQuestionMarks) {
    switch_unset("XBOX_LOG_LEVEL");
    LogCapture log;
    kernel_log_start();
    EXPECT_EQ(kernel_log_threshold(), 2);
    kernel_log(kLogDebug, "SYNC", "hidden");
    kernel_log(-3, "SYNC", "shown");
    EXPECT_EQ(log.lines(), "????? [kernel] [SYNC] shown\n");
}
