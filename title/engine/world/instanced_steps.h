#pragma once
// Calls the instanced mesh sets and the render node make: the engine's own cdecl routines and
// the graphics library's stdcall ones.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/engine/core/stream/stream_names.h"

namespace guest::inst_steps {
// A cdecl call: arguments pushed last first, the arguments popped; eax returned.
inline uint32_t ccall(Routine& rt, GuestVa routine, std::initializer_list<uint32_t> args, GuestVa return_va) {
    return eng_steps::stream_call(rt, routine, args, return_va);
}
// The same through a code address held in guest memory.
inline uint32_t ccall_indirect(Routine& rt, GuestVa target, std::initializer_list<uint32_t> args, GuestVa return_va) {
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
    rt.call_indirect(target, return_va);
    pop_args(4 * static_cast<uint32_t>(args.size()));
    return cpu.eax;
}
// The graphics library removes its own arguments.
inline uint32_t stdcall(Routine& rt, GuestVa routine, std::initializer_list<uint32_t> args, GuestVa return_va) {
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
    rt.call(routine, return_va);
    return cpu.eax;
}
inline void leave_with(uint32_t eax) {
    cpu.eax = eax;
    frame_leave();
    ret();
}
inline uint32_t align16(uint32_t n) { return (n + 15) & ~15u; }
}  // namespace guest::inst_steps
