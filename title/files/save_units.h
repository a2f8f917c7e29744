#pragma once
// Helpers the save files share with the storage units.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
// The length of the text at va, at most limit (a text with no terminator within limit bytes
// answers limit).
uint32_t text_length_within(GuestVa va, uint32_t limit);
// Copies the text at src into a field of `field` bytes: whole when it fits, else cut to the
// field with its terminator.
void copy_into_field(Routine& rt, GuestVa dest, GuestVa src, uint32_t field, GuestVa from);
// Refreshes a unit's space figures and their texts from the system's free-space query, the
// figures formatted with the given formats; when the query fails everything stays as it was.
void refresh_unit_space(Routine& rt, uint32_t unit, GuestVa total_format, GuestVa free_format, GuestVa from);
}  // namespace guest
