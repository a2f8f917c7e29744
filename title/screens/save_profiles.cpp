// The four save profiles and what the screens, the flow and the storage dialogs ask of them: the
// in-use test, the unlock flag and the two unlock lists, the reset to defaults with the console's
// language, the copies from profile 0 to the live data and of a profile to its controller port,
// the match length, the look-up of a save by name and the starters of the storage dialogs. The
// starters only check their preconditions and select the dialog; the dialogs run as screen
// variants. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/storage_names.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(IsVideoNtsc, 0x136C5A)

using namespace screens::profile;

namespace guest {
namespace {
// ProfileListALacks: a byte per value 9..44 choosing one of two cases.
constexpr GuestVa kListACaseBytes = 0x0FEF5D, kListACaseLabels = 0x0FEF55;
constexpr GuestVa kListASearch = 0x0FEF19, kListAFree = 0x0FEF1B;
constexpr uint32_t kListAFirst = 9, kListALast = 44, kListBFirst = 51, kListBLast = 63;
// SetProfileLanguage: console languages 1..6, each its own case body.
constexpr GuestVa kLanguageCaseLabels = 0x0FF282;
constexpr uint32_t kLanguageCases = 6;

constexpr GuestVa kDefaultTag = 0x2B4E78, kDefaultButtons = 0x243BC0, kMinuteTable = 0x2B4E94;
constexpr uint32_t kRefreshNtsc = 25, kRefreshPal = 50, kDefaultWord30 = 7, kDefaultLevel = 100,
                   kDefaultOptions = 0x3F4;
// The longest name the 20-byte name field holds with its terminator.
constexpr uint32_t kNameChars = kNameField - 1;

GuestVa list_a_entry(uint32_t i) {
    return descriptor(0) + kListA + 4 * i;
}
GuestVa list_b_entry(uint32_t k, uint32_t i) {
    return descriptor(k) + kListB + 4 * i;
}

// ProfileListAAdd and ProfileListBAdd: v taken by the first entry that holds it or is empty.
void add_to_list(GuestVa first, uint32_t v) {
    for (uint32_t i = 0; i < kListEntries; ++i) {
        const GuestVa e = first + 4 * i;
        if (load32(e) == v) return;
        if (load32(e) == 0) {
            store32(e, v);
            return;
        }
    }
}

uint32_t in_use_mark(Routine& rt, uint32_t k, GuestVa self) {
    return call_cdecl(rt, gva::IsProfileInUse, self, {k}) != 0 ? kInUseMark : 0;
}

// Profile 0's settings and competition records into the live data, in the order of ApplyProfile.
void apply_live_copies(Routine& rt, GuestVa self) {
    for (const GuestVa copy :
         {gva::ApplyProfileSettings, gva::ApplyProfilePart3, gva::ApplyProfilePart1, gva::ApplyProfilePart2})
        call_cdecl(rt, copy, self);
}

// The three words that select a storage dialog.
void select_variant(uint32_t kind) {
    store32(kVariantStep, 0);
    store32(kVariantKind, kind);
    store32(kVariantRequest, load32(kVariantKind));
}

// The five save starters: kind selected only while profile 0 is in use; -> 1 when it was.
void start_save_dialog(Routine& rt, uint32_t kind, GuestVa self) {
    if (call_cdecl(rt, gva::IsProfileInUse, self, {0}) == 0) {
        cpu.eax = 0;
        return;
    }
    select_variant(kind);
    if (kind == kKindSaveSettings) store32(kVariantState, 1);
    cpu.eax = 1;
}
}  // namespace
}  // namespace guest

// (k) -> 1 when profile k's descriptor names a save it holds (the state word read only for a
// name).
GUEST_FUNCTION(IsProfileInUse, 0x0FEE90) {
    const GuestVa d = descriptor(stack_arg32(0));
    cpu.eax = load8(d + storage::kHdrName) != 0 && load32(d + storage::kHdrLoadState) == 1 ? 1 : 0;
    ret();
}

// () -> bit 0 of profile 0's flag word.
GUEST_FUNCTION(TestProfileUnlockFlag, 0x0FEEC8) {
    cpu.eax = load32(descriptor(0) + kFlagWord) & 1;
    ret();
}

// () -> the flag word with bit 0 set.
GUEST_FUNCTION(SetProfileUnlockFlag, 0x0FEEDB) {
    const GuestVa flag = descriptor(0) + kFlagWord;
    store32(flag, load32(flag) | 1);
    cpu.eax = load32(flag);
    ret();
}

