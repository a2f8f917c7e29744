// The side-selection screen's input: each pad takes side 0 (left), side 1 (right) or the middle,
// one pad to a side, then goes through its own profile steps (the profile question, the second
// question, a save of memory unit 0, the name entry, ready); when every sided pad is ready the
// side lists are filled and the team selection follows. Each call pushes the calling routine's
// own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/files/storage_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/side_pads.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow, which stands beside this family in the layer order, and of families not
// built yet: named here rather than by including their headers.
GUEST_EXTERN(ClearSideLists, 0x0EA0ED)
GUEST_EXTERN(IsVideoNtsc, 0x136C5A)
GUEST_EXTERN(IsVideoNtscJ, 0x136C64)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)

namespace guest {
namespace {
constexpr uint32_t kLeft = 0x400, kRight = 0x800, kConfirm = 0x41, kBack = 0x82;
constexpr uint32_t kSfxRight = 0x147D, kSfxLeft = 0x1437, kSfxConfirm = 0x1434, kSfxBack = 0x143A;
constexpr uint32_t kPads = 4;

// A pad's words of its ControllerSlot: the side word (i16, 0 or 1, negative for none) and the
// second side word beside it, the profile word (i16), the memory unit and the save index chosen.
constexpr uint32_t kSlotBytes = screens::kControllerSlotBytes;
constexpr GuestVa kSideWord = screens::kPadSideWord, kSecondSideWord = 0x342D9E, kProfileWord = 0x342A18, kSaveUnit = 0x342A1C,
                  kSaveIndex = 0x342A20;
constexpr GuestVa slot_word(GuestVa word, uint32_t pad) { return word + kSlotBytes * pad; }
// The pad's profile stage (i16): 0 choosing a side, 1..7 the profile steps, 5 the name entry.
constexpr GuestVa kProfileStage = 0x34389C;
// Each side's yes/no answer, the pads on the two sides when the last side was confirmed.
constexpr GuestVa kSideAnswer = 0x34AEF8, kPadOnSide0 = 0x34AFD0, kPadOnSide1 = 0x34B238;
// The screen effect slots' state words (2 starts the slot's effect).
constexpr GuestVa kSlot0State = screens::effect_slot(0) + screens::kSlotState,
                  kSlot1State = screens::effect_slot(1) + screens::kSlotState;
constexpr uint16_t kStartSlot = screens::kSlotStartOnce;
// The first values of the two SideSelection records (team group, team index).
constexpr GuestVa kSideSelection0 = 0x34386C, kSideSelection1 = 0x343878;
// The memory unit and save being browsed, the overlay variant word, the current screen.
constexpr GuestVa kBrowsedUnit = 0x34AF0C, kBrowsedSave = 0x34AF10, kOverlayVariant = 0x34AF20,
                  kCurrentScreen = 0x28B398;
// UnitSaveList records: a unit takes a save while +0 and +20 are set and +32 is not 7.
constexpr GuestVa kUnitSaveLists = 0x33D8E8;
constexpr uint32_t kUnitListBytes = 36, kUnitPresent = 20, kUnitState = 32, kUnitBusy = 7;
// The pads' repeat countdowns and the arrow highlight timers of each side.
constexpr GuestVa kPadRepeatCount = 0x34AE18, kLeftArrowTimer = 0x34AF2C, kRightArrowTimer = 0x34AF3C;
// The profile steps' bodies, one entry per stage 1..7 in the title's table.
constexpr GuestVa kStageBodies = 0x0BD338;
constexpr uint32_t kProfileQuestion = 0x0BCC7A, kSecondQuestion = 0x0BCDCC, kChooseSave = 0x0BCF32,
                   kReady = 0x0BD1C2, kReadyToo = 0x0BD27B, kNotTaken = 0x0BD32A;
constexpr int32_t kNameEntryStage = 5, kLastStage = 7;
constexpr uint32_t kProfileReady = 6, kSideScreen = 6, kTeamSelection = 14, kProfileScreen = 17;

void sfx(Routine& rt, uint32_t id, GuestVa self) { call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1}); }

