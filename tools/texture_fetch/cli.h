#pragma once
// texture_fetch's main thread: options, the worker, a PROGRESS line every 250 ms and the
// final line.
namespace texture_fetch {

// argv[0] is the program; returns the exit code. Lines go to out_fd.
int run_command_line(int argc, const char* const* argv, int out_fd = 1);

}  // namespace texture_fetch
