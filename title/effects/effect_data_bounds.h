#pragma once
// The host's record of the effect data blocks the loader has read: each block's byte count,
// keyed by its guest address, from its load until it is freed. The title trusts the offsets,
// counts and tables inside a block; the routines that read them look here for the block's end.
// Blocks nothing has recorded (none the loader made) are not limited. The effect system runs on
// the title's main thread only.
#include <cstdint>

#include "host/core/translated.h"

namespace effects {
void data_block_loaded(GuestVa block, uint32_t bytes);
void data_block_freed(GuestVa block);
// The byte count of the block at block, or 0 when none is recorded there.
uint32_t data_block_bytes(GuestVa block);
// Whether n bytes at va lie inside the block (true for a block nothing has recorded).
bool data_block_holds(GuestVa block, GuestVa va, uint64_t n);
}  // namespace effects
