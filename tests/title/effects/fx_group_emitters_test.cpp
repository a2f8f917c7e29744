// The group emitters and the particles that go with them: every group routine once through the
// group tick, then each over its cases (with and without the group's matrix where it reads one):
// the trail burst strung back along the movement, the embers' speed test, shed copy and pull, the
// burst emitter's counter and its falling and age-table kinds, the trail fill, the single and
// area spawns, the offset emitter and its sprites, and the motion trail's three members.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxTrailBurstGroup, 0x11022F)
GUEST_EXTERN(FxEmberInit, 0x1104BC)
GUEST_EXTERN(FxEmberUpdate, 0x110631)
GUEST_EXTERN(FxEmberSparkInit, 0x1107D7)
GUEST_EXTERN(FxBurstEmitGroup, 0x11096A)
GUEST_EXTERN(FxAgeTableUpdate, 0x1108D6)
GUEST_EXTERN(FxScatterInitSplit, 0x110A45)
GUEST_EXTERN(FxScatterInit, 0x110BBB)
GUEST_EXTERN(FxFallToFloorUpdate_110B10, 0x110B10)
GUEST_EXTERN(FxFallToFloorUpdate_110C65, 0x110C65)
GUEST_EXTERN(FxTrailFillGroup, 0x110D6C)
GUEST_EXTERN(FxSingleSpawnGroup, 0x11265F)
GUEST_EXTERN(FxAreaSpawnGroup, 0x112D8D)
GUEST_EXTERN(FxTiltedSpriteInit, 0x1144D5)
GUEST_EXTERN(FxEmitAtOffset, 0x11455E)
GUEST_EXTERN(FxDeflectedLaunchInit, 0x11461A)
GUEST_EXTERN(FxGrowSplitUpdate, 0x114676)
GUEST_EXTERN(FxMotionTrailEmitter_1148B6, 0x1148B6)
GUEST_EXTERN(FxMotionTrailEmitter_115037, 0x115037)
GUEST_EXTERN(FxMotionTrailEmitter_11530A, 0x11530A)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::mul_f32;

namespace {
constexpr uint32_t kGroundBits = 0xC1400000;  // -12.0
constexpr Vec3 kAt{100, 4, -60};
constexpr GuestVa kSpinScale = 0x2313EC;

// The trail burst's and the embers' title floats.
constexpr GuestVa kInherit = 0x2320E8, kBurstStep = 0x23EC8C, kSpeedBase = 0x23EC88, kOffset = 0x2327D4;
constexpr GuestVa kEmberDrag = 0x231F8C, kEmberThreshold = 0x23EC94, kEmberSpinBias = 0x2311C8, kEmberLift = 0x2324AC,
                  kEmberPull = 0x23EC90, kEmberSizeBase = 0x2325D0, kEmberSizeScale = 0x23EC98;
constexpr GuestVa kSparkBase = 0x23120C, kSparkDamping = 0x2312D4, kSparkSpinBias = 0x2311DC;
// The burst emitter's kinds.
constexpr GuestVa kAgeSizeScale = 0x23EC9C, kSplitDrag = 0x2320D0, kSplitLift = 0x2320CC, kWideLift = 0x232140,
                  kScatterSpinBias = 0x231210;
// The offset emitter's sprites and the motion trail.
constexpr GuestVa kLaunchTurn = 0x23ECA0, kLaunchBias = 0x231F48, kLaunchGrowth = 0x231F9C, kTrailShare = 0x231F68,
                  kTrailStepA = 0x231AB4, kTrailStepB = 0x23ECD8;

class FxGroupEmittersTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        kit_services();
        put_burst_matrix();
        put_floats({kInherit, kBurstStep, kSpeedBase, kOffset, kOffset + 4, kOffset + 8, kEmberDrag, kEmberThreshold,
                    kEmberSpinBias, kEmberLift, kEmberPull, kEmberSizeBase, kEmberSizeScale, kSparkBase,
                    kSparkDamping, kSparkSpinBias, kAgeSizeScale, kSplitDrag, kSplitLift, kWideLift,
                    kScatterSpinBias, 0x233C2C, 0x233C30, 0x233C34, kLaunchTurn, kLaunchBias, kLaunchGrowth,
                    kTrailShare, kTrailStepA, kTrailStepB});
        put_words(0x2327E8, 16);
        put_bytes(0x232838, 16);
        put_words(0x232848, 21);
        put_bytes(0x2328AC, 21);
        put_words(0x233C60, 101);
        for (const GuestVa a : {0x2328E4u, 0x2328F8u, 0x233C0Cu}) put_words(a, 1);
        put_vec(0x2328C4, {0.5f, -1.25f, 4});
        put_vec(0x232954, {0.25f, 2, -0.5f});
        put_vec(0x2335CC, {1.5f, 0.75f, -3});
        put_vec(0x23384C, {-2, 0.125f, 6});
        put_vec(0x233C3C, {3, -0.5f, 1.25f});
        group = new_group(kFlagOwnPos);
    }
    // An active group at kAt (made the current one) whose recorded world position lies `moved`
    // behind its world position.
    static GuestVa moved_group(GuestVa matrix, const Vec3& moved, uint32_t counter = 1) {
        const GuestVa g = emitter_group(kAt, matrix, counter);
        const Vec3 w = world(matrix);
        put_vec(g + kGroupCurrent, {w[0] - moved[0], w[1] - moved[1], w[2] - moved[2]});
        store32(g + kGroupCurrent + 12, 0xABCD1234);
        return g;
    }
    static Vec3 world(GuestVa matrix) { return matrix != 0 ? fx_test::burst_point(kAt) : kAt; }
    static uint16_t spin(double spread, GuestVa bias) {
        return static_cast<uint16_t>(static_cast<int32_t>(std::trunc((spread + f(bias)) * f(kSpinScale))));
    }
    // (F[base] + spread) x v, rounded at the store.
    static float jitter(float v, GuestVa base, double spread) {
        return static_cast<float>((static_cast<double>(f(base)) + spread) * v);
    }
    GuestVa group = 0;
};

