// The four-fold kit's turning and spawning kinds, and the members of their routines that other
// kits run. Kinds 3 and 4 turn the velocity they inherit about a base angle (kind 3 scales each
// component by a random factor too), slow down, grow and take the colour of their age for sixteen
// steps, and at age 8 may leave one kind-7 copy. Kind 5 turns and slows likewise and leaves kind-6
// copies (in copy 1 only at age 5); kind 6 scatters or turns its velocity and leaves kind-3 copies
// on its start and every step; kind 7 turns, takes a random spin and fades by alpha.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
// A GuestVa here is the address of a float in the title's data, handed on to a helper such as
// fx::damp, while the plain float constants are passed as values. Replacing one kind with the
// other changes what the helper receives.
constexpr GuestVa kTiltBias = 0x23EE30, kJitterBase = 0x23120C, kTurnDamping = 0x231F8C;
constexpr float kJitterTurnSpread = 0.0349066f, kJitterSpread = 0.05f;
// With the age counting from 0, ages 0 to 15 make the sixteen steps. The tests use >=, so a child
// that is somehow older than 15 is marked too.
constexpr int32_t kTiltLast = 15;
constexpr float kLookSize = 5.0f, kSparkSize = 2.5f;

// The colours address is shared with the step of the same child: kJitterB gives 0x237630, which
// kAtA then reads by age. A change to one has to be made in the other as well.
struct JitterStart {
    GuestVa record;
    float size;
    GuestVa colours;
};

// Seven draws: the turn's four, then one factor a component, each drawn after its component is
// read.
void bias_tilt_jitter_start(Routine& rt, const JitterStart& m, GuestVa self) {
    // The routines here keep one bracket: frame_enter before arg32(0), then frame_leave before
    // ret. On x86 a return takes its address from the top of the stack, so the frame must be gone
    // by then.
    frame_enter();
    const GuestVa o = arg32(0);
    // The turn comes first, so the three factors scale the turned components. Swapping the two
    // calls would also hand the same random draws to different uses.
    fx::random_turn(rt, o, kJitterTurnSpread, kTiltBias, self);
    fx::jitter_velocity(rt, o, kJitterBase, kJitterSpread, self);
    fx::look(o, m.record, m.size, m.colours);
    fx::damp(rt, o, kTurnDamping);
    frame_leave();
    ret();
}

// Spread and bias are fields here, unlike in JitterStart, because the members turn by different
// amounts about different base angles.
struct DampStart {
    float spread;
    GuestVa bias, record;
    float size;
    GuestVa colours;
};

// The jitter start without its component factors, so it takes the turn's four draws and no more.
// Random draws come from a sequence, so an added or dropped draw shifts the values that later
// callers get.
void bias_tilt_damp_start(Routine& rt, const DampStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(rt, o, m.spread, m.bias, self);
    fx::damp(rt, o, kTurnDamping);
    fx::look(o, m.record, m.size, m.colours);
    frame_leave();
    ret();
}

// Growth, colours and damping are title addresses; age, chance and kind are plain values. The
// spawn ages in use, 5 and 8, lie below kTiltLast, so the copying step and the marking step never
// coincide.
struct SpawnAtStep {
    GuestVa growth, colours, damping;
    int32_t age;
    float chance;
    uint32_t kind;
};