// (v) -> 1 when v is one of the values list A unlocks and profile 0's list lacks it.
GUEST_FUNCTION(ProfileListALacks, 0x0FEEED) {
    const uint32_t v = stack_arg32(0);
    const uint32_t i = v - kListAFirst;
    if (i > kListALast - kListAFirst) {
        cpu.eax = 0;
        return ret();
    }
    const GuestVa entry = jump_table_entry(kListACaseLabels, load8(kListACaseBytes + i));
    switch (entry) {
        case kListASearch:
            cpu.eax = 1;
            for (uint32_t n = 0; n < kListEntries; ++n) {
                if (load32(list_a_entry(n)) == v) {
                    cpu.eax = 0;
                    break;
                }
            }
            break;
        case kListAFree: cpu.eax = 0; break;
        default: return jump_indirect(entry);
    }
    ret();
}

// (v, k) -> 1 when v is one of 51..63 and profile k's list B lacks it.
GUEST_FUNCTION(ProfileListLacks, 0x0FEF81) {
    const int32_t v = static_cast<int32_t>(stack_arg32(0));
    const uint32_t k = stack_arg32(1);
    cpu.eax = 0;
    if (v >= static_cast<int32_t>(kListBFirst) && v <= static_cast<int32_t>(kListBLast)) {
        cpu.eax = 1;
        for (uint32_t i = 0; i < kListEntries; ++i) {
            if (load32(list_b_entry(k, i)) == static_cast<uint32_t>(v)) {
                cpu.eax = 0;
                break;
            }
        }
    }
    ret();
}

// (v): v into profile 0's list A.
GUEST_FUNCTION(ProfileListAAdd, 0x0FEFD4) {
    add_to_list(list_a_entry(0), stack_arg32(0));
    ret();
}

// (v): v into profile 0's list B.
GUEST_FUNCTION(ProfileListBAdd, 0x0FF023) {
    add_to_list(list_b_entry(0, 0), stack_arg32(0));
    ret();
}

// (k): profile k back to the defaults; its descriptor, slots and competition parts zero.
GUEST_FUNCTION(ResetSaveProfile, 0x0FF072) {
    constexpr GuestVa self = gva::ResetSaveProfile;
    const uint32_t k = stack_arg32(0);
    const GuestVa p = profile(k);
    call_cdecl(*this, gva::CrtMemset, self, {p, 0, kProfileBytes});
    call_cdecl(*this, gva::CrtStrcpy, self, {p, kDefaultTag});
    store32(p + kLanguage, 0);
    store32(p + kMatchLength, 1);
    store32(p + kWord28, 0);
    store32(p + kRefreshWord, call_cdecl(*this, gva::IsVideoNtsc, self) != 0 ? kRefreshNtsc : kRefreshPal);
    store32(p + kWord30, 0);
    store32(p + kWord34, kDefaultLevel);
    store32(p + kLanguage2, 0);
    store32(p + kWord3C, kDefaultLevel);
    store32(p + kSfxLevel, kDefaultLevel);
    store32(p + kWord30, kDefaultWord30);
    call_cdecl(*this, gva::SetProfileLanguage, self, {k});
    store32(p + kOptionBits, kDefaultOptions);
    for (uint32_t i = 0; i < kButtonRecordCount; ++i)
        call_cdecl(*this, gva::CrtMemcpy, self,
                   {p + kButtonRecords + kButtonRecordBytes * i, kDefaultButtons, kButtonRecordBytes});
    ret();
}

// (k): profile k's two language words from the console's language (0 when it cannot be read).
GUEST_FUNCTION(SetProfileLanguage, 0x0FF1F0) {
    const GuestVa p = profile(stack_arg32(0));
    const uint32_t i = call_stdcall(*this, gva::SysGetLanguage, gva::SetProfileLanguage) - 1;
    uint32_t value = 0;
    if (i < kLanguageCases) {
        const GuestVa entry = jump_table_entry(kLanguageCaseLabels, i);
        switch (entry) {
            case 0x0FF21D: value = 0; break;
            case 0x0FF226: value = 1; break;
            case 0x0FF22F: value = 3; break;
            case 0x0FF238: value = 2; break;
            case 0x0FF241: value = 4; break;
            case 0x0FF24A: value = 0; break;
            default: return jump_indirect(entry);
        }
    }
    store32(p + kLanguage2, value);
    store32(p + kLanguage, value);
    ret();
}

// (): profile 0's settings into the live block.
GUEST_FUNCTION(ApplyProfileSettings, 0x0FF29A) {
    call_cdecl(*this, gva::CrtMemcpy, gva::ApplyProfileSettings,
               {kLiveSettings, profile(0) + kSettings, kSettingsBytes});
    ret();
}

