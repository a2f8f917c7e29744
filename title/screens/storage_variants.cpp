// The storage dialogs as screen variants: the builder that runs the step function of the
// selected kind once per frame, the steps the dialogs share (their waits, the failure pause, the
// result box, the search of the save on its unit or the partner unit, the try-again question),
// the eight failure messages, and the write dialogs: creating a save (with preparing the unit and
// the special save names), saving one part of profile 0, and saving all of it. A step function
// serves one step value per call through the title's two tables: a byte per step value choosing
// one of its handlers. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/storage_variant.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(TitleGetTickCount, 0x072F4A)

namespace dialog = screens::dialog;
using namespace screens::profile;
using namespace screens::variant;

namespace guest {
namespace {
int32_t step() {
    return static_cast<int32_t>(load32(kVariantStep));
}

// The handler a step value selects: entry byte[step + bias] of the target table, or 0 outside
// the bytes' range.
GuestVa step_target(GuestVa bytes, GuestVa targets, int32_t bias, uint32_t count) {
    const uint32_t i = static_cast<uint32_t>(step() + bias);
    return i < count ? jump_table_entry(targets, load8(bytes + i)) : 0;
}

void set_step(int32_t s) {
    store32(kVariantStep, static_cast<uint32_t>(s));
}
void set_state(uint32_t s) {
    store32(kVariantState, s);
}
uint32_t dialog_state() {
    return load32(dialog::kState);
}
uint32_t dialog_value() {
    return load32(dialog::kValue0);
}
uint32_t unit() {
    return load8(kUnitByte);
}

uint32_t text(Routine& rt, uint32_t id, uint32_t form, GuestVa self) {
    return call_cdecl(rt, gva::GetText, self, {id, form});
}
void storage_step(Routine& rt, GuestVa self) {
    call_cdecl(rt, gva::StorageScreenStep, self);
}
void clear_pending(Routine& rt, GuestVa self) {
    call_cdecl(rt, gva::ScreenClearPending, self);
}

// OpenScreenDialog(title, body, value, flags) with the dialogs' fixed further arguments.
void open_box(Routine& rt, GuestVa title, GuestVa body, uint32_t value, uint32_t flags, GuestVa self) {
    call_cdecl(rt, gva::OpenScreenDialog, self, {title, body, value, flags, 0, 0, kEditMax, kEditWidth});
}
void open_box_by_id(Routine& rt, uint32_t title, uint32_t body, uint32_t flags, GuestVa self) {
    call_cdecl(rt, gva::OpenScreenDialogById, self, {title, body, 0, flags, 0, 0, kEditMax, kEditWidth});
}

// The progress box: the message text through the dialog's format, without buttons.
void open_progress(Routine& rt, uint32_t title, GuestVa format, uint32_t message, GuestVa self) {
    call_cdecl(rt, gva::CrtSprintf, self, {kDialogText, format, text(rt, message, 0, self)});
    open_box(rt, text(rt, title, 0, self), kDialogText, 0, kBoxProgress, self);
}

// The storage's result once it is idle; false while an operation runs.
bool finished(Routine& rt, uint32_t& result, GuestVa self) {
    if (call_cdecl(rt, gva::IsStorageIdle, self) == 0) return false;
    result = call_cdecl(rt, gva::GetStorageResult, self);
    return true;
}

// Whether the write wait since the progress box is over (the clock may wrap).
bool wait_over(Routine& rt, GuestVa self) {
    return call_cdecl(rt, gva::TitleGetTickCount, self) - load32(kTimeStamp) >= kWriteWaitMs;
}
void stamp(Routine& rt, GuestVa self) {
    store32(kTimeStamp, call_cdecl(rt, gva::TitleGetTickCount, self));
}

// The failure pause: a frame with the counter reset, ten counting frames, then the failure box.
// Kind 1's unit preparation runs it with the negative step values (sign -1).
void pause_start(Routine& rt, int32_t sign, GuestVa self) {
    store32(kFrameCounter, 0);
    storage_step(rt, self);
    set_step(sign * kStepPauseCount);
}
void pause_count(Routine& rt, int32_t sign, GuestVa self) {
    storage_step(rt, self);
    const int32_t c = static_cast<int32_t>(load32(kFrameCounter));
    store32(kFrameCounter, static_cast<uint32_t>(c + 1));
    if (c > kPauseFrames) set_step(sign * kStepFailureBox);
}
void pause_end(Routine& rt, GuestVa failure, uint32_t state, GuestVa self) {
    storage_step(rt, self);
    call_cdecl(rt, failure, self);
    set_state(state);
    set_step(kStepFailed);
}

// The success or failure box answered: on to the closing step.
void result_box(Routine& rt, GuestVa self) {
    storage_step(rt, self);
    if (dialog_state() == dialog::kAccepted) set_step(kStepClose);
}
void close(Routine& rt, GuestVa self) {
    set_state(0);
    clear_pending(rt, self);
    store32(kVariantKind, 0);
    set_step(kStepStart);
}

// The save of profile 0 on its unit, else on the partner unit, which the descriptor keeps.
GuestVa find_save(Routine& rt, GuestVa self) {
    const uint32_t u = unit();
    GuestVa e = call_cdecl(rt, gva::FindUnitSave, self, {u, load32(kKey)});
    if (e == 0) {
        e = call_cdecl(rt, gva::FindUnitSave, self, {u ^ 1, load32(kKey)});
        store8(kUnitByte, static_cast<uint8_t>(u ^ 1));
    }
    return e;
}
// The save found nowhere: whether to look again, with the save's name.
void ask_retry(Routine& rt, uint32_t title, GuestVa self) {
    call_cdecl(rt, gva::CrtSprintf, self, {kDialogText, text(rt, kTextRetry, 1, self), kDescriptor0});
    open_box(rt, text(rt, title, 0, self), kDialogText, 1, kBoxRetry, self);
    set_step(kStepRetry);
}
// Its answer: yes searches again from `again`, no or back closes.
void retry_answer(Routine& rt, int32_t again, GuestVa self) {
    storage_step(rt, self);
    if (dialog_state() == dialog::kAccepted) {
        if (dialog_value() == 0) {
            set_step(kStepClose);
        } else if (dialog_value() == 1) {
            clear_pending(rt, self);
            set_step(again);
        }
    } else if (dialog_state() == dialog::kCancelled) {
        set_step(kStepClose);
    }
}

// A part of profile 0 filled from the live record: its tag, then the data.
void fill_part(Routine& rt, GuestVa part_start, GuestVa tag, GuestVa source, uint32_t bytes, GuestVa self) {
    call_cdecl(rt, gva::CrtStrcpy, self, {part_start, tag});
    call_cdecl(rt, gva::CrtMemcpy, self, {part_start + kTagBytes, source, bytes});
}

// The failure message of one dialog: the dialog's plain failure text when its unit is listed,
// else the text naming the unit; the save's name cleared.
struct Failure {
    GuestVa self;
    uint32_t title, message;
    GuestVa format;
};
constexpr Failure kCreateFailure{gva::ShowCreateSaveFailure, 263, 433, 0x2B4EA0};
constexpr Failure kPrepareFailure{gva::ShowPrepareUnitFailure, 263, 434, 0x2B4EA8};
constexpr Failure kLoadFailure{gva::ShowLoadFailure, 53, 440, 0x2B4F30};
constexpr Failure kModeOneFailure{gva::ShowSaveModeOneFailure, 510, 515, 0x2B4F40};
constexpr Failure kModeTwoFailure{gva::ShowSaveModeTwoFailure, 402, 437, 0x2B4F54};
constexpr Failure kModeThreeFailure{gva::ShowSaveModeThreeFailure, 429, 438, 0x2B4F68};
constexpr Failure kSettingsFailure{gva::ShowSaveSettingsFailure, 473, 474, 0x2B4F7C};
constexpr Failure kSaveAllFailure{gva::ShowSaveAllFailure, 530, 477, 0x2B4F9C};

// -> true when the unit text was shown.
bool show_failure(Routine& rt, const Failure& f, uint32_t unit_number) {
    storage_step(rt, f.self);
    if (call_cdecl(rt, gva::IsStorageUnitListed, f.self, {unit_number}) != 0) {
        open_box_by_id(rt, f.title, f.message, kBoxFailure, f.self);
        return false;
    }
    call_cdecl(rt, gva::CrtSprintf, f.self, {kUnitText, text(rt, kTextUnit, 1, f.self), unit_number + 1});
    call_cdecl(rt, gva::CrtSprintf, f.self, {kDialogText, f.format, text(rt, f.message, 0, f.self), kUnitText});
    open_box(rt, text(rt, f.title, 0, f.self), kDialogText, 0, kBoxFailure, f.self);
    return true;
}
void show_write_failure(Routine& rt, const Failure& f) {
    show_failure(rt, f, unit());
    store8(kDescriptor0, 0);
}

// The four parts of profile 0: where each starts (its tag), the pointer word of its live record
// (0 for the settings, which live at a fixed block) and its size.
struct Part {
    GuestVa start, pointer;
    uint32_t bytes;
};
constexpr Part kParts[4] = {{profile(0), 0, kSettingsBytes},
                            {profile(0) + kPart1Tag, kPart1Pointer, kPart1Bytes},
                            {profile(0) + kPart2Tag, kPart2Pointer, kPart2Bytes},
                            {profile(0) + kPart3Tag, kPart3Pointer, kPart3Bytes}};
constexpr GuestVa kPartWrites[4] = {gva::StartStorageOp1, gva::StartStorageOp2, gva::StartStorageOp3,
                                    gva::StartStorageOp4};
constexpr uint32_t kModeOneActive = 4, kModeThreeActive = 4, kCupRunning = 2680;
constexpr GuestVa slot_start(uint32_t i) {
    return profile(0) + kSlots + kSlotBytes * i;
}

GuestVa part_source(const Part& p) {
    return p.pointer == 0 ? kLiveSettings : load32(p.pointer);
}

// The parts of profile 0 filled from the live data before a whole save is written: the settings
// always, each competition record only while it exists and is running; in the order 0, 1, 3, 2.
void fill_parts(Routine& rt, const GuestVa (&tags)[4], GuestVa self) {
    fill_part(rt, kParts[0].start, tags[0], kLiveSettings, kSettingsBytes, self);
    const GuestVa one = load32(kPart1Pointer);
    if (one != 0 && load32(one + kModeOneActive) != 0) fill_part(rt, kParts[1].start, tags[1], one, kPart1Bytes, self);
    const GuestVa three = load32(kPart3Pointer);
    if (three != 0 && load32(three + kModeThreeActive) != 0)
        fill_part(rt, kParts[3].start, tags[3], three, kPart3Bytes, self);
    const GuestVa cup = load32(kPart2Pointer);
    if (cup != 0 && load32(cup + kCupRunning) != 0) fill_part(rt, kParts[2].start, tags[2], cup, kPart2Bytes, self);
}

// Steps 2 to 6 of a whole save's writes: parts 1, 2 and 3, the twelve slots, then the unit's list
// marked stale; each after the previous write's result 11.
void write_chain(Routine& rt, GuestVa self) {
    uint32_t r;
    if (!finished(rt, r, self)) return;
    if (r != kResultWritten) return set_step(kStepPause);
    const int32_t s = step();
    switch (s) {
        case 2:
        case 3:
            call_cdecl(rt, kPartWrites[s - 1], self, {kDescriptor0, kParts[s - 1].start, 0, storage::kModeWrite});
            set_step(s + 1);
            break;
        case 4:
            call_cdecl(rt, kPartWrites[3], self, {kDescriptor0, kParts[3].start, 0, storage::kModeWrite});
            set_step(5);
            store32(kSlotIndex, 0);
            break;
        case 5: {
            const uint32_t i = load32(kSlotIndex);
            call_cdecl(rt, gva::StartStorageOp5, self, {kDescriptor0, slot_start(i), i, storage::kModeWrite});
            store32(kSlotIndex, i + 1);
            set_step(static_cast<int32_t>(load32(kSlotIndex)) < static_cast<int32_t>(kSlotCount) ? 5 : 6);
            break;
        }
        default: call_cdecl(rt, gva::InvalidateUnitSaveList, self, {unit()}); set_step(7);
    }
}

// The last write's step: true once the wait is over and the write gave 11; another result starts
// the failure pause.
bool write_done(Routine& rt, GuestVa self) {
    if (!wait_over(rt, self)) return false;
    uint32_t r;
    if (!finished(rt, r, self)) return false;
    if (r != kResultWritten) {
        set_step(kStepPause);
        return false;
    }
    return true;
}
void open_success(Routine& rt, uint32_t title, uint32_t success, uint32_t state, GuestVa self) {
    open_box_by_id(rt, title, success, kBoxSuccess, self);
    set_state(state);
    set_step(kStepResultBox);
}
}  // namespace
}  // namespace guest

