#pragma once
// The shot protocol the camera sequences share: a record taken and shown, passes of a frame each
// while the match situation stays 19 (a wait, the path rebuilt, the record advanced, until the
// path has been played or the pass limit is reached), and the record given back. The rows of the
// routines these steps call are the including file's.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

namespace guest::camera_sequence_steps {
inline constexpr uint32_t kSituation = 19, kPlayed = 4, kActiveMode = 2, kDoneMode = 4, kNone = 0xFFFFFFFF;
// A pass limit that never ends the passes: only the situation and the played path do.
inline constexpr uint32_t kNoLimit = 0xFFFFFFFF;

// The record at `index` taken; when there is one, the camera shows it.
template <GuestVa kTake, GuestVa kMode, GuestVa kActive>
void take(Routine& rt, GuestVa self, GuestVa index) {
    call_cdecl(rt, kTake, self, {index});
    if (load32(index) == kNone) return;
    call_cdecl(rt, kMode, self, {kActiveMode});
    call_cdecl(rt, kActive, self, {load32(index)});
}

// The record at `index` given back, when there is one.
template <GuestVa kMode, GuestVa kFree>
void give_back(Routine& rt, GuestVa self, GuestVa index) {
    if (load32(index) == kNone) return;
    call_cdecl(rt, kMode, self, {kDoneMode});
    call_cdecl(rt, kFree, self, {index});
}

// Up to `limit` passes (any number for kNoLimit) while the situation stays 19.
template <GuestVa kSituationOf, GuestVa kWait, GuestVa kUpdate, typename Rebuild>
void passes(Routine& rt, GuestVa self, GuestVa index, uint32_t limit, Rebuild rebuild) {
    for (uint32_t n = 0; limit == kNoLimit || n < limit; ++n) {
        if (call_cdecl(rt, kSituationOf, self) != kSituation) break;
        call_cdecl(rt, kWait, self, {1});
        rebuild();
        if (call_cdecl(rt, kUpdate, self, {load32(index)}) == kPlayed) break;
    }
}
}  // namespace guest::camera_sequence_steps
