#pragma once
// The candidate table of the match code's decisions: 64 slots of 48 bytes that the match set-up
// takes from the title heap, numbers 1..64 in order (+0) and makes the leaves, in order, of the
// weighted pick tree (RandomTreePick, root pointer at 0x33E378). The word at 0x33E37C holds the
// table's address. Every decision maker overwrites the slots it uses and returns one slot, so a
// slot's content holds only until the next maker runs; a caller that asks several copies each
// result away first (CopyTreeLeaf copies +4, +12, +40, +16 and the point, never +0).
//
// Three parts of the match code read the same records under other words, with these offsets:
//   the task decisions (a task candidate):  +4 score, +12 task kind, +16 second player,
//                                           +20 target point, +40 task flag bits
//   the motion code (a weighted option):    +4 weight, +12 motion kind, +20 point, +40 flag mask
//   the second decision code (a decision):  +4 weight, +12 decision kind, +20 point,
//                                           +44 turn sign (f32, +1.0 or -1.0: the side of a run)
// The pick reads only +0 and +4.
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/match_side.h"

namespace task_candidate {
// The word that holds the table's address, and the pick tree's root pointer beside it.
inline constexpr GuestVa kTableAddress = match_side::kTreeLeaves;
using match_side::kPickTreeRoot;
inline constexpr uint32_t kSlotBytes = 48, kSlotCount = 64;
inline constexpr uint32_t kTableBytes = kSlotBytes * kSlotCount;  // 3,072

inline constexpr uint32_t
    kNumber = 0,        // i32: the slot number 1..64, written at set-up; RandomTreePick(n) admits
                        // slots numbered n or less. No decision routine writes it.
    kScore = 4,         // f32: score / weight; the pick favours the higher, makers refuse with
                        // -2000.0 and block a whole proposal with -5000.0
    kKind = 12,         // i32: task kind / motion kind / decision kind
    kSecondPlayer = 16, // i32: the index of a second player (the pass kinds)
    kTarget = 20,       // Vec3: the target point, +20..+31 (+32 is 1.0 when written with Vec4Set)
    kFlagBits = 40,     // u32: task flag bits / flag mask, copied into the side entry's +196
    kTurnSign = 44;     // f32: the turn sign of the second decision code's run pickers

// The scores of a refused candidate (-2000.0) and of a blocked proposal (-5000.0).
inline constexpr uint32_t kRefusedBits = 0xC4FA0000, kBlockedBits = 0xC59C4000;

// Slot i (0..63) of the table at `table`.
inline constexpr GuestVa slot_at(GuestVa table, uint32_t i) { return table + kSlotBytes * i; }
}  // namespace task_candidate
