#pragma once
// texture_fetch's options: pairs of a name and its value.
#include "tools/texture_fetch/fetch_state.h"

namespace texture_fetch {

constexpr size_t kMaxOptionChars = 32767;

// Parses argv[1..] into *opt and checks it; false means exit code 6 (nothing printed).
bool parse_options(int argc, const char* const* argv, FetchOptions* opt);

// An unsigned decimal number as the options write it: leading white space skipped, digits up
// to the first other character, 0 when there is none; saturates at max.
uint64_t parse_number(const std::string& text, uint64_t max);

}  // namespace texture_fetch
