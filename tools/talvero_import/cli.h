#pragma once
// talvero_import's command line: selects the import run or the prepared install.
#include "tools/talvero_import/manifest.h"

namespace talvero_import {

constexpr const char kUsage[] =
    "usage: talvero_import <iso or folder> <dest folder> | --prepare <iso or folder> <dest folder>";

// argv[0] is the program; returns the exit code. Lines go to out_fd, what went wrong in detail
// to err_fd.
int run_command_line(int argc, const char* const* argv, const Manifest& manifest, int out_fd = 1, int err_fd = 2);

}  // namespace talvero_import
