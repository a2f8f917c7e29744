#pragma once
// Calls of the archive code: through the slots of the loader's own file-function table, which
// reaches plain files, and to routines by address, arguments in source order (cdecl).
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_calls.h"

namespace guest {
// The routine in slot of the loader's own table, called with args on behalf of the routine at
// entry; answers eax.
inline uint32_t call_own_slot(uint32_t slot, GuestVa entry, std::initializer_list<uint32_t> args) {
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
    call_indirect(load32(loader::kOwnFuncs + slot), entry);
    pop_args(static_cast<uint32_t>(4 * args.size()));
    return cpu.eax;
}

// Ends a routine with a standard frame: the value in eax, frame left, returned.
inline void answer(uint32_t value) {
    cpu.eax = value;
    frame_leave();
    ret();
}

// target(args...) on behalf of the routine at entry; answers eax.
inline uint32_t call_with(GuestVa target, GuestVa entry, std::initializer_list<uint32_t> args = {}) {
    call_cdecl(target, entry, args);
    return cpu.eax;
}
}  // namespace guest
