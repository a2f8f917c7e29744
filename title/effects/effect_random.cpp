// The effect code's own random generator (a linear congruence whose low 15 bits are the draw,
// never reseeded, so every run sees the same sequence) and what scatters particles with it:
// spreads, random vectors, random turns and deflections, and the percentage chances of the
// particle programs and of the effect callbacks, which draw from the C run-time's generator
// instead.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"

using namespace effects;

GUEST_EXTERN(EngVec3Length, 0x1AFF4C)  // (v) -> st(0)

namespace {
constexpr GuestVa kDrawScale = 0x231A44;     // scale of one draw
constexpr GuestVa kOne = 0x2311C8;           // subtracted from a scaled draw by RandomVec3
constexpr GuestVa kRandScale = 0x231A48;     // scale of a value of the run-time's rand
constexpr GuestVa kPercentBound = 0x23122C;  // a chance at or above it always succeeds
constexpr uint32_t kSpreadCentre = 0x3FFF;
}  // namespace

// NextRandom() -> the low 15 bits of the new seed.
GUEST_FUNCTION(NextRandom, 0x079B72) {
    frame_enter();
    store32(kSeed, load32(kSeed) * 1103515245u + 12345u);
    cpu.eax = load32(kSeed) & 0x7FFF;
    frame_leave();
    ret();
}

// NextRandomMod(n) -> NextRandom() mod n, unsigned. For n = 0 the draw is made as usual and the
// answer is 0 (the title's division would fault).
GUEST_FUNCTION(NextRandomMod, 0x079BAA) {
    frame_enter();
    call(gva::NextRandom, gva::NextRandomMod);
    cpu.eax = arg32(0) != 0 ? cpu.eax % arg32(0) : 0;
    frame_leave();
    ret();
}

// RandomSpread(x) -> (draw - 0x3FFF) x (x x scale): symmetric about 0 within about ±x.
GUEST_FUNCTION(RandomSpread, 0x079803) {
    frame_enter(4);
    call(gva::NextRandom, gva::RandomSpread);
    store32(cpu.ebp - 4, cpu.eax - kSpreadCentre);
    fild32(cpu.ebp - 4);
    fld_f32(arg_addr(0));
    fmul(K(kDrawScale));
    fmulp(1);
    frame_leave();
    ret();
}

// RandomVec3(v): each component draw x scale - 1, stored in turn.
GUEST_FUNCTION(RandomVec3, 0x07982C) {
    frame_enter(4);
    for (uint32_t c = 0; c < 12; c += 4) {
        call(gva::NextRandom, gva::RandomVec3);
        store32(cpu.ebp - 4, cpu.eax);
        fild32(cpu.ebp - 4);
        fmul(K(kDrawScale));
        fsub(K(kOne));
        fstp_f32(arg32(0) + c);
    }
    frame_leave();
    ret();
}

// RandomDirectionVector(v, angle): v turned by the angle toward a random side, its length kept:
// v x cos + (r x v scaled to |v| x sin), r a random vector. When r x v is zero, v is only scaled.
GUEST_FUNCTION(RandomDirectionVector, 0x07988C) {
    frame_enter(32);
    const GuestVa r = cpu.ebp - 12, t = cpu.ebp - 24, c = cpu.ebp - 28, s = cpu.ebp - 32;
    call_cdecl(*this, gva::RandomVec3, gva::RandomDirectionVector, {r});
    call_cdecl(*this, gva::SinCosScaled, gva::RandomDirectionVector, {arg32(1), c});
    fstp_f32(s);
    call_cdecl(*this, gva::EngVec3Length, gva::RandomDirectionVector, {arg32(0)});
    fmul(loadf32(s));
    fstp_f32(s);
    call_cdecl(*this, gva::EffVec3Cross, gva::RandomDirectionVector, {t, r, arg32(0)});
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(c);
        fmul(loadf32(arg32(0) + i));
        fstp_f32(arg32(0) + i);
    }
    call_cdecl(*this, gva::TransformScaleVec3, gva::RandomDirectionVector, {t, t, load32(s)});
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(arg32(0) + i);
        fadd(loadf32(t + i));
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

// RandomCrossVec3(v): v becomes r x v at the length of v, the cross product written into v as
// it is worked out (so in general not perpendicular to the old v).
GUEST_FUNCTION(RandomCrossVec3, 0x079967) {
    frame_enter(16);
    const GuestVa r = cpu.ebp - 12, length = cpu.ebp - 16;
    call_cdecl(*this, gva::RandomVec3, gva::RandomCrossVec3, {r});
    call_cdecl(*this, gva::EngVec3Length, gva::RandomCrossVec3, {arg32(0)});
    fstp_f32(length);
    call_cdecl(*this, gva::EffVec3Cross, gva::RandomCrossVec3, {arg32(0), r, arg32(0)});
    call_cdecl(*this, gva::TransformScaleVec3, gva::RandomCrossVec3, {arg32(0), arg32(0), load32(length)});
    frame_leave();
    ret();
}

namespace guest {
namespace {
// The percentage chance of the float argument: 1 at or above the bound (without a draw), else 1
// when CrtRandomBelow(100), taken as unsigned, is below it. A NaN is neither: 0 after one draw.
void chance_percent(Routine& rt, GuestVa self) {
    frame_enter();
    rt.fld_f32(arg_addr(0));
    if (rt.fcomp(K(kPercentBound)) & (kAbove | kEqual)) {
        cpu.eax = 1;
    } else {
        call_cdecl(rt, gva::CrtRandomBelow, self, {100});
        rt.fld(static_cast<double>(cpu.eax));
        cpu.eax = (rt.fcomp(argf32(0)) & kBelow) ? 1 : 0;
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// RandomChancePercent(p) -> 1 with probability p in 100, for the particle programs.
GUEST_FUNCTION(RandomChancePercent, 0x079410) { guest::chance_percent(*this, gva::RandomChancePercent); }

// ChancePercent(p): the same chance for the effect callbacks; a certain chance leaves the
// run-time's random sequence as it was.
GUEST_FUNCTION(ChancePercent, 0x12A600) { guest::chance_percent(*this, gva::ChancePercent); }

// CrtRandomBelow(n) -> the truncation of n x (rand() x scale), n as an unsigned value; 0 for n = 0
// without a draw.
GUEST_FUNCTION(CrtRandomBelow, 0x079B2F) {
    frame_enter(4);
    if (arg32(0) == 0) {
        cpu.eax = 0;
    } else {
        call(gva::CrtRand, gva::CrtRandomBelow);
        store32(cpu.ebp - 4, cpu.eax);
        fild32(cpu.ebp - 4);
        fmul(K(kRandScale));
        fld(static_cast<double>(arg32(0)));
        fmulp(1);
        call(gva::CrtFloatToInt, gva::CrtRandomBelow);
    }
    frame_leave();
    ret();
}

// ResetCrtRandom(): the run-time's generator seeded with 1.
GUEST_FUNCTION(ResetCrtRandom, 0x079B20) {
    frame_enter();
    call_cdecl(*this, gva::CrtSrand, gva::ResetCrtRandom, {1});
    frame_leave();
    ret();
}