// (): the step function of the selected storage dialog, once.
GUEST_FUNCTION(BuildScreenVariant, 0x0FF852) {
    constexpr GuestVa self = gva::BuildScreenVariant, kKindTargets = 0x0FF8AA;
    constexpr uint32_t kKinds = 9;
    const uint32_t i = load32(kVariantKind) - 1;
    if (i >= kKinds) return ret();
    const GuestVa target = jump_table_entry(kKindTargets, i);
    switch (target) {
        case 0x0FF877: call_cdecl(*this, gva::StepCreateSaveDialog, self); break;
        case 0x0FF87E: call_cdecl(*this, gva::StepLoadSaveDialog, self); break;
        case 0x0FF885: call_cdecl(*this, gva::StepSaveSettingsDialog, self); break;
        case 0x0FF88C: call_cdecl(*this, gva::StepSaveModeOneDialog, self); break;
        case 0x0FF893: call_cdecl(*this, gva::StepSaveModeTwoDialog, self); break;
        case 0x0FF89A: call_cdecl(*this, gva::StepSaveModeThreeDialog, self); break;
        case 0x0FF8A1: call_cdecl(*this, gva::StepSaveAllDialog, self); break;
        case 0x0FF8A6: break;
        default: return jump_indirect(target);
    }
    ret();
}

