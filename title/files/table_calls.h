#pragma once
// Calls through the slots of file-function tables (the archive code uses the loader's own table,
// which reaches plain files), arguments in source order (cdecl).
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/files/loader_names.h"

namespace guest {
// The routine in slot of the table, called with args on behalf of the routine at entry;
// answers eax.
inline uint32_t call_slot(Routine& rt, GuestVa table, uint32_t slot, GuestVa entry, std::initializer_list<uint32_t> args) {
    return call_cdecl_indirect(rt, load32(table + slot), entry, args);
}
inline uint32_t call_own_slot(Routine& rt, uint32_t slot, GuestVa entry, std::initializer_list<uint32_t> args) {
    return call_slot(rt, loader::kOwnFuncs, slot, entry, args);
}

// Ends a routine with a standard frame: the value in eax, frame left, returned.
inline void answer(uint32_t value) {
    cpu.eax = value;
    frame_leave();
    ret();
}
}  // namespace guest
