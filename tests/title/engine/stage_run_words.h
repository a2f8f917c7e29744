#pragma once
// A hand-laid pipeline made the running one for a stage body under test: the run words, the
// pipeline's stage records and its array set (the set's record count and owner), the set
// state, and the run's data word and arena.
#include <cstdint>

#include "host/core/guest_memory.h"

namespace stage_run {
inline constexpr GuestVa kCurrent = 0x3F3020, kRunning = 0x3F3028, kRunWords = 0x3F3030, kArenaWord = 0x3BD890;

inline void bind(GuestVa pipeline, GuestVa stages, GuestVa set, uint16_t records, uint32_t state, GuestVa data,
                 GuestVa arena) {
    store32(kCurrent, pipeline);
    store32(kRunning, 1);
    store32(kRunWords, data);
    store32(kRunWords + 4, arena);
    store32(kArenaWord, arena);
    store32(pipeline + 8, stages);
    store32(pipeline + 16, state);
    store32(pipeline + 20, set);
    store16(set + 2, records);
    store32(set + 4, pipeline);
}
}  // namespace stage_run