// One chance in the child's life, at its spawn age; the copy carries this step's damped velocity.
// The last step still grows, colours and damps before the mark.
void grow_damp_spawn_at_step(Routine& rt, const SpawnAtStep& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    // The age is read once, so the colour, the spawn test and the end test of a step agree on it.
    const int32_t age = fx::age_of(o);
    // Growth is added, not multiplied, so it builds up evenly: a child that starts at 5.0 (kDampC)
    // and steps with kAtB has size 5.0 + 16 * F[kSpawnGrowth] after its sixteen steps.
    fx::add_title_float(rt, o + kChildSize, m.growth);
    fx::colour_by_age(o, m.colours, age);
    fx::damp(rt, o, m.damping);
    // The test is for equality, which is what limits the child to one chance; >= would offer one
    // on each later step too. It stands after the damping, so moving it up would give the copy a
    // faster or slower velocity than its parent has now.
    if (age == m.age) fx::chance_clone(rt, o, m.chance, m.kind, self);
    if (age >= kTiltLast) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// There is no size field: the members share kLookSize. Damping is a field because kLookB uses
// another title float than kLookA and kLookC.
struct LookDampStart {
    float spread;
    GuestVa bias, record, colours, damping;
};

// Four draws, the turn's. Nothing is copied here; a copy can come only from the step that follows,
// such as grow_damp_spawn_at_step with kAtC.
void bias_tilt_look_damp_start(Routine& rt, const LookDampStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(rt, o, m.spread, m.bias, self);
    fx::look(o, m.record, kLookSize, m.colours);
    fx::damp(rt, o, m.damping);
    frame_leave();
    ret();
}

// These are shared beyond the spawning kind: kSpawnBias also serves kDampC to kDampF and the spin
// start, and kSpawnGrowth and kSpawnDamping appear in the kAt tables.
constexpr GuestVa kSpawnBias = 0x23ECAC, kSpawnDamping = 0x23ED08, kSpawnGrowth = 0x23ED04;
constexpr float kSpawnTurnSpread = 0.523599f;
// The copies form a chain that ends: kind 5 leaves kind 6, kind 6 leaves kind 3, kind 3 may leave
// kind 7, and the start of kind 7 makes no copy.
constexpr uint32_t kChainKind = 6, kBackKind = 3;

// The kind-6 copy keeps the velocity before the damping.
void bias_tilt_spawn_damp_start(Routine& rt, GuestVa record, GuestVa colours, float chance, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(rt, o, kSpawnTurnSpread, kSpawnBias, self);
    fx::look(o, record, kLookSize, colours);
    // The chance is taken after the turn and the look, so the copy comes from a child that already
    // has its new direction and appearance.
    fx::chance_clone(rt, o, chance, kChainKind, self);
    fx::damp(rt, o, kSpawnDamping);
    frame_leave();
    ret();
}

// Unlike grow_damp_spawn_at_step, this offers a chance on every step, in addition to the one in
// the start routine, so one child may leave several copies.
void grow_spawn_damp_step(Routine& rt, GuestVa colours, float chance, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(rt, o + kChildSize, kSpawnGrowth);
    fx::colour_by_age(o, colours, age);
    // Standing before the damping, the chance gives the copy the velocity with which the child
    // entered this step. Standing before the mark, it is still offered on the last step.
    fx::chance_clone(rt, o, chance, kChainKind, self);
    fx::damp(rt, o, kSpawnDamping);
    if (age >= kTiltLast) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// Also the base angle of kDampA and kDampB.
constexpr GuestVa kLookBias = 0x23ECBC;

// The velocity is turned but not damped, and the kind-3 copy is taken after the turn, so it sets
// out along the turned direction. Kind 3's own start then turns it again.
void look_bias_tilt_spawn_start(Routine& rt, float spread, GuestVa record, GuestVa colours, float chance,
                                GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, record, kSparkSize, colours);
    fx::random_turn(rt, o, spread, kLookBias, self);
    fx::chance_clone(rt, o, chance, kBackKind, self);
    frame_leave();
    ret();
}

// The end age is a field here because it differs: 45 for kSpawnStepA and 20 for the others, in
// place of kTiltLast.
struct ColourSpawnStep {
    GuestVa growth, colours;
    float chance;
    int32_t last;
};

// No damping is applied, so the child keeps the velocity its start gave it as far as this step is
// concerned. The chance comes before the end test: with last 20, ages 0 to 20 give 21 chances.
void grow_colour_spawn_step(Routine& rt, const ColourSpawnStep& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(rt, o + kChildSize, m.growth);
    fx::colour_by_age(o, m.colours, age);
    fx::chance_clone(rt, o, m.chance, kBackKind, self);
    if (age >= m.last) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// kSpinBias is the same title float as kScatterPush, so a change to that datum moves both the spin
// and the scatter's push along x.
constexpr float kSpinTurnSpread = 1.5708f, kSpinSpread = 6.0f;
constexpr GuestVa kSpinBias = 0x2311C8;

// Five draws: the turn's four, then the spin's.
void look_bias_tilt_spin_start(Routine& rt, GuestVa record, GuestVa colour, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, record, kSparkSize, colour);
    // The base angle is kSpawnBias, not the kLookBias that the other look-first start uses.
    fx::random_turn(rt, o, kSpinTurnSpread, kSpawnBias, self);
    fx::random_spin(rt, o, kSpinSpread, kSpinBias, self);
    frame_leave();
    ret();
}

// B, C and D share their colours with kAtA, kAtD and kAtF in turn.
constexpr JitterStart kJitterA{0x235EFC, 10.0f, 0x235F10}, kJitterB{0x237620, 2.5f, 0x237630},
    kJitterC{0x2378A0, 2.5f, 0x2378B0}, kJitterD{0x237D48, 2.5f, 0x237D58};
constexpr float kWideSpread = 0.349066f;
// C, D and E share their colours with kAtB, kAtE and kAtG in turn.
constexpr DampStart kDampA{fx::kDeflectSpread, kLookBias, 0x235F50, 10.0f, 0x235F60},
    kDampB{0.0872664f, kLookBias, 0x237450, 5.0f, 0x237460}, kDampC{kWideSpread, kSpawnBias, 0x237670, 5.0f, 0x237680},
    kDampD{kWideSpread, kSpawnBias, 0x2378F0, 5.0f, 0x237900}, kDampE{kWideSpread, kSpawnBias, 0x237D98, 5.0f, 0x237DA8},
    kDampF{kWideSpread, kSpawnBias, 0x23815C, 5.0f, 0x238170};
// The same address as kJitterBase: one title float is both the base of the jitter factors and the
// growth of kAtD and kAtF.
constexpr GuestVa kGrowThree = 0x23120C;
// The rows come in pairs with equal chances: A and B 40, D and E 30, F and G 25. C stands apart,
// with its own age, chance, kind and damping.
constexpr SpawnAtStep kAtA{0x23EE34, 0x237630, kTurnDamping, 8, 40.0f, 7},
    kAtB{kSpawnGrowth, 0x237680, kTurnDamping, 8, 40.0f, 7}, kAtC{kSpawnGrowth, 0x2376D0, kSpawnDamping, 5, 50.0f, 6},
    kAtD{kGrowThree, 0x2378B0, kTurnDamping, 8, 30.0f, 7}, kAtE{kSpawnGrowth, 0x237900, kTurnDamping, 8, 30.0f, 7},
    kAtF{kGrowThree, 0x237D58, kTurnDamping, 8, 25.0f, 7}, kAtG{kSpawnGrowth, 0x237DA8, kTurnDamping, 8, 25.0f, 7};
// A and C differ only in record and colours. B has its own spread, bias and damping, and its
// colours are those of kAtC.
constexpr LookDampStart kLookA{kWideSpread, kTiltBias, 0x23752C, 0x23753C, 0x2320D0},
    kLookB{0.0872664f, 0x23EEA0, 0x2376C0, 0x2376D0, kSpawnDamping},
    kLookC{kWideSpread, kTiltBias, 0x237C84, 0x237C94, 0x2320D0};
constexpr GuestVa kSmallGrowth = 0x231F48;
// Rows B, C and D repeat the chance given by the matching start routine (15, 20 and 10), and row A
// repeats kScatterChance, so a child has the same chance at its start and on every step.
constexpr ColourSpawnStep kSpawnStepA{0x23EEA4, 0x237720, 50.0f, 45}, kSpawnStepB{kSmallGrowth, 0x2379A0, 15.0f, 20},
    kSpawnStepC{kSmallGrowth, 0x237E48, 20.0f, 20}, kSpawnStepD{kSmallGrowth, 0x238210, 10.0f, 20};

constexpr GuestVa kScatterRecord = 0x237710, kScatterColour = 0x237720, kScatterPush = 0x2311C8;
constexpr float kScatterTurnSpread = 0.349066f, kScatterSpread = 0.25f, kScatterChance = 50.0f;
}  // namespace
}  // namespace guest

