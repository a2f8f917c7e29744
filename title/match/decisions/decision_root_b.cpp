// The decision root of the second decision code and the seven group selectors it hands an entry
// to. The root follows the entry's player to his target, counts the entry's re-think interval
// down, lets the role arbiter, match situation 5 and the role-two test take the entry, and at the
// end of the interval switches by the entry's group (the title's table behind the routine) to a
// reset or to the group's selector. A selector finds the focus player's entry on the entry's own
// side and runs, by that entry's group class (the title's table behind the selector), one of its
// group's three handlers or its focus-lane handler, each with (entry, side, focus entry).
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/decisions/entry_target.h"
#include "title/match/match_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)

namespace guest {
namespace {
using namespace decisions_b;

constexpr uint32_t kRoleTwo = 2;

// The root's switch by group: ten values, eight case blocks.
constexpr GuestVa kGroupCases = 0x108737;
constexpr uint32_t kLastGroup = 9;
constexpr GuestVa kGroupLabels[8] = {0x108679, 0x1086B7, 0x1086C9, 0x1086DB, 0x1086ED, 0x1086FF, 0x108711, 0x108723};
// The routines of the cases after the reset, in label order.
constexpr GuestVa kGroupRoutines[7] = {gva::GroupSelector1, gva::GroupSelector2, gva::GroupSelector3, gva::GroupSelector4,
                                       gva::GroupSelector7, gva::GroupSelector5, gva::GroupSelector6};

// A selector: its entry, its table of four case labels, the labels and the routine each runs.
struct Selector {
    GuestVa self;
    GuestVa table;
    GuestVa labels[4];
    GuestVa routines[4];
};
constexpr uint32_t kLastClass = 3;

// 30 frames at 60 Hz, else 25 (a selector without a focus player: 20 or 16).
uint32_t by_rate(Routine& rt, GuestVa self, uint32_t at_60, uint32_t other) {
    return call_cdecl(rt, gva::GetRefreshRate, self) == 60 ? at_60 : other;
}

void select_group_handler(Routine& rt, const Selector& s) {
    frame_enter(12);
    const GuestVa focus = cpu.ebp - 4, focus_entry = cpu.ebp - 8, v = cpu.ebp - 12;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };

    store32(focus, call_cdecl(rt, gva::GetFocusPlayerIndex, s.self, {side()}));
    if (load32(focus) == 0xFFFFFFFF) {
        store32(entry() + kHeading, kNoHeadingBits);
        store32(entry() + kMoveFlags, 0);
        store32(entry() + kRethinkCountdown, by_rate(rt, s.self, 20, 16));
        frame_leave();
        return ret();
    }
    store32(focus_entry, call_cdecl(rt, gva::FindSideEntry, s.self, {load32(focus), side()}));
    if (load32(focus_entry) == 0) {
        frame_leave();
        return ret();
    }
    store32(v, load32(load32(focus_entry) + kGroupClass));
    if (load32(v) > kLastClass) {
        frame_leave();
        return ret();
    }
    const GuestVa label = jump_table_entry(s.table, load32(v));
    const int c = case_index(label, s.labels);
    if (c < 0) {
        frame_leave();
        return rt.jump_indirect(label);
    }
    call_cdecl(rt, s.routines[c], s.self, {entry(), side(), load32(focus_entry)});
    frame_leave();
    ret();
}

constexpr Selector kSelectors[7] = {
    {gva::GroupSelector1, 0x108A77, {0x108A1D, 0x108A33, 0x108A49, 0x108A5F},
     {gva::SupportPointHandler1A, gva::SupportPointHandler1B, gva::SupportPointHandler1C, gva::FocusLaneHandlerA}},
    {gva::GroupSelector2, 0x10956F, {0x109515, 0x10952B, 0x109541, 0x109557},
     {gva::SupportPointHandler2A, gva::SupportPointHandler2B, gva::SupportPointHandler2C, gva::FocusLaneHandlerA}},
    {gva::GroupSelector3, 0x1099B0, {0x109956, 0x10996C, 0x109982, 0x109998},
     {gva::SupportPointHandler3A, gva::SupportPointHandler3B, gva::SupportPointHandler3C, gva::FocusLaneHandlerB}},
    {gva::GroupSelector4, 0x109F7C, {0x109F22, 0x109F38, 0x109F4E, 0x109F64},
     {gva::SupportPointHandler4A, gva::SupportPointHandler4B, gva::SupportPointHandler4C, gva::FocusLaneHandlerB}},
    {gva::GroupSelector5, 0x10B57C, {0x10B522, 0x10B538, 0x10B54E, 0x10B564},
     {gva::SupportPointHandler5A, gva::SupportPointHandler5B, gva::SupportPointHandler5C, gva::FocusLaneHandlerC}},
    {gva::GroupSelector6, 0x10C268, {0x10C20E, 0x10C224, 0x10C23A, 0x10C250},
     {gva::SupportPointHandler6A, gva::SupportPointHandler6B, gva::SupportPointHandler6C, gva::FocusLaneHandlerC}},
    {gva::GroupSelector7, 0x10D3B7, {0x10D35D, 0x10D373, 0x10D389, 0x10D39F},
     {gva::SupportPointHandler7A, gva::SupportPointHandler7B, gva::SupportPointHandler7C, gva::FocusLaneHandlerC}},
};
}  // namespace
}  // namespace guest

