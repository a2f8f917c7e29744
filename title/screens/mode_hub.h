#pragma once
// The hub menu of a competition mode (1 and 3): its entries locked while no competition of the
// mode runs (entry 1 also once it has finished), the question before a new competition replaces
// the running one, and after a result of the mode the save question and the information box,
// which the back button does not close. One code over each mode's words, texts and routines.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/storage_variant.h"

namespace screens {
struct ModeHub {
    uint32_t mode;
    GuestVa phase, record_pointer;
    // Texts: the save question's title and body after a played match and for a new competition,
    // the information box's title, the new-competition question's title and body.
    uint32_t save_title, save_body, new_save_title, new_save_body, info_title, question_title, question_body;
    uint32_t team_choice_screen;
    // GetText and OpenScreen (flow routines the mode's file names), the save starter, the
    // screen's own information box and locks.
    GuestVa get_text, open_screen, start_save, show_info, lock_entries;
};
}  // namespace screens

namespace guest {
namespace mode_hub {
using screens::ModeHub;
namespace dialog = screens::dialog;
inline constexpr GuestVa kCompetitionMode = 0x368338, kResultRecorded = 0x3685A8, kOpponentIndex = 0x368340,
                         kInfoPending = 0x368554, kInfoShown = 0x368558, kInfoVariant = 0x368560;
inline constexpr GuestVa kCursor = 0x34AFCC, kEntryFlags = 0x34B244, kMessageText = 0x36CF98;
inline constexpr uint32_t kDisabled = 1, kActive = 4, kFinished = 8;
inline constexpr uint32_t kPhaseNewRun = 0, kPhaseSave = 1, kPhaseInfo = 2;

// The mode's record while a competition of it exists, else 0.
inline GuestVa active_record(const ModeHub& h) {
    const GuestVa rec = load32(h.record_pointer);
    return rec != 0 && load32(rec + kActive) != 0 ? rec : 0;
}
inline void disable_entry(uint32_t entry) {
    store32(kEntryFlags + 4 * entry, load32(kEntryFlags + 4 * entry) | kDisabled);
}
inline void open_by_id(Routine& rt, uint32_t title, uint32_t body, uint32_t flags, GuestVa self) {
    call_cdecl(rt, gva::OpenScreenDialogById, self,
               {title, body, 0, flags, 0, 0, screens::variant::kEditMax, screens::variant::kEditWidth});
}

inline void lock_entries(const ModeHub& h) {
    const GuestVa rec = active_record(h);
    if (rec != 0) {
        if (load32(rec + kFinished) != 0) disable_entry(1);
    } else {
        disable_entry(1);
        disable_entry(2);
    }
    if ((load32(kEntryFlags + 4 * load32(kCursor)) & kDisabled) != 0) store32(kCursor, 0);
}

inline void show_info(Routine& rt, const ModeHub& h) {
    if (load32(kCompetitionMode) == h.mode && load32(kInfoPending) != 0 && load32(kInfoShown) == 0) {
        store32(kInfoShown, 1);
        open_by_id(rt, h.info_title, load32(kInfoVariant) == 0 ? 427 : 426, dialog::kMessage, h.show_info);
        store32(h.phase, kPhaseInfo);
    }
}

// The set-up's result step: after a result of the mode the save question, or without a profile
// the information box.
inline void after_result(Routine& rt, const ModeHub& h, GuestVa self) {
    if (load32(kCompetitionMode) != h.mode || load32(kResultRecorded) != 1) return;
    store32(kResultRecorded, 0);
    if (call_cdecl(rt, gva::IsProfileInUse, self, {0}) == 0) {
        call_cdecl(rt, h.show_info, self);
        return;
    }
    const bool new_run = load32(kOpponentIndex) == 0xFFFFFFFF;
    const GuestVa format = call_cdecl(rt, h.get_text, self, {new_run ? h.new_save_body : h.save_body, 1});
    call_cdecl(rt, gva::CrtSprintf, self, {kMessageText, format, screens::profile::descriptor(0)});
    const GuestVa title = call_cdecl(rt, h.get_text, self, {new_run ? h.new_save_title : h.save_title, 0});
    call_cdecl(
        rt, gva::OpenScreenDialog, self,
        {title, kMessageText, 0, dialog::kYesNo, 0, 0, screens::variant::kEditMax, screens::variant::kEditWidth});
    store32(h.phase, kPhaseSave);
}

// (code, pad) -> 0: accept on entry 0 of a running, unfinished competition asks first.
inline void button(Routine& rt, const ModeHub& h, uint32_t code, GuestVa self) {
    const GuestVa rec = active_record(h);
    if ((code & dialog::kAccept) != 0 && load32(kCursor) == 0 && rec != 0 && load32(rec + kFinished) == 0) {
        open_by_id(rt, h.question_title, h.question_body, dialog::kYesNo | dialog::kBodyForm1, self);
        store32(h.phase, kPhaseNewRun);
    }
    cpu.eax = 0;
}

// -> 1 while the save runs, else 0 after answering the open box and locking again.
inline void frame(Routine& rt, const ModeHub& h, GuestVa self) {
    bool ended = false;
    if (drive_screen_variant(rt, self, &ended)) {
        if (ended) call_cdecl(rt, h.show_info, self);
        cpu.eax = 1;
        return;
    }
    if (load32(dialog::kState) != dialog::kNone) {
        call_cdecl(rt, gva::StorageScreenStep, self);
        const uint32_t state = load32(dialog::kState), value = load32(dialog::kValue0);
        switch (load32(h.phase)) {
            case kPhaseNewRun:
                if (load32(kCursor) != 0) break;
                if (state == dialog::kAccepted) {
                    call_cdecl(rt, gva::ScreenClearPending, self);
                    if (value == 1) call_cdecl(rt, h.open_screen, self, {h.team_choice_screen});
                } else if (state == dialog::kCancelled) {
                    call_cdecl(rt, gva::ScreenClearPending, self);
                }
                break;
            case kPhaseSave:
                if (state == dialog::kAccepted) {
                    call_cdecl(rt, gva::ScreenClearPending, self);
                    if (value == 0)
                        call_cdecl(rt, h.show_info, self);
                    else if (value == 1)
                        call_cdecl(rt, h.start_save, self);
                } else if (state == dialog::kCancelled) {
                    store32(dialog::kState, dialog::kOpen);
                }
                break;
            case kPhaseInfo:
                if (state == dialog::kAccepted)
                    call_cdecl(rt, gva::ScreenClearPending, self);
                else if (state == dialog::kCancelled)
                    store32(dialog::kState, dialog::kOpen);
                break;
            default: break;
        }
    }
    call_cdecl(rt, h.lock_entries, self);
    cpu.eax = 0;
}
}  // namespace mode_hub
}  // namespace guest