// The kind of the ground-impact kit whose step that kit builds.
GUEST_FUNCTION(FxBiasTiltJitterStartA, 0x119A84) {
    // The helper is shared, so the routine's own address goes in as self; name and address must
    // match in each of these wrappers.
    guest::bias_tilt_jitter_start(*this, guest::kJitterA, gva::FxBiasTiltJitterStartA);
}
GUEST_FUNCTION(FxBiasTiltJitterStartB, 0x11DEEB) {
    guest::bias_tilt_jitter_start(*this, guest::kJitterB, gva::FxBiasTiltJitterStartB);
}
GUEST_FUNCTION(FxBiasTiltJitterStartC, 0x11E928) {
    guest::bias_tilt_jitter_start(*this, guest::kJitterC, gva::FxBiasTiltJitterStartC);
}
GUEST_FUNCTION(FxBiasTiltJitterStartD, 0x11FCBE) {
    guest::bias_tilt_jitter_start(*this, guest::kJitterD, gva::FxBiasTiltJitterStartD);
}

// A of the ground-impact kit, B the path burst kit's kind 2, C to F kind 4 of the four copies.
GUEST_FUNCTION(FxBiasTiltDampStartA, 0x119C2E) {
    guest::bias_tilt_damp_start(*this, guest::kDampA, gva::FxBiasTiltDampStartA);
}
GUEST_FUNCTION(FxBiasTiltDampStartB, 0x11D48A) {
    guest::bias_tilt_damp_start(*this, guest::kDampB, gva::FxBiasTiltDampStartB);
}
GUEST_FUNCTION(FxBiasTiltDampStartC, 0x11E093) {
    guest::bias_tilt_damp_start(*this, guest::kDampC, gva::FxBiasTiltDampStartC);
}
GUEST_FUNCTION(FxBiasTiltDampStartD, 0x11EAD0) {
    guest::bias_tilt_damp_start(*this, guest::kDampD, gva::FxBiasTiltDampStartD);
}
GUEST_FUNCTION(FxBiasTiltDampStartE, 0x11FE66) {
    guest::bias_tilt_damp_start(*this, guest::kDampE, gva::FxBiasTiltDampStartE);
}
GUEST_FUNCTION(FxBiasTiltDampStartF, 0x120882) {
    guest::bias_tilt_damp_start(*this, guest::kDampF, gva::FxBiasTiltDampStartF);
}

