// The four-fold kit's first kinds, one member a copy: kind 0, laid by the path-fill emitter, lives
// five steps and at ages 0, 2 and 4 may leave copies of kinds 2, 1, 4 and 5 (40 percent each,
// every chance drawn); kinds 1 and 2 turn the velocity they inherit by a small random angle (kind
// 2 about a base angle too), grow and take the colour of their age for five or four steps. The
// alpha-by-age step grows its child and fades only its alpha byte, for kind 7 of every copy and
// kind 1 of copy 4.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr float kFourChance = 40.0f;
constexpr uint32_t kFourKinds[] = {2, 1, 4, 5};
constexpr int32_t kFourLast = 3;  // the step at age 4 is the last
constexpr float kLookSize = 5.0f, kLookSpread = 0.0349066f;
constexpr GuestVa kLookBias = 0x23ECBC;

// The four chances, each drawn whatever the one before gave.
void four_chances(Routine& rt, GuestVa o, GuestVa self) {
    for (const uint32_t kind : kFourKinds) fx::chance_clone(rt, o, kFourChance, kind, self);
}

// The copies carry the new record and the old colour: the colour comes after them.
void chance_four_start(Routine& rt, GuestVa record, GuestVa colours, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, record);
    four_chances(rt, o, self);
    fx::colour_by_age(o, colours, 0);
    frame_leave();
    ret();
}

// Odd ages leave the child as it stands.
void chance_four_step(Routine& rt, GuestVa colours, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        four_chances(rt, o, self);
        fx::colour_by_age(o, colours, age);
        if (age >= kFourLast) fx::mark_dead(rt, o, self);
    }
    frame_leave();
    ret();
}

// Record, size 5.0, colour, then the turn (about F[bias] when bias is not 0).
void look_tilt_start(Routine& rt, GuestVa record, GuestVa colours, float spread, GuestVa bias, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, record, kLookSize, colours);
    fx::random_turn(rt, o, spread, bias, self);
    frame_leave();
    ret();
}

struct AgeStep {
    GuestVa growth, table;
    int32_t last;
};

