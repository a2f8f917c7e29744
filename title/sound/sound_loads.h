#pragma once
// The sound engine's reads through the file loader's shared table: queued, waited for and
// released. Shared by the engine's file read and the WAVE reader's chunk reads.
#include "host/core/translated.h"

namespace guest {
// Waits on behalf of the routine at entry until the request is done. Every round runs the
// sound library's periodic work. A file read (chunk_read false) drives the loader itself when
// not yielding, and when yielding marks the wait, calls the wait hook and gives the processor
// to the other tasks. A chunk read gives the processor away only when yielding (without the
// hook) and drives the loader in every round.
void wait_for_sound_request(Routine& rt, GuestVa request, GuestVa entry, bool chunk_read);
// The bytes the done request moved; the request is released and the wait mark cleared.
uint32_t finish_sound_request(Routine& rt, GuestVa request, GuestVa entry);
}  // namespace guest
