#pragma once
// texture_fetch's options: pairs of a name and its value.
#include "tools/texture_fetch/fetch_state.h"

namespace texture_fetch {

constexpr size_t kMaxOptionChars = 32767;

constexpr char kUsage[] =
    "usage: texture_fetch --url <https url> --cache <folder> --sha256 <64 hexadecimal digits> --bytes <size>"
    " [--local <archive>] [--cancel <marker path>] [--parent <process id>]";

// Parses argv[1..] into *opt and checks it; false means exit code 6, with *problem saying
// what is wrong. "--help" (or "-h") anywhere sets opt->help and nothing else is checked.
bool parse_options(int argc, const char* const* argv, FetchOptions* opt, std::string* problem);

// An unsigned decimal number as the options write it: digits, with white space around them
// allowed and nothing else; false for anything else or a number above max.
bool parse_number(const std::string& text, uint64_t max, uint64_t* value);

}  // namespace texture_fetch
