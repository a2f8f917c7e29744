// The cone burst and its falling sparks: the group routine switches its group off and throws up to
// 200 children of kind 0 from an offset of the group's position, each with a random factor on every
// velocity component and a random turn within a cone. The sparks start on the first record of an
// eight-record flip-book with a colour, one gravity step and a random spin (the scattered one also
// turns its velocity); their updates step the flip-book by age, pull the spark down and, strictly
// below the ground, leave a copy at the ground height and end; one of them splits once, at age 4,
// by an even chance. Both end at age 240.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr int32_t kBurstChildren = 200;
constexpr GuestVa kBurstSpeedBase = 0x231FCC, kBurstSpeedScale = 0x232628, kBurstOffset = 0x232618;
constexpr float kBurstSpeedSpread = 0.7f, kBurstTurnSpread = 0.523599f, kBurstSize = 2.5f;

constexpr uint32_t kFlipBook = 0x2B5010;
constexpr GuestVa kGravity = 0x23EC7C, kScatterTurn = 0x23EC80;
constexpr float kSparkSpinSpread = 7.0f, kScatterTurnSpread = 1.5708f, kSplitChance = 50.0f;
constexpr int32_t kSplitAge = 4, kSparkLast = 240;
constexpr uint32_t kSplitKind = 2;

// The spin: trunc(RandomSpread(7.0) x F[kSpinScale]), no bias.
void spark_spin(Routine& rt, GuestVa o, GuestVa self) {
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(kSparkSpinSpread)});
    rt.fmul(K(fx::kSpinScale));
    fx::store_spin(rt, o, self);
}

void spark_init(Routine& rt, GuestVa colour, bool scattered, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kFlipBook);
    fx::add_title_float(rt, o + fx::kChildVelY, kGravity);
    store32(o + kChildColour, load32(colour));
    spark_spin(rt, o, self);
    if (scattered) fx::random_turn(rt, o, kScatterTurnSpread, kScatterTurn, self);
    frame_leave();
    ret();
}

// The flip-book record of the age (a new one every `frames` ages, eight in turn), the gravity step,
// then strictly below the ground a copy of `floor_kind` at the ground height and the mark, nothing
// else; else the split (at age 4 only, when `splits`) and the mark at age 240.
void spark_update(Routine& rt, int32_t frames, uint32_t floor_kind, bool splits, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::strip_frame(o, kFlipBook, (age / frames) & 7);
    fx::add_title_float(rt, o + fx::kChildVelY, kGravity);
    if (!fx::rest_below_ground(rt, o, floor_kind, ground, self)) {
        if (splits && age == kSplitAge) fx::chance_clone(rt, o, kSplitChance, kSplitKind, self);
        if (age >= kSparkLast) fx::mark_dead(rt, o, self);
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// Switched off before the first take: one burst a start. The count is tested after each child's
// set-up, so the pool permitting exactly 200 are thrown.
GUEST_FUNCTION(FxConeBurstGroup, 0x10FC70) {
    using namespace guest;
    constexpr GuestVa self = gva::FxConeBurstGroup;
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa group = fx::group_pos(*this, pos, self);
    fx::switch_off(group);
    int32_t n = kBurstChildren;
    GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    while (child != 0) {
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 12; c += 4) {
            call_cdecl(*this, gva::RandomSpread, self, {float_arg(kBurstSpeedSpread)});
            fadd(K(kBurstSpeedBase));
            fmul(K(kBurstSpeedScale + c));
            fstp_f32(child + kChildVel + c);
        }
        fx::random_turn(*this, child, kBurstTurnSpread, 0, self);
        fx::place_at_offset(*this, child, group, pos, kBurstOffset, self);
        store8(child + kChildKind, 0);
        store32(child + kChildSize, f32_bits(kBurstSize));
        if (--n < 1) break;
        child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSparkInit, 0x10FDC2) { guest::spark_init(*this, 0x232638, false, gva::FxSparkInit); }
// The spin is drawn before the turn's spread.
GUEST_FUNCTION(FxScatteredSparkInit, 0x10FF1F) { guest::spark_init(*this, 0x2326CC, true, gva::FxScatteredSparkInit); }

// Ages 1 to 3 show record 0, 4 to 7 record 1, repeating every 32; the chance is drawn on the
// age-4 frame only, and not at all below the ground.
GUEST_FUNCTION(FxSplittingSparkUpdate, 0x10FE0E) {
    guest::spark_update(*this, 4, 1, true, gva::FxSplittingSparkUpdate);
}
GUEST_FUNCTION(FxSplashSparkUpdate, 0x10FF91) { guest::spark_update(*this, 2, 3, false, gva::FxSplashSparkUpdate); }
