#pragma once
// Layout of the engine arena's records, for the arena itself and for code that checks it.
#include <cstdint>

namespace eng::arena {
// EngArena (28 bytes).
inline constexpr uint32_t kRegionSizeWord = 0, kFirstRegion = 4, kFirstBlock = 8, kTable = 12, kCapacity = 16,
                          kCount = 20, kDirty = 24;
// EngArenaRegion (12 bytes at the start of its allocation).
inline constexpr uint32_t kRegionData = 0, kRegionSize = 4, kRegionNext = 8;
// EngArenaBlock (32-byte header before the caller's part).
inline constexpr uint32_t kBlockPrev = 0, kBlockNext = 4, kBlockSize = 8, kBlockEntry = 12, kHeader = 32;
// EngArenaFreeEntry (8 bytes).
inline constexpr uint32_t kEntrySize = 0, kEntryBlock = 4;
// Rests of a free block below this stay with the block handed out.
inline constexpr uint32_t kMinSplit = 256;
// The largest request or resize target: beyond it the rounding and region sums would wrap.
inline constexpr uint32_t kMaxRequest = 0xFFFFFF00;
}  // namespace eng::arena
