#pragma once
// The steps of QuadPlaneSide and TrianglePlaneSide, one body over four or three corners: each
// corner's value n . corner + K (n . q), stored as a single, then three passes over the stored
// values against the threshold, each a compare, a status-word store to ax and a test of its high
// byte. The caller names Vec3Dot. eax = 4 when every value equals the threshold, 0 when all lie below or all above it,
// else 1 (a NaN on either side gives 1).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"

namespace guest::planeside {
inline constexpr GuestVa kThreshold = 0x2311D8;
inline constexpr GuestVa kOffsetFactor = 0x231228;

// fld s; fcomp threshold; fnstsw ax; the high byte masked.
inline uint32_t compare_masked(Routine& rt, GuestVa s, uint32_t mask) {
    rt.fld_f32(s);
    rt.fcomp(K(kThreshold));
    rt.fnstsw_ax();
    return (cpu.eax >> 8) & mask;
}

template <unsigned kCorners>
inline void classify(Routine& rt, GuestVa self, GuestVa vec3_dot) {
    frame_enter(4 + 4 * kCorners);
    const GuestVa d = cpu.ebp - 4;
    auto value = [](unsigned i) { return cpu.ebp - 8 - 4 * i; };
    call_cdecl(rt, vec3_dot, self, {arg32(1) + kPlaneNormal, arg32(1) + kPlanePoint});
    rt.fmul(K(kOffsetFactor));
    rt.fstp_f32(d);
    for (unsigned i = 0; i < kCorners; ++i) {
        call_cdecl(rt, vec3_dot, self, {arg32(1) + kPlaneNormal, arg32(0) + 16 * i});
        rt.fadd(loadf32(d));
        rt.fstp_f32(value(i));
    }
    // Every value equal: test ah, 0x44 with odd parity (C3 alone) goes on.
    unsigned i = 0;
    while (i < kCorners && !x86_parity_flag(compare_masked(rt, value(i), 0x44))) ++i;
    if (i == kCorners) {
        cpu.eax = 4;
    } else {
        // Every value below: test ah, 0x05 with odd parity (C0 alone) goes on.
        i = 0;
        while (i < kCorners && !x86_parity_flag(compare_masked(rt, value(i), 0x05))) ++i;
        if (i == kCorners) {
            cpu.eax = 0;
        } else {
            // Every value above: test ah, 0x41 non-zero (below, equal, unordered) answers 1.
            i = 0;
            while (i < kCorners && compare_masked(rt, value(i), 0x41) == 0) ++i;
            cpu.eax = i == kCorners ? 0 : 1;
        }
    }
    frame_leave();
    ret();
}
}  // namespace guest::planeside
