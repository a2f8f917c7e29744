#pragma once
// The few runtime paths that cannot go on (a fence that never arrives, a guest stack that the
// exponential continuation cannot account for) end the process here: one line on standard
// error saying why, then exit code 3 without running exit hooks or static destructors, which
// could block on the state that failed.

[[noreturn]] void runtime_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

#include <cstdarg>

// The same with the exit code and an argument list, for other modules' fatal paths.
[[noreturn]] void runtime_fatal_v(int exit_code, const char* format, va_list args);
