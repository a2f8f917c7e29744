#pragma once
// The two sides of a match and their entries, one layout for the whole match code: a MatchSide
// per side (56 bytes) and, hanging from it, one SideEntry per player of the side (1,208 bytes,
// eleven a side in one block), with the guest words that reach them and the pick tree built
// beside them. All come from the title heap at start-up and live for the rest of the run; the
// match code reaches them in guest memory only.
//
// A side's list starts at its +40 with the entry of its last player (10 or 21) and goes on with
// players 0..9 or 11..20 in order, each entry's +1164 the next (0 after the eleventh); the
// entries lie 1,208 bytes apart in that same order. Several searches and the side's mean
// position leave the first entry out.
//
// Where the side logic, the decision code and the motion code read a word differently, the
// readings are given (side logic / decisions; the motion code's names are
// title/match/motion/motion_fields.h). x runs along the pitch, y up, z across; a vector is a 16-byte slot
// whose fourth float the vector setter makes 1.0.
#include <atomic>
#include <cstdint>

#include "host/core/translated.h"
#include "host/platform/log.h"
#include "title/common/guest_conventions.h"

namespace match_side {
// The match core's guest words.
inline constexpr GuestVa
    kPickTreeRoot = 0x33E378,  // the root TreeNode of the weighted pick
    kTreeLeaves = 0x33E37C,    // the block of 64 leaves (title/match/task_candidate.h)
    kSide0 = 0x33E380,         // the MatchSide of players 0-10
    kAllocCount = 0x33E388,    // i32: the blocks recorded in the list below
    kAllocList = 0x33E38C,     // the match core's blocks in allocation order (room for 500)
    kPoolFree = 0x33EB5C,      // i32: free slots left in the pick tree's node pool
    kSide1 = 0x33EB60,         // the MatchSide of players 11-21
    kPoolCursor = 0x33EB64;    // the next free slot of the node pool
inline constexpr uint32_t kAllocListRoom = 500;

// The side of a side number: any value but 0 is side 1.
inline constexpr GuestVa side_word(uint32_t number) { return number != 0 ? kSide1 : kSide0; }
// The side of a player index: side 0 up to 10 (signed, so a negative index too), else side 1.
inline constexpr GuestVa player_side_word(uint32_t index) {
    return static_cast<int32_t>(index) <= 10 ? kSide0 : kSide1;
}

// MatchSide.
inline constexpr uint32_t kSideBytes = 56;
inline constexpr uint32_t
    kSideFirstPlayer = 0,   // i32: the side's first player index, 0 or 11
    kSideFormation = 4,     // i32: the formation 0..3
    kSideDirection = 8,     // f32: +1.0 or -1.0, the sign of the side's forward x
    kSideCentroid = 12,     // Vec4: the mean ground position of the ten entries after the first
    kSideCentroidX = 12, kSideCentroidZ = 20,
    kSideShift = 28,        // f32: the lateral shift, the play's z scaled and held to +-259.2
    kSideLevel = 32,        // i32: the per-side setting of the menus (2 at start-up) / the level
                            // word (0, 1, 2; any other value the fourth level)
    kSideOpponent = 36,     // u32: the opposing MatchSide
    kSideFirstEntry = 40,   // u32: the side's first SideEntry
    kSideFormationWords = 44;  // 3 x u32 +44, +48, +52: the formation's row of the side table

// SideEntry.
inline constexpr uint32_t kEntryBytes = 1208, kEntryCount = 11;
inline constexpr uint32_t kEntryBlockBytes = kEntryBytes * kEntryCount;  // 13,288
inline constexpr uint32_t kTrackSlots = 60, kTrackSlotBytes = 16;
inline constexpr uint32_t
    kEntryPlayer = 0,        // i32: the player index
    kEntryCode = 4,          // i32: the position code of the formation slot / the entry code (3,
                             // 7 and 9 take a sideways anchor; 6 the far margin of the lane
                             // grades); the filter of the formation-slot search
    kEntrySlotWord = 8,      // u32: the formation slot word the table-driven logic asks for / the
                             // motion code's position word (1 and 6 move the zone point)
    kEntryLateral = 12,      // f32: the formation slot's lateral position (mirrored by the
                             // side's direction where it is used)
    kEntrySlotWord16 = 16,   // u32: a formation slot word / the motion code's lateral slot (f32)
    kEntryVelocity = 20,     // Vec3: the velocity over the whole track (x 1/60)
    kEntryVelocity10 = 36,   // Vec3: the velocity over the last 10 frames (x 0.1)
    kEntryAnchor = 52,       // Vec4: the decisions' anchor point on the side's forward axis
    kEntryZone = 68,         // i32: the position class 0..3 / the zone word
    kEntryRole = 72,         // i32: the role 0..6
    kEntryTask = 76,         // i32: the task kind (0 none)
    kEntryWork80 = 80,       // f32: a working value of the decisions
    kEntrySector = 84,       // i32: the sector of the focus seen from the player
    kEntryFormationFlag = 88,  // i32: 1 for player first + 5 in formations 0 and 2
    kEntryWork92 = 92,       // a working word of the motion and decision routines
    kEntryTarget = 96,       // i32: the player the entry is concerned with, -1 none
    kEntryHoldTimer = 100,   // i32: a travel time in frames, counted down while held
    kEntryCounter104 = 104,  // i32: a counter of the decisions
    kEntryTargetWord = 108,  // i32: cleared when the target changes
    kEntryTimer112 = 112,    // i32: counted down every frame while above 0
    kEntryWord116 = 116,     // i32: cleared when the role becomes 1 or 3
    kEntryTargetCount = 120, // i32: a per-target counter, cleared with a new target or role 1 or 3
    kEntryTargetPoint = 124, // Vec3: the target point on the ground
    kEntryDirection = 140,   // Vec4: the direction vector, (1, 0, 0, 1) after the reset
    kEntryWork160 = 160,     // f32: a working value of the motion and decision routines
    kEntryStage = 172,       // i32: the role routine's stage, 0 not yet set up
    kEntryFlag176 = 176,     // i32: a flag of the motion routines, searched with role 4
    kEntryFlag180 = 180,     // i32: a flag of the motion routines
    kEntrySecondButton = 184,  // i32: 1 lets the step press the second button
    kEntryProbe = 188,       // i32: the forward-probe flag of the decisions, 0 or 1
    kEntryHeading = 192,     // f32: the heading to the target point, -999.0 none
    kEntryButtons = 196,     // u32: the pad buttons pressed for the player (as PlayerRecord +744)
    kEntryTrackIndex = 200,  // i32: the track slot the next frame writes, 0..59
    kEntryTrack = 204,       // 60 x Vec4: the player's ground position, one slot a frame
    kEntryNext = 1164,       // u32: the next SideEntry of the side, 0 after the last
    kEntrySide = 1168,       // u32: the owning MatchSide
    kEntryWork1172 = 1172,   // f32: a working value of the decisions
    kEntryRunDirection = 1176,      // Vec3: a unit ground direction of the decisions; z +1184
    kEntryRunDirectionZ = 1184,
    kEntryRunSideDirection = 1192;  // Vec3: the same turned a right angle on the ground

// Slot i of an entry's position track.
inline constexpr GuestVa track_slot(GuestVa entry, uint32_t i) { return entry + kEntryTrack + kTrackSlotBytes * i; }

// The formation tables of the title: four of eleven words a formation (44-byte rows, word i for
// the i-th entry in list order), each to one entry word, and one of three words a formation to
// the side record.
inline constexpr GuestVa kFormationSlotWords = 0x231AD8,   // to +8
    kFormationCodes = 0x231BE0,                            // to +4
    kFormationSlotWords16 = 0x231CE8,                      // to +16
    kFormationLaterals = 0x231DF0,                         // to +12
    kFormationSideWords = 0x231EF8;                        // to the side's +44..+52
inline constexpr uint32_t kFormationRowBytes = 44, kFormationSideRowBytes = 12;

// The button codes, row 0 of the controller input's button-configuration table: the travel time
// counts a running player faster while the entry presses the first.
inline constexpr GuestVa kButtonCodes = 0x389B14;

// TreeNode: the pick tree's nodes, 16 bytes, from a pool of 128 (127 used).
inline constexpr uint32_t kNodeBytes = 16, kPoolSlots = 128, kPoolBytes = kNodeBytes * kPoolSlots;
inline constexpr uint32_t
    kNodeZero = 0,    // i32: always 0
    kNodeLeaf = 4,    // u32: the node's leaf (leaf nodes), 0 for inner nodes
    kNodeLeft = 8,    // u32: the left child, 0 for leaf nodes
    kNodeRight = 12;  // u32: the right child, 0 for leaf nodes
inline constexpr uint32_t kTreeDepth = 6;  // the root at depth 0, the 64 leaves at 6
}  // namespace match_side