// --- Every group routine through the group tick --------------------------------------------------

// Started and run one frame: each emitter's children run their kind-0 start in the frame they were
// made (step 1); the one-shot ones are off after it, the others still on.
TEST_F(FxGroupEmittersTest, EveryGroupRoutineStartsItsChildrenInItsOwnFrame) {
    const struct {
        GuestVa va;
        size_t children;
        bool stays_on;
    } cases[] = {{gva::FxTrailBurstGroup, 200, false},          {gva::FxBurstEmitGroup, 8, true},
                 {gva::FxTrailFillGroup, 2, true},              {gva::FxSingleSpawnGroup, 1, false},
                 {gva::FxAreaSpawnGroup, 2, true},              {gva::FxEmitAtOffset, 1, true},
                 {gva::FxMotionTrailEmitter_1148B6, 20, true},  {gva::FxMotionTrailEmitter_115037, 40, true},
                 {gva::FxMotionTrailEmitter_11530A, 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.va);
        clear_runs();
        const GuestVa g = kit(c.va, {{callback("kind 0 start"), callback("kind 0 step")}}, kAt);
        frames(g, 1);
        ASSERT_EQ(runs().size(), c.children);
        for (const fx_test::FxRun& r : runs()) {
            EXPECT_EQ(r.name, "kind 0 start");
            EXPECT_EQ(r.step, 1u);
            EXPECT_EQ(r.age, 0);
        }
        EXPECT_EQ(chain(g).size(), c.children);
        EXPECT_EQ((load16(g + kGroupFlags) & kFlagActive) != 0, c.stays_on);
        call_guest_v(gva::StopEffect, {g});
        frames(g, 1);
    }
}

// --- The trail burst -----------------------------------------------------------------------------

// Per child: NextRandom, SinCosInt (its draw, the velocity's z as out), three spreads of 1.5 (the
// y product dropped for 0); the offset added before the matrix, n steps back and the inherited
// velocity after it; exactly 200 children; the group off and its +16..+24 the world position.
TEST_F(FxGroupEmittersTest, TheTrailBurstStringsTwoHundredChildrenBackAlongTheMovement) {
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        const GuestVa g = moved_group(matrix, {3, -1.5f, 6});
        const Vec3 w = world(matrix), recorded = get_vec(g + kGroupCurrent);
        script_next_random({0x1234, 77});
        script_sin_cos({{0.5, -0.75}, {-0.25, 0.375}});
        script_spread({0.125, -0.5, 0.25, -0.0625});
        const size_t from = calls().size();
        run(gva::FxTrailBurstGroup, g);
        const std::vector<FxCall> takes = calls_of(gva::TakePoolObjectOrSteal, from);
        EXPECT_EQ(takes.size(), 200u);
        std::vector<GuestVa> head{gva::GetEffectWorldPos, gva::GetEffectPos, gva::Vec4Zero,
                                  gva::TakePoolObjectOrSteal, gva::NextRandom, gva::SinCosInt,
                                  gva::RandomSpread, gva::RandomSpread, gva::RandomSpread};
        if (matrix != 0) head.push_back(gva::TransformEffectPos);
        head.push_back(gva::TakePoolObjectOrSteal);
        const std::vector<GuestVa> seen = order_since(from);
        ASSERT_GE(seen.size(), head.size());
        EXPECT_EQ(std::vector<GuestVa>(seen.begin(), seen.begin() + head.size()), head);
        const std::vector<FxCall> sines = calls_of(gva::SinCosInt, from);
        EXPECT_EQ(sines[0].args[0], 0x1234u);
        EXPECT_EQ(sines[1].args[0], 77u);
        for (const FxCall& s : calls_of(gva::RandomSpread, from)) EXPECT_EQ(s.argf(0), 1.5f);
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
        EXPECT_EQ(get_vec(g + kGroupCurrent), w);
        EXPECT_EQ(load32(g + kGroupCurrent + 12), 0xABCD1234u);

        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 200u);
        Vec3 moved, inherit, step, back{};
        for (int c = 0; c < 3; ++c) {
            moved[c] = w[c] - recorded[c];
            inherit[c] = mul_f32(moved[c], f(kInherit));
            step[c] = mul_f32(moved[c], f(kBurstStep));
        }
        const double spreads[] = {0.125, -0.5, 0.25, -0.0625};
        for (uint32_t i = 1; i <= 200; ++i) {
            SCOPED_TRACE(i);
            const GuestVa o = kids[200 - i];
            EXPECT_EQ(load8(o + kChildKind), 0u);
            if (i > 2) continue;  // the later children repeat the last draws
            const float s = i == 1 ? 0.5f : -0.25f, c = i == 1 ? -0.75f : 0.375f;
            const double sx = spreads[std::min<size_t>(3 * (i - 1), 3)], sz = spreads[std::min<size_t>(3 * i - 1, 3)];
            Vec3 v{jitter(s, kSpeedBase, sx), 0, jitter(c, kSpeedBase, sz)};
            Vec3 p{add_f32(kAt[0], f(kOffset)), add_f32(kAt[1], f(kOffset + 4)), add_f32(kAt[2], f(kOffset + 8))};
            if (matrix != 0) {
                p = fx_test::burst_point(p);
                for (float& x : v) x = 2 * x;
            }
            for (int k = 0; k < 3; ++k) {
                back[k] = add_f32(back[k], step[k]);
                p[k] = p[k] - back[k];
                v[k] = add_f32(v[k], inherit[k]);
            }
            EXPECT_EQ(get_vec(o + kChildPos), p);
            EXPECT_EQ(get_vec(o + kChildVel), v);
        }
    }
}

