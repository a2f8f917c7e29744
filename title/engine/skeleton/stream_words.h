#pragma once
// One 4-byte field of the skeleton module's stream bodies, moved through a word on the guest
// stack with the given stream routine (raw bytes or word order).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/stream/stream_names.h"

namespace guest::skeleton_steps {
inline bool write_field(Routine& rt, GuestVa stream, GuestVa routine, uint32_t value, GuestVa self) {
    cpu.esp -= 4;
    store32(cpu.esp, value);
    const bool ok = call_cdecl(rt, routine, self, {stream, cpu.esp, 4}) != 0;
    cpu.esp += 4;
    return ok;
}
inline bool read_field(Routine& rt, GuestVa stream, GuestVa routine, uint32_t& value, GuestVa self) {
    cpu.esp -= 4;
    const bool ok = call_cdecl(rt, routine, self, {stream, cpu.esp, 4}) != 0;
    value = load32(cpu.esp);
    cpu.esp += 4;
    return ok;
}
}  // namespace guest::skeleton_steps
