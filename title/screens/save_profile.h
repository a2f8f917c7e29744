#pragma once
// The four save profiles, one per controller port, each the image of a save: four tagged parts
// (settings, then the records of competition modes 1, 2 and 3), twelve slot records of created
// teams and the descriptor that names the save and says on which unit it lives. Beside them the
// words by which a screen selects a storage dialog (the screen variant) and the rule that says
// whether a save read from a unit can be used.
#include <cstdint>

#include "host/core/translated.h"
#include "title/files/storage_names.h"

namespace screens::profile {
inline constexpr GuestVa kProfiles = 0x389BE0;
inline constexpr uint32_t kProfileBytes = 42180, kProfileCount = 4;
inline constexpr GuestVa profile(uint32_t k) {
    return kProfiles + kProfileBytes * k;
}

// The parts: a 32-byte tag, then the data the live copy mirrors.
inline constexpr uint32_t kTagBytes = 32;
inline constexpr uint32_t kSettings = 0x20, kSettingsBytes = 256;
inline constexpr uint32_t kPart1Tag = 0x120, kPart1 = 0x140, kPart1Bytes = 17976;
inline constexpr uint32_t kPart2Tag = 0x4778, kPart2 = 0x4798, kPart2Bytes = 3860;
inline constexpr uint32_t kPart3Tag = 0x56AC, kPart3 = 0x56CC, kPart3Bytes = 11968;
inline constexpr uint32_t kSlots = 0x858C, kSlotBytes = 592, kSlotCount = 12, kSlotsBytes = kSlotBytes * kSlotCount;
inline constexpr uint32_t kDescriptor = 0xA14C;
inline constexpr GuestVa descriptor(uint32_t k) {
    return profile(k) + kDescriptor;
}

// Settings words by their profile offset; the live block lies at kLiveSettings + (offset - 0x20).
inline constexpr uint32_t kLanguage = 0x20, kMatchLength = 0x24, kWord28 = 0x28, kRefreshWord = 0x2C, kWord30 = 0x30,
                          kWord34 = 0x34, kLanguage2 = 0x38, kWord3C = 0x3C, kSfxLevel = 0x40, kButtonRecords = 0x54,
                          kOptionBits = 0x11C;
inline constexpr uint32_t kButtonRecordBytes = 40, kButtonRecordCount = 5;
inline constexpr GuestVa kLiveSettings = 0x389AD8;
inline constexpr GuestVa kLiveMatchLength = kLiveSettings + (kMatchLength - kSettings);

// The descriptor (storage's SaveHeader layout) beyond the header fields: the two unlock lists
// and the unlock flag word.
inline constexpr uint32_t kListA = 744, kListB = 808, kListEntries = 16, kFlagWord = 884;
inline constexpr uint32_t kNameField = storage::kNameField;

// The live copies: the pointer words of the three competition records, the slot records of each
// port and the controller port's records.
inline constexpr GuestVa kPart1Pointer = 0x292664, kPart2Pointer = 0x2FBCE4, kPart3Pointer = 0x271F0C;
inline constexpr GuestVa live_slots(uint32_t k) {
    return 0x3438F0 + kSlotsBytes * k;
}
inline constexpr GuestVa kControllerSlots = 0x342A18;
inline constexpr uint32_t kControllerSlotBytes = 904, kControllerDescriptor = 12, kControllerSide = 900;
inline constexpr GuestVa controller_slot(uint32_t k) {
    return kControllerSlots + kControllerSlotBytes * k;
}
inline constexpr GuestVa kProfileSlotMarks = 0x34389C;
inline constexpr uint32_t kInUseMark = 6;

// The screen variant: the storage dialog a starter selected and where its steps stand.
inline constexpr GuestVa kVariantState = 0x34AEF0, kVariantStep = 0x34AF1C, kVariantKind = 0x34AF20,
                         kVariantRequest = 0x34AF24;
inline constexpr uint32_t kKindCreate = 1, kKindLoad = 2, kKindSaveSettings = 5, kKindSaveModeOne = 6,
                          kKindSaveModeTwo = 7, kKindSaveModeThree = 8, kKindSaveAll = 9;

// The save select screen's unit and save.
inline constexpr GuestVa kSelectUnit = 0x34AF0C, kSelectIndex = 0x34AF10;

// The parameters the load dialog's starter leaves for its steps.
inline constexpr GuestVa kLoadUnit = 0x3899A8, kLoadDialogX = 0x3899AC, kLoadSaveIndex = 0x389AB8,
                         kLoadUnitByte = 0x389AC0, kLoadSide = 0x389ACC, kLoadAskFirst = 0x389BDC,
                         kLoadDialogY = 0x3B2FF0, kLoadProfileIndex = 0x3B2FF8;
}  // namespace screens::profile

namespace guest {
// A save can be used when it exists, was read completely, has a key on its unit and a name.
inline bool save_readable(GuestVa save) {
    return save != 0 && load32(save + storage::kHdrLoadState) == 1 && load32(save + storage::kHdrKey) != 0 &&
           load8(save + storage::kHdrName) != 0;
}
}  // namespace guest