// The y velocity is 0 before the inherited share, whatever the taken record held; a group that has
// not moved gives none; an empty pool makes nothing, the group still stops and records.
TEST_F(FxGroupEmittersTest, TheTrailBurstInheritsNothingWhenStillAndStopsOnAnEmptyPool) {
    for (GuestVa c = load32(kChildFreeHead); c != 0; c = load32(c + kChildNext))
        guest_store<float>(c + kChildVel + 4, 9.0f);
    script_spread({2.0});
    const GuestVa still = moved_group(0, {0, 0, 0});
    run(gva::FxTrailBurstGroup, still);
    for (const GuestVa o : chain(still)) {
        EXPECT_EQ(f(o + kChildVel + 4), 0.0f);
        EXPECT_EQ(get_vec(o + kChildPos),
                  (Vec3{add_f32(kAt[0], f(kOffset)), add_f32(kAt[1], f(kOffset + 4)), add_f32(kAt[2], f(kOffset + 8))}));
    }

    const GuestVa g = moved_group(0, {1, 2, 3});
    keep_free(0);
    const size_t from = calls().size();
    run(gva::FxTrailBurstGroup, g);
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::GetEffectWorldPos, gva::GetEffectPos, gva::Vec4Zero,
                                                       gva::TakePoolObjectOrSteal}));
    EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
    EXPECT_EQ(get_vec(g + kGroupCurrent), kAt);
}

// --- The embers ----------------------------------------------------------------------------------

// The speed measure of the dragged velocity (z added twice) decides whether the 50 percent chance
// is drawn at all (NaN: not drawn); the shed copy carries the dragged velocity, before the lift and
// the pull toward (0, 50, 0) through Vec3SubNormalizeEng (T, T, C).
TEST_F(FxGroupEmittersTest, AnEmberShedsByChanceOnlyWhenFastAndIsPulledTowardThePoint) {
    guest_store<float>(kEmberDrag, 0.5f);
    guest_store<float>(kEmberThreshold, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Vec3 vel;
        bool drawn;
    } cases[] = {{{0, 0, 1}, true}, {{0, 0, 0.99f}, false}, {{0, 0, -3}, false}, {{4, 0, -3}, true},
                 {{nan, 0, 1}, false}};
    for (const GuestVa va : {gva::FxEmberInit, gva::FxEmberUpdate}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << va << std::dec << " vz " << c.vel[2]);
            script_chance({1});
            script_spread({-1.5});
            const GuestVa o = faller(group, 0, va == gva::FxEmberInit ? 0 : 3, 10);
            put_vec(o + kChildVel, c.vel);
            const size_t from = calls().size();
            run(va, o);
            const std::vector<FxCall> chances = calls_of(gva::ChancePercent, from);
            ASSERT_EQ(chances.size(), c.drawn ? 1u : 0u);
            if (c.drawn) { EXPECT_EQ(chances[0].argf(0), 50.0f); }
            const std::vector<FxCall> takes = calls_of(gva::TakePoolObject, from);
            ASSERT_EQ(takes.size(), c.drawn ? 1u : 0u);
            const Vec3 dragged{c.vel[0] * 0.5f, c.vel[1] * 0.5f, c.vel[2] * 0.5f};
            if (c.drawn) {
                EXPECT_EQ(takes[0].args, (std::vector<uint32_t>{o, 1}));
                EXPECT_EQ(takes[0].snapshot[kChildVel / 4 + 2], fw(dragged[2]));
                EXPECT_EQ(takes[0].snapshot[kChildVel / 4 + 1], fw(dragged[1]));
            }
            const std::vector<FxCall> pulls = calls_of(gva::Vec3SubNormalizeEng, from);
            ASSERT_EQ(pulls.size(), 1u);
            EXPECT_EQ(pulls[0].args[0], pulls[0].args[1]);
            EXPECT_EQ(pulls[0].args[2], o);
            EXPECT_EQ(pulls[0].vecs[0], (Vec3{0, 50, 0}));
            if (std::isnan(c.vel[0])) continue;
            // From (4, 10, 6) toward (0, 50, 0).
            const double dx = -4, dy = 40, dz = -6, len = std::sqrt(dx * dx + dy * dy + dz * dz);
            const double unit[3] = {static_cast<float>(dx / len), static_cast<float>(dy / len),
                                    static_cast<float>(dz / len)};
            Vec3 v = dragged;
            v[1] = add_f32(v[1], f(kEmberLift));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(f(o + kChildVel + 4 * k), static_cast<float>(unit[k] * f(kEmberPull) + v[k]), 1e-6);
        }
    }
}

