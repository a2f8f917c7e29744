#pragma once
// The colour quantiser (guest cdecl): a 16-byte `EngQuantizer` created on its user's storage,
// images added to its tree of weighted leaves, a palette built from the leaves, images mapped
// to the palette's indices, destroyed. The box operations the palette builder rests on.
#include "host/core/translated.h"

GUEST_EXTERN(EngQuantizerCreate, 0x1C1C97)         // (quantizer) -> 1, or 0 without memory
GUEST_EXTERN(EngQuantizerAddImage, 0x1C0280)       // (quantizer, image, weight f32)
GUEST_EXTERN(EngQuantizerDestroy, 0x1C1D94)        // (quantizer)
GUEST_EXTERN(EngQuantizerColorKey, 0x1C05EF)       // (colour) -> 20-bit key
GUEST_EXTERN(EngQuantizerInsert, 0x1C0655)         // (quantizer, node, key, levels) -> node, or 0
GUEST_EXTERN(EngQuantizerInitLeaf, 0x1C06DF)       // (node) -> node
GUEST_EXTERN(EngQuantizerClearNode, 0x1C0729)      // (node) -> node
GUEST_EXTERN(EngQuantizerAllocNode, 0x1C075B)      // (free list) -> node or 0
GUEST_EXTERN(EngQuantizerFreeTree, 0x1C1DE6)       // (quantizer, node or 0, levels)
GUEST_EXTERN(EngQuantizerLookup, 0x1C1C55)         // (node, key, levels) -> index
GUEST_EXTERN(EngQuantizerMapImage, 0x1C1858)       // (dst, dst stride, dst depth, 0, quantizer, src)

GUEST_EXTERN(EngQuantizerBuildPalette, 0x1C0776)   // (palette, entries, quantizer) -> entries made
GUEST_EXTERN(EngQuantizerCountLeaves, 0x1C16D2)    // (node, depth) -> leaves
GUEST_EXTERN(EngQuantizerExactPalette, 0x1C1736)   // (node, palette, next, depth) -> next
GUEST_EXTERN(EngQuantizerBoxAssignIndex, 0x1C0ABF)   // (index, root, box)
GUEST_EXTERN(EngQuantizerNodeAssignIndex, 0x1C0AF1)  // (node, origin, level, box, index)
GUEST_EXTERN(EngQuantizerBoxSum, 0x1C0CED)           // (statistics, root, box) -> statistics
GUEST_EXTERN(EngQuantizerNodeSum, 0x1C0D2E)          // (node, origin, level, box, statistics)
GUEST_EXTERN(EngQuantizerBoxVariance, 0x1C0FAC)      // (root, box) -> st(0)
GUEST_EXTERN(EngQuantizerBoxSplit, 0x1C0FEE)         // (root, box, new box) -> 1 or 0
GUEST_EXTERN(EngQuantizerBoxBestCut, 0x1C11D4)       // (root, box, channel + 1, cut out, total) -> st(0)

namespace eng_quantizer {
// EngQuantizer: boxes, variances, root, node free list. Nodes: 16 children, or a leaf of six
// floats (weight, four channel sums, squares) and the palette index at +24.
inline constexpr GuestVa kBoxes = 0, kVariances = 4, kRoot = 8, kNodes = 12, kRecordBytes = 16;
inline constexpr GuestVa kLeafWeight = 0, kLeafSums = 4, kLeafSquares = 20, kLeafIndex = 24;
inline constexpr uint32_t kNodeBytes = 64, kLevels = 5;
inline constexpr GuestVa kKeyTable = 0x3BD8B8, kModuleOpenCount = 0x3BD8B4;
inline constexpr GuestVa kScale = 0x2313BC, kPaletteScale = 0x240AEC, kZero = 0x2311D8;
}  // namespace eng_quantizer
