#pragma once
// Steps the official's routines share.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::official_steps {
// The value in st(0) pushed as a float argument (sub esp, 4; fstp dword [esp]).
inline void push_st0(Routine& rt) {
    push32(0);
    rt.fstp_f32(cpu.esp);
}

// Vec4Set(out, SinFast(angle), 0, CosFast(angle)): the direction of a heading, the cosine taken
// first as the pushes go right to left (official_decide.cpp).
void heading_direction(Routine& rt, GuestVa out, uint32_t angle, GuestVa self);
}  // namespace guest::official_steps
