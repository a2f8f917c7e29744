// The trailing projectile: a particle pushed by two title accelerations that leaves trail clones
// of kinds 5, 1, 7 and (by an even chance) 8, and acts on even ages only. On the first even age
// it is below the ground it throws two splashes of 25 clones lying at the ground height (kinds 2
// and 4), stamps the overlay mark under itself after each, sheds its trail of that frame and
// ends; else it ends at age 90, after that frame's trail.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kPushX = 0x232140, kPushY = 0x23135C;
constexpr GuestVa kRecord = 0x235BDC, kColour = 0x235BEC;
constexpr uint32_t kTrailA = 5, kTrailB = 1, kTrailC = 7, kChanceTrail = 8, kSplashA = 2, kSplashB = 4;
constexpr uint32_t kSplashClones = 25;
constexpr float kTrailChance = 50.0f;
constexpr int32_t kLimit = 90;

void accelerate(Routine& rt, GuestVa o) {
    fx::add_title_float(rt, o + fx::kChildVelX, kPushX);
    fx::add_title_float(rt, o + fx::kChildVelY, kPushY);
}

void last_trail(Routine& rt, GuestVa o, GuestVa self) {
    fx::take_clone(rt, o, kTrailC, self);
    fx::chance_clone(rt, o, kTrailChance, kChanceTrail, self);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxTrailImpactInit, 0x1191EB) {
    constexpr GuestVa self = gva::FxTrailImpactInit;
    frame_enter();
    const GuestVa o = arg32(0);
    guest::accelerate(*this, o);
    store32(o + kChildFrame, guest::kRecord);
    store32(o + kChildColour, load32(guest::kColour));
    guest::fx::take_clone(*this, o, guest::kTrailA, self);
    guest::fx::take_clone(*this, o, guest::kTrailB, self);
    guest::last_trail(*this, o, self);
    frame_leave();
    ret();
}

// The ground is tested three times: nothing between the tests moves the particle.
GUEST_FUNCTION(FxTrailImpactUpdate, 0x11928D) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTrailImpactUpdate;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        accelerate(*this, o);
        fx::take_clone(*this, o, kTrailA, self);
        fx::take_clone(*this, o, kTrailB, self);
        if (fx::below_ground(*this, o, ground)) {
            fx::take_clones_at(*this, o, kSplashA, load32(ground), kSplashClones, self);
            fx::stamp_mark(*this, o, self);
        }
        if (fx::below_ground(*this, o, ground)) {
            fx::take_clones_at(*this, o, kSplashB, load32(ground), kSplashClones, self);
            fx::stamp_mark(*this, o, self);
        }
        last_trail(*this, o, self);
        if (fx::below_ground(*this, o, ground) || age >= kLimit) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}
