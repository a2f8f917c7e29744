// The effect code's integer-angle sine and cosine over its quarter-wave table (2,048 units a
// turn, 4 units an entry), float angles scaled into those units, truncation to an integer, and
// the vector helpers of the particle routines and of the effect callbacks.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_float_to_int.h"
#include "title/effects/effect_math_steps.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/math/x87_steps.h"

using namespace effects;
using guest::mathsteps::ArgRecord;

namespace {
constexpr GuestVa kAngleScale = 0x231A40;  // float angle -> integer angle units
constexpr uint32_t kEntryBits = 0x1FC, kSecondQuarter = 0x200, kSecondHalf = 0x400;
constexpr uint32_t kLastEntry = kSineEntries - 1;
}  // namespace

namespace guest {
namespace {
// The integer angle of the float argument 0: the run-time's truncation of a x scale.
uint32_t integer_angle(Routine& rt, GuestVa self) {
    rt.fld_f32(arg_addr(0));
    rt.fmul(K(kAngleScale));
    rt.call(gva::CrtFloatToInt, self);
    return cpu.eax;
}

// out = a x b, each component stored before the next is worked out, so an out that is a or b
// sees the components already written (arguments 0, 1, 2 of the routine).
void cross_steps(Routine& rt) {
    constexpr uint32_t kOrder[3][2] = {{4, 8}, {8, 0}, {0, 4}};  // (i, j) of out[k] = a_i b_j - a_j b_i
    for (uint32_t k = 0; k < 3; ++k) {
        rt.fld_f32(arg32(1) + kOrder[k][0]);
        rt.fmul(loadf32(arg32(2) + kOrder[k][1]));
        rt.fld_f32(arg32(1) + kOrder[k][1]);
        rt.fmul(loadf32(arg32(2) + kOrder[k][0]));
        rt.fsubp(1);
        rt.fstp_f32(arg32(0) + 4 * k);
    }
}

// EngVec3Normalize(v, v) with its length dropped.
void normalize_in_place(Routine& rt, GuestVa v, GuestVa self) {
    push32(v);
    push32(v);
    rt.call(gva::EngVec3Normalize, self);
    pop_args(8);
    rt.fpop();
}

// v x the float argument n, component by component.
void scale_steps(Routine& rt, GuestVa v, unsigned n) {
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(v + c);
        rt.fmul(argf32(n));
        rt.fstp_f32(v + c);
    }
}
}  // namespace
}  // namespace guest

// SinCosInt(angle, out) -> the sine, the cosine written to out. Entry k = bits 2-8 and its mirror
// 127 - k (the cosine of the angle 4 units on); the second quarter turns (s, c) into (c, -s),
// the second half negates both.
GUEST_FUNCTION(SinCosInt, 0x076E80) {
    frame_enter();
    const uint32_t angle = arg32(0);
    const uint32_t k = (angle & kEntryBits) >> 2;
    fld_f32(kSineTable + 4 * (kLastEntry - k));
    fld_f32(kSineTable + 4 * k);
    if ((angle & kSecondQuarter) != 0) {
        fchs();
        fxch(1);
    }
    if ((angle & kSecondHalf) != 0) {
        fchs();
        fxch(1);
        fchs();
        fxch(1);
    }
    fxch(1);
    fstp_f32(arg32(1));
    frame_leave();
    ret();
}

// SinScaled(a) -> the sine half of SinCosInt for the integer angle of a.
GUEST_FUNCTION(SinScaled, 0x07968A) {
    frame_enter();
    const uint32_t angle = guest::integer_angle(*this, gva::SinScaled);
    const uint32_t k = (angle & kEntryBits) >> 2;
    fld_f32(kSineTable + 4 * ((angle & kSecondQuarter) != 0 ? kLastEntry - k : k));
    if ((angle & kSecondHalf) != 0) fchs();
    frame_leave();
    ret();
}