// The init's look and draws; at the pull point itself the pull adds nothing.
TEST_F(FxGroupEmittersTest, TheEmberInitSetsItsLookAndAtThePointGetsNoPull) {
    script_spread({-1.5});
    const GuestVa o = faller(group, 0, 0, 50);
    put_vec(o + kChildPos, {0, 50, 0});
    put_vec(o + kChildVel, {0.5f, -0.25f, -2});
    const size_t from = calls().size();
    run(gva::FxEmberInit, o);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x2327E8, 0));
    EXPECT_EQ(load32(o + kChildFrame), 0x232828u);
    EXPECT_EQ(f(o + kChildSize), 1.25f);
    EXPECT_EQ(load16(o + kChildAngleStep), spin(-1.5, kEmberSpinBias));
    EXPECT_EQ(calls_of(gva::RandomSpread, from).at(0).argf(0), 4.0f);
    Vec3 v = times({0.5f, -0.25f, -2}, kEmberDrag);
    v[1] = add_f32(v[1], f(kEmberLift));
    EXPECT_EQ(get_vec(o + kChildVel), v);
}

// Below -12.0 (strictly) the update only marks, after the drag and the colour of its age; at age 15
// it writes colour and size entry 15 and marks.
TEST_F(FxGroupEmittersTest, TheEmberUpdateEndsBelowTheGroundOrAtAge15) {
    guest_store<float>(kEmberThreshold, 1000.0f);
    const struct {
        int16_t age;
        float y;
        bool below, marked;
    } cases[] = {{3, -12.5f, true, true}, {3, -12.0f, false, false}, {14, 5, false, false}, {15, 5, false, true},
                 {15, -13, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " y " << c.y);
        const GuestVa o = faller(group, 0, c.age, c.y);
        const size_t from = calls().size();
        run(gva::FxEmberUpdate, o);
        EXPECT_EQ(marked(o), c.marked);
        EXPECT_EQ(load32(o + kChildColour), table_word(0x2327E8, c.age));
        if (c.below) {
            EXPECT_EQ(order_since(from), std::vector<GuestVa>{gva::SetPoolObjectFlag38});
            EXPECT_EQ(get_vec(o + kChildVel), times(fx_test::kFallVel, kEmberDrag));
            EXPECT_EQ(f(o + kChildSize), fx_test::kFallSize);
        } else {
            const double size = static_cast<double>(table_byte(0x232838, c.age)) * f(kEmberSizeScale) + f(kEmberSizeBase);
            EXPECT_EQ(f(o + kChildSize), static_cast<float>(size));
            EXPECT_EQ(calls_of(gva::Vec3SubNormalizeEng, from).size(), 1u);
        }
    }
}

// The spark init scatters x, y, z by their own factors, then damps; then colour, record, spin and
// size, its draws in the order x, y, z, spin.
TEST_F(FxGroupEmittersTest, TheEmberSparkInitScattersTheInheritedVelocity) {
    script_spread({0.125, -0.25, 0.0625, 1.5});
    const GuestVa o = faller(group, 1, 0, 5);
    const size_t from = calls().size();
    run(gva::FxEmberSparkInit, o);
    const std::vector<FxCall> spreads = calls_of(gva::RandomSpread, from);
    ASSERT_EQ(spreads.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(spreads[i].argf(0), 0.25f);
    EXPECT_EQ(spreads[3].argf(0), 2.0f);
    const Vec3 v{jitter(fx_test::kFallVel[0], kSparkBase, 0.125), jitter(fx_test::kFallVel[1], kSparkBase, -0.25),
                 jitter(fx_test::kFallVel[2], kSparkBase, 0.0625)};
    EXPECT_EQ(get_vec(o + kChildVel), times(v, kSparkDamping));
    EXPECT_EQ(load32(o + kChildColour), table_word(0x232848, 0));
    EXPECT_EQ(load32(o + kChildFrame), 0x23289Cu);
    EXPECT_EQ(load16(o + kChildAngleStep), spin(1.5, kSparkSpinBias));
    EXPECT_EQ(f(o + kChildSize), 1.25f);
}

// --- The burst emitter and its kinds -------------------------------------------------------------

// Eight children a call at the group's position with the velocity words and vy plus a spread of
// 1.0, through the matrix when there is one, kind 0 and size 3; the counter (unsigned) tested
// before the emission.
TEST_F(FxGroupEmittersTest, TheBurstEmitterThrowsEightChildrenACallUntilItsTwentiethCall) {
    const struct {
        uint32_t counter;
        GuestVa matrix;
        uint32_t free;
        bool off;
        size_t made;
    } cases[] = {{1, 0, 100, false, 8},         {19, fx_test::kBurstMatrix, 100, false, 8}, {20, 0, 100, true, 8},
                 {0x80000000u, 0, 100, true, 8}, {5, 0, 3, false, 3},                         {20, 0, 0, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " free " << c.free);
        script_spread({0.25});
        const GuestVa g = emitter_group({1.5f, -2, 3}, c.matrix, c.counter);
        keep_free(c.free);
        const size_t from = calls().size();
        run(gva::FxBurstEmitGroup, g);
        EXPECT_EQ(load16(g + kGroupFlags), c.off ? kFlagOwnPos : kFlagOwnPos | kFlagActive);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), c.made);
        EXPECT_EQ(calls_of(gva::RandomSpread, from).size(), c.made);
        for (const GuestVa k : kids) {
            Vec3 pos{1.5f, -2, 3}, vel{0.5f, add_f32(-1.25f, 0.25f), 4};
            if (c.matrix != 0) {
                pos = fx_test::burst_point(pos);
                for (float& x : vel) x = 2 * x;
            }
            EXPECT_EQ(get_vec(k + kChildPos), pos);
            EXPECT_EQ(get_vec(k + kChildVel), vel);
            EXPECT_EQ(load8(k + kChildKind), 0u);
            EXPECT_EQ(f(k + kChildSize), 3.0f);
        }
    }
    for (const FxCall& s : calls_of(gva::RandomSpread)) EXPECT_EQ(s.argf(0), 1.0f);
}

