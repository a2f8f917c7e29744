#pragma once
// The host's limit on an ANI3 parse. The title's parser trusts every count and length of the
// blob and would read past its end or size blocks by wrapped products; the bank loader opens a
// bound over the blob it has read, and the parser then refuses a blob that does not fit it (as
// it refuses a wrong magic). A parse of a blob no bound names is limited by the end of the
// 32-bit space only. The parser also refuses, bound or not, what no valid blob holds: negative
// counts, sizes beyond 32 bits, compressed tracks whose key step is 0 or gives them no full key,
// and compressed tracks in a blob without a key step. An extra block's length of 0 or below is
// no fault: it marks a track without an extra block.
#include <cstdint>

#include "host/core/translated.h"

namespace anim {
void blob_bound_open(GuestVa blob, uint32_t bytes);
void blob_bound_close();
}  // namespace anim
