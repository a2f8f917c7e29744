#pragma once
// The overlay's unit square as the routines that draw spots on the overlay surface test a point
// mapped into it: a coordinate lies off the overlay below the low bound or above the high one,
// tested in that order (bounds included; a NaN lies on it, as its compares reject nothing).
#include "host/core/translated.h"

namespace guest::overlay_unit {
inline constexpr GuestVa kUnitLow = 0x2311D8, kUnitHigh = 0x2311C8;

inline bool off_overlay(Routine& rt, GuestVa c) {
    rt.fld_f32(c);
    if (rt.fcomp(K(kUnitLow)) == kBelow) return true;
    rt.fld_f32(c);
    return rt.fcomp(K(kUnitHigh)) == kAbove;
}
}  // namespace guest::overlay_unit
