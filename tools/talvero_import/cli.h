#pragma once
// talvero_import's command line: selects the import run or the prepared install.
#include <cstdint>

#include "tools/talvero_import/manifest.h"

namespace talvero_import {

constexpr const char kUsage[] =
    "usage: talvero_import <iso or folder> <dest folder> | --prepare <iso or folder> <dest folder>";

// argv[0] is the program; returns the exit code. Every line goes to out_fd. Exactly "--prepare"
// and two more arguments is the prepared install; any other two or more arguments import the
// first into the second and the rest is ignored (so "--PREPARE", or "--prepare" with one or
// three further arguments, is the source's path); fewer than two print the usage (exit 2).
// unsynced_bound: the most bytes of the copies not yet on the medium, 0 for the product's own
// (the tests' build sets a small one, so that its small files pass it).
int run_command_line(int argc, const char* const* argv, const Manifest& manifest, int out_fd = 1,
                     uint64_t unsynced_bound = 0);

}  // namespace talvero_import
