#pragma once
// xbox_kernel.log: one line per event of the kernel replacement,
//   "[hh:mm:ss.mmm] LEVEL [CATEG ] text"
// Levels 0 ERROR, 1 WARN, 2 INFO (the default threshold), 3 DEBUG, 4 TRACE; XBOX_LOG_LEVEL sets
// the threshold. Categories: "THUNK", "HAL", "RTL", "FILE", "THREAD", "SYNC", "XBOX", "OB",
// "IO", "CRYPTO", "PATH".
#include <cstdint>

enum KernelLogLevel : int32_t { kLogError = 0, kLogWarn = 1, kLogInfo = 2, kLogDebug = 3, kLogTrace = 4 };

void kernel_log(int32_t level, const char* category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Opens the log at path (truncated) and reads XBOX_LOG_LEVEL. Without a file, lines go to
// standard error.
void kernel_log_open(const char* path);
void kernel_log_close();
int32_t kernel_log_threshold();

// The number of kernel calls that are traced: ZUZAZE_KERNEL_LOG_BUDGET (strtol, base 0;
// negative gives 0; unset gives 200), read once.
int32_t kernel_log_budget();
