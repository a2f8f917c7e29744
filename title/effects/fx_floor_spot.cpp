// Two kinds that end on the ground or in place. The floor-spot step (the rebound scatter's kind)
// acts on even ages: it damps the velocity, and below the ground leaves a kind-3 clone lying at
// the ground height with the velocity just damped, stamps the overlay mark and ends, its colour
// and size as they were; above it takes the colour of its age, shrinks and ends at age 30. The
// still kind stops its particle where it was taken (the velocity slot's four words cleared) with
// its colour word; its step changes the colour every third age and ends at age 21.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kSpotDamping = 0x2313E8, kSpotColours = 0x235C68, kSpotShrink = 0x2311D8;
constexpr uint32_t kSpotCopyKind = 3;
constexpr int32_t kSpotLimit = 30;
constexpr GuestVa kStillColours = 0x235CE8, kPathBurstStillColour = 0x236914;
constexpr int32_t kStillPeriod = 3, kStillLimit = 20;

void still_colour_start(Routine& rt, GuestVa colour, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    call_cdecl(rt, gva::Vec4Zero, self, {o + kChildVel});
    store32(o + kChildColour, load32(colour));
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxDampFloorSpotStep, 0x1195D0) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDampFloorSpotStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::damp(*this, o, kSpotDamping);
        if (fx::below_ground(*this, o, ground)) {
            fx::take_clone_at(*this, o, kSpotCopyKind, load32(ground), self);
            fx::stamp_mark(*this, o, self);
            fx::mark_dead(*this, o, self);
        } else {
            fx::colour_by_age(o, kSpotColours, age);
            fx::sub_title_float(*this, o + kChildSize, kSpotShrink);
            if (age >= kSpotLimit) fx::mark_dead(*this, o, self);
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxStillColourStart_1196A6, 0x1196A6) {
    guest::still_colour_start(*this, guest::kStillColours, gva::FxStillColourStart_1196A6);
}
// The start of the path burst kit's kind 1, whose step fades it by an alpha table.
GUEST_FUNCTION(FxStillColourStart_11C699, 0x11C699) {
    guest::still_colour_start(*this, guest::kPathBurstStillColour, gva::FxStillColourStart_11C699);
}

GUEST_FUNCTION(FxEveryThirdColourStep, 0x1196C6) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if (age % kStillPeriod == 0) {
        fx::colour_by_age(o, kStillColours, age);
        if (age >= kStillLimit) fx::mark_dead(*this, o, gva::FxEveryThirdColourStep);
    }
    frame_leave();
    ret();
}
