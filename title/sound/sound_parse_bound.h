#pragma once
// The host's limit on a sound-set parse. The title's cursor readers take no length and would
// read past a file image whose counts or strings run beyond its end; the set loader opens a
// bound over the image it parses, and the readers consult it. A read that would pass the end
// reads nothing and marks the parse failed; from then on every read of that parse is refused,
// so a failed parse stops at its next check. Positions outside every open bound are not
// limited (the readers serve other data too). Loads on several tasks may overlap, each with
// its own bound.
#include <cstdint>

#include "host/core/guest_memory.h"

namespace snd {
void parse_bound_open(GuestVa image, uint32_t bytes);
void parse_bound_close(GuestVa image);
// Whether n bytes may be read at position; a refusal fails the parse there.
bool parse_bound_allows(GuestVa position, uint32_t n);
// Whether count items of at least item_bytes each can still follow position; a refusal fails
// the parse there. Checked before a table is sized, so a count the image cannot hold never
// sizes one.
bool parse_bound_holds(GuestVa position, uint32_t count, uint32_t item_bytes);
// Whether the parse that position belongs to has failed.
bool parse_bound_failed(GuestVa position);
}  // namespace snd
