#pragma once
// The object set-up's routines and records: the object slots that hold the title's texture
// dictionaries, the 65 team records with their visual entries and accessors, the sides'
// statistics rows, the second set of title memory functions and the state word pairs, named
// once for their code, their callers and their tests, with the layouts other families read.
#include <cstdint>

#include "host/core/translated.h"

// The object slot table (object_slots.cpp): slots 1..21 each hold one texture dictionary.
GUEST_EXTERN(SlotObjectGet, 0x15B590)        // (slot) -> the slot's dictionary, 0 for none
GUEST_EXTERN(SlotIndexValid, 0x15B5BF)       // (slot) -> 1 for 1..21
GUEST_EXTERN(SlotObjectReplace, 0x15B5EC)    // (slot, dictionary): the old one released first
GUEST_EXTERN(SlotObjectLoad, 0x15B629)       // (slot, stream type, name) -> the slot's dictionary or 0
GUEST_EXTERN(SlotObjectFindChild, 0x15B702)  // (slot, name) -> texture of the name or 0
GUEST_EXTERN(SlotObjectRelease, 0x15B751)    // (slot): textures and dictionary destroyed

// Team ids (team_records.cpp): each (id) -> 1 or 0.
GUEST_EXTERN(IsValidTeamId, 0x15AA0C)        // 1..65
GUEST_EXTERN(IsTeamIdUpTo50, 0x15AA33)       // 1..50
GUEST_EXTERN(IsTeamIdBlockB, 0x15AA5A)       // 51..63
GUEST_EXTERN(IsSideTeamSlotId, 0x15AA81)     // 64..65, the sides' team slots

// A team's words (team_records.cpp): (team) -> the word, 0 for a bad id (-1 for +0x10, +0x14).
GUEST_EXTERN(TeamListContains, 0x15AAA8)     // (a, b) -> 1 when b (a slot's source team) is in a's list
GUEST_EXTERN(TeamGetField00, 0x15AB9A)
GUEST_EXTERN(TeamGetField04, 0x15ABCB)
GUEST_EXTERN(TeamGetField08, 0x15ABFC)
GUEST_EXTERN(TeamGetField0C, 0x15AC2D)       // the value block's address
GUEST_EXTERN(TeamGetField20, 0x15AC5E)
GUEST_EXTERN(TeamGetField1C, 0x15AC8F)
GUEST_EXTERN(TeamGetField10, 0x15ACC0)
GUEST_EXTERN(TeamGetField14, 0x15ACF1)
GUEST_EXTERN(TeamGetField28, 0x15AD22)       // the member entries' address
GUEST_EXTERN(TeamGetField2CAddress, 0x15AD53)  // the address of word +0x2C
GUEST_EXTERN(TeamGetStat0, 0x15AFCD)         // value n of the value block
GUEST_EXTERN(TeamGetStat1, 0x15B001)
GUEST_EXTERN(TeamGetStat2, 0x15B035)
GUEST_EXTERN(TeamGetStat3, 0x15B069)
GUEST_EXTERN(TeamGetStat4, 0x15B09D)
// (team, base f32, scale f32) -> base + value n / K x scale on the x87 stack, 1.0 for a bad id.
GUEST_EXTERN(TeamStatFactor2, 0x15B0D1)
GUEST_EXTERN(TeamUnitFactorA, 0x15B135)      // (team) -> 1.0
GUEST_EXTERN(TeamUnitFactorB, 0x15B153)      // (team) -> 1.0
GUEST_EXTERN(TeamStatFactor0, 0x15B171)
GUEST_EXTERN(TeamStatFactor1, 0x15B1D5)

// A team's member entries (team_records.cpp): (team, k) for k 0..17, 0 for a bad team or k.
GUEST_EXTERN(TeamGetMember, 0x15B239)        // the entry's address
GUEST_EXTERN(TeamMemberGetByte13, 0x15B27C)  // the byte, zero-extended
GUEST_EXTERN(TeamMemberGetByte15, 0x15B2C0)
GUEST_EXTERN(TeamMemberGetByte16, 0x15B304)
GUEST_EXTERN(TeamGetMemberByte14, 0x15B348)
GUEST_EXTERN(TeamMemberLookup14, 0x15B38C)   // byte +14 mapped through the member key table
GUEST_EXTERN(TeamMemberGetText17, 0x15B411)  // the address of byte +17

// A team copied into a side's team slot (team_copy.cpp):
// (64 or 65, source, name, values, members, order or 0) -> 1, else 0 with nothing changed.
GUEST_EXTERN(TeamCopyRecord, 0x15AD84)