// A, D and F step the children of jitter starts B, C and D; B, E and G step those of damp starts
// C, D and E. Each pair is joined by its colours address.
GUEST_FUNCTION(FxGrowDampSpawnAtStepA, 0x11DFEC) {
    guest::grow_damp_spawn_at_step(*this, guest::kAtA, gva::FxGrowDampSpawnAtStepA);
}
GUEST_FUNCTION(FxGrowDampSpawnAtStepB, 0x11E11A) {
    guest::grow_damp_spawn_at_step(*this, guest::kAtB, gva::FxGrowDampSpawnAtStepB);
}
// Copy 1's kind 5: a kind-6 copy at age 5.
GUEST_FUNCTION(FxGrowDampSpawnAtStepC, 0x11E248) {
    guest::grow_damp_spawn_at_step(*this, guest::kAtC, gva::FxGrowDampSpawnAtStepC);
}
GUEST_FUNCTION(FxGrowDampSpawnAtStepD, 0x11EA29) {
    guest::grow_damp_spawn_at_step(*this, guest::kAtD, gva::FxGrowDampSpawnAtStepD);
}
GUEST_FUNCTION(FxGrowDampSpawnAtStepE, 0x11EB57) {
    guest::grow_damp_spawn_at_step(*this, guest::kAtE, gva::FxGrowDampSpawnAtStepE);
}
GUEST_FUNCTION(FxGrowDampSpawnAtStepF, 0x11FDBF) {
    guest::grow_damp_spawn_at_step(*this, guest::kAtF, gva::FxGrowDampSpawnAtStepF);
}
GUEST_FUNCTION(FxGrowDampSpawnAtStepG, 0x11FEED) {
    guest::grow_damp_spawn_at_step(*this, guest::kAtG, gva::FxGrowDampSpawnAtStepG);
}