// (entry, side): the entry's decision for this frame.
GUEST_FUNCTION(DecisionRoot, 0x108536) {
    constexpr GuestVa self = gva::DecisionRoot;
    frame_enter(20);
    const GuestVa point = cpu.ebp - 16, v = cpu.ebp - 20;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto done = [&] {
        frame_leave();
        ret();
    };

    if (decisions::root_ends_before_deciding(*this, entry(), side(), gva::GetRefreshRate, self)) return done();
    if (call_cdecl(*this, gva::TestSupportRole, self, {entry(), side(), point}) != 0) {
        store32(entry() + kRoleWord, kRoleTwo);
        store32(entry() + kDecisionKind, 0);
        store32(entry() + kRethinkCountdown, 0);
        store32(entry() + kMoveFlags, 0);
        return done();
    }
    store32(v, load32(entry() + kGroupIndex));
    if (load32(v) > kLastGroup) return done();
    const GuestVa label = jump_table_entry(kGroupCases, load32(v));
    const int c = case_index(label, kGroupLabels);
    if (c < 0) {
        frame_leave();
        return jump_indirect(label);
    }
    if (c == 0) {
        // The reset: the target and the reached flag stay.
        store32(entry() + kDecisionKind, 0);
        store32(entry() + kHeading, kNoHeadingBits);
        store32(entry() + kRethinkCountdown, by_rate(*this, self, 30, 25));
        store32(entry() + kMoveFlags, 0);
    } else {
        call_cdecl(*this, kGroupRoutines[c - 1], self, {entry(), side()});
    }
    done();
}

GUEST_FUNCTION(GroupSelector1, 0x108997) { select_group_handler(*this, kSelectors[0]); }
GUEST_FUNCTION(GroupSelector2, 0x10948F) { select_group_handler(*this, kSelectors[1]); }
GUEST_FUNCTION(GroupSelector3, 0x1098D0) { select_group_handler(*this, kSelectors[2]); }
GUEST_FUNCTION(GroupSelector4, 0x109E9C) { select_group_handler(*this, kSelectors[3]); }
GUEST_FUNCTION(GroupSelector5, 0x10B49C) { select_group_handler(*this, kSelectors[4]); }
GUEST_FUNCTION(GroupSelector6, 0x10C188) { select_group_handler(*this, kSelectors[5]); }
GUEST_FUNCTION(GroupSelector7, 0x10D2D7) { select_group_handler(*this, kSelectors[6]); }
