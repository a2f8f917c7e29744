#pragma once
// The engine's one random generator: MT19937 over 624 state words at guest 0x3BCDA0 (a 625th
// word pads the array), seeded by the multiplier 69069 rather than the reference seeding, and
// regenerated a block at a time when the current block's words are used up.
#include <atomic>
#include <cstdint>

#include "host/core/translated.h"

namespace eng_random {
inline constexpr GuestVa kWords = 0x3BCDA0;
inline constexpr uint32_t kStateWords = 624, kDefaultSeed = 4357;

// The generator's statics beside the words: the word the next fast draw tempers, and how many
// fast draws the block has left. A `remaining` below -1 at a draw seeds with 4357 first; the
// title's data starts it at -1, so a draw before any seeding does that. The routines take no
// lock, as on the console; the words are atomics only so that callers on several threads stay
// defined behaviour.
struct Statics {
    std::atomic<GuestVa> cursor{0};
    std::atomic<int32_t> remaining{-1};
    void reset() {
        cursor.store(0, std::memory_order_relaxed);
        remaining.store(-1, std::memory_order_relaxed);
    }
};
Statics& statics();
}  // namespace eng_random