// Started anew, the emitter throws on frames 1 to 20 and none after.
TEST_F(FxGroupEmittersTest, TheBurstEmitterRunsTwentyFramesAStart) {
    const GuestVa g = kit(gva::FxBurstEmitGroup, {{callback("start"), callback("step")}});
    frames(g, 25);
    uint32_t last = 0;
    size_t starts = 0;
    for (const fx_test::FxRun& r : runs())
        if (r.name == "start") last = r.step, ++starts;
    EXPECT_EQ(starts, 160u);
    EXPECT_EQ(last, 20u);
}

// The age-table update: drag, colour entry a, size B[a] x F[0x23EC9C] + F[0x2325D0] (the product
// first), the mark at 20, under both precision controls.
TEST_F(FxGroupEmittersTest, TheAgeTableUpdateTakesColourAndSizeByAgeToAge20) {
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        for (const int16_t age : {1, 7, 19, 20}) {
            SCOPED_TRACE(testing::Message() << "pc " << pc << " age " << age);
            cpu.x87_control = pc;
            const GuestVa o = faller(group, 0, age, 5);
            run(gva::FxAgeTableUpdate, o);
            cpu.x87_control = kPcDouble;
            const double product = static_cast<double>(table_byte(0x2328AC, age)) * f(kAgeSizeScale);
            const double size = pc == kPcSingle ? static_cast<double>(static_cast<float>(product)) + f(kEmberSizeBase)
                                                : product + f(kEmberSizeBase);
            EXPECT_EQ(f(o + kChildSize), static_cast<float>(size));
            EXPECT_EQ(load32(o + kChildColour), table_word(0x232848, age));
            EXPECT_EQ(get_vec(o + kChildVel), times(fx_test::kFallVel, kSparkDamping));
            EXPECT_EQ(marked(o), age >= 20);
        }
    }
}

// The cone inits: record, drag, lift, the turn's spread and turn, the spin spread, (the split's
// 50 percent chance and two kind-1 copies), the colour last.
TEST_F(FxGroupEmittersTest, TheScatterInitsTurnSpinAndTheSplitOneCopiesTwice) {
    const struct {
        GuestVa va, record, drag, lift;
        float turn;
        GuestVa colour;
        bool split;
    } cases[] = {{gva::FxScatterInitSplit, 0x2328D4, kSplitDrag, kSplitLift, 0.698131f, 0x2328E4, true},
                 {gva::FxScatterInit, 0x2328E8, kSparkDamping, kWideLift, 2.0944f, 0x2328F8, false}};
    for (const auto& c : cases) {
        for (const uint32_t chance : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.va << " chance " << chance);
            script_spread({0.0625, -2.5});
            script_chance({chance});
            const GuestVa o = faller(group, 0, 0, 5);
            const size_t from = calls().size();
            run(c.va, o);
            std::vector<GuestVa> expected{gva::RandomSpread, gva::RandomDirectionVector, gva::RandomSpread};
            if (c.split) expected.push_back(gva::ChancePercent);
            if (c.split && chance != 0)
                expected.insert(expected.end(), {gva::TakePoolObjects, gva::TakePoolObject, gva::TakePoolObject});
            ASSERT_EQ(order_since(from), expected);
            EXPECT_EQ(calls()[from].argf(0), c.turn);
            EXPECT_EQ(calls()[from + 1].args[0], o + kChildVel);
            EXPECT_EQ(calls()[from + 1].argf(1), 0.0625f);
            EXPECT_EQ(calls()[from + 2].argf(0), 6.0f);
            Vec3 v = times(fx_test::kFallVel, c.drag);
            v[1] = add_f32(v[1], f(c.lift));
            EXPECT_EQ(get_vec(o + kChildVel), v);
            EXPECT_EQ(load32(o + kChildFrame), c.record);
            EXPECT_EQ(load16(o + kChildAngleStep), spin(-2.5, kScatterSpinBias));
            EXPECT_EQ(load32(o + kChildColour), table_word(c.colour, 0));
            if (c.split) { EXPECT_EQ(calls()[from + 3].argf(0), 50.0f); }
            if (c.split && chance != 0) {
                const FxCall& take = calls()[from + 4];
                EXPECT_EQ(take.args, (std::vector<uint32_t>{o, 1, 2}));
                EXPECT_EQ(take.snapshot[kChildColour / 4], fx_test::kFallColour);  // the colour comes after
                EXPECT_EQ(take.snapshot[kChildFrame / 4], c.record);
            }
        }
    }
}

