/*
 * Logs the formatted reason on the core channel at error level, then ends the process at once
 * through std::_Exit.
 */
#include "host/core/runtime_fatal.h"
#include "host/platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void runtime_fatal_v(int exit_code, const char* format, va_list args) {
    log_vwrite(LogChannel::core, kLogError, format, args);
    std::_Exit(exit_code);
}

void runtime_fatal(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    runtime_fatal_v(3, format, ap);
}