// Kind 5 of the path burst kit (A), of copy 1 (B) and of the cascade kit (C).
GUEST_FUNCTION(FxBiasTiltLookDampStartA, 0x11D910) {
    guest::bias_tilt_look_damp_start(*this, guest::kLookA, gva::FxBiasTiltLookDampStartA);
}
GUEST_FUNCTION(FxBiasTiltLookDampStartB, 0x11E1C1) {
    guest::bias_tilt_look_damp_start(*this, guest::kLookB, gva::FxBiasTiltLookDampStartB);
}
GUEST_FUNCTION(FxBiasTiltLookDampStartC, 0x11F71C) {
    guest::bias_tilt_look_damp_start(*this, guest::kLookC, gva::FxBiasTiltLookDampStartC);
}

// Colours and chance are written again in the FxGrowSpawnDampStep of the same letter: A has
// 0x237950 and 25 in both. Edit the two together.
GUEST_FUNCTION(FxBiasTiltSpawnDampStartA, 0x11EBFE) {
    guest::bias_tilt_spawn_damp_start(*this, 0x237940, 0x237950, 25.0f, gva::FxBiasTiltSpawnDampStartA);
}
GUEST_FUNCTION(FxBiasTiltSpawnDampStartB, 0x11FF94) {
    guest::bias_tilt_spawn_damp_start(*this, 0x237DE8, 0x237DF8, 20.0f, gva::FxBiasTiltSpawnDampStartB);
}
GUEST_FUNCTION(FxBiasTiltSpawnDampStartC, 0x1209B2) {
    guest::bias_tilt_spawn_damp_start(*this, 0x2381B0, 0x2381C0, 10.0f, gva::FxBiasTiltSpawnDampStartC);
}

GUEST_FUNCTION(FxGrowSpawnDampStepA, 0x11ECA4) {
    guest::grow_spawn_damp_step(*this, 0x237950, 25.0f, gva::FxGrowSpawnDampStepA);
}
GUEST_FUNCTION(FxGrowSpawnDampStepB, 0x12003A) {
    guest::grow_spawn_damp_step(*this, 0x237DF8, 20.0f, gva::FxGrowSpawnDampStepB);
}
GUEST_FUNCTION(FxGrowSpawnDampStepC, 0x120A58) {
    guest::grow_spawn_damp_step(*this, 0x2381C0, 10.0f, gva::FxGrowSpawnDampStepC);
}