// The falling members: drag and gravity, then below -12.0 (strictly) a kind-2 copy at -12.0 and the
// mark, winning over the age limit (80 and 60).
TEST_F(FxGroupEmittersTest, TheFallingMembersLeaveAFloorCopyOrEndAtTheirLimits) {
    const struct {
        GuestVa va, drag, gravity;
        int16_t limit;
    } members[] = {{gva::FxFallToFloorUpdate_110B10, kSplitDrag, kSplitLift, 80},
                   {gva::FxFallToFloorUpdate_110C65, kSparkDamping, kWideLift, 60}};
    for (const auto& m : members) {
        const struct {
            int16_t age;
            float y;
        } cases[] = {{1, 5}, {static_cast<int16_t>(m.limit - 1), 5}, {m.limit, 5}, {7, -12.0f}, {7, -12.5f},
                     {m.limit, -13}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << std::dec << " age " << c.age << " y " << c.y);
            const GuestVa o = faller(group, 0, c.age, c.y);
            const size_t from = calls().size();
            run(m.va, o);
            Vec3 v = times(fx_test::kFallVel, m.drag);
            v[1] = add_f32(v[1], f(m.gravity));
            EXPECT_EQ(get_vec(o + kChildVel), v);
            const bool below = c.y < -12.0f;
            const std::vector<FxCall> floor = calls_of(gva::TakePoolObjectEx, from);
            ASSERT_EQ(floor.size(), below ? 1u : 0u);
            if (below) { EXPECT_EQ(floor[0].args, (std::vector<uint32_t>{o, 2, kGroundBits})); }
            EXPECT_EQ(calls_of(gva::SetPoolObjectFlag38, from).size(), below || c.age >= m.limit ? 1u : 0u);
        }
    }
}

// --- The trail fill ------------------------------------------------------------------------------

// Vec3SubScale (S, P, G+16, 0.5); the velocity words, the children at P - S and P - 2S (the matrix
// before the steps back); the group stays on and records P, also when the pool is dry.
TEST_F(FxGroupEmittersTest, TheTrailFillLaysTwoChildrenOnTheStretchMoved) {
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        const GuestVa g = moved_group(matrix, {3, -1.5f, 6});
        const Vec3 w = world(matrix), recorded = get_vec(g + kGroupCurrent);
        const size_t from = calls().size();
        run(gva::FxTrailFillGroup, g);
        const std::vector<FxCall> halves = calls_of(gva::Vec3SubScale, from);
        ASSERT_EQ(halves.size(), 1u);
        EXPECT_EQ(halves[0].args[2], g + kGroupCurrent);
        EXPECT_EQ(halves[0].argf(3), 0.5f);
        EXPECT_EQ(halves[0].vecs[0], w);
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos | kFlagActive);
        EXPECT_EQ(get_vec(g + kGroupCurrent), w);
        EXPECT_EQ(load32(g + kGroupCurrent + 12), 0xABCD1234u);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 2u);
        Vec3 s{};
        for (int c = 0; c < 3; ++c) s[c] = mul_f32(w[c] - recorded[c], 0.5f);
        const Vec3 vel = matrix != 0 ? Vec3{0.5f, 4, -1} : Vec3{0.25f, 2, -0.5f};
        EXPECT_EQ(get_vec(kids[1] + kChildPos), (Vec3{w[0] - s[0], w[1] - s[1], w[2] - s[2]}));
        EXPECT_EQ(get_vec(kids[0] + kChildPos),
                  (Vec3{w[0] - add_f32(s[0], s[0]), w[1] - add_f32(s[1], s[1]), w[2] - add_f32(s[2], s[2])}));
        for (const GuestVa k : kids) {
            EXPECT_EQ(get_vec(k + kChildVel), vel);
            EXPECT_EQ(load8(k + kChildKind), 0u);
        }
    }
    const GuestVa dry = moved_group(0, {1, 1, 1});
    keep_free(0);
    run(gva::FxTrailFillGroup, dry);
    EXPECT_TRUE(chain(dry).empty());
    EXPECT_EQ(get_vec(dry + kGroupCurrent), kAt);
    EXPECT_EQ(load16(dry + kGroupFlags), kFlagOwnPos | kFlagActive);
}

// --- The single and area spawns ------------------------------------------------------------------

