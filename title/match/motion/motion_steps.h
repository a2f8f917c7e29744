#pragma once
// Step sequences the player motion routines repeat: a length stored as a single, and a call whose
// last argument is the value the routine has just computed on the x87 stack.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

namespace guest::motion_steps {
// length = |v| (Vec3Length), stored as a single.
inline void store_length(Routine& rt, GuestVa length, GuestVa v, GuestVa self) {
    push32(v);
    rt.call(gva::Vec3Length, self);
    pop_args(4);
    rt.fstp_f32(length);
}

// fn(args..., st(0)): st(0) popped into the last argument slot as a single, then the other
// arguments pushed, the call, and all of them taken off; eax answered, a float result in st(0).
inline uint32_t call_with_st0_last(Routine& rt, GuestVa fn, GuestVa self, std::initializer_list<uint32_t> args) {
    mathsteps::push_st0(rt);
    push_args(args);
    rt.call(fn, self);
    pop_args(arg_bytes(args) + 4);
    return cpu.eax;
}
}  // namespace guest::motion_steps