// Copy 1's kind 6: each component times RandomSpread(0.25) (a sign may flip), then a push along
// x, so a still parent gives (F[0x2311C8], 0, 0).
GUEST_FUNCTION(FxTiltScatterSpawnStart, 0x11E2EF) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTiltScatterSpawnStart;
    frame_enter();
    const GuestVa o = arg32(0);
    // The bias argument is 0 here, where the other starts pass the address of a title float.
    fx::random_turn(*this, o, kScatterTurnSpread, 0, self);
    // The offsets 0, 4 and 8 are the x, y and z floats. Each has its own draw, so the direction
    // changes as well as the speed.
    for (uint32_t c = 0; c < 12; c += 4) fx::scale_by_spread(*this, o + kChildVel + c, kScatterSpread, self);
    // Added after the scaling, so the push arrives whole: an x of 2 with a drawn factor of 0.1
    // becomes 0.2 + F[kScatterPush]. Pushed first, it would shrink with the rest.
    fx::add_title_float(*this, o + fx::kChildVelX, kScatterPush);
    fx::look(o, kScatterRecord, kLookSize, kScatterColour);
    // Taken last, so a kind-3 copy starts with the scattered and pushed velocity.
    fx::chance_clone(*this, o, kScatterChance, kBackKind, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxLookBiasTiltSpawnStartA, 0x11ED45) {
    guest::look_bias_tilt_spawn_start(*this, guest::fx::kDeflectSpread, 0x237990, 0x2379A0, 15.0f,
                                      gva::FxLookBiasTiltSpawnStartA);
}
GUEST_FUNCTION(FxLookBiasTiltSpawnStartB, 0x1200DB) {
    guest::look_bias_tilt_spawn_start(*this, guest::fx::kDeflectSpread, 0x237E38, 0x237E48, 20.0f,
                                      gva::FxLookBiasTiltSpawnStartB);
}
// This one passes its own wider spread, 0.698132, instead of kDeflectSpread. Its colours and
// chance match kSpawnStepD.
GUEST_FUNCTION(FxLookBiasTiltSpawnStartC, 0x120AF9) {
    guest::look_bias_tilt_spawn_start(*this, 0.698132f, 0x238200, 0x238210, 10.0f, gva::FxLookBiasTiltSpawnStartC);
}

// The step that follows FxTiltScatterSpawnStart: both use colours 0x237720 and chance 50.
GUEST_FUNCTION(FxGrowColourSpawnStepA, 0x11E3C9) {
    guest::grow_colour_spawn_step(*this, guest::kSpawnStepA, gva::FxGrowColourSpawnStepA);
}
GUEST_FUNCTION(FxGrowColourSpawnStepB, 0x11EDAE) {
    guest::grow_colour_spawn_step(*this, guest::kSpawnStepB, gva::FxGrowColourSpawnStepB);
}
GUEST_FUNCTION(FxGrowColourSpawnStepC, 0x120144) {
    guest::grow_colour_spawn_step(*this, guest::kSpawnStepC, gva::FxGrowColourSpawnStepC);
}
GUEST_FUNCTION(FxGrowColourSpawnStepD, 0x120B62) {
    guest::grow_colour_spawn_step(*this, guest::kSpawnStepD, gva::FxGrowColourSpawnStepD);
}

// The four spin starts differ only in record and colour; size, turn and spin are fixed in the
// helper, so a change there reaches them all.
GUEST_FUNCTION(FxLookBiasTiltSpinStartA, 0x11E42E) {
    guest::look_bias_tilt_spin_start(*this, 0x2377D8, 0x2377E8, gva::FxLookBiasTiltSpinStartA);
}
GUEST_FUNCTION(FxLookBiasTiltSpinStartB, 0x11EE13) {
    guest::look_bias_tilt_spin_start(*this, 0x2379F4, 0x237A04, gva::FxLookBiasTiltSpinStartB);
}
GUEST_FUNCTION(FxLookBiasTiltSpinStartC, 0x1201A9) {
    guest::look_bias_tilt_spin_start(*this, 0x237E9C, 0x237EAC, gva::FxLookBiasTiltSpinStartC);
}
GUEST_FUNCTION(FxLookBiasTiltSpinStartD, 0x120BC7) {
    guest::look_bias_tilt_spin_start(*this, 0x238264, 0x238274, gva::FxLookBiasTiltSpinStartD);
}