// NextRandom, SinCosInt (a, child+8): the cosine in z, the sine in x, each times a spread of 0.1,
// the y draw dropped and y 0 before P is added; the velocity words; through the matrix when there is
// one; the group off, also without a child.
TEST_F(FxGroupEmittersTest, TheSingleSpawnPlacesOneChildOnARandomBearing) {
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        script_next_random({0x2345});
        script_sin_cos({{0.5, -0.75}});
        script_spread({0.125, 3.0, -0.25});
        const GuestVa g = emitter_group(kAt, matrix);
        const size_t from = calls().size();
        run(gva::FxSingleSpawnGroup, g);
        std::vector<GuestVa> expected{gva::GetEffectPos,  gva::TakePoolObjectOrSteal, gva::NextRandom,
                                      gva::SinCosInt,     gva::RandomSpread,          gva::RandomSpread,
                                      gva::RandomSpread};
        if (matrix != 0) expected.push_back(gva::TransformEffectPos);
        EXPECT_EQ(order_since(from), expected);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 1u);
        EXPECT_EQ(calls_of(gva::SinCosInt, from)[0].args, (std::vector<uint32_t>{0x2345, kids[0] + 8}));
        for (const FxCall& s : calls_of(gva::RandomSpread, from)) EXPECT_EQ(s.argf(0), 0.1f);
        Vec3 p{add_f32(mul_f32(0.5f, 0.125f), kAt[0]), add_f32(0, kAt[1]), add_f32(mul_f32(-0.75f, -0.25f), kAt[2])};
        Vec3 v{1.5f, 0.75f, -3};
        if (matrix != 0) {
            p = fx_test::burst_point(p);
            for (float& x : v) x = 2 * x;
        }
        EXPECT_EQ(get_vec(kids[0] + kChildPos), p);
        EXPECT_EQ(get_vec(kids[0] + kChildVel), v);
        EXPECT_EQ(load8(kids[0] + kChildKind), 0u);
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
    }
    const GuestVa g = emitter_group(kAt, 0);
    keep_free(0);
    const size_t from = calls().size();
    run(gva::FxSingleSpawnGroup, g);
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::GetEffectPos, gva::TakePoolObjectOrSteal}));
    EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
}

// Two children a call at (spread 1000, 500, spread 1000) whatever the group's position, the velocity
// words plus spreads of 0.5 and 0.75 on x and y, kind 0, size 2.5; the group stays on; a failed take
// ends the call with no draw after it.
TEST_F(FxGroupEmittersTest, TheAreaSpawnDropsTwoChildrenOverTheAreaWhereverTheGroupIs) {
    script_spread({-700, 0.25, 0.125, -0.5, 900, -100, 0.0625, 0.375});
    const GuestVa g = emitter_group({5000, 6000, 7000}, fx_test::kBurstMatrix);
    const size_t from = calls().size();
    run(gva::FxAreaSpawnGroup, g);
    const std::vector<FxCall> spreads = calls_of(gva::RandomSpread, from);
    ASSERT_EQ(spreads.size(), 8u);
    const float args[] = {1000, 1000, 0.5f, 0.75f};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(spreads[i].argf(0), args[i % 4]);
    EXPECT_TRUE(calls_of(gva::GetEffectPos, from).empty());
    EXPECT_TRUE(calls_of(gva::TransformEffectPos, from).empty());
    const std::vector<GuestVa> kids = chain(g);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(get_vec(kids[1] + kChildPos), (Vec3{-700, 500, 0.25f}));
    EXPECT_EQ(get_vec(kids[1] + kChildVel), (Vec3{add_f32(-2, 0.125f), add_f32(0.125f, -0.5f), 6}));
    EXPECT_EQ(get_vec(kids[0] + kChildPos), (Vec3{900, 500, -100}));
    EXPECT_EQ(get_vec(kids[0] + kChildVel), (Vec3{add_f32(-2, 0.0625f), add_f32(0.125f, 0.375f), 6}));
    for (const GuestVa k : kids) {
        EXPECT_EQ(load8(k + kChildKind), 0u);
        EXPECT_EQ(f(k + kChildSize), 2.5f);
    }
    EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos | kFlagActive);

    const GuestVa dry = emitter_group(kAt, 0);
    keep_free(1);
    const size_t at = calls().size();
    run(gva::FxAreaSpawnGroup, dry);
    EXPECT_EQ(order_since(at),
              (std::vector<GuestVa>{gva::TakePoolObjectOrSteal, gva::RandomSpread, gva::RandomSpread, gva::RandomSpread,
                                    gva::RandomSpread, gva::TakePoolObjectOrSteal}));
}

// --- The offset emitter and its sprites ----------------------------------------------------------

// One child a call at P plus the offset (before the matrix), the velocity words as stored; never off.
TEST_F(FxGroupEmittersTest, TheOffsetEmitterAddsOneChildACallAndStaysOn) {
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        const GuestVa g = emitter_group(kAt, matrix, 500);
        const size_t from = calls().size();
        run(gva::FxEmitAtOffset, g);
        run(gva::FxEmitAtOffset, g);
        EXPECT_TRUE(draws_since(from).empty());
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 2u);
        Vec3 p{add_f32(kAt[0], f(0x233C2C)), add_f32(kAt[1], f(0x233C30)), add_f32(kAt[2], f(0x233C34))};
        Vec3 v{3, -0.5f, 1.25f};
        if (matrix != 0) {
            p = fx_test::burst_point(p);
            for (float& x : v) x = 2 * x;
        }
        for (const GuestVa k : kids) {
            EXPECT_EQ(get_vec(k + kChildPos), p);
            EXPECT_EQ(get_vec(k + kChildVel), v);
            EXPECT_EQ(load8(k + kChildKind), 0u);
        }
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos | kFlagActive);
    }
    const GuestVa dry = emitter_group(kAt, 0);
    keep_free(0);
    run(gva::FxEmitAtOffset, dry);
    EXPECT_TRUE(chain(dry).empty());
}