// (): the failure messages, each naming its dialog's unit when that unit is not listed.
GUEST_FUNCTION(ShowCreateSaveFailure, 0x10084B) {
    show_write_failure(*this, kCreateFailure);
    ret();
}
GUEST_FUNCTION(ShowPrepareUnitFailure, 0x10090E) {
    show_write_failure(*this, kPrepareFailure);
    ret();
}
GUEST_FUNCTION(ShowSaveModeOneFailure, 0x1017D5) {
    show_write_failure(*this, kModeOneFailure);
    ret();
}
GUEST_FUNCTION(ShowSaveModeTwoFailure, 0x101C5A) {
    show_write_failure(*this, kModeTwoFailure);
    ret();
}
GUEST_FUNCTION(ShowSaveModeThreeFailure, 0x1020DF) {
    show_write_failure(*this, kModeThreeFailure);
    ret();
}
GUEST_FUNCTION(ShowSaveSettingsFailure, 0x102690) {
    show_write_failure(*this, kSettingsFailure);
    ret();
}
GUEST_FUNCTION(ShowSaveAllFailure, 0x102DDF) {
    show_write_failure(*this, kSaveAllFailure);
    ret();
}
// The load dialog's: its unit, the box moved back to where the load was asked for (unless that
// place is unset), and the loading profile's name cleared only with the unit text.
GUEST_FUNCTION(ShowLoadFailure, 0x101304) {
    constexpr uint32_t kUnsetX = 0xBF800000;  // -1.0
    const bool unit_text = show_failure(*this, kLoadFailure, load32(kLoadUnit));
    if (load32(kLoadDialogX) != kUnsetX) {
        store32(dialog::kX, load32(kLoadDialogX));
        store32(dialog::kY, load32(kLoadDialogY));
    }
    if (unit_text) store8(descriptor(load32(kLoadProfileIndex)), 0);
    ret();
}

