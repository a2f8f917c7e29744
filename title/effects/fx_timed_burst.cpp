// The timed burst: the group routine throws eight children of kind 0 from the group's position on
// each of the first twenty steps after a start. They turn, spin and fall, now and then shed a
// kind-2 copy at their start, and where they pass below the ground leave a resting kind-1 copy at
// the ground height; the kind-2 copies fall, fade and grow, and leave resting copies too. The
// resting kind stops and fades through an alpha table; its step, one alpha table and age limit a
// member, also ends the flat path burst's resting kind.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kBurstVelocity = 0x236804;
constexpr uint32_t kBurstSteps = 20, kBurstChildren = 8;
constexpr float kBurstSize = 1.0f;

constexpr GuestVa kFallScale = 0x2312D4, kFallLift = 0x2320CC, kFallRecord = 0x236814, kFallSpinBias = 0x231210,
                  kFallColour = 0x236824;
constexpr float kFallTurnSpread = 1.0472f, kFallSpinSpread = 6.0f, kShedChance = 25.0f;
constexpr uint32_t kRestKind = 1, kShedKind = 2;
constexpr int32_t kFallLimit = 80;

constexpr GuestVa kRestColour = 0x236828;

constexpr GuestVa kShedScale = 0x232090, kShedTurn = 0x23ED8C, kShedRecord = 0x23686C, kShedSpinBias = 0x2311C8,
                  kShedColour = 0x23687C, kShedFactorBase = 0x23120C, kShedLift = 0x2324AC, kShedAlpha = 0x236880,
                  kShedGrowth = 0x231FC4;
constexpr float kShedTurnSpread = 2.0944f, kShedSpinSpread = 1.0f, kShedFactorSpread = 0.1f, kShedSize = 4.0f;

}  // namespace
}  // namespace guest

// The counter is 1 at the first call after a start; the call that sees 20 switches the group off
// and still throws its children.
GUEST_FUNCTION(FxTimedBurstEmit, 0x11BED5) {
    guest::fx::timed_burst_emit(*this, {guest::kBurstVelocity, guest::kBurstSteps, guest::kBurstChildren, guest::kBurstSize},
                                gva::FxTimedBurstEmit);
}

// The chance is drawn last, whether or not the pool has a record for the copy.
GUEST_FUNCTION(FxTiltSpinCopyStart, 0x11BF90) {
    using namespace guest;
    fx::tilt_spin_copy_start(*this, {kFallTurnSpread, kFallScale, kFallLift, kFallRecord, kFallSpinSpread, kFallSpinBias,
                                     kFallColour, kShedChance, kShedKind},
                             gva::FxTiltSpinCopyStart);
}

// The ground test comes before the age test: a child below the ground at its last age leaves its
// copy and is marked once.
GUEST_FUNCTION(FxFallToFloorStep, 0x11C059) {
    using namespace guest;
    fx::fall_to_floor_step(*this, kFallScale, kFallLift, kRestKind, kFallLimit, gva::FxFallToFloorStep);
}

// The resting copy keeps its maker's record, size and sprite angle.
GUEST_FUNCTION(FxStopColourStart, 0x11C104) {
    guest::fx::stop_colour_start(*this, guest::kRestColour, gva::FxStopColourStart);
}

GUEST_FUNCTION(FxAlphaTableLifeStep_11C12D, 0x11C12D) {
    guest::fx::alpha_life_step(*this, 0x23682C, 60, gva::FxAlphaTableLifeStep_11C12D);
}
// The flat path burst's resting kind.
GUEST_FUNCTION(FxAlphaTableLifeStep_11C6B9, 0x11C6B9) {
    guest::fx::alpha_life_step(*this, 0x236918, 10, gva::FxAlphaTableLifeStep_11C6B9);
}

GUEST_FUNCTION(FxScaleTiltJitterStart, 0x11C160) {
    using namespace guest;
    fx::scale_tilt_jitter_start(*this, {kShedScale, kShedTurn, kShedTurnSpread, kShedRecord, kShedSpinSpread, kShedSpinBias,
                                        kShedColour, kShedFactorBase, kShedFactorSpread, kShedLift, kShedSize},
                                gva::FxScaleTiltJitterStart);
}

GUEST_FUNCTION(FxFallFadeGrowStep, 0x11C297) {
    using namespace guest;
    fx::fall_grow_step(*this, {kShedScale, kRestKind, kShedAlpha, true, kShedLift, kShedGrowth, kFallLimit},
                       gva::FxFallFadeGrowStep);
}
