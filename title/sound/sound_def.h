#pragma once
// What the sound-set and definition routines share: freeing a block that may be absent, whole
// step copies and case-free name compares (each on behalf of the routine at entry), and the
// index of a set's sound by name.
#include <cstdint>

#include "host/core/translated.h"

namespace snd {
inline constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
}  // namespace snd

namespace guest {
void free_if_set(Routine& rt, GuestVa block, GuestVa entry);
void copy_step(GuestVa to, GuestVa from);
bool names_equal(Routine& rt, GuestVa a, GuestVa b, GuestVa entry);
// The index of the first sound of the set whose definition has that name (sounds without a
// definition skipped); kNoIndex when none has.
uint32_t set_def_index(Routine& rt, GuestVa set, GuestVa name, GuestVa entry);
}  // namespace guest

namespace guest {
// The index of the set's first wave of that name; kNoIndex when none has.
uint32_t set_wave_index(Routine& rt, GuestVa set, GuestVa name, GuestVa entry);
}  // namespace guest