// (): profile 0's record of competition mode 3 into the live record its pointer word names now.
GUEST_FUNCTION(ApplyProfilePart3, 0x0FF2B6) {
    call_cdecl(*this, gva::CrtMemcpy, gva::ApplyProfilePart3,
               {load32(kPart3Pointer), profile(0) + kPart3, kPart3Bytes});
    ret();
}

// (): the same for competition mode 1.
GUEST_FUNCTION(ApplyProfilePart1, 0x0FF2D3) {
    call_cdecl(*this, gva::CrtMemcpy, gva::ApplyProfilePart1,
               {load32(kPart1Pointer), profile(0) + kPart1, kPart1Bytes});
    ret();
}

// (): the same for the cup.
GUEST_FUNCTION(ApplyProfilePart2, 0x0FF2F0) {
    call_cdecl(*this, gva::CrtMemcpy, gva::ApplyProfilePart2,
               {load32(kPart2Pointer), profile(0) + kPart2, kPart2Bytes});
    ret();
}

// (k, slots, side): profile k's slot records to slots, its in-use mark, descriptor and side to
// controller port k, then the mark once more to the port's slot marks.
GUEST_FUNCTION(ApplyProfileToControllerSlot, 0x0FF30D) {
    constexpr GuestVa self = gva::ApplyProfileToControllerSlot;
    const uint32_t k = stack_arg32(0), slots = stack_arg32(1), side = stack_arg32(2);
    call_cdecl(*this, gva::CrtMemcpy, self, {slots, profile(k) + kSlots, kSlotsBytes});
    store16(controller_slot(k), static_cast<uint16_t>(in_use_mark(*this, k, self)));
    call_cdecl(*this, gva::CrtMemcpy, self,
               {controller_slot(k) + kControllerDescriptor, descriptor(k), storage::kHeaderBytes});
    store16(controller_slot(k) + kControllerSide, static_cast<uint16_t>(side));
    store16(kProfileSlotMarks + 2 * k, static_cast<uint16_t>(in_use_mark(*this, k, self)));
    ret();
}

// (k, slots, copy): slots into profile k, each slot's name into descriptor entry 4 + i, and
// into the same entries of the descriptor at copy unless copy is 0.
GUEST_FUNCTION(StoreProfileSlots, 0x0FF3B3) {
    constexpr GuestVa self = gva::StoreProfileSlots;
    const uint32_t k = stack_arg32(0), slots = stack_arg32(1), copy = stack_arg32(2);
    const GuestVa p = profile(k);
    call_cdecl(*this, gva::CrtMemcpy, self, {p + kSlots, slots, kSlotsBytes});
    for (uint32_t i = 0; i < kSlotCount; ++i)
        call_cdecl(*this, gva::CrtStrcpy, self,
                   {storage::header_slot(descriptor(k), 4 + i), p + kSlots + kSlotBytes * i});
    if (copy != 0) {
        for (uint32_t i = 0; i < kSlotCount; ++i)
            call_cdecl(*this, gva::CrtStrcpy, self, {storage::header_slot(copy, 4 + i), p + kSlots + kSlotBytes * i});
    }
    ret();
}

// (k, side): profile 0's settings and competition records live, then profile k to its port.
GUEST_FUNCTION(ApplyProfile, 0x0FF487) {
    constexpr GuestVa self = gva::ApplyProfile;
    const uint32_t k = stack_arg32(0), side = stack_arg32(1);
    apply_live_copies(*this, self);
    call_cdecl(*this, gva::ApplyProfileToControllerSlot, self, {k, live_slots(k), side});
    ret();
}

// (k, side): profile k reset (for profile 0 the live data too) and given to its port.
GUEST_FUNCTION(ResetProfileAndPage, 0x0FF4C0) {
    constexpr GuestVa self = gva::ResetProfileAndPage;
    const uint32_t k = stack_arg32(0), side = stack_arg32(1);
    call_cdecl(*this, gva::ResetSaveProfile, self, {k});
    if (k == 0) {
        apply_live_copies(*this, self);
    }
    call_cdecl(*this, gva::ApplyProfileToControllerSlot, self, {k, live_slots(k), side});
    ret();
}

// (): the four profiles reset, profile 0 live and on port 0.
GUEST_FUNCTION(InitSaveProfiles, 0x0FF50B) {
    constexpr GuestVa self = gva::InitSaveProfiles;
    for (uint32_t k = 0; k < kProfileCount; ++k) call_cdecl(*this, gva::ResetSaveProfile, self, {k});
    call_cdecl(*this, gva::ApplyProfile, self, {0, 0});
    ret();
}

// (minutes out, seconds out): the live match-length option's minutes and 0 seconds, written only
// when both addresses are given.
GUEST_FUNCTION(GetMatchLength, 0x0FF545) {
    const uint32_t minutes = stack_arg32(0), seconds = stack_arg32(1);
    if (minutes != 0 && seconds != 0) {
        store32(minutes, static_cast<uint32_t>(load_s16(kMinuteTable + 2 * load32(kLiveMatchLength))));
        store32(seconds, 0);
    }
    ret();
}

