#pragma once
// Calls of the engine's vector length and normalisation that the look-at builders of the camera
// and of the screen-effect capture make the same way: a length compared with the math core's
// zero, and a vector normalised in place with the length the engine leaves dropped.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/vector/eng_float.h"

GUEST_EXTERN(EngVec3Length, 0x1AFF4C)  // (v) -> st(0) = the length

namespace guest::eng_vec3 {
// The math core's zero.
inline constexpr GuestVa kMathZero = 0x2311D8;

// True when the vector's length is exactly the math core's zero (a NaN length is not).
inline bool zero_length(Routine& rt, GuestVa v, GuestVa self) {
    call_cdecl(rt, gva::EngVec3Length, self, {v});
    return rt.fcomp(K(kMathZero)) == kEqual;
}
// v normalised in place; the length the engine leaves is dropped.
inline void normalise(Routine& rt, GuestVa v, GuestVa self) {
    call_cdecl(rt, gva::EngVec3Normalize, self, {v, v});
    rt.fpop();
}
}  // namespace guest::eng_vec3
