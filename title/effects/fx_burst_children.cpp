// Children that burst into copies of themselves: the inits that colour a child and take fifty
// copies at once, the update that takes a hundred copies of three kinds at three ages, the
// flip-book particle that may split once on its way to its age limit, the carrier that releases
// ten copies two frames into its life, the init that scatters a new particle's velocity into a
// cone, and the core of a large burst that releases its waves. Each member with its own constants
// is a routine of its own over its family's body.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
// --- Bursts at the start and at three ages ---------------------------------------------------------
struct BurstOnInit {
    GuestVa colour;
    uint32_t kind;
};
constexpr uint32_t kInitBurst = 50, kStagedBurst = 100;

void burst_on_init(Routine& rt, const BurstOnInit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildColour, load32(m.colour));
    fx::take_clones(rt, o, m.kind, kInitBurst, self);
    frame_leave();
    ret();
}

constexpr BurstOnInit k1114F6{0x232FA4, 5}, k111E3E{0x2333C0, 2};

// --- The flip-book that splits ---------------------------------------------------------------------
struct FlipbookSplit {
    GuestVa colours;
    uint32_t split_kind;
};
constexpr GuestVa kSplitDamping = 0x231FC0, kSplitShrink = 0x23ED04, kSplitFrames = 0x231540;

// One record every six frames from the strip of eight, wrapping.
void flipbook_split_update(Routine& rt, const FlipbookSplit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, m.colours, age);
    fx::damp(rt, o, kSplitDamping);
    fx::sub_title_float(rt, o + kChildSize, kSplitShrink);
    store32(o + kChildFrame, kSplitFrames + 16 * static_cast<uint32_t>((age / 6) & 7));
    if (age == 8) fx::chance_clone(rt, o, 50.0f, m.split_kind, self);
    if (age >= 15) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr FlipbookSplit k111CD7{0x233370, 4}, k112132{0x233430, 1};

// --- The delayed burst and the scatter cone ----------------------------------------------------------
constexpr GuestVa kScatterBase = 0x2322D4, kScatterRecord = 0x2333C4, kScatterColour = 0x2333D4,
                  kScatterTurn = 0x23ECA0, kScatterScale = 0x23ED08, kScatterLiftPos = 0x23ECF0,
                  kScatterLiftVel = 0x23EC8C;
constexpr float kScatterJitter = 0.1f, kScatterSpread = 0.610865f, kScatterSize = 7.5f;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxBurstOnInit_1114F6, 0x1114F6) { guest::burst_on_init(*this, guest::k1114F6, gva::FxBurstOnInit_1114F6); }
GUEST_FUNCTION(FxBurstOnInit_111E3E, 0x111E3E) { guest::burst_on_init(*this, guest::k111E3E, gva::FxBurstOnInit_111E3E); }

// A hundred copies of kind 1, 2 and 3 at ages 1, 5 and 10, the last on the call that ends it.
GUEST_FUNCTION(FxStagedBurstUpdate, 0x111517) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if (age == 1) fx::take_clones(*this, o, 1, kStagedBurst, gva::FxStagedBurstUpdate);
    if (age == 5) fx::take_clones(*this, o, 2, kStagedBurst, gva::FxStagedBurstUpdate);
    if (age == 10) fx::take_clones(*this, o, 3, kStagedBurst, gva::FxStagedBurstUpdate);
    if (age >= 10) fx::mark_dead(*this, o, gva::FxStagedBurstUpdate);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxFlipbookSplitUpdate_111CD7, 0x111CD7) {
    guest::flipbook_split_update(*this, guest::k111CD7, gva::FxFlipbookSplitUpdate_111CD7);
}
GUEST_FUNCTION(FxFlipbookSplitUpdate_112132, 0x112132) {
    guest::flipbook_split_update(*this, guest::k112132, gva::FxFlipbookSplitUpdate_112132);
}

// Ten copies of kind 3 at age 2; nothing else of the carrier changes before its end at 10.
GUEST_FUNCTION(FxDelayedBurstUpdate, 0x111E5F) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if (age == 2) fx::take_clones(*this, o, 3, 10, gva::FxDelayedBurstUpdate);
    if (age >= 10) fx::mark_dead(*this, o, gva::FxDelayedBurstUpdate);
    frame_leave();
    ret();
}

// The velocity the particle was made with, each component scaled by its own random factor, then
// deflected into the cone (its length kept) and scaled; the y position and y velocity stepped
// last, so a particle made at rest leaves with the y step alone.
GUEST_FUNCTION(FxScatterConeInit, 0x111E99) {
    using namespace guest;
    constexpr GuestVa self = gva::FxScatterConeInit;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::jitter_velocity(*this, o, kScatterBase, kScatterJitter, self);
    store32(o + kChildFrame, kScatterRecord);
    store32(o + kChildColour, load32(kScatterColour));
    store32(o + kChildSize, f32_bits(kScatterSize));
    fx::random_turn(*this, o, kScatterSpread, kScatterTurn, self);
    fx::damp(*this, o, kScatterScale);
    fx::add_title_float(*this, o + kChildPos + 4, kScatterLiftPos);
    fx::add_title_float(*this, o + fx::kChildVelY, kScatterLiftVel);
    frame_leave();
    ret();
}

// --- The core of a large burst ---------------------------------------------------------------------
namespace guest {
namespace {
constexpr GuestVa kCoreColours = 0x2335E0, kCoreFrames = 0x231640, kCoreLift = 0x23EC8C, kCoreGrowth = 0x23ED1C;
constexpr float kCoreSize = 12.0f;
}  // namespace
}  // namespace guest

// A random angle, the first colour and record, the y step, then its 148 copies: the kinds in the
// order 2, 1, 4, so a short pool loses the later kinds.
GUEST_FUNCTION(FxBurstCoreInit, 0x112790) {
    using namespace guest;
    constexpr GuestVa self = gva::FxBurstCoreInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildColour, load32(kCoreColours));
    call(gva::NextRandom, self);
    store16(o + kChildAngle, cpu.eax);
    store32(o + kChildSize, f32_bits(kCoreSize));
    store32(o + kChildFrame, kCoreFrames);
    fx::add_title_float(*this, o + fx::kChildVelY, kCoreLift);
    fx::take_clones(*this, o, 2, 100, self);
    fx::take_clones(*this, o, 1, 18, self);
    fx::take_clones(*this, o, 4, 30, self);
    frame_leave();
    ret();
}

// The flip-book of 32 records one a frame, wrapping at 32; waves of kind-4 copies at ages 3 and 5.
GUEST_FUNCTION(FxBurstCoreUpdate, 0x112803) {
    using namespace guest;
    constexpr GuestVa self = gva::FxBurstCoreUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kCoreColours, age);
    fx::add_title_float(*this, o + kChildSize, kCoreGrowth);
    store32(o + kChildFrame, kCoreFrames + 16 * static_cast<uint32_t>(age & 31));
    fx::add_title_float(*this, o + fx::kChildVelY, kCoreLift);
    if (age == 3) fx::take_clones(*this, o, 4, 30, self);
    if (age == 5) fx::take_clones(*this, o, 4, 20, self);
    if (age >= 45) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
