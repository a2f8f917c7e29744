#pragma once
// The kernel replacement's lines: the kernel channel of the main log, with a category word,
//   "[hh:mm:ss.mmm] LEVEL [kernel] [CATEG] text"
// Levels as the log's (0 ERROR ... 4 TRACE); XBOX_LOG_LEVEL sets the kernel's threshold (INFO
// by default). Categories: "THUNK", "HAL", "RTL", "FILE", "THREAD", "SYNC", "XBOX", "OB", "IO",
// "CRYPTO", "PATH".
#include <cstdint>

#include "host/platform/log.h"

void kernel_log(int32_t level, const char* category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Reads XBOX_LOG_LEVEL and sets the kernel channel's detail from it.
void kernel_log_start();
int32_t kernel_log_threshold();

// The number of kernel calls that are traced: ZUZAZE_KERNEL_LOG_BUDGET (strtol, base 0;
// negative gives 0; unset gives 200), read once.
int32_t kernel_log_budget();
