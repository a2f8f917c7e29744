#pragma once
// The animation family's records in guest memory: the table of animation records with its
// header and name pool, the four bank slots, and a loaded bank's blocks (bank, entries, tracks).
#include <cstdint>

#include "host/core/guest_types.h"

namespace anim {
// The 740 animation records; the index of a record is the animation id. Record 739 is the
// overflow record: once 739 names are registered, every further new name is written into it.
inline constexpr GuestVa kRecords = 0x336B80;
inline constexpr uint32_t kRecordTotal = 740, kRecordCountLimit = 739;
inline constexpr uint32_t kRecordBytes = 8;
inline constexpr uint32_t kRecordName = 0,   // the name's copy in the pool; 0 when never registered
    kRecordSlot = 4,                          // i16: the bank slot holding the animation, -1 none
    kRecordIndex = 6;                         // i16: its index in that bank's entries, -1 none

// The table's header, directly after the records.
inline constexpr GuestVa kHeader = 0x3382A0;
inline constexpr uint32_t kHeaderCount = 0, kHeaderPoolSize = 4, kHeaderPoolBase = 8, kHeaderPoolCursor = 12;

// The four bank slots: the file name's copy, the bank (0: free) and the slot's own number.
inline constexpr GuestVa kSlots = 0x3382B0;
inline constexpr uint32_t kSlotTotal = 4, kSlotBytes = 12;
inline constexpr uint32_t kSlotName = 0, kSlotBank = 4, kSlotNumber = 8;

// AnimBank: one heap block per loaded bank.
inline constexpr uint32_t kBankBytes = 20;
inline constexpr uint32_t kBankCount = 0,  // i32 N, the animations
    kBankNameCount = 4,                     // i32 M, the bank's name list
    kBankKeyStep = 8,                       // i32 key step of the compressed tracks, -1 none
    kBankNames = 12,                        // M name pointers, then the names, one block
    kBankEntries = 16;                      // N AnimEntry records, then their names, one block

// AnimEntry: what AnimGet answers.
inline constexpr uint32_t kEntryBytes = 16;
inline constexpr uint32_t kEntryName = 0, kEntryFrames = 4, kEntryTrackCount = 8, kEntryTracks = 12;

// AnimTrack. The track tables, key areas and extra areas of a bank share one block, which begins
// with the track table of animation 0.
inline constexpr uint32_t kTrackBytes = 24;
inline constexpr uint32_t kTrackPart = 0,  // the model part the track drives
    kTrackType = 4,                         // key type 1..6; another value: no key data
    kTrackNoExtra = 8,                      // 0 with an extra block, -1 without
    kTrackExtra = 16,                       // the extra area (its bytes, then the word -1), or 0
    kTrackKeys = 20;                        // the key area, or 0

// The ANI3 blob.
inline constexpr uint32_t kAni3Magic = 0x33494E41;  // "ANI3"
inline constexpr uint32_t kTypeKeyMask = 0x7F, kTypeExtraBit = 0x80;
// Key types whose key area starts with step offsets and scales.
inline constexpr int32_t kFirstStepType = 4, kRotPosStepType = 6;
inline constexpr uint32_t kStepParamBytes = 32, kRotPosParamBytes = 56;

// Title data.
inline constexpr GuestVa kKeyStepVersion = 0x2311D0;  // double: blobs above it carry a key step
inline constexpr GuestVa kUnit = 0x2311C8;            // float: one frame; the 60 Hz rate scale
inline constexpr GuestVa kRateNumerator = 0x230F1C, kRateDenominator = 0x230F20;  // floats
inline constexpr GuestVa kBankOpenMode = 0x243470;    // the mode text of the bank's file open

}  // namespace anim