void grow_colour_age_step(Routine& rt, const AgeStep& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(rt, o + kChildSize, m.growth);
    fx::colour_by_age(o, m.table, age);
    if (age >= m.last) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// Red, green and blue keep the start colour.
void grow_alpha_age_step(Routine& rt, const AgeStep& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(rt, o + kChildSize, m.growth);
    fx::alpha_by_age(o, m.table, age);
    if (age >= m.last) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr GuestVa kGrowOne = 0x23214C, kGrowTwo = 0x2313EC;
constexpr AgeStep kColourA{kGrowOne, 0x2375EC, 4}, kColourB{kGrowTwo, 0x237610, 3}, kColourC{kGrowOne, 0x23786C, 4},
    kColourD{kGrowTwo, 0x237890, 3}, kColourE{kGrowOne, 0x237D14, 4}, kColourF{kGrowTwo, 0x237D38, 3},
    kColourG{kGrowTwo, 0x237F58, 3};
constexpr AgeStep kAlphaA{0x23EEA8, 0x2377F0, 75}, kAlphaB{0x23EEA8, 0x237A08, 75}, kAlphaC{0x23EEB0, 0x237EB0, 90},
    kAlphaD{kGrowOne, 0x237F40, 4}, kAlphaE{0x23EEB0, 0x238278, 90};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxChanceFourStartA, 0x11DC80) {
    guest::chance_four_start(*this, 0x2375BC, 0x2375CC, gva::FxChanceFourStartA);
}
GUEST_FUNCTION(FxChanceFourStartB, 0x11E6BD) {
    guest::chance_four_start(*this, 0x23783C, 0x23784C, gva::FxChanceFourStartB);
}
GUEST_FUNCTION(FxChanceFourStartC, 0x11FA53) {
    guest::chance_four_start(*this, 0x237CE4, 0x237CF4, gva::FxChanceFourStartC);
}
GUEST_FUNCTION(FxChanceFourStartD, 0x120438) {
    guest::chance_four_start(*this, 0x237F0C, 0x237F1C, gva::FxChanceFourStartD);
}

GUEST_FUNCTION(FxChanceFourStepA, 0x11DD16) { guest::chance_four_step(*this, 0x2375CC, gva::FxChanceFourStepA); }
GUEST_FUNCTION(FxChanceFourStepB, 0x11E753) { guest::chance_four_step(*this, 0x23784C, gva::FxChanceFourStepB); }
GUEST_FUNCTION(FxChanceFourStepC, 0x11FAE9) { guest::chance_four_step(*this, 0x237CF4, gva::FxChanceFourStepC); }
GUEST_FUNCTION(FxChanceFourStepD, 0x1204CE) { guest::chance_four_step(*this, 0x237F1C, gva::FxChanceFourStepD); }

GUEST_FUNCTION(FxLookTiltStartA, 0x11DDD5) {
    guest::look_tilt_start(*this, 0x2375DC, 0x2375EC, guest::kLookSpread, 0, gva::FxLookTiltStartA);
}
GUEST_FUNCTION(FxLookTiltStartB, 0x11E812) {
    guest::look_tilt_start(*this, 0x23785C, 0x23786C, guest::kLookSpread, 0, gva::FxLookTiltStartB);
}
GUEST_FUNCTION(FxLookTiltStartC, 0x11FBA8) {
    guest::look_tilt_start(*this, 0x237D04, 0x237D14, guest::kLookSpread, 0, gva::FxLookTiltStartC);
}
// Copy 4's kind 1 fades by alpha: its colour word is the start colour before the alpha table.
GUEST_FUNCTION(FxLookTiltStartD, 0x12058D) {
    guest::look_tilt_start(*this, 0x237F2C, 0x237F3C, guest::kLookSpread, 0, gva::FxLookTiltStartD);
}

GUEST_FUNCTION(FxLookBiasTiltStartA, 0x11DE5B) {
    guest::look_tilt_start(*this, 0x237600, 0x237610, guest::fx::kDeflectSpread, guest::kLookBias, gva::FxLookBiasTiltStartA);
}
GUEST_FUNCTION(FxLookBiasTiltStartB, 0x11E898) {
    guest::look_tilt_start(*this, 0x237880, 0x237890, guest::fx::kDeflectSpread, guest::kLookBias, gva::FxLookBiasTiltStartB);
}
GUEST_FUNCTION(FxLookBiasTiltStartC, 0x11FC2E) {
    guest::look_tilt_start(*this, 0x237D28, 0x237D38, guest::fx::kDeflectSpread, guest::kLookBias, gva::FxLookBiasTiltStartC);
}
GUEST_FUNCTION(FxLookBiasTiltStartD, 0x120612) {
    guest::look_tilt_start(*this, 0x237F48, 0x237F58, guest::fx::kDeflectSpread, guest::kLookBias, gva::FxLookBiasTiltStartD);
}

GUEST_FUNCTION(FxGrowColourAgeStepA, 0x11DE15) {
    guest::grow_colour_age_step(*this, guest::kColourA, gva::FxGrowColourAgeStepA);
}
GUEST_FUNCTION(FxGrowColourAgeStepB, 0x11DEA5) {
    guest::grow_colour_age_step(*this, guest::kColourB, gva::FxGrowColourAgeStepB);
}
GUEST_FUNCTION(FxGrowColourAgeStepC, 0x11E852) {
    guest::grow_colour_age_step(*this, guest::kColourC, gva::FxGrowColourAgeStepC);
}
GUEST_FUNCTION(FxGrowColourAgeStepD, 0x11E8E2) {
    guest::grow_colour_age_step(*this, guest::kColourD, gva::FxGrowColourAgeStepD);
}
GUEST_FUNCTION(FxGrowColourAgeStepE, 0x11FBE8) {
    guest::grow_colour_age_step(*this, guest::kColourE, gva::FxGrowColourAgeStepE);
}
GUEST_FUNCTION(FxGrowColourAgeStepF, 0x11FC78) {
    guest::grow_colour_age_step(*this, guest::kColourF, gva::FxGrowColourAgeStepF);
}
GUEST_FUNCTION(FxGrowColourAgeStepG, 0x12065C) {
    guest::grow_colour_age_step(*this, guest::kColourG, gva::FxGrowColourAgeStepG);
}

GUEST_FUNCTION(FxGrowAlphaAgeStepA, 0x11E49D) {
    guest::grow_alpha_age_step(*this, guest::kAlphaA, gva::FxGrowAlphaAgeStepA);
}
GUEST_FUNCTION(FxGrowAlphaAgeStepB, 0x11EE82) {
    guest::grow_alpha_age_step(*this, guest::kAlphaB, gva::FxGrowAlphaAgeStepB);
}
GUEST_FUNCTION(FxGrowAlphaAgeStepC, 0x120218) {
    guest::grow_alpha_age_step(*this, guest::kAlphaC, gva::FxGrowAlphaAgeStepC);
}
GUEST_FUNCTION(FxGrowAlphaAgeStepD, 0x1205CD) {
    guest::grow_alpha_age_step(*this, guest::kAlphaD, gva::FxGrowAlphaAgeStepD);
}
GUEST_FUNCTION(FxGrowAlphaAgeStepE, 0x120C36) {
    guest::grow_alpha_age_step(*this, guest::kAlphaE, gva::FxGrowAlphaAgeStepE);
}