namespace guest {
namespace {
// Kind 1's special save names: the lists and the flag a save of that name starts with.
constexpr GuestVa kSpecialNames[7] = {0x2B4ED0, 0x2B4EE0, 0x2B4EEC, 0x2B4EFC, 0x2B4F0C, 0x2B4F18, 0x2B4F28};
constexpr uint32_t kUnlockedA[15] = {18, 38, 41, 40, 9, 32, 33, 34, 35, 36, 37, 19, 42, 43, 44};
constexpr uint32_t kListBValues = 13, kFirstListB = 51, kListAShort = 12, kListALong = 15;
constexpr GuestVa kCreateTags[4] = {0x2B4EC0, 0x2B4EC4, 0x2B4ECC, 0x2B4EC8};  // parts 0, 1, 2, 3
constexpr uint32_t kTextCreateTitle = 263;
// StartStorageOp's mode that opens the descriptor's save, creating it while its key is 0.
constexpr uint32_t kModeOpen = 2;
// The four words before the flag word that a new save takes over with the slots and lists.
constexpr uint32_t kTakenWords = 872, kTakenWordCount = 4;

void unlock_list_b() {
    for (uint32_t i = 0; i < kListBValues; ++i) store32(kDescriptor0 + kListB + 4 * i, kFirstListB + i);
}
void unlock_list_a(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) store32(kDescriptor0 + kListA + 4 * i, kUnlockedA[i]);
}

// The name of the new save against the seven special names; the first match decides.
void apply_special_names(Routine& rt, GuestVa self) {
    int32_t match = -1;
    for (int32_t i = 0; i < 7 && match < 0; ++i)
        if (call_cdecl(rt, gva::CrtStricmp, self, {kDescriptor0, kSpecialNames[i]}) == 0) match = i;
    switch (match) {
        case 0: unlock_list_b(); break;
        case 1:
        case 2: call_cdecl(rt, gva::SetProfileUnlockFlag, self); break;
        case 3: unlock_list_a(kListAShort); break;
        case 4:
        case 5:
            unlock_list_b();
            unlock_list_a(kListAShort);
            break;
        case 6:
            unlock_list_b();
            unlock_list_a(kListALong);
            call_cdecl(rt, gva::SetProfileUnlockFlag, self);
            break;
        default: break;
    }
}

// The copy question answered yes: the live data into the parts, and from the profile kept by
// the starter (profile 1) its slots, lists, flag words and part entries.
void take_over_current_data(Routine& rt, GuestVa self) {
    fill_parts(rt, kCreateTags, self);
    const GuestVa old = profile(1), d1 = descriptor(1);
    call_cdecl(rt, gva::CrtMemcpy, self, {profile(0) + kSlots, old + kSlots, kSlotsBytes});
    for (uint32_t i = 0; i < kListEntries; ++i) store32(kDescriptor0 + kListA + 4 * i, load32(d1 + kListA + 4 * i));
    for (uint32_t i = 0; i < kListEntries; ++i) store32(kDescriptor0 + kListB + 4 * i, load32(d1 + kListB + 4 * i));
    for (uint32_t i = 0; i < kTakenWordCount; ++i)
        store32(kDescriptor0 + kTakenWords + 4 * i, load32(d1 + kTakenWords + 4 * i));
    for (uint32_t i = 0; i < storage::kEntrySlots; ++i) {
        const GuestVa from = storage::header_slot(d1, i), to = storage::header_slot(kDescriptor0, i);
        for (uint32_t w = 32; w <= 40; w += 4) store32(to + w, load32(from + w));
        call_cdecl(rt, gva::CrtStrcpy, self, {to, from});
    }
}

// A question of the create dialog answered (steps -3 and 21): a unit gone closes the dialog
// whatever the answer.
bool unit_gone(Routine& rt, GuestVa self) {
    if (call_cdecl(rt, gva::IsStorageUnitReady, self, {unit()}) != 0) return false;
    set_step(kStepClose);
    return true;
}
}  // namespace
}  // namespace guest

