// The sides' controller lists (eleven slots of controller ports per side, -1 empty, each with a
// read cursor), the goals per side and period, and two small per-side tests.
// A side flag selects side 1 when non-zero. Each call inside a routine pushes the routine's own
// entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"

using namespace flow_block;

namespace guest {
namespace {
constexpr uint32_t kEmpty = 0xFFFFFFFF;

uint32_t side_of(uint32_t flag) { return flag != 0 ? 1 : 0; }
GuestVa cursor(uint32_t side) { return kSideListCursor + 4 * side; }
GuestVa entry(uint32_t side, uint32_t slot) { return kSideList + kSideListBytes * side + 4 * slot; }
GuestVa score(uint32_t side, uint32_t period) { return kPeriodScore + 4 * kPeriods * side + 4 * period; }

// IsValidSidePeriod(side, period) as the score routines ask it.
bool valid_pair(Routine& rt, uint32_t side, uint32_t period, GuestVa ret_va) {
    call_cdecl(rt, gva::IsValidSidePeriod, ret_va, {side, period});
    return cpu.eax != 0;
}
}  // namespace
}  // namespace guest

// (side flag)
GUEST_FUNCTION(ResetSideListCursor, 0x0EA003) {
    store32(cursor(side_of(stack_arg32(0))), 0);
    ret();
}

// (side flag): the next non-empty entry in slot order, or -1 once the list is walked.
GUEST_FUNCTION(NextSideListEntry, 0x0EA024) {
    const uint32_t side = side_of(stack_arg32(0));
    while (static_cast<int32_t>(load32(cursor(side))) < 11 && load32(entry(side, load32(cursor(side)))) == kEmpty)
        store32(cursor(side), load32(cursor(side)) + 1);
    if (static_cast<int32_t>(load32(cursor(side))) < 11) {
        cpu.eax = load32(entry(side, load32(cursor(side))));
        store32(cursor(side), load32(cursor(side)) + 1);
    } else {
        cpu.eax = kEmpty;
    }
    ret();
}

// (side): the list's guest address, the side taken as given.
GUEST_FUNCTION(SideListAddr, 0x0EA0DD) {
    cpu.eax = entry(stack_arg32(0), 0);
    ret();
}

// (): empties both lists, slot by slot; the cursors stay.
GUEST_FUNCTION(ClearSideLists, 0x0EA0ED) {
    for (uint32_t slot = 0; slot < kSideListSlots; ++slot) {
        store32(entry(0, slot), kEmpty);
        store32(entry(1, slot), kEmpty);
    }
    ret();
}

// (side, slot): the entry, or -1 outside sides 0..1 and slots 0..10.
GUEST_FUNCTION(GetSideListEntry, 0x0EA12B) {
    const int32_t side = static_cast<int32_t>(stack_arg32(0)), slot = static_cast<int32_t>(stack_arg32(1));
    cpu.eax = (side >= 0 && side <= 1 && slot >= 0 && slot <= 10) ? load32(entry(side, slot)) : kEmpty;
    ret();
}

// (side, period): 1 for sides 0..1 and periods 0..4.
GUEST_FUNCTION(IsValidSidePeriod, 0x0EA644) {
    const int32_t side = static_cast<int32_t>(stack_arg32(0)), period = static_cast<int32_t>(stack_arg32(1));
    cpu.eax = (side >= 0 && side <= 1 && period >= 0 && period <= 4) ? 1 : 0;
    ret();
}

// (goals, side, period): stores a count of 0 or more.
GUEST_FUNCTION(SetPeriodScore, 0x0EA612) {
    if (static_cast<int32_t>(stack_arg32(0)) >= 0 &&
        valid_pair(*this, stack_arg32(1), stack_arg32(2), gva::SetPeriodScore))
        store32(score(stack_arg32(1), stack_arg32(2)), stack_arg32(0));
    ret();
}

// (goals, side, period): adds a positive count and makes the side the last to score.
GUEST_FUNCTION(AddPeriodScore, 0x0EA677) {
    if (static_cast<int32_t>(stack_arg32(0)) > 0 &&
        valid_pair(*this, stack_arg32(1), stack_arg32(2), gva::AddPeriodScore)) {
        const GuestVa goals = score(stack_arg32(1), stack_arg32(2));
        store32(goals, load32(goals) + stack_arg32(0));
        store32(kLastScoringSide, stack_arg32(1));
    }
    ret();
}

// (side, period): the goals, 0 for an invalid pair.
GUEST_FUNCTION(GetPeriodScore, 0x0EA6C2) {
    cpu.eax = valid_pair(*this, stack_arg32(0), stack_arg32(1), gva::GetPeriodScore)
                  ? load32(score(stack_arg32(0), stack_arg32(1)))
                  : 0;
    ret();
}

// (side): the goals of all five periods, 0 for an invalid side.
GUEST_FUNCTION(GetSideScore, 0x0EA6FB) {
    frame_enter(8);
    const GuestVa total = cpu.ebp - 4, period = cpu.ebp - 8;
    store32(total, 0);
    for (store32(period, 0); load32(period) < kPeriods; store32(period, load32(period) + 1)) {
        if (valid_pair(*this, arg32(0), load32(period), gva::GetSideScore))
            store32(total, load32(total) + load32(score(arg32(0), load32(period))));
    }
    cpu.eax = load32(total);
    frame_leave();
    ret();
}

// (side): the periods whose flag word of the side is 1, the side taken as given.
GUEST_FUNCTION(CountSidePeriodFlags, 0x0E9CD5) {
    uint32_t count = 0;
    for (uint32_t period = 0; period < kPeriods; ++period)
        if (load32(kPeriodFlags + 4 * kPeriods * stack_arg32(0) + 4 * period) == 1) ++count;
    cpu.eax = count;
    ret();
}

// (side): 1 when the side's word B is below 3 (signed).
GUEST_FUNCTION(SideWordBBelow3, 0x0EA979) {
    cpu.eax = static_cast<int32_t>(load32(kSideWordB + 4 * stack_arg32(0))) < 3 ? 1 : 0;
    ret();
}
