// Spawns near a group, over an area and at an offset, and the sprites that go with them: the single
// spawn switches its group off and places one kind-0 child close to the group's position on a
// random bearing in the x-z plane; the area spawn adds two kind-0 children a step at random x and
// z over the pitch at height 500, wherever the group is; the offset emitter adds one kind-0 child a
// step at the group's position plus a title offset and never switches itself off. The tilted
// sprite gets a random angle; the launched child is turned by a random angle about a base and
// grows through 101 colours, splitting once by an even chance at age 90.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kSingleVelocity = 0x2335CC;
constexpr float kSingleSpread = 0.1f;

constexpr fx::AreaSpawn kArea{0x23384C, 2, 0.5f, 0.75f, 2.5f};

constexpr GuestVa kTiltColour = 0x233C0C, kSpinScale = fx::kSpinScale;
constexpr uint32_t kTiltRecord = 0x233C1C;
constexpr float kTiltSize = 2.5f, kTiltSpread = 80.0f;

constexpr GuestVa kEmitOffset = 0x233C2C, kEmitVelocity = 0x233C3C;

constexpr GuestVa kLaunchTurn = 0x23ECA0, kLaunchBiasX = 0x231F48, kLaunchColours = 0x233C60,
                  kLaunchGrowth = 0x231F9C;
constexpr uint32_t kLaunchRecord = 0x233C4C, kSplitKind = 1;
constexpr float kLaunchTurnSpread = 0.0872664f, kLaunchSize = 20.0f, kSplitChance = 50.0f;
constexpr int32_t kSplitAge = 90, kLaunchLast = 100;

}  // namespace
}  // namespace guest

// Off before the pool is asked, so a refused take is not tried again. The y factor is drawn and its
// product stored before y is set to 0.
GUEST_FUNCTION(FxSingleSpawnGroup, 0x11265F) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSingleSpawnGroup;
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa group = fx::group_pos(*this, pos, self);
    fx::switch_off(group);
    const GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    if (child != 0) {
        const uint32_t bearing = call_cdecl(*this, gva::NextRandom, self);
        push32(child + kChildPos + 8);
        push32(bearing);
        call(gva::SinCosInt, self);
        pop_args(8);
        fstp_f32(child + kChildPos);
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 12; c += 4) fx::scale_by_spread(*this, child + kChildPos + c, kSingleSpread, self);
        store32(child + kChildPos + 4, 0);
        for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildVel + c, load32(kSingleVelocity + c));
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(child + kChildPos + c);
            fadd(loadf32(pos + c));
            fstp_f32(child + kChildPos + c);
        }
        if (load32(group + kGroupMatrix) != 0)
            call_cdecl(*this, gva::TransformEffectPos, self, {child, load32(group + kGroupMatrix)});
        store8(child + kChildKind, 0);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxAreaSpawnGroup, 0x112D8D) { guest::fx::area_spawn(*this, guest::kArea, gva::FxAreaSpawnGroup); }

// The angle, not the spin: the low 16 bits of the truncated product in +32.
GUEST_FUNCTION(FxTiltedSpriteInit, 0x1144D5) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTiltedSpriteInit;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look_size_first(o, kTiltSize, kTiltColour, kTiltRecord);
    call_cdecl(*this, gva::RandomSpread, self, {float_arg(kTiltSpread)});
    fmul(K(kSpinScale));
    call(gva::CrtFloatToInt, self);
    store16(o + kChildAngle, cpu.eax);
    frame_leave();
    ret();
}

// The offset is added in the group's frame, before the matrix.
GUEST_FUNCTION(FxEmitAtOffset, 0x11455E) {
    using namespace guest;
    constexpr GuestVa self = gva::FxEmitAtOffset;
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa group = fx::group_pos(*this, pos, self);
    const GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    if (child != 0) {
        for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildVel + c, load32(kEmitVelocity + c));
        fx::place_at_offset(*this, child, group, pos, kEmitOffset, self);
        store8(child + kChildKind, 0);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDeflectedLaunchInit, 0x11461A) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kLaunchTurnSpread, kLaunchTurn, gva::FxDeflectedLaunchInit);
    fx::add_title_float(*this, o + fx::kChildVelX, kLaunchBiasX);
    store32(o + kChildFrame, kLaunchRecord);
    store32(o + kChildSize, f32_bits(kLaunchSize));
    fx::colour_by_age(o, kLaunchColours, 0);
    frame_leave();
    ret();
}

// The chance is drawn at age 90 only; the copy is taken before the growth and the colour of the age.
GUEST_FUNCTION(FxGrowSplitUpdate, 0x114676) {
    using namespace guest;
    constexpr GuestVa self = gva::FxGrowSplitUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if (age == kSplitAge) fx::chance_clone(*this, o, kSplitChance, kSplitKind, self);
    fx::add_title_float(*this, o + kChildSize, kLaunchGrowth);
    fx::colour_by_age(o, kLaunchColours, age);
    if (age >= kLaunchLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
