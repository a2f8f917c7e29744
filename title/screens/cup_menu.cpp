// Screen 28, the knockout cup's hub: a cursor-list menu the screen manager draws and drives.
// Entry 1 is locked while no cup runs; accepting entry 0 while one runs asks first whether it
// may be replaced; after a result or a new cup the player is asked whether to save the cup, and
// once the participants' part of the cup is over a box names the winner. Each call pushes the
// calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_steps.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"

// Routines of the flow, which stands beside this one in the layer order: named here rather than
// by including its headers.
GUEST_EXTERN(GetText, 0x0F093B)

namespace guest {
namespace {
using namespace screens;
using namespace screens::cup;

// Which question the screen has open: 0 a new cup, 1 saving, 2 the winner box (3 has a rule
// but nothing opens it).
constexpr GuestVa kPhase = 0x36D284;
constexpr uint32_t kNewCupQuestion = 0, kSaveQuestion = 1, kWinnerBox = 2, kPhases = 4;
constexpr GuestVa kPhaseTable = 0x0FB209;
constexpr GuestVa kCursorList = 0x2B3EEC;
constexpr uint32_t kEntriesScreen = 29;
constexpr uint32_t kNewCupTitle = 401, kRunningTitle = 402, kRunningBody = 412, kWinnerTitle = 424,
                   kNoWinnerBody = 427, kWinnerFormat = 472, kSavedRunningFormat = 548, kSaveNewFormat = 550;
constexpr uint32_t kNewCup = 0xFFFFFFFF;

bool cup_runs() {
    const GuestVa record = load32(kRecordWord);
    return record != 0 && load32(record + kRunning) != 0 && load32(record + kFinished) == 0;
}

void open_dialog(Routine& rt, GuestVa opener, uint32_t title, uint32_t body, uint32_t flags, GuestVa self) {
    call_cdecl(rt, opener, self, {title, body, 0, flags, 0, 0, kDialogEditMax, kDialogEditWidth});
}
}  // namespace
}  // namespace guest

