#pragma once
// The host's limit on a translated parser of outside data whose routines take no length: the
// caller opens a bound over the region the parse may touch (the sound-set loader over the file
// image its cursor readers read, the movie codec over the work buffer its unpacker fills), and
// the routines consult it. An access that would pass the end is refused and marks the parse
// failed; from then on every access of that parse is refused, so a failed parse stops at its
// next check. Positions outside every open bound are not limited (the routines serve other data
// too). Parses on several tasks may overlap, each with its own bound.
#include <cstdint>

#include "host/core/guest_memory.h"

namespace guest::bounds {
void parse_bound_open(GuestVa image, uint32_t bytes);
void parse_bound_close(GuestVa image);
// Whether n bytes at position may be read or written; a refusal fails the parse there.
bool parse_bound_allows(GuestVa position, uint32_t n);
// Whether count items of at least item_bytes each can still follow position; a refusal fails
// the parse there. Checked before a table is sized, so a count the image cannot hold never
// sizes one.
bool parse_bound_holds(GuestVa position, uint32_t count, uint32_t item_bytes);
// Whether the parse that position belongs to has failed.
bool parse_bound_failed(GuestVa position);
}  // namespace guest::bounds