// (unit, name) -> 1 when a usable save of the unit bears the name, letter case aside; the count
// asked again before every step.
GUEST_FUNCTION(UnitHasSaveNamed, 0x0FF571) {
    constexpr GuestVa self = gva::UnitHasSaveNamed;
    const uint32_t unit = stack_arg32(0) & 0xFF, name = stack_arg32(1);
    for (int32_t i = 0; i < static_cast<int32_t>(call_cdecl(*this, gva::CountUnitSaves, self, {unit})); ++i) {
        const GuestVa e = call_cdecl(*this, gva::GetUnitSave, self, {unit, static_cast<uint32_t>(i)});
        if (save_readable(e) && call_cdecl(*this, gva::CrtStricmp, self, {e, name}) == 0) {
            cpu.eax = 1;
            return ret();
        }
    }
    cpu.eax = 0;
    ret();
}

// (unit, name) -> 1 when the create-save dialog was selected: profile 0 kept as profile 1 and
// reset to carry the new save's name and unit; 0 when the unit holds a save of that name.
GUEST_FUNCTION(StartCreateSaveDialog, 0x0FF5F2) {
    constexpr GuestVa self = gva::StartCreateSaveDialog;
    const uint32_t unit = stack_arg32(0), name = stack_arg32(1);
    if (call_cdecl(*this, gva::UnitHasSaveNamed, self, {unit & 0xFF, name}) != 0) {
        cpu.eax = 0;
        return ret();
    }
    call_cdecl(*this, gva::CrtMemcpy, self, {profile(1), profile(0), kProfileBytes});
    call_cdecl(*this, gva::ResetSaveProfile, self, {0});
    const GuestVa d = descriptor(0);
    store8(d + storage::kHdrUnit, static_cast<uint8_t>(unit));
    // The name entry allows one character more than the field holds: the copy stops short of the
    // size word behind it, which the first write of the save sets, so the name stays terminated.
    call_cdecl(*this, gva::CrtStrncpy, self, {d + storage::kHdrName, name, kNameChars});
    store8(d + storage::kHdrName + kNameChars, 0);
    store32(d + storage::kHdrKey, 0);
    select_variant(kKindCreate);
    cpu.eax = 1;
    ret();
}

// (unit, index, k, x, y, side, ask) -> 1 when the load dialog was selected for a usable save; the
// dialog's parameters are left whatever the answer.
GUEST_FUNCTION(StartLoadSaveDialog, 0x0FF679) {
    constexpr GuestVa self = gva::StartLoadSaveDialog;
    store32(kLoadUnit, stack_arg32(0));
    store32(kLoadAskFirst, stack_arg32(6));
    store32(kLoadDialogX, stack_arg32(3));
    store32(kLoadDialogY, stack_arg32(4));
    store32(kLoadSide, stack_arg32(5));
    store32(kLoadProfileIndex, stack_arg32(2));
    store32(kLoadUnitByte, stack_arg32(0));
    store32(kLoadSaveIndex, stack_arg32(1));
    const GuestVa e = call_cdecl(*this, gva::GetUnitSave, self, {stack_arg32(0) & 0xFF, stack_arg32(1)});
    if (save_readable(e)) {
        select_variant(kKindLoad);
        cpu.eax = 1;
    } else {
        cpu.eax = 0;
    }
    ret();
}

// () -> 1 when the dialog that writes one part (or everything) into profile 0's save was
// selected; 0 while profile 0 holds no save.
GUEST_FUNCTION(StartSaveModeOneDialog, 0x0FF726) {
    start_save_dialog(*this, kKindSaveModeOne, gva::StartSaveModeOneDialog);
    ret();
}
GUEST_FUNCTION(StartSaveModeTwoDialog, 0x0FF760) {
    start_save_dialog(*this, kKindSaveModeTwo, gva::StartSaveModeTwoDialog);
    ret();
}
GUEST_FUNCTION(StartSaveModeThreeDialog, 0x0FF79A) {
    start_save_dialog(*this, kKindSaveModeThree, gva::StartSaveModeThreeDialog);
    ret();
}
GUEST_FUNCTION(StartSaveSettingsDialog, 0x0FF7D4) {
    start_save_dialog(*this, kKindSaveSettings, gva::StartSaveSettingsDialog);
    ret();
}
GUEST_FUNCTION(StartSaveAllDialog, 0x0FF818) {
    start_save_dialog(*this, kKindSaveAll, gva::StartSaveAllDialog);
    ret();
}