int32_t side_of(uint32_t pad) { return screens::pad_side(pad); }
int32_t stage_of(uint32_t pad) { return load_s16(kProfileStage + 2 * pad); }
void set_stage(uint32_t pad, uint32_t stage) { store16(kProfileStage + 2 * pad, static_cast<uint16_t>(stage)); }
GuestVa answer_of(int32_t side) { return kSideAnswer + 4 * static_cast<uint32_t>(side); }

// Left and right of the two questions: left sets the answer 1, right sets it 0, each sounding only
// on a change. True when the mask held either.
bool move_answer(Routine& rt, uint32_t mask, GuestVa answer, GuestVa self) {
    if (mask & kLeft) {
        if (load32(answer) == 0) {
            store32(answer, 1);
            sfx(rt, kSfxLeft, self);
        }
        return true;
    }
    if (mask & kRight) {
        if (load32(answer) == 1) {
            store32(answer, 0);
            sfx(rt, kSfxRight, self);
        }
        return true;
    }
    return false;
}

// Back from a profile step: the pad returns to choosing its side; on the profile screen the side
// screen is asked for again.
void step_back(Routine& rt, uint32_t pad, bool effects, GuestVa self) {
    set_stage(pad, 0);
    if (load32(kCurrentScreen) == kProfileScreen) call_cdecl(rt, gva::ClearAndRequestScreen, self, {kSideScreen});
    if (effects) call_cdecl(rt, gva::StartScreenItemEffects, self);
    store16(kSlot1State, kStartSlot);
    sfx(rt, kSfxBack, self);
}

void confirmed(Routine& rt, GuestVa self) {
    store16(kSlot0State, kStartSlot);
    sfx(rt, kSfxConfirm, self);
}

// Memory unit 0's saves: confirm takes a usable save (nothing written back); left and right step
// through the saves with the side's arrow highlight; every input but back writes the unit and the
// save index back to the pad.
void choose_save(Routine& rt, uint32_t mask, uint32_t pad, uint32_t repeat_pad, int32_t side, GuestVa self) {
    store32(kBrowsedUnit, 0);
    store32(kBrowsedSave, load32(slot_word(kSaveIndex, pad)));
    const GuestVa list = kUnitSaveLists + kUnitListBytes * load32(kBrowsedUnit);
    if ((mask & kConfirm) && load32(list) != 0 && load32(list + kUnitPresent) != 0 &&
        load32(list + kUnitState) != kUnitBusy &&
        call_cdecl(rt, gva::CountUnitSaves, self, {load32(kBrowsedUnit)}) != 0) {
        // A save index past the unit's saves gives no entry: no save is taken, where the title
        // would read the entry at address 0.
        const GuestVa save = call_cdecl(rt, gva::GetUnitSave, self, {load32(kBrowsedUnit), load32(kBrowsedSave)});
        if (save != 0 && load8(save) != 0 && load32(save + 32) != 0 && load32(save + 36) == 1) {
            set_stage(pad, 4);
            confirmed(rt, self);
        }
        return;
    }
    if (mask & kBack) {
        store32(answer_of(side), 0);
        step_back(rt, pad, false, self);
        return;
    }
    const uint32_t highlight = load32(kPadRepeatCount + 4 * repeat_pad) + 1;
    if (mask & kLeft) {
        const int32_t count = static_cast<int32_t>(call_cdecl(rt, gva::CountUnitSaves, self, {load32(kBrowsedUnit)}));
        if (count > 1) {
            store32(kLeftArrowTimer + 4 * static_cast<uint32_t>(side), highlight);
            store32(kRightArrowTimer + 4 * static_cast<uint32_t>(side), 0);
            const int32_t index = load_s32(kBrowsedSave);
            store32(kBrowsedSave, index == 0 ? static_cast<uint32_t>(int32_t{static_cast<int16_t>(count - 1)})
                                             : static_cast<uint32_t>(index - 1));
            sfx(rt, kSfxLeft, self);
        }
    } else if (mask & kRight) {
        const int32_t count = static_cast<int32_t>(call_cdecl(rt, gva::CountUnitSaves, self, {load32(kBrowsedUnit)}));
        if (count > 1) {
            store32(kLeftArrowTimer + 4 * static_cast<uint32_t>(side), 0);
            store32(kRightArrowTimer + 4 * static_cast<uint32_t>(side), highlight);
            const int32_t index = load_s32(kBrowsedSave);
            store32(kBrowsedSave, index >= count - 1 ? 0 : static_cast<uint32_t>(index + 1));
            sfx(rt, kSfxRight, self);
        }
    }
    store32(slot_word(kSaveUnit, pad), load32(kBrowsedUnit));
    store32(slot_word(kSaveIndex, pad), load32(kBrowsedSave));
}
}  // namespace
}  // namespace guest

