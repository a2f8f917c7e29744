// Kit effect A's kinds 2 and 3. The split spark turns the velocity it inherited about a title
// angle, leaves five kind-3 copies of itself on its first frame, steps its colour by age and at
// age 15 may leave five kind-4 copies; the swaying spark turns its velocity the same way, starts
// tiny and grows, and sways along the sine and cosine of its age, copying nothing. Both end at 50.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kDeflectBase = 0x23EDD4, kSparkDamping = 0x23ECF4;
constexpr GuestVa kSplitRecord = 0x234578, kSplitColours = 0x234588, kSplitFirstDamping = 0x232144, kSplitLift = 0x23EDD0,
                  kSplitGrowth = 0x23EDD8;
constexpr GuestVa kSwayRecord = 0x234724, kSwayColours = 0x234658, kSwayLift = 0x231284, kSwayGrowth = 0x23EDDC,
                  kSwayRate = 0x23ED2C, kSwayAmplitude = 0x23ECF8;
constexpr float kSplitSize = 0.1f, kSwaySize = 0.001f;
constexpr int32_t kLimit = 50;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxSplitSparkInit, 0x11599F) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSplitSparkInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kSplitRecord);
    fx::colour_by_age(o, kSplitColours, 0);
    store32(o + kChildSize, f32_bits(kSplitSize));
    fx::deflect(*this, o, kDeflectBase, self);
    fx::damp(*this, o, kSplitFirstDamping);
    fx::damp(*this, o, kSparkDamping);
    fx::add_title_float(*this, o + fx::kChildVelY, kSplitLift);
    fx::take_clones(*this, o, 3, 5, self);
    frame_leave();
    ret();
}

// The one chance of the life is drawn at age 15.
GUEST_FUNCTION(FxSplitSparkUpdate, 0x115A84) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSplitSparkUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kSplitColours, age);
    fx::add_title_float(*this, o + kChildSize, kSplitGrowth);
    fx::damp(*this, o, kSparkDamping);
    fx::add_title_float(*this, o + fx::kChildVelY, kSplitLift);
    if (age == 15 && fx::chance(*this, 50.0f, self)) fx::take_clones(*this, o, 4, 5, self);
    if (age >= kLimit) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSwaySparkNoCloneInit, 0x115B3F) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::colour_by_age(o, kSwayColours, 0);
    store32(o + kChildSize, f32_bits(kSwaySize));
    fx::deflect(*this, o, kDeflectBase, gva::FxSwaySparkNoCloneInit);
    fx::damp(*this, o, kSparkDamping);
    store32(o + kChildFrame, kSwayRecord);
    fx::add_title_float(*this, o + fx::kChildVelY, kSwayLift);
    fx::add_title_float(*this, o + kChildPos + 8, kSwayAmplitude);
    frame_leave();
    ret();
}

// The sway moves x and y by the same sine term and z by the cosine term.
GUEST_FUNCTION(FxSwaySparkNoCloneUpdate, 0x115BEA) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwaySparkNoCloneUpdate;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kSwayColours, age);
    fx::add_title_float(*this, o + kChildSize, kSwayGrowth);
    fx::damp(*this, o, kSparkDamping);
    fx::add_title_float(*this, o + fx::kChildVelY, kSwayLift);
    fx::sway(*this, o, age, kSwayRate, kSwayAmplitude, fx::kCosZ, cosine, self);
    if (age >= kLimit) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