namespace guest::match_core {
// Whether a block the title heap refused has been reported: once a run, the first refusal says
// enough (the sides are built once, at start-up).
inline std::atomic<bool> refusal_reported{false};

// A block of the title heap for the match core: TitleAlloc(0, bytes, 4, tag, source, line),
// whose tag words only label the block; the match core's are not known and go as 0. A refusal
// (0) is reported; the caller then builds nothing on it, so no record is written at guest 0.
inline uint32_t alloc_block(Routine& rt, GuestVa title_alloc, uint32_t bytes, GuestVa self) {
    const uint32_t block = call_cdecl(rt, title_alloc, self, {0, bytes, 4, 0, 0, 0});
    if (block == 0 && !refusal_reported.exchange(true, std::memory_order_relaxed))
        LOG_ERROR(title, "match: the title heap has no block of %u bytes for the match sides; they are not built", bytes);
    return block;
}
// The block recorded at the end of the match core's list, right after its allocation (no bound:
// the match core records six of the list's 500).
inline void record_block(GuestVa block) {
    store32(match_side::kAllocList + 4 * load32(match_side::kAllocCount), block);
    store32(match_side::kAllocCount, load32(match_side::kAllocCount) + 1);
}
// The body of the list searches: eax = the first entry of the list of the side in argument
// `side_arg`, the first entry included, that the test accepts; 0 at the end of the list.
template <class Accept>
inline void find_entry(unsigned side_arg, Accept accept) {
    frame_enter(4);
    const GuestVa e = cpu.ebp - 4;
    cpu.eax = 0;
    for (store32(e, load32(arg32(side_arg) + match_side::kSideFirstEntry)); load32(e) != 0;
         store32(e, load32(load32(e) + match_side::kEntryNext))) {
        if (accept(load32(e))) {
            cpu.eax = load32(e);
            break;
        }
    }
    frame_leave();
    ret();
}
}  // namespace guest::match_core
