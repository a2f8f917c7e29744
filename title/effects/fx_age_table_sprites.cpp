// The sprites whose colour, and mostly size, follow title tables by age: the size of an age is
// F[base] + F[scale] x B[table + age] (the product first, the byte taken unsigned), or the product
// alone; the inits that turn, spin or clone their child; the updates that clone it at chosen ages
// and end it at their limits. Each member with its own constants is a routine of its own over its
// family's body.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kSizeBaseA = 0x23120C, kSizeBaseB = 0x2311C8, kSpinBias = 0x231F74, kConeTurn = 0x23ECA0,
                  kConeDamping = 0x2312D4;
constexpr float kSpinSpread = 12.0f, kConeSpread = 1.0472f;

struct SpinSprite {
    GuestVa record, colour;
    float size;
};

void spin_sprite_init(Routine& rt, const SpinSprite& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    store32(o + kChildColour, load32(m.colour));
    fx::random_spin(rt, o, kSpinSpread, kSpinBias, self);
    store32(o + kChildSize, f32_bits(m.size));
    frame_leave();
    ret();
}

// The kit members store record, colour and size 10.0 and take their clones of kind 2 after all
// three; the first member stores size 0 first and takes one clone of kind 1.
struct SpawnClones {
    GuestVa record, colour;
    uint32_t clones;  // 0: the first member's order and its one kind-1 clone
};
constexpr float kCloneSize = 10.0f;

void spawn_clones_init(Routine& rt, const SpawnClones& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    if (m.clones == 0) {
        store32(o + kChildSize, 0);
        store32(o + kChildColour, load32(m.colour));
        store32(o + kChildFrame, m.record);
        fx::take_clone(rt, o, 1, self);
    } else {
        store32(o + kChildFrame, m.record);
        store32(o + kChildColour, load32(m.colour));
        store32(o + kChildSize, f32_bits(kCloneSize));
        fx::take_clones(rt, o, 2, m.clones, self);
    }
    frame_leave();
    ret();
}

constexpr SpinSprite k114A87{0x2340CC, 0x2340E0, 0.5f}, k1154DB{0x2343CC, 0x2343E0, 1.0f};
constexpr SpawnClones k115208{0x234328, 0x2342FC, 0}, k115924{0x23453C, 0x23454C, 50},
    k1162A4{0x234878, 0x234888, 50}, k1174EB{0x234F8C, 0x234F9C, 35};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxSpinSpriteInit_114A87, 0x114A87) {
    guest::spin_sprite_init(*this, guest::k114A87, gva::FxSpinSpriteInit_114A87);
}
GUEST_FUNCTION(FxSpinSpriteInit_1154DB, 0x1154DB) {
    guest::spin_sprite_init(*this, guest::k1154DB, gva::FxSpinSpriteInit_1154DB);
}

GUEST_FUNCTION(FxSpawnClonesInit_115208, 0x115208) {
    guest::spawn_clones_init(*this, guest::k115208, gva::FxSpawnClonesInit_115208);
}
GUEST_FUNCTION(FxSpawnClonesInit_115924, 0x115924) {
    guest::spawn_clones_init(*this, guest::k115924, gva::FxSpawnClonesInit_115924);
}
GUEST_FUNCTION(FxSpawnClonesInit_1162A4, 0x1162A4) {
    guest::spawn_clones_init(*this, guest::k1162A4, gva::FxSpawnClonesInit_1162A4);
}
GUEST_FUNCTION(FxSpawnClonesInit_1174EB, 0x1174EB) {
    guest::spawn_clones_init(*this, guest::k1174EB, gva::FxSpawnClonesInit_1174EB);
}

// Colour and size of the age, then one 75 percent chance of a kind-2 clone at age 2 and
// two kind-1 clones at age 10, both carrying this frame's size.
GUEST_FUNCTION(FxShapeSplitUpdate, 0x114AD1) {
    using namespace guest;
    constexpr GuestVa self = gva::FxShapeSplitUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, 0x2340E0, age);
    fx::size_by_age(*this, o, kSizeBaseA, 0x23EDA0, 0x234134, age);
    if (age == 2) fx::chance_clone(*this, o, 75.0f, 2, self);
    if (age == 10) fx::take_clones(*this, o, 1, 2, self);
    if (age >= 20) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// Angle 0, the inherited velocity turned by F[0x23ECA0] + a spread of 60 degrees, then damped.
GUEST_FUNCTION(FxConeBurstInit, 0x114B64) {
    using namespace guest;
    constexpr GuestVa self = gva::FxConeBurstInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, 0x23414C);
    store32(o + kChildSize, f32_bits(1.0f));
    store16(o + kChildAngle, 0);
    store32(o + kChildColour, load32(0x2341A0));
    fx::random_turn(*this, o, kConeSpread, kConeTurn, self);
    fx::damp(*this, o, kConeDamping);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDampedShapeUpdate, 0x114BF4) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDampedShapeUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::size_by_age(*this, o, kSizeBaseB, 0x23EDA4, 0x23415C, age);
    fx::colour_by_age(o, 0x2341A0, age);
    fx::damp(*this, o, kConeDamping);
    if (age >= 60) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxByteSizeFadeUpdate, 0x11523B) {
    using namespace guest;
    constexpr GuestVa self = gva::FxByteSizeFadeUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::size_by_age(*this, o, 0, 0x23EDB8, 0x2342F0, age);
    fx::colour_by_age(o, 0x2342FC, age);
    if (age >= 10) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSmallSpriteInit, 0x11528D) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildColour, load32(0x234338));
    store32(o + kChildSize, f32_bits(0.5f));
    store32(o + kChildFrame, 0x2343BC);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxTableShapeUpdate, 0x1152B2) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTableShapeUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, 0x234338, age);
    fx::size_by_age(*this, o, kSizeBaseA, 0x23EDBC, 0x2343A0, age);
    if (age >= 25) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// The two kind-1 clones of age 2 are taken before this frame's size, so they carry age 1's.
GUEST_FUNCTION(FxShapeSpawnUpdate, 0x115525) {
    using namespace guest;
    constexpr GuestVa self = gva::FxShapeSpawnUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, 0x2343E0, age);
    if (age == 2) fx::take_clones(*this, o, 1, 2, self);
    fx::size_by_age(*this, o, kSizeBaseB, 0x23EDC0, 0x234434, age);
    if (age >= 20) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