// (): kind 1, a new save of profile 0 on its unit: the unit prepared when it holds no save area
// of the title, the copy question, the save created, the parts filled, the special names, the
// four parts and twelve slots written, the success box.
GUEST_FUNCTION(StepCreateSaveDialog, 0x0FF8CE) {
    constexpr GuestVa self = gva::StepCreateSaveDialog;
    constexpr GuestVa kBytes = 0x100784, kTargets = 0x100724;
    constexpr int32_t kBias = 99;
    constexpr uint32_t kSteps = 199;
    frame_enter();
    const GuestVa target = step_target(kBytes, kTargets, kBias, kSteps);
    const GuestVa unit_list = storage::unit_list(unit());
    uint32_t r = 0;
    switch (target) {
        case 0:
        case 0x100720: break;
        case 0x0FFB9C:  // 0: the unit's save area
            store32(kKey, 0);
            if (load32(unit_list + storage::kListListed) == 0) {
                set_step(-4);
            } else if (call_cdecl(*this, gva::IsStorageIdle, self) != 0) {
                set_state(2);
                set_step(20);
            } else {
                storage_step(*this, self);
            }
            break;
        case 0x0FF9E0:  // -4: prepare the unit?
            open_box(*this, text(*this, kTextCreateTitle, 0, self), text(*this, 557, 1, self), 0, kBoxQuestion, self);
            set_step(-3);
            break;
        case 0x0FFA26:  // -3
            storage_step(*this, self);
            unit_gone(*this, self);
            if (dialog_state() == dialog::kAccepted) {
                clear_pending(*this, self);
                if (dialog_value() == 0)
                    set_step(kStepClose);
                else if (dialog_value() == 1)
                    set_step(-2);
            } else if (dialog_state() == dialog::kCancelled) {
                clear_pending(*this, self);
                set_step(kStepClose);
            }
            break;
        case 0x0FFAA7:  // -2: the preparation
            open_progress(*this, kTextCreateTitle, 0x2B4EB0, 432, self);
            call_cdecl(*this, gva::StartStorageUnitOp, self, {unit()});
            stamp(*this, self);
            set_step(-1);
            break;
        case 0x0FFB44:  // -1: prepared, and the unit's list shows the save area
            if (!finished(*this, r, self)) break;
            if (r == kResultRead || r == kResultPrepared) {
                storage_step(*this, self);
                if (load32(unit_list + storage::kListListed) != 0) set_step(0);
            } else {
                set_step(-kStepPause);
            }
            break;
        case 0x0FF903: pause_start(*this, -1, self); break;
        case 0x0FF921: pause_count(*this, -1, self); break;
        case 0x0FF94F: pause_end(*this, gva::ShowPrepareUnitFailure, 2, self); break;
        case 0x0FFBF4:  // 20: take over the current data?
            open_box(*this, text(*this, kTextCreateTitle, 0, self), text(*this, 504, 1, self), 0, kBoxQuestion, self);
            set_step(21);
            break;
        case 0x0FFC3A:  // 21
            storage_step(*this, self);
            unit_gone(*this, self);
            if (dialog_state() == dialog::kAccepted) {
                clear_pending(*this, self);
                if (dialog_value() == 0 || dialog_value() == 1) {
                    store32(kCopyFlag, dialog_value());
                    set_step(29);
                }
            } else if (dialog_state() == dialog::kCancelled) {
                set_step(kStepClose);
            }
            break;
        case 0x0FFCCB:  // 29: the save created
            call_cdecl(*this, gva::StartStorageOp, self, {kDescriptor0, kModeOpen});
            open_progress(*this, kTextCreateTitle, 0x2B4EB8, 126, self);
            set_state(0);
            stamp(*this, self);
            set_step(1);
            break;
        case 0x0FFD70:  // 1: created; the parts filled and part 0 written
            if (!finished(*this, r, self)) break;
            if (r != kResultCreated) {
                set_step(kStepPause);
                break;
            }
            if (load32(kCopyFlag) != 0) take_over_current_data(*this, self);
            apply_special_names(*this, self);
            call_cdecl(*this, gva::StartStorageOp1, self, {kDescriptor0, kParts[0].start, 0, storage::kModeWrite});
            set_step(2);
            break;
        case 0x10047F:
        case 0x1004CF:
        case 0x10051F:
        case 0x100579:
        case 0x1005FE: write_chain(*this, self); break;
        case 0x100647:  // 7: the success box; the unit's list read again
            if (!write_done(*this, self)) break;
            store32(unit_list + storage::kListPresent, 0);
            open_success(*this, kTextCreateTitle, 480, 2, self);
            break;
        case 0x1006D7:  // 30: accepted, the new profile live
            storage_step(*this, self);
            if (dialog_state() == dialog::kAccepted) {
                call_cdecl(*this, gva::ApplyProfile, self, {0, 0});
                set_step(kStepClose);
            }
            break;
        case 0x1006FD: close(*this, self); break;
        case 0x0FF972: pause_start(*this, 1, self); break;
        case 0x0FF990: pause_count(*this, 1, self); break;
        case 0x0FF9BD: pause_end(*this, gva::ShowCreateSaveFailure, 2, self); break;
        default: frame_leave(); return jump_indirect(target);
    }
    frame_leave();
    ret();
}

