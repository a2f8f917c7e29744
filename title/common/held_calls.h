#pragma once
// Code whose every call runs its callee's steps in place (call_inline, call_cdecl_inline) and
// makes no call through the dispatch table cannot see the table change: one test before it tells
// whether the table holds its callees for all of it. run_held runs such code in two forms, chosen
// by that test: the held form, in which each in-place call is its callee's steps alone (no path
// through the table joins the steps again, so the guest registers stay in host registers across
// them), and the form as written, in which a hook or fake at a callee's address is called as
// before.
//
//   run_held(held_in_table<guest::GetPlayer>(gva::GetPlayer), [&](auto held) {
//       ... call_cdecl_held<guest::GetPlayer, 0, get_player_steps>(held, rt, gva::GetPlayer, self, {i}) ...
//   });
//
// The code in the lambda may make no other call (call, call_cdecl, call_indirect, jump, a helper
// of a library compiled apart) and its callees' steps none either: a callee reached through the
// table could change the table.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "host/core/dispatch_intact.h"
#include "host/core/translated.h"
#include "title/common/guest_inline_calls.h"

namespace guest {
// Whether the table holds fn at va.
inline bool held_in_table_at(GuestFn fn, GuestVa va) { return dispatch_holds(va, fn); }
template <GuestFn Callee>
inline bool held_in_table(GuestVa va) {
    return held_in_table_at(Callee, va);
}

// steps(std::true_type) when held, else steps(std::false_type).
template <class Steps>
inline void run_held(bool held, Steps&& steps) {
    if (held)
        steps(std::true_type{});
    else
        steps(std::false_type{});
}

// In the held form, for a callee that the steps of another in-place call reach through their own
// call_inline (Vec3Length's Vec3Dot and SqrtFast): the compiler takes the table as holding Callee
// at target, which run_held's test has found and nothing since can have changed. (Its address is
// then among those tested.)
template <GuestFn Callee, bool Held>
inline void assume_held(std::bool_constant<Held>, GuestVa target) {
    if constexpr (Held) {
        if (!held_in_table_at(Callee, target)) __builtin_unreachable();
    }
}

// call_inline and call_cdecl_inline inside run_held's steps. In the held form the compiler takes
// the table as holding the callee, so only the in-place path of call_inline is left: the return
// address pushed and the callee's steps, with the callee's frame known as ever.
template <GuestFn Callee, int32_t Leaves, void (*Steps)(Routine&), bool Held>
inline void call_held(std::bool_constant<Held> held, Routine& rt, GuestVa target, GuestVa ret_va) {
    assume_held<Callee>(held, target);
    rt.call_inline<Callee, Leaves, Steps>(target, ret_va);
}
template <GuestFn Callee, int32_t Leaves, void (*Steps)(Routine&), bool Held>
inline uint32_t call_cdecl_held(std::bool_constant<Held> held, Routine& rt, GuestVa target, GuestVa ret_va,
                                std::initializer_list<uint32_t> args = {}) {
    assume_held<Callee>(held, target);
    return call_cdecl_inline<Callee, Leaves, Steps>(rt, target, ret_va, args);
}

// A list of the callees that such code runs in place, its callees' own callees included, for
// code that picks its form with a plain if rather than run_held: one test of the table for all of
// them and, in the held form, the compiler told that the table holds each.
//
//   constexpr HeldCallee kCallees[] = {{guest::Vec3Sub, gva::Vec3Sub}, {guest::Vec3Dot, kVec3Dot}};
//   if (all_held(kCallees)) { assume_all_held(kCallees); ...held form... } else { ...as written... }
struct HeldCallee {
    GuestFn fn;
    GuestVa va;
};

// Whether the table holds every callee of the list.
template <size_t N>
inline bool all_held(const HeldCallee (&callees)[N]) {
    bool held = true;
#pragma GCC unroll 32
    for (const HeldCallee& c : callees) held &= held_in_table_at(c.fn, c.va);
    return held;
}

// all_held by one test while no row's slot holds anything but its row's routine
// (dispatch_intact.h): each entry names its own routine at one of its addresses, so the list is
// then held whole. Only for held forms whose every in-place call is call_held or call_cdecl_held:
// they restate their callee's slot right at the call, where the compiler takes it; after one test
// of all the slots (all_held) it knows them from the loads it made, and a form of plain
// call_cdecl_inline calls, not told them again, would test each slot at its call instead.
template <size_t N>
inline bool all_held_or_intact(const HeldCallee (&callees)[N]) {
    if (dispatch_rows_intact()) [[likely]]
        return true;
    return all_held(callees);
}

// After all_held answered true, with no call through the table since.
template <size_t N>
inline void assume_all_held(const HeldCallee (&callees)[N]) {
#pragma GCC unroll 32
    for (const HeldCallee& c : callees)
        if (!held_in_table_at(c.fn, c.va)) __builtin_unreachable();
}
// Code whose roundings all follow one precision control, tested once before it: every x87 step
// rounds as the control word's precision field says (to single when it is 0) and tests the field
// at each operation; with_precision_known(steps) runs steps() compiled twice, for the single and
// for the wider precisions, so that in each form the compiler knows every rounding. Only for steps
// that cannot change the control word: no fldcw, fninit or frstor among them and no call through
// the table (a callee, hook or fake could change it), such as the held form above. Each step still
// rounds by the control word it reads, so either form is exact anywhere.
//
//   run_held(held, [&](auto held) { with_precision_known([&] { ...steps... }); });
template <class Steps>
inline decltype(auto) with_precision_known(Steps&& steps) {
    if ((cpu.x87_control & 0x300) == 0) return steps();
    return steps();
}

// The list form of run_held: steps(std::true_type) when the table holds every callee of the list
// (the compiler told so), else steps(std::false_type).
template <size_t N, class Steps>
inline void run_held_once(const HeldCallee (&callees)[N], Steps&& steps) {
    if (!all_held(callees)) {
        steps(std::false_type{});
    } else {
        assume_all_held(callees);
        steps(std::true_type{});
    }
}

// run_held_once with the held form compiled once for each kind of precision control, as
// with_precision_known compiles it (written out here: wrapping the steps in one more lambda made
// the compiler grow a geometric test fourfold), for steps short enough to hold three times in one
// routine. In-place calls of the steps may be call_cdecl_held or call_cdecl_inline: either is its
// callee's steps alone in the held form.
//
//   constexpr HeldCallee kCallees[] = {{guest::Vec3Sub, gva::Vec3Sub}, {guest::Vec3Dot, gva::Vec3Dot}};
//   run_held_steps(kCallees, [&](auto held) {
//       call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, rt, gva::Vec3Sub, self, {d, a, b});
//       ...
//   });
// (With a bool first, as run_held_precision takes it: held found by the caller's own test of the
// callees, such as all_held_or_intact.)
template <size_t N, class Steps>
inline void run_held_steps(bool held, const HeldCallee (&callees)[N], Steps&& steps) {
    if (!held) {
        steps(std::false_type{});
    } else {
        assume_all_held(callees);
        if ((cpu.x87_control & 0x300) == 0)
            steps(std::true_type{});
        else
            steps(std::true_type{});
    }
}
template <size_t N, class Steps>
inline void run_held_steps(const HeldCallee (&callees)[N], Steps&& steps) {
    run_held_steps(all_held(callees), callees, steps);
}

// What code knows of the precision control's field (control word bits 8-9): nothing, that it is
// 0 (single), or that it is not.
enum class HeldPrecision { kAny, kSingle, kWider };

// The compiler told what the code knows of the precision field.
template <HeldPrecision P>
inline void precision_known() {
    if constexpr (P == HeldPrecision::kSingle) {
        if ((cpu.x87_control & 0x300) != 0) __builtin_unreachable();
    } else if constexpr (P == HeldPrecision::kWider) {
        if ((cpu.x87_control & 0x300) == 0) __builtin_unreachable();
    }
}

// The precision control as the held form of run_held_precision found it, told to the compiler:
// for steps whose loop it would otherwise read again at each turn (a guest store of the loop
// leaves it unsure of the word), and test at each rounding.
template <bool Single>
inline void assume_precision(std::bool_constant<Single>) {
    precision_known<Single ? HeldPrecision::kSingle : HeldPrecision::kWider>();
}

// run_held_steps for loops: steps(held, single) with single a std::bool_constant of whether the
// precision control says single, in the held form, so that the two held forms are two different
// instantiations (identical arms of one branch are merged before they are compiled apart). The
// steps call assume_all_held and assume_precision(single) at the top of each turn of their loop;
// the form as written is steps(std::false_type, std::false_type) and assumes neither.
//
//   run_held_precision(kCallees, [&](auto held, auto single) {
//       for (...) {
//           if constexpr (decltype(held)::value) { assume_all_held(kCallees); assume_precision(single); }
//           ...
//       }
//   });
// (With a bool, as run_held takes it: held found by the caller's own tests.)
template <class Steps>
inline void run_held_precision(bool held, Steps&& steps) {
    if (!held)
        steps(std::false_type{}, std::false_type{});
    else if ((cpu.x87_control & 0x300) == 0)
        steps(std::true_type{}, std::true_type{});
    else
        steps(std::true_type{}, std::false_type{});
}
template <size_t N, class Steps>
inline void run_held_precision(const HeldCallee (&callees)[N], Steps&& steps) {
    run_held_precision(all_held(callees), steps);
}
}  // namespace guest
