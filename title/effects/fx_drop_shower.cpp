// The drop showers and the still and fading children: the group routine (two members, 15 and 30
// drops a step) drops kind-0 children at random points 500 up over the pitch; the drops' inits give
// them a record and colour (some a nudge); their updates sway them on even ages, end them strictly
// below the ground (mostly leaving a kind-1 mark at the ground height) or turn them into copies of
// other kinds by small chances, or end them at their limits. The still inits stop a child where it
// is (the ground marks so stay at the ground height) and size it; the fading updates grow or shrink
// it, take its alpha by age and end it at their limits.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr float kDropJitter = 10.0f, kDropSize = 20.0f;
constexpr fx::AreaSpawn kShower15{0x2338B8, 15, 0, kDropJitter, kDropSize},
    kShower30{0x2338FC, 30, 0, kDropJitter, kDropSize};
constexpr uint32_t kMarkKind = 1;

// A drop's look: its record and colour word, and for some members a title float added to a field.
struct DropStyle {
    uint32_t record;
    GuestVa colour;
    uint32_t nudged;  // the field's offset; with nudge 0 none
    GuestVa nudge;
};

void drop_style_init(Routine& rt, const DropStyle& m) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    store32(o + kChildColour, load32(m.colour));
    if (m.nudge != 0) fx::add_title_float(rt, o + m.nudged, m.nudge);
    frame_leave();
    ret();
}

// A copy of `kind` in the drop's place, and the drop's mark.
void turn_into(Routine& rt, GuestVa o, uint32_t kind, GuestVa self) {
    fx::take_clone(rt, o, kind, self);
    fx::mark_dead(rt, o, self);
}

constexpr GuestVa kSplitRate = 0x23ED58, kSplitSway = 0x23ED50, kSplitSwayZ = 0x23ED54;
constexpr int32_t kSplitFirst = 50, kSplitSecond = 100, kSplitLast = 600;
constexpr float kSplitFirstChance = 0.2f, kSplitSecondChance = 0.1f;
constexpr uint32_t kSplitKind = 2;

constexpr GuestVa kRekindRate = 0x23ED68, kRekindSwayX = 0x23ED64, kRekindSwayZ = 0x23ED60, kRekindDrift = 0x231238;
constexpr int32_t kRekindFrom = 150, kRekindLast = 200;
constexpr float kRekindChance = 0.5f;
constexpr uint32_t kRekindKind = 0;

constexpr int32_t kDropLast = 100;

// The still and fading children.
constexpr float kMarkSize = 5.0f, kStillSize = 4.0f;
struct Fade {
    GuestVa size_step;
    bool grows;  // else it shrinks by the step
    GuestVa alpha;  // 0: none
    int32_t limit;
};

void still_mark_init(Routine& rt, uint32_t record, GuestVa colour, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, record);
    store32(o + kChildSize, f32_bits(kMarkSize));
    fx::stop(rt, o, self);
    store32(o + kChildColour, load32(colour));
    frame_leave();
    ret();
}

// The size step comes before the alpha where the child grows, after it where it shrinks.
void fade_update(Routine& rt, const Fade& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if (m.grows) {
        fx::add_title_float(rt, o + kChildSize, m.size_step);
        fx::alpha_by_age(o, m.alpha, age);
    } else {
        if (m.alpha != 0) fx::alpha_by_age(o, m.alpha, age);
        fx::sub_title_float(rt, o + kChildSize, m.size_step);
    }
    if (age >= m.limit) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr DropStyle k112E56{0x23385C, 0x23386C, kChildPos + 4, 0x23ED50},
    k113020{0x2338A4, 0x2338B4, kChildVel, 0x231238},
    k1131F8{0x2338C8, 0x2338D8, 0, 0}, k113399{0x23390C, 0x23391C, 0, 0};
constexpr Fade kMarkShrink{0x23ED5C, false, 0x233874, 45}, k1132A4{0x232274, true, 0x2338F0, 10},
    k113466{0x232274, true, 0x233934, 10}, k114519{0x23ED98, true, 0x233C10, 8}, kShrinkExpire{0x231354, false, 0, 20};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxDropShowerGroup_113148, 0x113148) {
    guest::fx::area_spawn(*this, guest::kShower15, gva::FxDropShowerGroup_113148);
}
GUEST_FUNCTION(FxDropShowerGroup_1132E9, 0x1132E9) {
    guest::fx::area_spawn(*this, guest::kShower30, gva::FxDropShowerGroup_1132E9);
}