// The tilt keeps the low 16 bits of the truncated product in the angle; the launch init turns by
// F[0x23ECA0] + a spread of 0.0872664, adds the x bias, sets record, size 20 and colour entry 0.
TEST_F(FxGroupEmittersTest, TheTiltAndLaunchInitsSetTheirSprites) {
    guest_store<float>(kSpinScale, 1000.0f);
    for (const double r : {-3.75, 70.0, 40.0}) {
        SCOPED_TRACE(r);
        script_spread({r});
        const GuestVa o = faller(group, 0, 0, 5);
        const size_t from = calls().size();
        run(gva::FxTiltedSpriteInit, o);
        EXPECT_EQ(calls_of(gva::RandomSpread, from).at(0).argf(0), 80.0f);
        EXPECT_EQ(load16(o + kChildAngle), static_cast<uint16_t>(static_cast<int32_t>(std::trunc(r * 1000))));
        EXPECT_EQ(load16(o + kChildAngleStep), 0u);
        EXPECT_EQ(f(o + kChildSize), 2.5f);
        EXPECT_EQ(load32(o + kChildColour), table_word(0x233C0C, 0));
        EXPECT_EQ(load32(o + kChildFrame), 0x233C1Cu);
    }
    script_spread({0.03125});
    const GuestVa o = faller(group, 0, 0, 5);
    const size_t from = calls().size();
    run(gva::FxDeflectedLaunchInit, o);
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
    EXPECT_EQ(calls()[from].argf(0), 0.0872664f);
    EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.03125 + f(kLaunchTurn)));
    EXPECT_EQ(f(o + kChildVel), add_f32(fx_test::kFallVel[0], f(kLaunchBias)));
    EXPECT_EQ(load32(o + kChildFrame), 0x233C4Cu);
    EXPECT_EQ(f(o + kChildSize), 20.0f);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x233C60, 0));
}

// The split update's chance only at age 90, the copy taken before the growth; colour entries to 100
// and the removal at 100.
TEST_F(FxGroupEmittersTest, TheGrowSplitUpdateSplitsOnlyAtAge90AndEndsAt100) {
    script_chance({1});
    const fx_test::Life l = life(0, gva::FxDeflectedLaunchInit, gva::FxGrowSplitUpdate);
    EXPECT_EQ(l.removed_at, 100);
    ASSERT_EQ(l.spawning.size(), 1u);
    EXPECT_EQ(l.spawning[0], (fx_test::LifeCall{90, {50.0f}, {1}}));
    const std::vector<FxCall> takes = calls_of(gva::TakePoolObject);
    ASSERT_EQ(takes.size(), 1u);
    float size = 20.0f;  // the start's, grown at ages 1 to 89 before the copy
    for (int age = 1; age < 90; ++age) size = add_f32(size, f(kLaunchGrowth));
    EXPECT_EQ(takes[0].snapshot[kChildSize / 4], fw(size));
    EXPECT_EQ(takes[0].snapshot[kChildColour / 4], table_word(0x233C60, 89));
    EXPECT_EQ(load32(takes[0].args[0] + kChildColour), table_word(0x233C60, 100));
}

// --- The motion trail ----------------------------------------------------------------------------

// The i-th child at W - i s D (the offset summed by repeated addition), velocity F[0x231F68] D, 20
// or 40 children, the call at counter 60 switching off and still emitting; +28 of the group left
// alone, the size as the pool gave it, no draws.
TEST_F(FxGroupEmittersTest, TheMotionTrailMembersFillTheStretchMoved) {
    const struct {
        GuestVa va, step;
        uint32_t n;
    } members[] = {{gva::FxMotionTrailEmitter_1148B6, kTrailStepA, 20},
                   {gva::FxMotionTrailEmitter_115037, kTrailStepB, 40},
                   {gva::FxMotionTrailEmitter_11530A, kTrailStepA, 20}};
    for (const auto& m : members) {
        for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
            for (const uint32_t counter : {59u, 60u}) {
                SCOPED_TRACE(testing::Message() << std::hex << m.va << " matrix " << matrix << std::dec << " counter "
                                                << counter);
                for (GuestVa c = load32(kChildFreeHead); c != 0; c = load32(c + kChildNext))
                    store32(c + kChildSize, 0x12345678);
                const GuestVa g = moved_group(matrix, {3, -1.5f, 6}, counter);
                const Vec3 w = world(matrix), recorded = get_vec(g + kGroupCurrent);
                const size_t from = calls().size();
                run(m.va, g);
                EXPECT_TRUE(draws_since(from).empty());
                EXPECT_EQ(load16(g + kGroupFlags), counter < 60 ? kFlagOwnPos | kFlagActive : kFlagOwnPos);
                EXPECT_EQ(get_vec(g + kGroupCurrent), w);
                EXPECT_EQ(load32(g + kGroupCurrent + 12), 0xABCD1234u);
                const std::vector<GuestVa> kids = chain(g);
                ASSERT_EQ(kids.size(), m.n);
                Vec3 d{}, e{}, acc{};
                for (int c = 0; c < 3; ++c) {
                    const float moved = w[c] - recorded[c];
                    e[c] = mul_f32(moved, f(kTrailShare));
                    d[c] = mul_f32(moved, f(m.step));
                }
                for (uint32_t i = 1; i <= m.n; ++i) {
                    const GuestVa o = kids[m.n - i];
                    Vec3 p;
                    for (int c = 0; c < 3; ++c) {
                        acc[c] = add_f32(acc[c], d[c]);
                        p[c] = w[c] - acc[c];
                    }
                    EXPECT_EQ(get_vec(o + kChildPos), p);
                    EXPECT_EQ(get_vec(o + kChildVel), e);
                    EXPECT_EQ(load32(o + kChildSize), 0x12345678u);
                }
            }
        }
    }
}
}  // namespace