namespace guest {
namespace {
// Kinds 6 to 8, one code over their own tables and handlers: a competition record written into
// its part of the save on the unit.
struct PartDialog {
    GuestVa self, bytes, targets;
    // The handlers of steps 0, 1, 50, 30, 40, 90, 91, 99 and of every other step.
    GuestVa find, wait, retry, result, closing, pause, count, failure_box, none;
    uint32_t part;
    GuestVa tag;
    uint32_t title;
    GuestVa format;
    uint32_t message, success;
    GuestVa failure;
};
constexpr uint32_t kPartSteps = 100;

// -> a handler address none of the dialog's own, which the caller jumps to; else 0.
GuestVa step_part_dialog(Routine& rt, const PartDialog& d) {
    const GuestVa self = d.self;
    frame_enter();
    const GuestVa t = step_target(d.bytes, d.targets, 0, kPartSteps);
    if (t == d.find) {
        if (call_cdecl(rt, gva::IsStorageIdle, self) != 0) {
            if (find_save(rt, self) != 0) {
                const Part& p = kParts[d.part];
                fill_part(rt, p.start, d.tag, part_source(p), p.bytes, self);
                call_cdecl(rt, kPartWrites[d.part], self, {kDescriptor0, p.start, 0, storage::kModeWrite});
                open_progress(rt, d.title, d.format, d.message, self);
                set_step(1);
                stamp(rt, self);
            } else {
                ask_retry(rt, d.title, self);
            }
        }
    } else if (t == d.wait) {
        if (write_done(rt, self)) open_success(rt, d.title, d.success, 2, self);
    } else if (t == d.retry) {
        retry_answer(rt, kStepStart, self);
    } else if (t == d.result) {
        result_box(rt, self);
    } else if (t == d.closing) {
        close(rt, self);
    } else if (t == d.pause) {
        pause_start(rt, 1, self);
    } else if (t == d.count) {
        pause_count(rt, 1, self);
    } else if (t == d.failure_box) {
        pause_end(rt, d.failure, 2, self);
    } else if (t != d.none && t != 0) {
        frame_leave();
        return t;
    }
    frame_leave();
    return 0;
}

constexpr PartDialog kModeOneDialog{gva::StepSaveModeOneDialog,
                                    0x101771,
                                    0x10174D,
                                    0x101508,
                                    0x101693,
                                    0x1014AA,
                                    0x10170C,
                                    0x101726,
                                    0x10143C,
                                    0x10145A,
                                    0x101487,
                                    0x101749,
                                    1,
                                    0x2B4F48,
                                    510,
                                    0x2B4F4C,
                                    514,
                                    516,
                                    gva::ShowSaveModeOneFailure};
constexpr PartDialog kModeTwoDialog{gva::StepSaveModeTwoDialog,
                                    0x101BF6,
                                    0x101BD2,
                                    0x10198D,
                                    0x101B18,
                                    0x10192F,
                                    0x101B91,
                                    0x101BAB,
                                    0x1018C1,
                                    0x1018DF,
                                    0x10190C,
                                    0x101BCE,
                                    2,
                                    0x2B4F5C,
                                    402,
                                    0x2B4F60,
                                    435,
                                    484,
                                    gva::ShowSaveModeTwoFailure};
constexpr PartDialog kModeThreeDialog{gva::StepSaveModeThreeDialog,
                                      0x10207B,
                                      0x102057,
                                      0x101E12,
                                      0x101F9D,
                                      0x101DB4,
                                      0x102016,
                                      0x102030,
                                      0x101D46,
                                      0x101D64,
                                      0x101D91,
                                      0x102053,
                                      3,
                                      0x2B4F70,
                                      429,
                                      0x2B4F74,
                                      436,
                                      485,
                                      gva::ShowSaveModeThreeFailure};

// Kind 5's question and its try-again question share their answer: yes goes (back) to the
// search with the front-end task's state 1.
void settings_answer(Routine& rt, GuestVa self) {
    storage_step(rt, self);
    if (dialog_state() == dialog::kAccepted) {
        if (dialog_value() == 0) {
            set_step(kStepClose);
        } else if (dialog_value() == 1) {
            clear_pending(rt, self);
            set_state(1);
            set_step(29);
        }
    } else if (dialog_state() == dialog::kCancelled) {
        set_step(kStepClose);
    }
}
}  // namespace
}  // namespace guest

// (): kinds 6, 7 and 8, the record of competition mode 1, 2 or 3 written into profile 0's save.
GUEST_FUNCTION(StepSaveModeOneDialog, 0x101413) {
    if (const GuestVa other = step_part_dialog(*this, kModeOneDialog)) return jump_indirect(other);
    ret();
}
GUEST_FUNCTION(StepSaveModeTwoDialog, 0x101898) {
    if (const GuestVa other = step_part_dialog(*this, kModeTwoDialog)) return jump_indirect(other);
    ret();
}
GUEST_FUNCTION(StepSaveModeThreeDialog, 0x101D1D) {
    if (const GuestVa other = step_part_dialog(*this, kModeThreeDialog)) return jump_indirect(other);
    ret();
}

// (): kind 5, the settings written into profile 0's save after a question; the front-end task
// follows it by the variant state (1 running or failed, 3 written).
GUEST_FUNCTION(StepSaveSettingsDialog, 0x1021A2) {
    constexpr GuestVa self = gva::StepSaveSettingsDialog, kBytes = 0x10262C, kTargets = 0x1025FC;
    constexpr uint32_t kTitle = 473, kLanguageWithOwnFormat = 4;
    frame_enter();
    const GuestVa target = step_target(kBytes, kTargets, 0, kPartSteps);
    switch (target) {
        case 0:
        case 0x1025F8: break;
        case 0x1022A1:  // 0
            if (call_cdecl(*this, gva::IsStorageIdle, self) != 0) set_step(20);
            break;
        case 0x1022BE:  // 20: write the settings into the save?
            call_cdecl(*this, gva::CrtSprintf, self, {kDialogText, text(*this, 536, 1, self), kDescriptor0});
            open_box(*this, text(*this, kTitle, 0, self), kDialogText, 0, 0x102, self);
            call_cdecl(*this, gva::SetDialogTextScale, self, {0x3F800000});  // 1.0
            set_step(21);
            break;
        case 0x10232B:  // 21
        case 0x102239:  // 50
            settings_answer(*this, self);
            break;
        case 0x102394:  // 29: the save found, part 0 filled and written
            if (find_save(*this, self) != 0) {
                fill_part(*this, kParts[0].start, 0x2B4F84, kLiveSettings, kSettingsBytes, self);
                call_cdecl(*this, gva::StartStorageOp1, self, {kDescriptor0, kParts[0].start, 0, storage::kModeWrite});
                const GuestVa format = load32(kLiveSettings) == kLanguageWithOwnFormat ? 0x2B4F88 : 0x2B4F94;
                open_progress(*this, kTitle, format, 475, self);
                set_step(1);
                stamp(*this, self);
            } else {
                ask_retry(*this, kTitle, self);
            }
            break;
        case 0x102542:  // 1
            if (write_done(*this, self)) open_success(*this, kTitle, 483, 3, self);
            break;
        case 0x1025BB: result_box(*this, self); break;
        case 0x1025D5: close(*this, self); break;
        case 0x1021CB: pause_start(*this, 1, self); break;
        case 0x1021E9: pause_count(*this, 1, self); break;
        case 0x102216: pause_end(*this, gva::ShowSaveSettingsFailure, 1, self); break;
        default: frame_leave(); return jump_indirect(target);
    }
    frame_leave();
    ret();
}

