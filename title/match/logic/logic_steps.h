#pragma once
// Steps the match logic's routines share: a float result handed on as a stack word, the heading
// triple of a running player. Inline, so each routine keeps its x87 values in registers around
// them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

namespace guest::logic_steps {
// The x angle of the heading triple while running: -1.5707964, a quarter turn down.
inline constexpr uint32_t kQuarterTurnDown = 0xBFC90FDB;

// st(0) popped as the 32-bit float word a call would push for it (sub esp, 4; fstp [esp]).
inline uint32_t st0_word(Routine& rt) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    return pop32();
}
// routine(st(0) as a float word), its result left in st(0).
inline void call_on_st0(Routine& rt, GuestVa routine, GuestVa self) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call(routine, self);
    pop_args(4);
}
// The heading triple (-pi/2, h, 0, 1.0) of the float word h.
inline void orient(Routine& rt, GuestVa player, uint32_t h, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {player + player_record::kVecF, kQuarterTurnDown, h, 0});
}
}  // namespace guest::logic_steps
