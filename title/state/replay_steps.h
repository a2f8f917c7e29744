#pragma once
// Steps the action replay's files share: the state object's words, the run-time's truncation of
// st(0), and a frame count turned into thousandths by the scale.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/state/replay_names.h"

namespace guest::replay {
inline uint32_t field(uint32_t offset) { return load32(kState + offset); }
inline int32_t signed_field(uint32_t offset) { return static_cast<int32_t>(load32(kState + offset)); }
inline void set_field(uint32_t offset, uint32_t value) { store32(kState + offset, value); }

// st(0) truncated toward zero by the run-time's conversion (st(0) popped), into eax.
inline uint32_t truncate_st0(Routine& rt, GuestVa ret_va) {
    rt.call(gva::CrtFloatToInt, ret_va);
    return cpu.eax;
}

// frames x scale, truncated toward zero: the position in thousandths that rests on that frame.
inline uint32_t position_of(Routine& rt, int32_t frames, GuestVa ret_va) {
    rt.fld(static_cast<double>(frames));
    rt.fmul(loadf32(kState + kScale));
    return truncate_st0(rt, ret_va);
}

// Guest address of frame n of the buffer, and of pose i in it.
inline GuestVa frame_at(uint32_t n) { return load32(kBufferWord) + n * kFrameBytes; }
}  // namespace guest::replay
