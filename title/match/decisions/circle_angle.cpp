// Group 3's circle-angle handler: the target on a circle round the focus player, turned from the
// straight line towards the pitch's long axis by an angle that follows the focus player's x along
// the direction of play, never across that axis (onto it instead), slid along a circle to the
// x band's edge when it leaves -1008..720, and held within 475.2 of the axis; then a point
// decision of kind 2.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/decisions/lane_steps.h"
#include "title/match/match_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(ASinFast, 0x0671B4)
GUEST_EXTERN(ACosFast, 0x066F8C)

namespace guest {
namespace {
using namespace decisions_b;
using namespace lane_steps;

constexpr GuestVa kR1 = 0x2320D4, kR2 = 0x2325C8;
// The angle: x (dir F(0x2325CC)) / F(0x232098), held to a quarter of pi either way.
constexpr GuestVa kAngleScale = 0x2325CC, kAngleDivisor = 0x232098, kAngleHigh = 0x23205C;
constexpr uint32_t kMinusQuarterPi = 0xBF490FDB, kQuarterPi = 0x3F490FDB;
constexpr uint32_t kPlus = 0x3F800000, kMinus = 0xBF800000;
constexpr float kBandHigh = 720.0f, kBandLow = -1008.0f;
constexpr uint32_t kZBand = 0x43ED999A;  // 475.2
}  // namespace
}  // namespace guest

// (entry, side, focus entry): group 3's second handler.
GUEST_FUNCTION(SupportPointHandler3B, 0x1099FE) {
    constexpr GuestVa self = gva::SupportPointHandler3B;
    frame_enter(100);
    const GuestVa focus_pos = cpu.ebp - 16, own_pos = cpu.ebp - 32, zs = cpu.ebp - 36, a = cpu.ebp - 40,
                  ahead = cpu.ebp - 44, p = cpu.ebp - 60, q = cpu.ebp - 76, d = cpu.ebp - 80, cls = cpu.ebp - 84,
                  limit = cpu.ebp - 88, record = cpu.ebp - 92;
    auto dir = [] { return loadf32(arg32(1) + kDirection); };
    // st(0) = focus + (r x factor) x fn(angle) (or, with `subtract`, focus - ...), factor a local.
    auto on_circle = [&](GuestVa focus, GuestVa r, GuestVa factor, GuestVa fn, uint32_t angle, bool subtract) {
        fld_f32(r);
        fmul(loadf32(factor));
        call_cdecl(*this, fn, self, {angle});
        fmulp(1);
        if (subtract)
            fsubr(loadf32(focus));
        else
            fadd(loadf32(focus));
    };
    // Q = (x, 0, z) through the vector setter, x on the x87 stack; d = its distance from the focus.
    auto measure = [&](uint32_t z) {
        push32(z);
        push32(0);
        mathsteps::push_st0(*this);
        push32(q);
        call(gva::Vec4Set, self);
        pop_args(16);
        call_cdecl(*this, gva::MatchVec3Distance, self, {q, focus_pos});
        fstp_f32(d);
        fld_f32(d);
        return fcomp(K(kR2)) & (kBelow | kEqual | kUnordered);
    };

    copy_position(*this, self, focus_pos, load32(arg32(2) + kPlayerIndex));
    copy_position(*this, self, own_pos, load32(arg32(0) + kPlayerIndex));
    fld_f32(focus_pos + 8);
    store32(zs, (fcomp(K(kZero)) & (kBelow | kUnordered)) ? kMinus : kPlus);

    fld(dir());
    fmul(K(kAngleScale));
    fmul(loadf32(focus_pos + 0));
    fdiv(K(kAngleDivisor));
    fstp_f32(a);
    fld_f32(a);
    if (fcomp(K(kAngleScale)) == kBelow) {
        store32(a, kMinusQuarterPi);
    } else {
        fld_f32(a);
        if (fcomp(K(kAngleHigh)) == kAbove) store32(a, kQuarterPi);
    }

    // The factor R x dir as a local for the circle steps: dir times the radius, formed R1 x dir.
    const GuestVa dir_word_at = arg32(1) + kDirection;
    on_circle(focus_pos + 0, kR1, dir_word_at, gva::SinFast, load32(a), false);
    fstp_f32(p + 0);
    store32(p + 4, 0);
    on_circle(focus_pos + 8, kR1, zs, gva::CosFast, load32(a), true);
    fstp_f32(p + 8);

    fld_f32(zs);
    fmul(loadf32(p + 8));
    if (fcomp(K(kZero)) == kBelow) {
        store32(ahead, call_cdecl(*this, gva::IsAheadX, self, {own_pos, focus_pos, dir_word()}) != 0 ? kPlus : kMinus);
        fld_f32(p + 0);
        if (measure(0)) {
            fld_f32(focus_pos + 8);
            fmul(loadf32(zs));
            fdiv(K(kR2));
            mathsteps::call_st0(*this, gva::ACosFast, self);
            fstp_f32(a);
            fld(dir());
            fmul(loadf32(ahead));
            fmul(K(kR2));
            call_cdecl(*this, gva::SinFast, self, {load32(a)});
            fmulp(1);
        } else {
            fld(dir());
            fmul(loadf32(ahead));
            fmul(K(kR1));
            call_cdecl(*this, gva::SinFast, self, {load32(a)});
            mathsteps::call_st0(*this, gva::AbsF, self);
            fmulp(1);
        }
        fadd(loadf32(focus_pos + 0));
        fstp_f32(p + 0);
        store32(p + 4, 0);
        store32(p + 8, 0);
    }

    store32(cls, call_cdecl(*this, gva::ClassifyXScaled, self, {p, float_arg(kBandHigh), float_arg(kBandLow), dir_word()}));
    if (load32(cls) != 0) {
        store32(limit, load32(cls) == 1 ? float_arg(kBandHigh) : float_arg(kBandLow));
        fld(dir());
        fmul(loadf32(limit));
        const bool near = measure(load32(p + 8));
        if (near) {
            fld(dir());
            fmul(loadf32(focus_pos + 0));
            fsubr(loadf32(limit));
            fdiv(K(kR2));
            mathsteps::call_st0(*this, gva::ASinFast, self);
            fstp_f32(a);
        }
        fld(dir());
        fmul(loadf32(limit));
        fstp_f32(p + 0);
        store32(p + 4, 0);
        on_circle(focus_pos + 8, near ? kR2 : kR1, zs, gva::CosFast, load32(a), true);
        fstp_f32(p + 8);
    }
    call_cdecl(*this, gva::ClampZScaled, self, {p, kZBand, kZBand, dir_word()});
    store32(record, call_cdecl(*this, gva::PickPointDecision2, self, {arg32(0), arg32(1), arg32(2), p}));
    call_cdecl(*this, gva::ApplyDecision, self, {arg32(0), load32(record)});
    frame_leave();
    ret();
}
