#pragma once
// What the pad accessors share: byte arguments, the pad and control guard, and the three
// shapes nearly every accessor has (guarded field read, guarded field write, and the twin that
// guards its own control and passes the control's map entry on to the direct form).
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/input/pad_layout.h"

namespace guest {
// Byte arguments: only the low byte of the stacked word counts.
inline uint32_t arg8(unsigned n) { return arg32(n) & 0xFF; }

inline bool pad_control_in_range(uint32_t p, uint32_t c) { return p < pad::kPads && c < pad::kControls; }

// The end of a framed routine with its result: mov eax, v / mov esp, ebp / pop ebp / ret.
inline void leave_with(uint32_t v) {
    cpu.eax = v;
    frame_leave();
    ret();
}

// Loads and stores of a per-control field of width 1 or 4.
template <unsigned W>
inline uint32_t pad_field_load(uint32_t p, uint32_t field, uint32_t c) {
    const GuestVa va = pad::record(p) + field + W * c;
    if constexpr (W == 1) return load8(va);
    else return load32(va);
}
template <unsigned W>
inline void pad_field_store(uint32_t p, uint32_t field, uint32_t c, uint32_t v) {
    const GuestVa va = pad::record(p) + field + W * c;
    if constexpr (W == 1) store8(va, static_cast<uint8_t>(v));
    else store32(va, v);
}

// (u8 pad, u8 control) -> the field, zero-extended; 0 outside the range.
template <uint32_t Field, unsigned W>
inline void pad_get_field() {
    frame_enter();
    cpu.eax = pad_control_in_range(arg8(0), arg8(1)) ? pad_field_load<W>(arg8(0), Field, arg8(1)) : 0;
    frame_leave();
    ret();
}

// (u8 pad, u8 control, value) -> field = value (low byte for a byte field); nothing outside
// the range.
template <uint32_t Field, unsigned W>
inline void pad_set_field() {
    frame_enter();
    if (pad_control_in_range(arg8(0), arg8(1))) pad_field_store<W>(arg8(0), Field, arg8(1), arg32(2));
    frame_leave();
    ret();
}

// The twin through the control map: (u8 pad, u8 control, extra...) -> direct(pad, map entry
// of control, extra...), its eax passed back; 0 and nothing called outside the range. `self`
// is the twin's own entry, pushed as the return address.
inline void pad_through_map(Routine& rt, GuestVa direct, GuestVa self, unsigned extra_args) {
    frame_enter();
    if (!pad_control_in_range(arg8(0), arg8(1))) return leave_with(0);
    for (unsigned i = extra_args; i-- > 0;) push32(arg32(2 + i));
    push32(pad_field_load<1>(arg8(0), pad::kMap, arg8(1)));
    push32(arg8(0));
    rt.call(direct, self);
    pop_args(4 * (2 + extra_args));
    frame_leave();
    ret();
}

// (u8 pad, u8 control, first value, second value): the first setter, then the second, each
// with its own guard.
inline void pad_set_pair(Routine& rt, GuestVa first, GuestVa second, GuestVa self) {
    frame_enter();
    call_cdecl(rt, first, self, {arg8(0), arg8(1), arg32(2)});
    call_cdecl(rt, second, self, {arg8(0), arg8(1), arg32(3)});
    frame_leave();
    ret();
}
}  // namespace guest