// (): kind 9, all of profile 0 written into its save: the four parts filled from the live data,
// written in order, then the twelve slots.
GUEST_FUNCTION(StepSaveAllDialog, 0x102753) {
    constexpr GuestVa self = gva::StepSaveAllDialog, kBytes = 0x102D7B, kTargets = 0x102D3F;
    constexpr GuestVa kTags[4] = {0x2B4FAC, 0x2B4FB0, 0x2B4FB8, 0x2B4FB4};  // parts 0, 1, 2, 3
    constexpr uint32_t kTitle = 530;
    frame_enter();
    const GuestVa target = step_target(kBytes, kTargets, 0, kPartSteps);
    switch (target) {
        case 0:
        case 0x102D3B: break;
        case 0x102848:  // 0: the save found, the progress box
            if (call_cdecl(*this, gva::IsStorageIdle, self) == 0) break;
            if (find_save(*this, self) != 0) {
                open_progress(*this, kTitle, 0x2B4FA4, 272, self);
                set_step(1);
                stamp(*this, self);
            } else {
                ask_retry(*this, kTitle, self);
            }
            break;
        case 0x102993:  // 1: the parts filled, part 0 written
            if (call_cdecl(*this, gva::IsStorageIdle, self) == 0) break;
            fill_parts(*this, kTags, self);
            call_cdecl(*this, gva::StartStorageOp1, self, {kDescriptor0, kParts[0].start, 0, storage::kModeWrite});
            set_step(2);
            break;
        case 0x102ABD:
        case 0x102B0D:
        case 0x102B5D:
        case 0x102BB7:
        case 0x102C3C: write_chain(*this, self); break;
        case 0x102C85:  // 7
            if (write_done(*this, self)) open_success(*this, kTitle, 482, 2, self);
            break;
        case 0x102CFE: result_box(*this, self); break;
        case 0x102D18: close(*this, self); break;
        case 0x1027EA: retry_answer(*this, kStepStart, self); break;
        case 0x10277C: pause_start(*this, 1, self); break;
        case 0x10279A: pause_count(*this, 1, self); break;
        case 0x1027C7: pause_end(*this, gva::ShowSaveAllFailure, 2, self); break;
        default: frame_leave(); return jump_indirect(target);
    }
    frame_leave();
    ret();
}

namespace guest {
namespace {
// Kind 2's words and the profile it loads into.
constexpr GuestVa kLoadResultCheck = 0x389AD0, kLoadSlotIndex = 0x389AC4, kLoadFocusColumn = 0x389BD8,
                  kLoadContentCategory = 0x3899B0, kLoadStartWord = 0x3B3004;
constexpr GuestVa kSelectColumn = 0x36D1DC, kSelectLine = 0x36D1D8;
constexpr GuestVa kChoiceLists = 0x34A910;
constexpr uint32_t kChoiceListBytes = 316;
constexpr uint32_t kLoadTitle = 53, kUnsetX = 0xBF800000;  // -1.0

uint32_t load_profile() {
    return load32(kLoadProfileIndex);
}
GuestVa load_descriptor() {
    return descriptor(load_profile());
}
GuestVa load_part(uint32_t part) {
    return kParts[part].start + kProfileBytes * load_profile();
}

// The load dialog's boxes at the place the load was asked for, unless that place is unset.
void place_box() {
    if (load32(kLoadDialogX) == kUnsetX) return;
    store32(dialog::kX, load32(kLoadDialogX));
    store32(dialog::kY, load32(kLoadDialogY));
}

// A read's result once the storage is idle: false while it runs or (to the failure pause) when
// the last operation gave neither 12 nor 10.
bool read_done(Routine& rt, GuestVa self) {
    uint32_t r;
    if (!finished(rt, r, self)) return false;
    if (load32(kLoadResultCheck) != 0 && r != kResultRead && r != kResultCreated) {
        set_step(kStepPause);
        return false;
    }
    return true;
}
}  // namespace
}  // namespace guest

