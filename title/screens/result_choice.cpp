// Screen 20, the result the player decides for a competition match: a chooser of a win of
// either side and, where the competition allows it, a draw; the result recorded; an information
// box when it has news; then the question whether to save the competition into the profile
// (no puts the competition back as the profile holds it). The competition's hub follows, after
// the save's storage flow when the player chose to save. Each call pushes the routine's entry.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"

// Routines of the flow, which stands beside this one in the layer order: named here rather than
// by including its headers.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(FinishMatchForMode, 0x0EBBFB)
GUEST_EXTERN(OpenScreenForMode, 0x0EBC6F)

namespace guest {
namespace {
using namespace screens;

// Which box is open: the chooser, the information box, the save question.
constexpr GuestVa kPhase = 0x36D1D4;
constexpr uint32_t kChooserOpen = 0, kInfoOpen = 1, kSaveOpen = 2;
constexpr GuestVa kDrawAllowed = 0x36846C, kRecordedScores = 0x368458;
// The values' two description lines (win of side 0, win of side 1), the draw's second line.
constexpr GuestVa kValueLines[2][2] = {{0x368350, 0x3683D0}, {0x368390, 0x368410}};
constexpr GuestVa kDrawSecondLine = 0x36D212;
constexpr uint32_t kDrawFirstLine = 466, kDrawValue = 2;
constexpr uint32_t kLineBytes = 64;
constexpr GuestVa kChooserTitle = 0x2B3D48, kChooserBody = 0x2B3D38, kTitleText = 0x36CE70, kWinnerFormat = 0x2B3D54;
constexpr uint32_t kInfoTitles[3] = {513, 424, 425}, kSaveTitles[3] = {510, 402, 429};
constexpr uint32_t kNoNewsBody = 427, kNewsBody = 426, kSaveBody = 548;

uint32_t mode() { return load32(kCompetitionMode); }
// Mode 1, 2 or 3 as an index 0..2 (another mode takes the third).
uint32_t by_mode() { return mode() == 1 ? 0 : mode() == kCupMode ? 1 : 2; }

void open_dialog(Routine& rt, uint32_t title, uint32_t body, uint32_t flags, uint32_t count, GuestVa self) {
    call_cdecl(rt, gva::OpenScreenDialog, self, {title, body, 0, flags, count, 0, kDialogEditMax, kDialogEditWidth});
}

// A text used as a format of no arguments into the 64-byte local: the local's bound holds
// whatever a description line built from a save's team names says.
void format_line(GuestVa local, GuestVa format) {
    guest_barrier();
    guest_vsnprintf(local, kLineBytes, format, cpu.esp);
    guest_barrier();
}
}  // namespace
}  // namespace guest

// () -> 1
GUEST_FUNCTION(ResultChoiceSetup, 0x0F6847) {
    constexpr GuestVa self = gva::ResultChoiceSetup;
    call_cdecl(*this, gva::InitScreenItemEffects, self);
    call_cdecl(*this, gva::OpenResultChooser, self);
    store32(kVariantRequest, 0);
    cpu.eax = 1;
    ret();
}

// (): the chooser of two values, three when a draw is allowed.
GUEST_FUNCTION(OpenResultChooser, 0x0F6865) {
    store32(kPhase, kChooserOpen);
    open_dialog(*this, kChooserTitle, kChooserBody, dialog::kChooser, load32(kDrawAllowed) != 0 ? 3 : 2,
                gva::OpenResultChooser);
    ret();
}