// CosScaled(a) -> the cosine half.
GUEST_FUNCTION(CosScaled, 0x0796EF) {
    frame_enter();
    const uint32_t angle = guest::integer_angle(*this, gva::CosScaled);
    const uint32_t k = (angle & kEntryBits) >> 2;
    if ((angle & kSecondQuarter) != 0) {
        fld_f32(kSineTable + 4 * k);
        fchs();
    } else {
        fld_f32(kSineTable + 4 * (kLastEntry - k));
    }
    if ((angle & kSecondHalf) != 0) fchs();
    frame_leave();
    ret();
}

// SinCosScaled(a, out) -> SinCosInt(integer angle of a, out).
GUEST_FUNCTION(SinCosScaled, 0x079757) {
    frame_enter();
    const uint32_t angle = guest::integer_angle(*this, gva::SinCosScaled);
    call_cdecl(*this, gva::SinCosInt, gva::SinCosScaled, {angle, arg32(1)});
    frame_leave();
    ret();
}

// SinCosScaledPair(a, sin_out, cos_out).
GUEST_FUNCTION(SinCosScaledPair, 0x0797E9) {
    frame_enter();
    call_cdecl(*this, gva::SinCosScaled, gva::SinCosScaledPair, {arg32(0), arg32(2)});
    fstp_f32(arg32(1));
    frame_leave();
    ret();
}

// FloatToIntTrunc(f) -> f truncated toward zero (its steps are shared with the builders).
GUEST_FUNCTION(FloatToIntTrunc, 0x076E70, 0x087E40) { float_to_int_trunc_steps(*this); }

// TransformScaleVec3(out, in, s): the unit vector of in (a zero vector stays zero), times s.
GUEST_FUNCTION(TransformScaleVec3, 0x076CF0) {
    frame_enter();
    call_cdecl(*this, gva::EngVec3Normalize, gva::TransformScaleVec3, {arg32(0), arg32(1)});
    fpop();
    guest::scale_steps(*this, arg32(0), 2);
    frame_leave();
    ret();
}

// EffVec3Cross(out, a, b): exact only when out is neither a nor b.
GUEST_FUNCTION(EffVec3Cross, 0x079AC0) {
    frame_enter();
    guest::cross_steps(*this);
    frame_leave();
    ret();
}

GUEST_FUNCTION(EffVec3CrossNormalize, 0x0792E0) {
    frame_enter();
    guest::cross_steps(*this);
    guest::normalize_in_place(*this, arg32(0), gva::EffVec3CrossNormalize);
    frame_leave();
    ret();
}

GUEST_FUNCTION(EffVec3CrossNormalizeScale, 0x079360) {
    frame_enter();
    guest::cross_steps(*this);
    guest::normalize_in_place(*this, arg32(0), gva::EffVec3CrossNormalizeScale);
    guest::scale_steps(*this, arg32(0), 3);
    frame_leave();
    ret();
}

// Vec3SubNormalizeEng(out, a, b): the unit vector from b towards a; a zero difference stays zero
// (the engine records its error). Each difference is stored before the next is read, so out may
// be a or b.
GUEST_FUNCTION(Vec3SubNormalizeEng, 0x12A690) {
    frame_enter();
    guest::mathsteps::add_components(*this, ArgRecord{0}, ArgRecord{1}, ArgRecord{2}, 3, true);
    guest::normalize_in_place(*this, arg32(0), gva::Vec3SubNormalizeEng);
    frame_leave();
    ret();
}

// Vec3SubScale(out, a, b, s): the three differences stored, then each scaled by s.
GUEST_FUNCTION(Vec3SubScale, 0x12A6E0) {
    frame_enter();
    guest::mathsteps::add_components(*this, ArgRecord{0}, ArgRecord{1}, ArgRecord{2}, 3, true);
    guest::scale_steps(*this, arg32(0), 3);
    frame_leave();
    ret();
}

// The effect program runs the same steps in place.
GUEST_FUNCTION(IsVec3YBelowZero, 0x079470) { is_vec3_y_below_zero_steps(*this); }
static_assert(gva::IsVec3YBelowZero == guest::effectmathsteps::kIsVec3YBelowZero);
