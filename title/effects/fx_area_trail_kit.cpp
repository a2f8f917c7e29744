// The area trail kit's emitter and its first two kinds. The emitter places two children a frame
// at random points of a flat rectangle about the group's position (through its matrix when it has
// one), strung back along half the world movement since the recorded position each, and records
// the world position (also when the pool refused every child); it never switches its group off.
// Both kinds act on even ages only, grow, take the colour of their age and play the 32-record
// strip; kind 0 may leave a kind-1 copy at age 2 and a kind-2 copy at 16 and ends at 32, kind 1
// (turned and scaled at its start) ends at 100.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kVelocity = 0x236924, kStrip = 0x231640;
constexpr float kHalfWidth = 140.625f, kHalfDepth = 168.75f, kBackFraction = 0.5f, kTurnSpread = 0.0872664f;
constexpr uint32_t kPerFrame = 2;
constexpr GuestVa kHeadColours = 0x236938, kHeadTurn = 0x23ECA0, kHeadGrowth = 0x2325D0;
constexpr GuestVa kWideColours = 0x2369C0, kWideTurn = 0x23ECAC, kWideGrowth = 0x2313E4, kWideFactor = 0x231FC0;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxAreaTrailEmit, 0x11C6EC) {
    using namespace guest;
    constexpr GuestVa self = gva::FxAreaTrailEmit;
    frame_enter(52);
    const GuestVa group = arg32(0);
    const fx::PathLocals l = fx::path_locals(cpu.ebp);
    call_cdecl(*this, gva::GetEffectWorldPos, self, {l.pos, l.world, group});
    call_cdecl(*this, gva::Vec3SubScale, self, {l.step, l.world, group + kGroupCurrent, float_arg(kBackFraction)});
    call_cdecl(*this, gva::Vec4Zero, self, {l.back});
    uint32_t n = kPerFrame;
    for (GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self); c != 0;
         c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self)) {
        fx::spread_in_area(*this, c, kHalfWidth, 0.0f, kHalfDepth, self);
        fx::title_velocity(c, kVelocity);
        fx::add_to_position(*this, c, l.pos);
        fx::transform_by_group(*this, c, group, self);
        fx::step_back(*this, c, l.back, l.step);
        store8(c + kChildKind, 0);
        if (--n < 1) break;
    }
    fx::record_world(group, l.world);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxStripTiltOnlyStart, 0x11C86A) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildSize, f32_bits(40.0f));
    fx::colour_by_age(o, kHeadColours, 0);
    store32(o + kChildFrame, kStrip);
    fx::random_turn(*this, o, kTurnSpread, kHeadTurn, gva::FxStripTiltOnlyStart);
    frame_leave();
    ret();
}

// Even ages only, the removal test included: a record every second step, one chance at age 2
// (kind 1) and one at 16 (kind 2).
GUEST_FUNCTION(FxStripSpawnStep, 0x11C8B5) {
    using namespace guest;
    constexpr GuestVa self = gva::FxStripSpawnStep;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::add_title_float(*this, o + kChildSize, kHeadGrowth);
        fx::colour_by_age(o, kHeadColours, age);
        fx::strip_frame(o, kStrip, (age / 2) & 31);
        if (age == 2) fx::chance_clone(*this, o, 50.0f, 1, self);
        if (age == 16) fx::chance_clone(*this, o, 50.0f, 2, self);
        if (age >= 32) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

// A copy of a kind-0 child at its age 2, turned once more and scaled.
GUEST_FUNCTION(FxStripTiltScaleStart, 0x11C96D) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildSize, f32_bits(80.0f));
    fx::random_turn(*this, o, kTurnSpread, kWideTurn, gva::FxStripTiltScaleStart);
    fx::colour_by_age(o, kWideColours, 0);
    store32(o + kChildFrame, kStrip);
    fx::damp(*this, o, kWideFactor);
    frame_leave();
    ret();
}

// Even ages only: a record every fourth step (ages 2 and 3 still show record 0).
GUEST_FUNCTION(FxStripSlowFrameStep, 0x11C9F3) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::add_title_float(*this, o + kChildSize, kWideGrowth);
        fx::colour_by_age(o, kWideColours, age);
        fx::strip_frame(o, kStrip, (age / 4) & 31);
        if (age >= 100) fx::mark_dead(*this, o, gva::FxStripSlowFrameStep);
    }
    frame_leave();
    ret();
}