// (mask, pad, repeat pad) -> 1 when a profile step took the input. Stage 5 is the name entry;
// while an overlay variant runs a pad past its side has all its input swallowed; stages 1..7
// reach their bodies through the title's table.
GUEST_FUNCTION(UpdateProfileStep, 0x0BCB65) {
    constexpr GuestVa self = gva::UpdateProfileStep;
    frame_enter();
    const uint32_t mask = arg32(0), pad = arg32(1);
    const int32_t stage = stage_of(pad);
    if (stage == kNameEntryStage) {
        call_cdecl(*this, gva::NameEntryHandleInput, self, {mask, pad});
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    if (load32(kOverlayVariant) != 0 && stage != 0) {
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    const screens::SidePads pads = screens::side_pads();
    const int32_t side = side_of(pad);
    const int32_t other = pads.other_of(pad);
    if (stage <= 0 || stage > kLastStage) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    uint32_t taken = 1;
    switch (const GuestVa body = jump_table_entry(kStageBodies, static_cast<uint32_t>(stage - 1))) {
        case kProfileQuestion:
            if (move_answer(*this, mask, answer_of(side), self)) break;
            if (mask & kBack) {
                step_back(*this, pad, true, self);
            } else if (mask & kConfirm) {
                if (load32(answer_of(side)) == 1) {
                    set_stage(pad, kProfileReady);
                } else {
                    store32(answer_of(side), 0);
                    set_stage(pad, load32(kCurrentScreen) == kProfileScreen ? 3 : 2);
                }
                confirmed(*this, self);
            }
            break;
        case kSecondQuestion:
            if (move_answer(*this, mask, answer_of(side), self)) break;
            if (mask & kBack) {
                step_back(*this, pad, false, self);
            } else if (mask & kConfirm) {
                if (load32(answer_of(side)) == 0) {
                    if (call_cdecl(*this, gva::IsProfileInUse, self, {pad}) != 0)
                        call_cdecl(*this, gva::ResetProfileAndPage, self, {pad, static_cast<uint32_t>(side)});
                    set_stage(pad, 7);
                } else {
                    store32(answer_of(side), 0);
                    set_stage(pad, 3);
                }
                confirmed(*this, self);
            }
            break;
        case kChooseSave:
            choose_save(*this, mask, pad, arg32(2), side, self);
            break;
        case kReady:
        case kReadyToo:
            if (mask & kBack) {
                store32(answer_of(side), 0);
                set_stage(pad, 0);
                store16(kSlot1State, kStartSlot);
                sfx(*this, kSfxBack, self);
            } else if (mask & kConfirm) {
                const bool waits = other != -1 && stage_of(static_cast<uint32_t>(other)) != 6 &&
                                   stage_of(static_cast<uint32_t>(other)) != 7;
                if (!waits) {
                    call_cdecl(*this, gva::FinishSideSelection, self);
                    confirmed(*this, self);
                }
            }
            break;
        case kNotTaken:
            taken = 0;
            break;
        default:
            frame_leave();
            return jump_indirect(body);
    }
    cpu.eax = taken;
    frame_leave();
    ret();
}

// (mask, pad): a press on the side-selection screen. A pad still choosing its side moves between
// side 0, the middle and side 1 (onto a side only while no other pad is on it) and confirms the
// side it is on; back leaves for the side screen. Input a profile step takes goes no further.
GUEST_FUNCTION(UpdateSideSelectScreen, 0x0BC889) {
    constexpr GuestVa self = gva::UpdateSideSelectScreen;
    frame_enter();
    const uint32_t mask = arg32(0), pad = arg32(1);
    if (call_cdecl(*this, gva::UpdateProfileStep, self, {mask, pad, pad}) != 0) {
        frame_leave();
        return ret();
    }
    const screens::SidePads pads = screens::side_pads();
    const int32_t s = side_of(pad);
    const bool choosing = stage_of(pad) == 0;
    const auto take = [&](int32_t side) {
        store16(slot_word(kSideWord, pad), static_cast<uint16_t>(side));
        if (side >= 0) store16(slot_word(kSecondSideWord, pad), static_cast<uint16_t>(side));
    };
    if ((mask & kRight) && choosing) {
        if (s == 0) {
            take(-1);
            sfx(*this, kSfxRight, self);
        } else if (s == -1 && pads.p1 == -1) {
            take(1);
            sfx(*this, kSfxRight, self);
        }
    } else if ((mask & kLeft) && choosing) {
        if (s == 1) {
            take(-1);
            sfx(*this, kSfxLeft, self);
        } else if (s == -1 && pads.p0 == -1) {
            take(0);
            sfx(*this, kSfxLeft, self);
        }
    } else if ((mask & kConfirm) && choosing && s >= 0) {
        store32(answer_of(s), 0);
        store16(kSlot0State, kStartSlot);
        sfx(*this, kSfxConfirm, self);
        store32(kPadOnSide0, static_cast<uint32_t>(pads.p0));
        store32(kPadOnSide1, static_cast<uint32_t>(pads.p1));
        set_stage(pad, load_s16(slot_word(kProfileWord, pad)) == 6 ? 1 : 2);
    } else if (mask & kBack) {
        sfx(*this, kSfxBack, self);
        store16(kSlot1State, kStartSlot);
        call_cdecl(*this, gva::ClearAndRequestScreen, self, {kSideScreen});
    }
    frame_leave();
    ret();
}

// (): the side lists filled from the pads' sides (a pad without one loses its profile word), the
// first team values by video standard, then the team selection.
GUEST_FUNCTION(FinishSideSelection, 0x0BD354) {
    constexpr GuestVa self = gva::FinishSideSelection;
    call_cdecl(*this, gva::ClearSideLists, self);
    for (uint32_t pad = 0; pad < kPads; ++pad) {
        const int32_t side = side_of(pad);
        if (side >= 0)
            store32(call_cdecl(*this, gva::SideListAddr, self, {static_cast<uint32_t>(side)}), pad);
        else
            store16(slot_word(kProfileWord, pad), 0);
    }
    uint32_t group = 4, index = 6;
    if (call_cdecl(*this, gva::IsVideoNtsc, self) != 0) {
        if (call_cdecl(*this, gva::IsVideoNtscJ, self) == 0)
            group = 1, index = 2;
        else
            group = 3, index = 3;
    }
    store32(kSideSelection0, group);
    store32(kSideSelection0 + 4, index);
    store32(kSideSelection1, 4);
    store32(kSideSelection1 + 4, 8);
    call_cdecl(*this, gva::ClearAndRequestScreen, self, {kTeamSelection});
    ret();
}