// () -> 1: the box, and while the chooser is open the two lines of the chosen value.
GUEST_FUNCTION(ResultChoiceDraw, 0x0F68A3) {
    constexpr GuestVa self = gva::ResultChoiceDraw;
    frame_enter(kLineBytes);
    const GuestVa line = cpu.ebp - kLineBytes;
    if (call_cdecl(*this, gva::RunScreenFrame, self) != 0 && load32(kPhase) == kChooserOpen) {
        const uint32_t value = load32(dialog::kValue0);
        const GuestVa first = value < kDrawValue ? kValueLines[value][0]
                                                 : call_cdecl(*this, gva::GetText, self, {kDrawFirstLine, 0});
        format_line(line, first);
        call_cdecl(*this, gva::DrawDialogRow0Text, self, {line, 0});
        format_line(line, value < kDrawValue ? kValueLines[value][1] : kDrawSecondLine);
        call_cdecl(*this, gva::DrawDialogNoteText, self, {line, 7});
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// () -> 1: the save's storage flow while it runs, else the answer to the open box.
GUEST_FUNCTION(ResultChoiceFrame, 0x0F69AA) {
    constexpr GuestVa self = gva::ResultChoiceFrame;
    frame_enter();
    if (load32(kVariantRequest) != 0) {
        if (load32(kVariantKind) != 0) {
            if (static_cast<int32_t>(load32(kVariantStep)) >= kVariantFinished &&
                load32(dialog::kState) == dialog::kAccepted) {
                call_cdecl(*this, gva::ScreenClearPending, self);
                store32(kVariantState, 0);
                store32(kVariantKind, 0);
            } else {
                call_cdecl(*this, gva::BuildScreenVariant, self);
            }
        } else {
            store32(kVariantRequest, 0);
            call_cdecl(*this, gva::OpenScreenForMode, self);
        }
    } else if (load32(dialog::kState) != dialog::kNone) {
        const bool accepted = load32(dialog::kState) == dialog::kAccepted;
        const bool cancelled = load32(dialog::kState) == dialog::kCancelled;
        const uint32_t value = load32(dialog::kValue0);
        switch (load32(kPhase)) {
            case kChooserOpen:
                if (accepted) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                    // Two goals for the winner, two each for a draw.
                    if (value <= kDrawValue) {
                        store32(kRecordedScores, value == 1 ? 0 : 2);
                        store32(kRecordedScores + 4, value == 0 ? 0 : 2);
                    }
                    call_cdecl(*this, gva::FinishMatchForMode, self);
                    call_cdecl(*this, gva::ShowResultInfo, self);
                } else if (cancelled) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                    call_cdecl(*this, gva::OpenResultChooser, self);
                }
                break;
            case kInfoOpen:
                if (accepted) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                    call_cdecl(*this, gva::AskSaveCompetition, self);
                }
                break;
            case kSaveOpen:
                if (accepted) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                    const GuestVa restore[3] = {gva::ApplyProfilePart1, gva::ApplyProfilePart2, gva::ApplyProfilePart3};
                    const GuestVa save[3] = {gva::StartSaveModeOneDialog, gva::StartSaveModeTwoDialog,
                                             gva::StartSaveModeThreeDialog};
                    const bool known = mode() >= 1 && mode() <= 3;
                    if (value == 0) {
                        if (known) call_cdecl(*this, restore[mode() - 1], self);
                        call_cdecl(*this, gva::OpenScreenForMode, self);
                    } else if (value == 1 && known) {
                        call_cdecl(*this, save[mode() - 1], self);
                    }
                } else if (cancelled) {
                    store32(dialog::kState, dialog::kOpen);
                }
                break;
            default: break;
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (): the information box when the result has news, else straight on to the save question.
GUEST_FUNCTION(ShowResultInfo, 0x0F6CE9) {
    constexpr GuestVa self = gva::ShowResultInfo;
    frame_enter();
    if (load32(kResultInfoPending) == 0) {
        call_cdecl(*this, gva::AskSaveCompetition, self);
    } else {
        const uint32_t format = call_cdecl(*this, gva::GetText, self, {kInfoTitles[by_mode()], 0});
        call_cdecl(*this, gva::CrtSprintf, self, {kTitleText, format});
        store32(kPhase, kInfoOpen);
        uint32_t body;
        if (load32(kResultInfoVariant) == 0) {
            body = call_cdecl(*this, gva::GetText, self, {kNoNewsBody, 0});
        } else if (mode() != kCupMode) {
            body = call_cdecl(*this, gva::GetText, self, {kNewsBody, 0});
        } else {
            call_cdecl(*this, gva::CrtSprintf, self, {kMessageText, kWinnerFormat, kResultInfoName});
            body = kMessageText;
        }
        open_dialog(*this, kTitleText, body, dialog::kMessage, 0, self);
    }
    frame_leave();
    ret();
}

// (): the question whether to save the competition into profile 0; without a profile the hub.
GUEST_FUNCTION(AskSaveCompetition, 0x0F6BAB) {
    constexpr GuestVa self = gva::AskSaveCompetition;
    frame_enter();
    if (call_cdecl(*this, gva::IsProfileInUse, self, {0}) == 0) {
        call_cdecl(*this, gva::OpenScreenForMode, self);
    } else {
        if (mode() >= 1 && mode() <= 3) {
            const uint32_t format = call_cdecl(*this, gva::GetText, self, {kSaveBody, 1});
            call_cdecl(*this, gva::CrtSprintf, self, {kMessageText, format, profile_name(0)});
            const uint32_t title = call_cdecl(*this, gva::GetText, self, {kSaveTitles[by_mode()], 0});
            open_dialog(*this, title, kMessageText, dialog::kYesNo, 0, self);
        }
        store32(kPhase, kSaveOpen);
    }
    frame_leave();
    ret();
}