// The sides' statistics rows (side_stats.cpp).
GUEST_EXTERN(ResetMatchStatTable, 0x15B458)  // (): both rows and every player's counter cleared
GUEST_EXTERN(SetMatchStat, 0x15B4E9)         // (k, side, value)
GUEST_EXTERN(AddSideStat, 0x15B501)          // (player or -99 for the last owner, k, own side)

// The title heap in the shape of the engine's memory table (title_memory.cpp), and the state
// word pairs of the game flow (state_words.cpp).
GUEST_EXTERN(TitleMemAlloc, 0x134490)        // (size) -> block or 0
GUEST_EXTERN(TitleMemFree, 0x1344BD)         // (block)
GUEST_EXTERN(TitleMemRealloc, 0x1344CE)      // (block or 0, size) -> block or 0
GUEST_EXTERN(TitleMemCalloc, 0x1344FF)       // (count, size) -> zero-filled block or 0
GUEST_EXTERN(InitSelectorWords, 0x134550)    // (): all four words 2
GUEST_EXTERN(CopySetupWordPair, 0x13457D)    // (): the pending pair made current

namespace setup {
// ObjectSlot table: slot i's dictionary at kObjectSlots + 8 i; slot 0 is never used.
inline constexpr GuestVa kObjectSlots = 0x3B8008;
inline constexpr uint32_t kSlotBytes = 8, kSlotCount = 22, kFirstSlot = 1, kLastSlot = 21;
// The sides' dictionaries.
inline constexpr uint32_t kSide0Slot = 11, kSide1Slot = 12;
inline constexpr GuestVa slot_at(uint32_t slot) { return kObjectSlots + kSlotBytes * slot; }

// TeamRecord of id i (1..65) at kTeamRecords + 52 i.
inline constexpr GuestVa kTeamRecords = 0x2F9A64;
inline constexpr uint32_t kTeamRecordBytes = 52, kTeamCount = 65;
// The sides' team slots: a team copied in keeps its source id in word +0x00.
inline constexpr uint32_t kSide0Team = 64, kSide1Team = 65;
inline constexpr uint32_t kTeamSource = 0x00, kTeamWord04 = 0x04, kTeamWord08 = 0x08, kTeamValues = 0x0C,
                          kTeamWord10 = 0x10, kTeamWord14 = 0x14, kTeamWord18 = 0x18, kTeamWord1C = 0x1C,
                          kTeamWord20 = 0x20, kTeamList = 0x24, kTeamMembers = 0x28, kTeamWord2C = 0x2C;
inline constexpr GuestVa team_at(uint32_t id) { return kTeamRecords + kTeamRecordBytes * id; }
// Value block: five {word, value} pairs; value n at +4 + 8 n.
inline constexpr uint32_t kValueBlockBytes = 40, kValueCount = 5;
inline constexpr uint32_t value_at(uint32_t n) { return 4 + 8 * n; }
// Member entries: 18 of 24 bytes; single-byte attributes at +13..+16, a text from +17.
inline constexpr uint32_t kMemberBytes = 24, kMemberCount = 18;
inline constexpr uint32_t kMemberByte13 = 13, kMemberByte14 = 14, kMemberByte15 = 15, kMemberByte16 = 16,
                          kMemberText = 17;
// The member key table: 29 entries of {key byte, 3 bytes, value word}.
inline constexpr GuestVa kMemberKeys = 0x2F26B0;
inline constexpr uint32_t kMemberKeyBytes = 8, kMemberKeyCount = 29, kMemberKeyValue = 4;

// TeamVisualEntry of id i at kTeamVisuals + 16 i: a word the slot keeps, two visual words and
// the address of 18 TeamVisualMember descriptors of 24 bytes.
inline constexpr GuestVa kTeamVisuals = 0x2F0EC0;
inline constexpr uint32_t kVisualBytes = 16, kVisualKept = 0x0, kVisualWord4 = 0x4, kVisualWord8 = 0x8,
                          kVisualMembers = 0xC, kVisualMemberBytes = 24;
inline constexpr GuestVa visual_at(uint32_t id) { return kTeamVisuals + kVisualBytes * id; }

// SideStatRow: five i32 counters per side, side s's row at kSideStatRows + 20 s.
inline constexpr GuestVa kSideStatRows = 0x3B7AD4;
inline constexpr uint32_t kSideStatRowBytes = 20, kSideStatCount = 5;
inline constexpr GuestVa side_stat_at(uint32_t side, uint32_t k) {
    return kSideStatRows + kSideStatRowBytes * side + 4 * k;
}

// The state word pairs: the current pair and the pending one.
inline constexpr GuestVa kCurrentWords = 0x3B3E8C, kPendingWords = 0x3B3E94;
}  // namespace setup
