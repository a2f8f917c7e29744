#pragma once
// The cdecl call whose callee's steps run in place on the caller's Routine while the dispatch
// table holds the callee (Routine::call_inline): the arguments pushed and taken off as by
// call_cdecl, the return address pushed, a hook or fake at the address called as by call. Kept
// beside guest_conventions.h so that a caller taking it up rebuilds only itself.
//
//   call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {w, a, b});
//
// The number is how many values the callee leaves on the x87 stack (1 for a float result).
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

namespace guest {

template <GuestFn Callee, int32_t Leaves = 0, void (*Steps)(Routine&) = nullptr>
inline uint32_t call_cdecl_inline(Routine& rt, GuestVa target, GuestVa ret_va,
                                  std::initializer_list<uint32_t> args = {}) {
    rt.call_inline_pushing<Callee, Leaves, Steps>(target, ret_va, args);
    return cpu.eax;
}

}  // namespace guest
