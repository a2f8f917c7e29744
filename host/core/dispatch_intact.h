#pragma once
// Whether every slot of the dispatch table that a row names still holds the row's routine: no
// hook, fake or removal sits at any routine's address. Code that runs its callees' steps in place
// while the table holds them (title/common/held_calls.h) then needs no test of each callee's
// slot: a list of callees that each name their own routine is held whole. Slots that no row names
// (routines bound at run time) do not count.
#include <cstdint>

#include "host/core/guest_types.h"

// The number of row slots holding something other than their row's routine; 1 until the flat
// arrays are filled (dispatch_build_flat), so that "intact" also says they are. Kept by
// dispatch_build_flat and dispatch_replace.
RUNTIME_WORD extern uint32_t g_dispatch_rows_replaced;

inline bool dispatch_rows_intact() { return g_dispatch_rows_replaced == 0; }