GUEST_FUNCTION(FxDropStyleNudgeInit_112E56, 0x112E56) { guest::drop_style_init(*this, guest::k112E56); }
GUEST_FUNCTION(FxDropStyleNudgeInit_113020, 0x113020) { guest::drop_style_init(*this, guest::k113020); }
GUEST_FUNCTION(FxDropStyleInit_1131F8, 0x1131F8) { guest::drop_style_init(*this, guest::k1131F8); }
GUEST_FUNCTION(FxDropStyleInit_113399, 0x113399) { guest::drop_style_init(*this, guest::k113399); }

// Even ages only, the ground test too, which sees the height after this step's sway. The second
// chance is drawn only when the first was not, or failed.
GUEST_FUNCTION(FxSwayDropSplitUpdate, 0x112E83) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayDropSplitUpdate;
    frame_enter(8);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4), cosine = cpu.ebp - 8;
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::sway(*this, o, age, kSplitRate, fx::SwayAmplitudes{kSplitSway, kSplitSway, kSplitSwayZ}, fx::kCosY, cosine,
                 self);
        if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self)) {
            if (age >= kSplitFirst && fx::chance(*this, kSplitFirstChance, self))
                turn_into(*this, o, kSplitKind, self);
            else if (age >= kSplitSecond && fx::chance(*this, kSplitSecondChance, self))
                turn_into(*this, o, kSplitKind, self);
            else if (age >= kSplitLast)
                fx::mark_dead(*this, o, self);
        }
    }
    frame_leave();
    ret();
}

// Even ages only; y is left alone (the cosine is not read). A drop that does not turn into a kind-0
// copy drifts along x.
GUEST_FUNCTION(FxSwayDropRekindUpdate, 0x11304D) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayDropRekindUpdate;
    frame_enter(8);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4), cosine = cpu.ebp - 8;
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::sway(*this, o, age, kRekindRate, fx::SwayAmplitudes{kRekindSwayX, 0, kRekindSwayZ}, 0, cosine, self);
        if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self)) {
            if (age >= kRekindFrom && fx::chance(*this, kRekindChance, self)) {
                turn_into(*this, o, kRekindKind, self);
            } else {
                fx::add_title_float(*this, o + fx::kChildVelX, kRekindDrift);
                if (age >= kRekindLast) fx::mark_dead(*this, o, self);
            }
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDropGroundUpdate, 0x113213) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDropGroundUpdate;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self) && fx::age_of(o) >= kDropLast)
        fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// Below the ground the drop ends and leaves nothing.
GUEST_FUNCTION(FxDropExpireUpdate, 0x1133B4) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDropExpireUpdate;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    if (fx::below_ground(*this, o, ground) || fx::age_of(o) >= kDropLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// Sizes are not clamped: a shrink larger than the size left gives a negative size.
GUEST_FUNCTION(FxMarkShrinkFadeUpdate, 0x112FDB) {
    guest::fade_update(*this, guest::kMarkShrink, gva::FxMarkShrinkFadeUpdate);
}

// The velocity's four words zeroed whatever the copy inherited, so a ground mark stays at its height.
GUEST_FUNCTION(FxStillMarkInit_113270, 0x113270) {
    guest::still_mark_init(*this, 0x2338DC, 0x2338EC, gva::FxStillMarkInit_113270);
}
GUEST_FUNCTION(FxStillMarkInit_113432, 0x113432) {
    guest::still_mark_init(*this, 0x233920, 0x233930, gva::FxStillMarkInit_113432);
}

GUEST_FUNCTION(FxGrowFadeUpdate_1132A4, 0x1132A4) {
    guest::fade_update(*this, guest::k1132A4, gva::FxGrowFadeUpdate_1132A4);
}
GUEST_FUNCTION(FxGrowFadeUpdate_113466, 0x113466) {
    guest::fade_update(*this, guest::k113466, gva::FxGrowFadeUpdate_113466);
}
GUEST_FUNCTION(FxGrowFadeUpdate_114519, 0x114519) {
    guest::fade_update(*this, guest::k114519, gva::FxGrowFadeUpdate_114519);
}

GUEST_FUNCTION(FxStillSizeInit, 0x1139DE, 0x113F68) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::stop(*this, o, gva::FxStillSizeInit);
    store32(o + kChildSize, f32_bits(kStillSize));
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxShrinkExpireUpdate, 0x1139FC, 0x113F86) {
    guest::fade_update(*this, guest::kShrinkExpire, gva::FxShrinkExpireUpdate);
}