// () -> 1
GUEST_FUNCTION(ModeTwoMenuSetup, 0x0FAD03) {
    constexpr GuestVa self = gva::ModeTwoMenuSetup;
    frame_enter();
    call_cdecl(*this, gva::StartScreenItemEffects, self);
    call_cdecl(*this, gva::SetCursorList, self, {kCursorList});
    call_cdecl(*this, gva::InitScreenItemEffects, self);
    store32(kPhase, kNewCupQuestion);
    store32(kVariantRequest, 0);
    if (load32(kCompetitionMode) == kCupMode && load32(kResultRecorded) == 1) {
        store32(kResultRecorded, 0);
        if (call_cdecl(*this, gva::IsProfileInUse, self, {0}) == 0) {
            call_cdecl(*this, gva::ShowModeTwoInfo, self);
        } else {
            const uint32_t format = call_cdecl(
                *this, gva::GetText, self, {load32(kOpponentIndex) == kNewCup ? kSaveNewFormat : kSavedRunningFormat, 1});
            call_cdecl(*this, gva::CrtSprintf, self, {kMessageText, format, profile_name(0)});
            const uint32_t title = call_cdecl(
                *this, gva::GetText, self, {load32(kOpponentIndex) == kNewCup ? kNewCupTitle : kRunningTitle, 0});
            open_dialog(*this, gva::OpenScreenDialog, title, kMessageText, dialog::kYesNo, self);
            store32(kPhase, kSaveQuestion);
        }
    }
    call_cdecl(*this, gva::ModeTwoMenuLockEntries, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (): entry 1 locked unless a cup runs; a cursor on a locked entry goes to entry 0.
GUEST_FUNCTION(ModeTwoMenuLockEntries, 0x0FAE2B) {
    frame_enter();
    if (!cup_runs()) store32(kCursorEntryFlags + 4, load32(kCursorEntryFlags + 4) | kRowUnavailable);
    if (load32(kCursorEntryFlags + 4 * load32(kCursorIndex)) & kRowUnavailable) store32(kCursorIndex, 0);
    frame_leave();
    ret();
}

// (): the winner box, once, when the cup's part for the participants is over.
GUEST_FUNCTION(ShowModeTwoInfo, 0x0FAE92) {
    constexpr GuestVa self = gva::ShowModeTwoInfo;
    frame_enter();
    if (load32(kCompetitionMode) == kCupMode && load32(kResultInfoPending) != 0 && load32(kResultInfoShown) == 0) {
        store32(kResultInfoShown, 1);
        if (load32(kResultInfoVariant) == 0) {
            open_dialog(*this, gva::OpenScreenDialogById, kWinnerTitle, kNoWinnerBody, dialog::kMessage, self);
        } else {
            const uint32_t format = call_cdecl(*this, gva::GetText, self, {kWinnerFormat, 1});
            call_cdecl(*this, gva::CrtSprintf, self, {kMessageText, format, kResultInfoName});
            const uint32_t title = call_cdecl(*this, gva::GetText, self, {kWinnerTitle, 0});
            open_dialog(*this, gva::OpenScreenDialog, title, kMessageText, dialog::kMessage, self);
        }
        store32(kPhase, kWinnerBox);
    }
    frame_leave();
    ret();
}

// (code, pad) -> 0: the cursor list's own handling follows for every button. Accept on entry 0
// while a cup runs asks first (yes opens the entries screen).
GUEST_FUNCTION(ModeTwoMenuButton, 0x0FAF4C) {
    constexpr GuestVa self = gva::ModeTwoMenuButton;
    frame_enter();
    if ((arg32(0) & dialog::kAccept) && load32(kCursorIndex) == 0 && cup_runs()) {
        open_dialog(*this, gva::OpenScreenDialogById, kNewCupTitle, kRunningBody, dialog::kYesNo | dialog::kBodyForm1,
                    self);
        store32(kPhase, kNewCupQuestion);
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// () -> 1 while a storage dialog runs, else 0.
GUEST_FUNCTION(ModeTwoMenuFrame, 0x0FB089) {
    constexpr GuestVa self = gva::ModeTwoMenuFrame;
    frame_enter();
    if (load32(kVariantRequest) != 0) {
        if (load32(kVariantKind) == 0) {
            call_cdecl(*this, gva::ScreenClearPending, self);
            store32(kVariantRequest, 0);
            call_cdecl(*this, gva::ShowModeTwoInfo, self);
        } else if (static_cast<int32_t>(load32(kVariantStep)) >= kVariantFinished &&
                   load32(dialog::kState) == dialog::kAccepted) {
            call_cdecl(*this, gva::ScreenClearPending, self);
            store32(kVariantState, 0);
            store32(kVariantKind, 0);
        } else {
            call_cdecl(*this, gva::BuildScreenVariant, self);
        }
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    if (load32(dialog::kState) != dialog::kNone) {
        call_cdecl(*this, gva::StorageScreenStep, self);
        const uint32_t state = load32(dialog::kState);
        const bool accepted = state == dialog::kAccepted, cancelled = state == dialog::kCancelled;
        const uint32_t phase = load32(kPhase);
        if (phase <= kPhases - 1) {
            switch (body_case(self, kPhaseTable, kPhases, phase)) {
                case 0:  // a new cup: yes opens the entries screen
                    if (load32(kCursorIndex) == 0) {
                        if (accepted) {
                            call_cdecl(*this, gva::ScreenClearPending, self);
                            if (load32(dialog::kValue0) == 1) call_cdecl(*this, gva::OpenScreen, self, {kEntriesScreen});
                        } else if (cancelled) {
                            call_cdecl(*this, gva::ScreenClearPending, self);
                        }
                    }
                    break;
                case 1:  // saving: no goes on to the winner box; back is refused
                    if (accepted) {
                        call_cdecl(*this, gva::ScreenClearPending, self);
                        if (load32(dialog::kValue0) == 0)
                            call_cdecl(*this, gva::ShowModeTwoInfo, self);
                        else if (load32(dialog::kValue0) == 1)
                            call_cdecl(*this, gva::StartSaveModeTwoDialog, self);
                    } else if (cancelled) {
                        store32(dialog::kState, dialog::kOpen);
                    }
                    break;
                case 2:  // the winner box: back is refused
                    if (accepted)
                        call_cdecl(*this, gva::ScreenClearPending, self);
                    else if (cancelled)
                        store32(dialog::kState, dialog::kOpen);
                    break;
                case 3:
                    if (accepted || cancelled) call_cdecl(*this, gva::ScreenClearPending, self);
                    break;
                default: frame_leave(); return jump_indirect(load32(kPhaseTable + 4 * phase));
            }
        }
    }
    call_cdecl(*this, gva::ModeTwoMenuLockEntries, self);
    cpu.eax = 0;
    frame_leave();
    ret();
}
