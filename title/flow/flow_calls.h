#pragma once
// Calls made as the title's cdecl code makes them: the arguments pushed right to left, the
// return address, and the caller taking the arguments off again. For the routines of the title's families.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"

namespace guest {
// target(args...), arguments in source order; the result is left in eax (and st(0)), and eax is
// returned.
inline uint32_t call_cdecl(Routine& rt, GuestVa target, GuestVa ret_va, std::initializer_list<uint32_t> args = {}) {
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
    rt.call(target, ret_va);
    pop_args(static_cast<uint32_t>(4 * args.size()));
    return cpu.eax;
}
}  // namespace guest
