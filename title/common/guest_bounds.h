#pragma once
// The bounds of the console libraries' unbounded routines (strcpy, strcat, sprintf, lstrcpy ...):
// none of them writes past the end of the mapped guest region that holds its destination, where
// the console would have faulted.
#include <cstdint>

#include "host/core/guest_types.h"

namespace guest::bounds {
// Bytes from va to the end of the mapped region that holds it (RAM or the contiguous window),
// or to the end of the 32-bit space for any other address; at least 1 for a mapped va.
uint32_t room(GuestVa va);
// Length of the 0-terminated string at va, stopping at the end of its region.
uint32_t string_length(GuestVa va);
}  // namespace guest::bounds
