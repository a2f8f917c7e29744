#include "host/core/runtime_fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void runtime_fatal(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fflush(stderr);
    std::_Exit(3);
}
