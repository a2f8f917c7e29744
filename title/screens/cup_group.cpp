// The cup screen group: screens 28 (hub), 29 (entries), 30 (bracket) and 31 (side selection)
// answer here, every other number 0 with nothing touched, so the chain goes on to the next
// group. Set-up, button and frame pick their handler through a four-entry jump table of the
// title image, draw and pad state by a compare chain; screen 30's handlers count as consuming
// whatever they answer. Each call pushes the dispatcher's own entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/cup_screens.h"
#include "title/screens/screen_steps.h"
#include "title/screens/screens_a_names.h"

namespace guest {
namespace {
constexpr uint32_t kFirstScreen = 28, kScreens = 4;
constexpr uint32_t kEntriesScreen = 29, kBracketScreen = 30, kSideSelectScreen = 31;

// The handlers of one event by table index; the bracket's answer is replaced by 1.
struct Handlers {
    GuestVa menu, entries, bracket, side_select;
};

// A tabled event: (number, event arguments) with `args` the handler's. The local word keeps the
// number, as the title's dispatchers do.
void dispatch_tabled(Routine& rt, GuestVa self, GuestVa table, const Handlers& h,
                     std::initializer_list<uint32_t> args) {
    frame_enter(4);
    store32(cpu.ebp - 4, arg32(0));
    const uint32_t index = load32(cpu.ebp - 4) - kFirstScreen;
    cpu.eax = 0;
    if (index <= kScreens - 1) {
        switch (body_case(self, table, kScreens, index)) {
            case 0: cpu.eax = call_cdecl(rt, h.menu, self, args); break;
            case 1: cpu.eax = call_cdecl(rt, h.entries, self, args); break;
            case 2: call_cdecl(rt, h.bracket, self, args); cpu.eax = 1; break;
            case 3: cpu.eax = call_cdecl(rt, h.side_select, self, args); break;
            default: frame_leave(); return rt.jump_indirect(load32(table + 4 * index));
        }
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (number, previous number): the previous number is not passed on.
GUEST_FUNCTION(DispatchCupGroupSetup, 0x0FAB20) {
    dispatch_tabled(*this, gva::DispatchCupGroupSetup, 0x0FAB6A,
                    {gva::ModeTwoMenuSetup, gva::ModeTwoEntriesSetup, gva::CupBracketSetup, gva::SideSelectSetup}, {});
}

// (number): screen 28 has no draw handler, so the screen manager's standard drawing applies.
GUEST_FUNCTION(DispatchCupGroupDraw, 0x0FAB7A) {
    constexpr GuestVa self = gva::DispatchCupGroupDraw;
    frame_enter();
    if (arg32(0) == kEntriesScreen) {
        cpu.eax = call_cdecl(*this, gva::ModeTwoEntriesDraw, self);
    } else if (arg32(0) == kBracketScreen) {
        call_cdecl(*this, gva::CupBracketDraw, self);
        cpu.eax = 1;
    } else if (arg32(0) == kSideSelectScreen) {
        cpu.eax = call_cdecl(*this, gva::SideSelectDraw, self);
    } else {
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (number, code, pad): screen 28's handler always answers 0, so its buttons go on down the chain.
GUEST_FUNCTION(DispatchCupGroupButton, 0x0FABB8) {
    const uint32_t code = stack_arg32(1), pad = stack_arg32(2);
    dispatch_tabled(*this, gva::DispatchCupGroupButton, 0x0FAC2E,
                    {gva::ModeTwoMenuButton, gva::ModeTwoEntriesButton, gva::CupBracketButton, gva::SideSelectButton},
                    {code, pad});
}

// (number, held, changed, pad) -> 1 for 29, 30 and 31: screen 29's handler carried inline,
// screen 31's does nothing.
GUEST_FUNCTION(DispatchCupGroupPadState, 0x0FAC3E) {
    constexpr GuestVa self = gva::DispatchCupGroupPadState;
    frame_enter();
    if (arg32(0) == kEntriesScreen) {
        cup_entries_pad_state(arg32(1), arg32(3));
        cpu.eax = 1;
    } else if (arg32(0) == kBracketScreen) {
        call_cdecl(*this, gva::CupBracketPadState, self, {arg32(1), arg32(2), arg32(3)});
        cpu.eax = 1;
    } else {
        cpu.eax = arg32(0) == kSideSelectScreen ? 1 : 0;
    }
    frame_leave();
    ret();
}

// (number)
GUEST_FUNCTION(DispatchCupGroupFrame, 0x0FACA9) {
    dispatch_tabled(*this, gva::DispatchCupGroupFrame, 0x0FACF3,
                    {gva::ModeTwoMenuFrame, gva::ModeTwoEntriesFrame, gva::CupBracketFrame, gva::SideSelectFrame}, {});
}
