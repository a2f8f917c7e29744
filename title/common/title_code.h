#pragma once
// Where the title's code lies: every routine it carries, built here or not, has its entry in
// [kTitleCodeFirst, kTitleCodeLast] (or in the synthetic range of library routines that have no
// guest address). Part of the title's description; the build's dispatch scan reads these two
// lines.
#include "host/core/guest_types.h"

inline constexpr GuestVa kTitleCodeFirst = 0x11000;
inline constexpr GuestVa kTitleCodeLast = 0x230E25;
