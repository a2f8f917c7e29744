#pragma once
// talvero_import's command line: selects the import run or the prepared install.
#include "tools/talvero_import/manifest.h"

namespace talvero_import {

constexpr const char kUsage[] =
    "usage: talvero_import <iso or folder> <dest folder> | --prepare <iso or folder> <dest folder>";

// argv[0] is the program; returns the exit code. Lines go to out_fd, a refused command line's
// cause to err_fd. The two forms take exactly their arguments: "--help" prints the usage (exit
// 0); an unknown option, a missing or an extra argument is refused with the usage (exit 2).
int run_command_line(int argc, const char* const* argv, const Manifest& manifest, int out_fd = 1, int err_fd = 2);

}  // namespace talvero_import
