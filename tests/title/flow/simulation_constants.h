#pragma once
// The match result simulation's title constants and team-value case tables, as the tests and the
// profile fuzz target place them: k of -1, 0, 1 gives X = 0, 0.5, 1 and G = V0 x X / 50; the
// winner's bounds are q -/+ q / 4 with u = draw / 100; the value cases lie in value order.
#include <cstdint>

#include "host/core/guest_memory.h"

inline constexpr GuestVa kCustomValueCases = 0x0EB61E, kTeamValueCases = 0x0EB632;
// Labels of the five value cases in value order (stand-ins inside the routine's code).
inline constexpr GuestVa kValueCaseLabels[5] = {0x0EAD10, 0x0EAD40, 0x0EAD70, 0x0EADA0, 0x0EADD0};

inline void place_simulation_constants() {
    storef32(0x2311C8, 1.0f);
    storef32(0x2311DC, 2.0f);
    storef32(0x23122C, 100.0f);
    storef32(0x232338, 50.0f);
    storef32(0x231280, 1.0f);
    storef64(0x2324E0, 4.0);
    for (uint32_t j = 0; j < 5; ++j) {
        store32(kCustomValueCases + 4 * j, kValueCaseLabels[j]);
        store32(kTeamValueCases + 4 * j, kValueCaseLabels[j]);
    }
}
