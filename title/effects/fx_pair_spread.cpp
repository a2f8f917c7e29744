// The paired spread emitter and its three kinds. The emitter places two children a frame spread at
// random along x through the group's position plus a title offset, through the group's matrix
// when it has one. The size-alpha kind takes its size and alpha from byte tables by age on even
// ages and leaves one kind-2 copy at its start; the grow-alpha kind starts at size 60 and grows on
// even ages; the chance-copy kind turns at its start and leaves kind-1 copies by chance. Every
// step ends its child below the floor on the ages it tests it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kOffset = 0x236214, kVelocity = 0x236224;
constexpr float kSpread = 250.0f;
constexpr uint32_t kPerFrame = 2;

constexpr GuestVa kSizeTable = 0x236238, kSizeColour = 0x2362DC, kSizeAlphas = 0x2362E0, kSizeRecord = 0x236384,
                  kSizeLift = 0x2322D0, kSizeFactor = 0x232090, kSizeScale = 0x23EE3C, kSizeBase = 0x231210;
constexpr GuestVa kGrowColour = 0x236394, kGrowAlphas = 0x236398, kGrowRecord = 0x2363A4, kGrowFactor = 0x23120C,
                  kGrowth = 0x231280;
constexpr GuestVa kCopyColour = 0x2363B4, kCopyAlphas = 0x2363B8, kCopyRecord = 0x23645C, kCopyLift = 0x23EE44,
                  kCopyFactor = 0x23ED08, kCopyTurn = 0x23ECA0, kCopySecondFactor = 0x23EE40;
constexpr float kCopySpread = 0.349066f, kCopyPercent = 20.0f;
constexpr int32_t kLongLife = 160;
}  // namespace
}  // namespace guest

// A refused take ends the frame's placing.
GUEST_FUNCTION(FxPairSpreadEmit, 0x11A211) {
    using namespace guest;
    constexpr GuestVa self = gva::FxPairSpreadEmit;
    frame_enter(16);
    const GuestVa group = arg32(0), p = cpu.ebp - 12;
    call_cdecl(*this, gva::GetEffectPos, self, {p, group});
    for (uint32_t n = kPerFrame; n > 0; --n) {
        const GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
        if (c == 0) break;
        call_cdecl(*this, gva::RandomSpread, self, {float_arg(kSpread)});
        fstp_f32(c + kChildPos + 0);
        store32(c + kChildPos + 4, 0);
        store32(c + kChildPos + 8, 0);
        fx::title_velocity(c, kVelocity);
        fx::place_around_group(*this, c, group, p, kOffset, self);
    }
    frame_leave();
    ret();
}

// The kind-2 copy is the last step: it carries everything the start set.
GUEST_FUNCTION(FxSizeAlphaTableStart, 0x11A32A) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::add_title_float(*this, o + fx::kChildVelY, kSizeLift);
    store32(o + kChildSize, f32_bits(10.0f));
    store32(o + kChildColour, load32(kSizeColour));
    fx::damp(*this, o, kSizeFactor);
    store32(o + kChildFrame, kSizeRecord);
    fx::take_clone(*this, o, 2, gva::FxSizeAlphaTableStart);
    frame_leave();
    ret();
}

// Even ages only: the lift, the floor test, the size and alpha of the age, the factor.
GUEST_FUNCTION(FxSizeAlphaTableStep, 0x11A3AB) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSizeAlphaTableStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::add_title_float(*this, o + fx::kChildVelY, kSizeLift);
        if (fx::below_ground(*this, o, ground)) {
            fx::mark_dead(*this, o, self);
        } else {
            fx::size_by_age(*this, o, kSizeBase, kSizeScale, kSizeTable, age);
            fx::alpha_by_age(o, kSizeAlphas, age);
            fx::damp(*this, o, kSizeFactor);
            if (age >= kLongLife) fx::mark_dead(*this, o, self);
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxGrowAlphaTableStart, 0x11A48A) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::damp(*this, o, kGrowFactor);
    store32(o + kChildColour, load32(kGrowColour));
    store32(o + kChildSize, f32_bits(60.0f));
    store32(o + kChildFrame, kGrowRecord);
    frame_leave();
    ret();
}

// Even ages only: the alpha of the age and the growth before the floor test and the age limit.
GUEST_FUNCTION(FxGrowAlphaTableStep, 0x11A4EB) {
    using namespace guest;
    constexpr GuestVa self = gva::FxGrowAlphaTableStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::alpha_by_age(o, kGrowAlphas, age);
        fx::add_title_float(*this, o + kChildSize, kGrowth);
        if (fx::below_ground(*this, o, ground) || age >= 10) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

// One spread, the turn about the title angle, the size, the second factor, then one chance.
GUEST_FUNCTION(FxChanceCopyStart, 0x11A563) {
    using namespace guest;
    constexpr GuestVa self = gva::FxChanceCopyStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::add_title_float(*this, o + fx::kChildVelY, kCopyLift);
    store32(o + kChildColour, load32(kCopyColour));
    fx::damp(*this, o, kCopyFactor);
    store32(o + kChildFrame, kCopyRecord);
    fx::random_turn(*this, o, kCopySpread, kCopyTurn, self);
    store32(o + kChildSize, f32_bits(50.0f));
    fx::damp(*this, o, kCopySecondFactor);
    fx::chance_clone(*this, o, kCopyPercent, 1, self);
    frame_leave();
    ret();
}

// Every age: below the floor the mark and no chance; else one chance, also at the last age.
GUEST_FUNCTION(FxChanceCopyStep, 0x11A656) {
    using namespace guest;
    constexpr GuestVa self = gva::FxChanceCopyStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + fx::kChildVelY, kCopyLift);
    if (fx::below_ground(*this, o, ground)) {
        fx::mark_dead(*this, o, self);
    } else {
        fx::alpha_by_age(o, kCopyAlphas, age);
        fx::damp(*this, o, kCopyFactor);
        fx::chance_clone(*this, o, kCopyPercent, 1, self);
        if (age >= kLongLife) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}
