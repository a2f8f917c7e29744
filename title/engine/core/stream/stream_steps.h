#pragma once
// Steps the stream, chunk and image routines share: calls through guest words, the end of a
// framed routine, the error record every one of them keeps at ebp - 8, and the way out to a
// jump-table entry that no case knows.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"

namespace guest::eng_steps {
// The end of a routine with a standard frame: eax = result; leave; ret.
inline void leave_with(uint32_t result) {
    cpu.eax = result;
    frame_leave();
    ret();
}

// The stream, chunk and image routines keep their error record at ebp - 8: {1, code}, with the
// size or name as EngErrorCode's extra word where there is one.
inline void record_error(Routine& rt, uint32_t code, GuestVa self) {
    report_error(rt, cpu.ebp - 8, 1, code, 0, 0, self);
}
inline void record_error_with(Routine& rt, uint32_t code, uint32_t detail, GuestVa self) {
    report_error(rt, cpu.ebp - 8, 1, code, 1, detail, self);
}

// A jump-table entry that is none of the cases a routine knows: the frame is left and the entry
// followed as an indirect jump, so a routine hooked there answers the caller, and an address
// that resolves to nothing gives the caller 0.
inline void leave_to_unknown_case(Routine& rt, GuestVa entry) {
    frame_leave();
    rt.jump_indirect(entry);
}
}  // namespace guest::eng_steps
