#pragma once
// Steps the camera routines share: the table's and the view states' records by index, the
// searches by view id, and vector copies and sums.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"

namespace guest::camera_steps {
using namespace ::camera_block;

inline GuestVa view_def(uint32_t i) { return kViewDefs + kViewDefSize * i; }
inline GuestVa view_state(GuestVa states, uint32_t i) { return states + kViewStateSize * i; }
inline uint32_t view_def_count() { return load32(kViewDefCount); }

// The index of the first table entry whose id is `id`, or the count when none has it.
inline uint32_t find_def(uint32_t id) {
    uint32_t i = 0;
    while (static_cast<int32_t>(i) < static_cast<int32_t>(view_def_count()) && load32(view_def(i) + kDefId) != id)
        ++i;
    return i;
}
inline bool def_found(uint32_t i) { return static_cast<int32_t>(i) < static_cast<int32_t>(view_def_count()); }

// The first view state whose own id is `id`, or 0. Without a view-state array (its allocation
// failed) there is none.
inline GuestVa find_state(uint32_t id) {
    const GuestVa states = load32(kViewStates);
    if (states == 0) return 0;
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(view_def_count()); ++i)
        if (load32(view_state(states, i) + kStateId) == id) return view_state(states, i);
    return 0;
}

// View state `state` brought back to table entry i, the entry passed by value (its 37 words
// copied onto the stack) to ResetCameraViewState; the caller's 152 bytes removed after. The copy
// leaves esi and edi moved: a routine that resets views saves both after opening its frame and
// restores them before leaving it (save_copy_registers, restore_copy_registers).
inline void save_copy_registers() {
    push32(cpu.esi);
    push32(cpu.edi);
}
inline void restore_copy_registers() {
    cpu.edi = pop32();
    cpu.esi = pop32();
}
inline void reset_from_def(Routine& rt, GuestVa state, uint32_t i, GuestVa ret_va) {
    cpu.esp -= 4 * kViewDefWords;
    cpu.ecx = kViewDefWords;
    cpu.esi = view_def(i);
    cpu.edi = cpu.esp;
    rep_movsd();
    push32(state);
    rt.call(gva::ResetCameraViewState, ret_va);
    pop_args(4 + 4 * kViewDefWords);
}

// Copies three words.
inline void copy3(GuestVa dst, GuestVa src) {
    for (uint32_t c = 0; c < 12; c += 4) store32(dst + c, load32(src + c));
}
// Stores three floats given as their patterns.
inline void set3(GuestVa dst, uint32_t x, uint32_t y, uint32_t z) {
    store32(dst + 0, x);
    store32(dst + 4, y);
    store32(dst + 8, z);
}
// The patterns of 0.0, 1.0 and -1.0.
inline constexpr uint32_t kF0 = 0x00000000, kF1 = 0x3F800000, kFMinus1 = 0xBF800000;

// out = a + b, or a - b, per component.
inline void add3(Routine& rt, GuestVa out, GuestVa a, GuestVa b, bool subtract = false) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(a + c);
        if (subtract)
            rt.fsub(loadf32(b + c));
        else
            rt.fadd(loadf32(b + c));
        rt.fstp_f32(out + c);
    }
}
inline void sub3(Routine& rt, GuestVa out, GuestVa a, GuestVa b) { add3(rt, out, a, b, true); }
}  // namespace guest::camera_steps
