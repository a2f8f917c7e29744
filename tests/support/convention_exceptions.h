#pragma once
// The routines whose contract lets them change a register the title's calling convention keeps
// for the caller (ebx, esi, edi, ebp), with the reason for each: the call helpers of
// tests/support/guest_calls.h check every other routine keeps all four.
#include "host/core/guest_types.h"

enum : unsigned { kChangesEbx = 1, kChangesEsi = 2, kChangesEdi = 4, kChangesEbp = 8 };

// The registers among the four the routine at va may change (0 for nearly every routine).
unsigned convention_changes(GuestVa va);
