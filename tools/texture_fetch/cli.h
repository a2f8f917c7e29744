#pragma once
// texture_fetch's main thread: options, the worker, a PROGRESS line every 250 ms and the
// final line.
#include <string>

#include "tools/texture_fetch/fetch_state.h"

namespace texture_fetch {

// argv[0] is the program; returns the exit code. Lines go to out_fd; a refused command line
// is explained, with the usage line, on err_fd.
int run_command_line(int argc, const char* const* argv, int out_fd = 1, int err_fd = 2);

// The final line for the worker's exit code. A message that promises saved progress keeps
// only the words before the promise when the cache holds no part of the pack.
std::string final_line(const FetchState& s, int exit_code);

}  // namespace texture_fetch