// (): kind 2, a save read from its unit into profile k: after an optional question, the profile
// reset and named from the unit's list entry, the save opened, its four parts and its named slots
// read, the profile's choice list rebuilt, and (with the question) the success box.
GUEST_FUNCTION(StepLoadSaveDialog, 0x1009CA) {
    constexpr GuestVa self = gva::StepLoadSaveDialog, kBytes = 0x10129E, kTargets = 0x101256;
    constexpr uint32_t kSteps = 102, kLocalText = 68, kLocalWord = 4;
    frame_enter(kLocalText);
    const GuestVa target = step_target(kBytes, kTargets, 0, kSteps);
    const GuestVa d = load_descriptor();
    switch (target) {
        case 0:
        case 0x101252: break;
        case 0x100AAD:  // 0
            if (call_cdecl(*this, gva::IsStorageIdle, self) != 0) {
                set_state(2);
                set_step(20);
                store32(kLoadStartWord, 0);
            }
            break;
        case 0x100ADE:  // 20: load this save?
            if (load32(kLoadAskFirst) != 0) {
                open_box(*this, text(*this, kLoadTitle, 0, self), text(*this, 505, 1, self), 0, kBoxQuestion, self);
                place_box();
                set_step(21);
            } else {
                set_step(29);
            }
            break;
        case 0x100B5B:  // 21
            storage_step(*this, self);
            if (call_cdecl(*this, gva::IsStorageUnitReady, self, {load32(kLoadUnit)}) == 0) set_step(101);
            if (dialog_state() == dialog::kAccepted) {
                clear_pending(*this, self);
                if (dialog_value() == 0)
                    set_step(101);
                else if (dialog_value() == 1)
                    set_step(29);
            } else if (dialog_state() == dialog::kCancelled) {
                set_step(101);
            }
            break;
        case 0x100BE8: {  // 29: the profile reset and named after the save, the save opened
            call_cdecl(*this, gva::ResetSaveProfile, self, {load_profile()});
            const GuestVa e =
                call_cdecl(*this, gva::GetUnitSave, self, {load32(kLoadUnitByte) & 0xFF, load32(kLoadSaveIndex)});
            if (!save_readable(e)) {
                set_step(kStepPause);
                break;
            }
            store8(d + storage::kHdrUnit, static_cast<uint8_t>(load32(kLoadUnitByte)));
            store32(d + storage::kHdrKey, load32(e + storage::kHdrKey));
            call_cdecl(*this, gva::CrtStrcpy, self, {d + storage::kHdrName, e});
            call_cdecl(*this, gva::StartStorageOp, self, {d, kModeOpen});
            open_progress(*this, kLoadTitle, 0x2B4F38, 273, self);
            place_box();
            store32(kLoadResultCheck, 1);
            set_state(0);
            set_step(1);
            stamp(*this, self);
            break;
        }
        case 0x100D7B:  // 1: opened; part 0 read, while the save has a key
            if (!read_done(*this, self)) break;
            if (load32(d + storage::kHdrKey) == 0) {
                set_step(kStepPause);
                break;
            }
            call_cdecl(*this, gva::StartStorageOp1, self, {d, load_part(0), 0, storage::kModeRead});
            store32(kLoadResultCheck, 1);
            set_step(2);
            break;
        case 0x100E37:  // 2, 3, 4: parts 1, 2 and 3
        case 0x100ECF:
        case 0x100F67: {
            if (!read_done(*this, self)) break;
            const int32_t s = step();
            call_cdecl(*this, kPartWrites[s - 1], self,
                       {d, load_part(static_cast<uint32_t>(s - 1)), 0, storage::kModeRead});
            store32(kLoadResultCheck, 1);
            set_step(s + 1);
            break;
        }
        case 0x100FFF:  // 5
            if (!read_done(*this, self)) break;
            store32(kLoadSlotIndex, 0);
            set_step(6);
            break;
        case 0x101052: {  // 6: the next named slot, or the end of the reads
            const int32_t i = static_cast<int32_t>(load32(kLoadSlotIndex));
            if (i < static_cast<int32_t>(kSlotCount) &&
                load8(storage::header_slot(d, 4 + static_cast<uint32_t>(i))) != 0) {
                const uint32_t slot = static_cast<uint32_t>(i);
                call_cdecl(*this, gva::StartStorageOp5, self,
                           {d, profile(load_profile()) + kSlots + kSlotBytes * slot, slot, storage::kModeRead});
                set_step(7);
                break;
            }
            if (!wait_over(*this, self)) break;
            call_cdecl(*this, gva::BuildChoiceList, self,
                       {d, kChoiceLists + kChoiceListBytes * load_profile(), load_profile()});
            if (load32(kLoadAskFirst) != 0) {
                open_box_by_id(*this, kLoadTitle, 481, kBoxSuccess, self);
                place_box();
                set_state(2);
                set_step(kStepResultBox);
            } else {
                call_cdecl(*this, gva::ApplyProfileSettings, self);
                set_step(kStepClose);
            }
            break;
        }
        case 0x10118B: {  // 7: a slot read
            uint32_t r;
            if (!finished(*this, r, self)) break;
            if (r != kResultRead) {
                set_step(kStepPause);
                break;
            }
            store32(kLoadSlotIndex, load32(kLoadSlotIndex) + 1);
            set_step(6);
            break;
        }
        case 0x1011D2:  // 30: the success box; accepted, the loaded profile live
            store32(kLoadFocusColumn, load32(kSelectColumn));
            call_cdecl(*this, gva::DescribeSaveContentLine, self,
                       {load32(kSelectLine), cpu.ebp - kLocalText, kLoadContentCategory, cpu.ebp - kLocalWord});
            storage_step(*this, self);
            if (dialog_state() == dialog::kAccepted) {
                call_cdecl(*this, gva::ApplyProfile, self, {load_profile(), load32(kLoadSide)});
                set_step(kStepClose);
            }
            break;
        case 0x10122F: close(*this, self); break;
        case 0x1009FF: pause_start(*this, 1, self); break;
        case 0x100A1D: pause_count(*this, 1, self); break;
        case 0x100A4A: pause_end(*this, gva::ShowLoadFailure, 2, self); break;
        case 0x100A6D:  // 101: cancelled; the box marked answered for the caller to close
            clear_pending(*this, self);
            storage_step(*this, self);
            set_state(2);
            store32(dialog::kState, dialog::kAccepted);
            store8(d + storage::kHdrName, 0);
            set_step(kStepFailed);
            break;
        default: frame_leave(); return jump_indirect(target);
    }
    frame_leave();
    ret();
}
