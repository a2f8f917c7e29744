// The five screen-event dispatchers of the front end above screen 18: the handlers of screens 20,
// 38 and 39 are called directly, every other number is offered to the mode-one, cup and
// mode-three groups in that order, the first group that answers nonzero ending the dispatch.
// Buttons and pad states go to the dialog box first. Each call pushes the dispatcher's own entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/screens/screens_a_names.h"

// The empty handlers of screens 20 and 38: entries of the shared stubs, named by this file.
GUEST_EXTERN(ProfileMenuDraw, 0x0F495A)
GUEST_EXTERN(ProfileMenuPadState, 0x0F4A56)
GUEST_EXTERN(ResultChoiceButton, 0x0F69A0)

namespace guest {
namespace {
// The set-up event's jump tables: a byte per screen number 19..39 choosing one of five entries.
constexpr GuestVa kSetupCaseBytes = 0x0F45D6, kSetupCaseLabels = 0x0F45C2;
constexpr uint32_t kFirstTabled = 19, kLastTabled = 39;
constexpr GuestVa kSetupGroupChain = 0x0F456B;

struct Groups {
    GuestVa mode_one, cup, mode_three;
};
constexpr Groups kSetupGroups{gva::DispatchModeOneGroupSetup, gva::DispatchCupGroupSetup,
                              gva::DispatchModeThreeGroupSetup};
constexpr Groups kDrawGroups{gva::DispatchModeOneGroupDraw, gva::DispatchCupGroupDraw, gva::DispatchModeThreeGroupDraw};
constexpr Groups kButtonGroups{gva::DispatchModeOneGroupButton, gva::DispatchCupGroupButton,
                               gva::DispatchModeThreeGroupButton};
constexpr Groups kPadStateGroups{gva::DispatchModeOneGroupPadState, gva::DispatchCupGroupPadState,
                                 gva::DispatchModeThreeGroupPadState};
constexpr Groups kFrameGroups{gva::DispatchModeOneGroupFrame, gva::DispatchCupGroupFrame,
                              gva::DispatchModeThreeGroupFrame};

// The event offered to the three groups with the dispatcher's own arguments: 1 from the first
// that answers nonzero, else 0.
uint32_t offer_to_groups(Routine& rt, const Groups& groups, GuestVa self, std::initializer_list<uint32_t> args) {
    for (const GuestVa group : {groups.mode_one, groups.cup, groups.mode_three})
        if (call_cdecl(rt, group, self, args) != 0) return 1;
    return 0;
}
}  // namespace
}  // namespace guest

// (number, previous) -> 1 when set up here.
GUEST_FUNCTION(DispatchScreenSetup, 0x0F4520) {
    constexpr GuestVa self = gva::DispatchScreenSetup;
    frame_enter();
    const uint32_t index = arg32(0) - kFirstTabled;
    GuestVa entry = kSetupGroupChain;
    if (index <= kLastTabled - kFirstTabled) entry = jump_table_entry(kSetupCaseLabels, load8(kSetupCaseBytes + index));
    switch (entry) {
        case 0x0F454A: call_cdecl(*this, gva::ProfileMenuSetupA, self); cpu.eax = 1; break;
        case 0x0F4556: call_cdecl(*this, gva::ProfileMenuSetupB, self); cpu.eax = 1; break;
        case 0x0F455D: call_cdecl(*this, gva::SaveSelectSetup, self); cpu.eax = 1; break;
        case 0x0F4564: call_cdecl(*this, gva::ResultChoiceSetup, self); cpu.eax = 1; break;
        case kSetupGroupChain: cpu.eax = offer_to_groups(*this, kSetupGroups, self, {arg32(0), arg32(1)}); break;
        default: frame_leave(); return jump_indirect(entry);
    }
    frame_leave();
    ret();
}

// (number) -> nonzero when the screen drew itself completely.
GUEST_FUNCTION(DispatchScreenDraw, 0x0F45EB) {
    constexpr GuestVa self = gva::DispatchScreenDraw;
    frame_enter();
    switch (arg32(0)) {
        case 20: cpu.eax = call_cdecl(*this, gva::ResultChoiceDraw, self); break;
        case 38: cpu.eax = call_cdecl(*this, gva::ProfileMenuDraw, self); break;
        case 39: cpu.eax = call_cdecl(*this, gva::SaveSelectDraw, self); break;
        default: cpu.eax = offer_to_groups(*this, kDrawGroups, self, {arg32(0)});
    }
    frame_leave();
    ret();
}

// (number, code, pad) -> nonzero when the button was consumed.
GUEST_FUNCTION(DispatchScreenButton, 0x0F4669) {
    constexpr GuestVa self = gva::DispatchScreenButton;
    frame_enter();
    if (call_cdecl(*this, gva::NameEntryHandleInput, self, {arg32(1), arg32(2)}) != 0) {
        cpu.eax = 1;
    } else {
        switch (arg32(0)) {
            case 20: call_cdecl(*this, gva::ResultChoiceButton, self); cpu.eax = 1; break;
            case 38: cpu.eax = call_cdecl(*this, gva::ProfileMenuButton, self, {arg32(1), arg32(2)}); break;
            case 39: cpu.eax = call_cdecl(*this, gva::SaveSelectButton, self, {arg32(1), arg32(2)}); break;
            default: cpu.eax = offer_to_groups(*this, kButtonGroups, self, {arg32(0), arg32(1), arg32(2)});
        }
    }
    frame_leave();
    ret();
}

// (number, held, changed, pad) -> nonzero when handled.
GUEST_FUNCTION(DispatchScreenPadState, 0x0F4741) {
    constexpr GuestVa self = gva::DispatchScreenPadState;
    frame_enter();
    if (call_cdecl(*this, gva::DialogPadState, self, {arg32(1), arg32(2), arg32(3)}) != 0) {
        cpu.eax = 1;
    } else {
        switch (arg32(0)) {
            case 38: call_cdecl(*this, gva::ProfileMenuPadState, self); cpu.eax = 1; break;
            case 39: cpu.eax = call_cdecl(*this, gva::SaveSelectPadState, self, {arg32(1), arg32(2), arg32(3)}); break;
            default:
                cpu.eax = offer_to_groups(*this, kPadStateGroups, self, {arg32(0), arg32(1), arg32(2), arg32(3)});
        }
    }
    frame_leave();
    ret();
}

// (number) -> nonzero when handled.
GUEST_FUNCTION(DispatchScreenFrame, 0x0F4819) {
    constexpr GuestVa self = gva::DispatchScreenFrame;
    frame_enter();
    switch (arg32(0)) {
        case 20: cpu.eax = call_cdecl(*this, gva::ResultChoiceFrame, self); break;
        case 38: cpu.eax = call_cdecl(*this, gva::ProfileMenuFrame, self); break;
        case 39: cpu.eax = call_cdecl(*this, gva::SaveSelectFrame, self); break;
        default: cpu.eax = offer_to_groups(*this, kFrameGroups, self, {arg32(0)});
    }
    frame_leave();
    ret();
}
