// The particles that fall and hit the ground: the cone burst and its flip-book sparks, the drop
// showers (one through the group tick) with their sway, split and ground updates, the still and
// fading children, both instances of the burst sparks as one table, and the launched shell with its
// waves and falling fades.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

// Runs the callbacks of falling particles at their guest addresses and checks what they leave in
// guest memory and which services they call. The fixture fills the constants and tables; a test
// then scripts the random draws, makes a child or a group, and runs a callback on it. The call log
// grows through a test, so its length is noted just before a run and later queries start from
// there. Expected values are computed from the same guest constants with the same float rounding,
// which pins the order of the arithmetic. A direct run neither advances a child's age nor adds its
// velocity to its position; the tests that tick a whole group cover that.
GUEST_EXTERN(FxConeBurstGroup, 0x10FC70)
GUEST_EXTERN(FxSparkInit, 0x10FDC2)
GUEST_EXTERN(FxScatteredSparkInit, 0x10FF1F)
GUEST_EXTERN(FxSplittingSparkUpdate, 0x10FE0E)
GUEST_EXTERN(FxSplashSparkUpdate, 0x10FF91)
GUEST_EXTERN(FxDropShowerGroup_113148, 0x113148)
GUEST_EXTERN(FxDropShowerGroup_1132E9, 0x1132E9)
GUEST_EXTERN(FxDropStyleNudgeInit_112E56, 0x112E56)
GUEST_EXTERN(FxDropStyleNudgeInit_113020, 0x113020)
GUEST_EXTERN(FxDropStyleInit_1131F8, 0x1131F8)
GUEST_EXTERN(FxDropStyleInit_113399, 0x113399)
GUEST_EXTERN(FxSwayDropSplitUpdate, 0x112E83)
GUEST_EXTERN(FxSwayDropRekindUpdate, 0x11304D)
GUEST_EXTERN(FxDropGroundUpdate, 0x113213)
GUEST_EXTERN(FxDropExpireUpdate, 0x1133B4)
GUEST_EXTERN(FxMarkShrinkFadeUpdate, 0x112FDB)
GUEST_EXTERN(FxStillMarkInit_113270, 0x113270)
GUEST_EXTERN(FxStillMarkInit_113432, 0x113432)
GUEST_EXTERN(FxGrowFadeUpdate_1132A4, 0x1132A4)
GUEST_EXTERN(FxGrowFadeUpdate_113466, 0x113466)
GUEST_EXTERN(FxGrowFadeUpdate_114519, 0x114519)
GUEST_EXTERN(FxStillSizeInit, 0x1139DE)
GUEST_EXTERN(FxStillSizeInit_113F68, 0x113F68)
GUEST_EXTERN(FxShrinkExpireUpdate, 0x1139FC)
GUEST_EXTERN(FxShrinkExpireUpdate_113F86, 0x113F86)
GUEST_EXTERN(FxBurstColourUpdate_113580, 0x113580)
GUEST_EXTERN(FxBurstColourUpdate_113B09, 0x113B09)
GUEST_EXTERN(FxSparkDeflectInit_113684, 0x113684)
GUEST_EXTERN(FxSparkDeflectInit_113C0D, 0x113C0D)
GUEST_EXTERN(FxSparkTrailUpdate_113769, 0x113769)
GUEST_EXTERN(FxSparkTrailUpdate_113CF2, 0x113CF2)
GUEST_EXTERN(FxEmberDeflectInit_113854, 0x113854)
GUEST_EXTERN(FxEmberDeflectInit_113DDE, 0x113DDE)
GUEST_EXTERN(FxEmberFallUpdate_113912, 0x113912)
GUEST_EXTERN(FxEmberFallUpdate_113E9C, 0x113E9C)
GUEST_EXTERN(FxLaunchFromMotionGroup, 0x113FBC)
GUEST_EXTERN(FxShellInit, 0x1140DE)
GUEST_EXTERN(FxShellBurstUpdate, 0x114125)
GUEST_EXTERN(FxShellSparkDriftInit, 0x114197)
GUEST_EXTERN(FxShellSparkInit, 0x114348)
GUEST_EXTERN(FxFallFadeUpdate_1142B5, 0x1142B5)
GUEST_EXTERN(FxFallFadeUpdate_114442, 0x114442)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;
using fx_test::mul_f32;

namespace {
// Kept as raw bits because it is compared with a logged call argument, which is a 32-bit word. The
// bits are sign 1, exponent 130 and mantissa 1.5, so the value is -1.5 x 2^3 = -12.0.
constexpr uint32_t kGroundBits = 0xC1400000;  // -12.0
constexpr Vec3 kAt{100, 4, -60};
// This constant has two uses: it scales a drawn spin before the truncation, and the burst spark's
// init also adds it to vy. Storing another value here in a test would move both expectations.
constexpr GuestVa kSpinScale = 0x2313EC;

// kConeScale and kConeOffset are each the first of three consecutive floats, one per axis, read at
// +0, +4 and +8. kConeBase is a single float added to the draw of all three axes.
constexpr GuestVa kConeBase = 0x231FCC, kConeScale = 0x232628, kConeOffset = 0x232618, kSparkGravity = 0x23EC7C,
                  kScatterTurn = 0x23EC80;
// The split sway uses kSplitSway for both x and y and has its own constant for z; the rekind sway
// has none for y, since it leaves y alone. kRekindDrift's address also serves as the nudge of one
// drop init and as a size growth in the burst spark updates.
constexpr GuestVa kSplitRate = 0x23ED58, kSplitSway = 0x23ED50, kSplitSwayZ = 0x23ED54, kRekindRate = 0x23ED68,
                  kRekindSwayX = 0x23ED64, kRekindSwayZ = 0x23ED60, kRekindDrift = 0x231238;
// Several of these serve both the burst sparks and the shell's sparks: the spin bias,
// kBurstGravity and kEmberTurn appear in the expectations of both groups of tests.
constexpr GuestVa kSpinBias = 0x231F74, kBurstGravity = 0x23ED74, kSparkDamping = 0x232090, kEmberDamping = 0x23ED08,
                  kEmberTurn = 0x23ECA0, kLaunchFactor = 0x2320E8, kShellDrift = 0x2320E4, kShellDamping = 0x2320D0;

// The children made by faller hang on one shared group, while the tests of group callbacks make
// their own. The two helpers repeat the callbacks' rounding, so that results can be compared for
// equality rather than within a tolerance.
class FxFallingSparksTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        kit_services();
        put_burst_matrix();
        // The tests read these addresses back through f instead of writing numbers into the
        // expectations, so they check which constant a callback uses and where in the arithmetic
        // it comes in, whatever its value is.
        put_floats({kConeBase, kConeScale, kConeScale + 4, kConeScale + 8, kConeOffset, kConeOffset + 4,
                    kConeOffset + 8, kSparkGravity, kScatterTurn, kSplitRate, kSplitSway, kSplitSwayZ, kRekindRate,
                    kRekindSwayX, kRekindSwayZ, kRekindDrift, 0x23ED5C, 0x232274, 0x23ED98, 0x231354, kSpinBias,
                    kBurstGravity, kSparkDamping, kEmberDamping, kEmberTurn, 0x23ED6C, 0x23ED7C, 0x23ED78, kLaunchFactor,
                    kShellDrift, kShellDamping, 0x23ED84, 0x231210, 0x23120C, 0x23ED90, 0x23ED8C, 0x232144, 0x23ED88,
                    0x23ED94});
        // One word is enough for these tables, because the inits that use them read entry 0 and
        // nothing beyond it.
        for (const GuestVa a : {0x232638u, 0x2326CCu, 0x23386Cu, 0x2338B4u, 0x2338D8u, 0x23391Cu, 0x2338ECu, 0x233930u,
                                0x2339A8u, 0x2339DCu, 0x233B0Cu, 0x233B74u, 0x233BB8u})
            put_words(a, 1);
        // These colour tables are indexed by age up to the mark at 8, so they need entries 0 to 8,
        // which is nine words. The tables below are sized by the same rule, the last age plus one:
        // 31 for a limit of 30, 46 for 45 and 61 for 60.
        for (const GuestVa a : {0x233940u, 0x233A10u, 0x233B40u}) put_words(a, 9);
        // This one table serves two callbacks of the second burst instance: the spark's init reads
        // entry 0 as its starting colour, and the trail update reads a whole word for each later
        // age up to 30.
        put_words(0x233A80, 31);
        put_bytes(0x233874, 46);
        for (const GuestVa a : {0x2338F0u, 0x233934u, 0x233C10u}) put_bytes(a, 11);
        for (const GuestVa a : {0x2339ACu, 0x2339E0u, 0x233B10u}) put_bytes(a, 31);
        put_bytes(0x233B78, 46);
        put_bytes(0x233BBC, 61);
        group = new_group(kFlagOwnPos);
    }
    // Truncates toward zero and then keeps the low 16 bits, as the angle step field holds them. A
    // product of -45.5 gives -45, stored as 0xFFD3; rounding down would give -46, or 0xFFD2.
    static uint16_t spin(double product) { return static_cast<uint16_t>(static_cast<int32_t>(std::trunc(product))); }
    // x + s F[k], rounded at the store.
    static float swayed(float x, double s, GuestVa k) { return static_cast<float>(s * f(k) + x); }
    // Made at the end of SetUp without the active flag; it serves as the parent for children whose
    // callbacks are run directly.
    GuestVa group = 0;
};

// --- The cone burst and its sparks ---------------------------------------------------------------

// Per child three spreads of 0.7 (each + F[0x231FCC], times its axis's factor), the turn's spread
// 0.523599 and its turn; the offset before the matrix; kind 0, size 2.5; exactly 200; the group off.
TEST_F(FxFallingSparksTest, TheConeBurstThrowsTwoHundredChildrenInACone) {
    // A zero matrix pointer means that no transform call is made; the second pass expects one, and
    // the transformed velocity and position with it.
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        // The first three values answer the x, y and z draws and the fourth answers the turn. The
        // expected velocity below has no rotation in it, so the harness's RandomDirectionVector
        // has to leave the vector as it came.
        script_spread({0.25, -0.5, 0.125, 0.0625});
        const GuestVa g = emitter_group(kAt, matrix);
        const size_t from = calls().size();
        run(gva::FxConeBurstGroup, g);
        std::vector<GuestVa> head{gva::GetEffectPos,   gva::TakePoolObjectOrSteal, gva::RandomSpread,
                                  gva::RandomSpread,   gva::RandomSpread,          gva::RandomSpread,
                                  gva::RandomDirectionVector};
        if (matrix != 0) head.push_back(gva::TransformEffectPos);
        const std::vector<GuestVa> seen = order_since(from);
        // The log goes on for the remaining children, so just its beginning is compared. This
        // check comes first because the iterator range below would run past the end of a shorter
        // log.
        ASSERT_GE(seen.size(), head.size());
        EXPECT_EQ(std::vector<GuestVa>(seen.begin(), seen.begin() + head.size()), head);
        const std::vector<FxCall> spreads = calls_of(gva::RandomSpread, from);
        for (size_t i = 0; i < spreads.size(); ++i) EXPECT_EQ(spreads[i].argf(0), i % 4 == 3 ? 0.523599f : 0.7f);
        EXPECT_EQ(calls_of(gva::RandomDirectionVector, from)[0].argf(1), 0.0625f);
        EXPECT_EQ(calls_of(gva::TakePoolObjectOrSteal, from).size(), 200u);
        // The burst is a single shot: the active flag is gone after one run, whereas the drop
        // showers further down keep theirs and release again on the next call.
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 200u);
        const double s[] = {0.25, -0.5, 0.125};
        Vec3 v, p;
        for (int c = 0; c < 3; ++c) {
            // The base is added before the scaling, and the result is rounded once, at the store.
            // With a draw of 0.25, a base of 0.5 and a scale of 2 this gives 1.5; scaling the draw
            // first would give 1.0.
            v[c] = static_cast<float>((s[c] + f(kConeBase)) * f(kConeScale + 4 * c));
            p[c] = add_f32(kAt[c], f(kConeOffset + 4 * c));
        }
        if (matrix != 0) {
            // A direction goes through the point transform, its translation taken off again.
            const Vec3 moved = fx_test::burst_point(v);
            // The matrix's translation is 10, 20 and 30 for x, y and z. Subtracting it in float
            // after the point transform leaves that rounding in the result, so a pure rotation
            // could differ in the last bit.
            for (int c = 0; c < 3; ++c) v[c] = moved[c] - static_cast<float>(10 * (c + 1));
            // The offset has already been added to the position here, so the matrix moves it along
            // with the emitter. Adding it after the transform would keep it on the world axes.
            p = fx_test::burst_point(p);
        }
        // The comparison is on the bits, so a zero of the wrong sign fails here, which a plain
        // float comparison would accept.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(fw(get_vec(kids.back() + kChildVel)[c]), fw(v[c])) << c;
        EXPECT_EQ(get_vec(kids.back() + kChildPos), p);
        for (const GuestVa k : kids) {
            EXPECT_EQ(load8(k + kChildKind), 0u);
            EXPECT_EQ(f(k + kChildSize), 2.5f);
        }
    }
    // With no free child the routine stops at the first refused take, before any draw, and the
    // group is still switched off. The burst is therefore lost rather than tried again on a later
    // call.
    const GuestVa dry = emitter_group(kAt, 0);
    keep_free(0);
    const size_t from = calls().size();
    run(gva::FxConeBurstGroup, dry);
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::GetEffectPos, gva::TakePoolObjectOrSteal}));
    EXPECT_EQ(load16(dry + kGroupFlags), kFlagOwnPos);
}

// The inits: flip-book record 0, gravity once, the colour, spin trunc(spread(7.0) x F[0x2313EC]); the
// scattered one then turns by F[0x23EC80] + spread(1.5708).
TEST_F(FxFallingSparksTest, TheSparkInitsSetRecordGravityColourAndSpin) {
    for (const bool scattered : {false, true}) {
        SCOPED_TRACE(scattered);
        // The first value is the draw for the spin, the second the one for the scattered spark's
        // turn. The plain spark makes one draw and leaves the second value unused.
        script_spread({-3.25, 0.5});
        const GuestVa o = faller(group, 0, 0, 5);
        const size_t from = calls().size();
        run(scattered ? gva::FxScatteredSparkInit : gva::FxSparkInit, o);
        std::vector<GuestVa> expected{gva::RandomSpread, gva::CrtFloatToInt};
        if (scattered) expected.insert(expected.end(), {gva::RandomSpread, gva::RandomDirectionVector});
        std::vector<GuestVa> seen = order_since(from);
        // The conversion is taken out of both lists, so the order check does not depend on where
        // or how often it is logged. Its result is checked through the angle step instead.
        std::erase(seen, gva::CrtFloatToInt);
        std::erase(expected, gva::CrtFloatToInt);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(calls()[from].argf(0), 7.0f);
        EXPECT_EQ(load32(o + kChildFrame), 0x2B5010u);
        EXPECT_EQ(f(o + kChildVel + 4), add_f32(kFallVel[1], f(kSparkGravity)));
        EXPECT_EQ(load32(o + kChildColour), table_word(scattered ? 0x2326CC : 0x232638, 0));
        // No bias is added to this draw, unlike the burst and shell sparks, whose spin is (bias +
        // draw) x scale.
        EXPECT_EQ(load16(o + kChildAngleStep), spin(-3.25 * f(kSpinScale)));
        if (scattered) {
            const std::vector<FxCall> turn = calls_of(gva::RandomDirectionVector, from);
            EXPECT_EQ(calls_of(gva::RandomSpread, from)[1].argf(0), 1.5708f);
            // The sum is formed in double and rounded to float as it is passed, so it must not be
            // built from two floats added in single precision.
            EXPECT_EQ(turn[0].argf(1), static_cast<float>(0.5 + f(kScatterTurn)));
        }
    }
}

// The flip-book record by age (every 4 or 2 ages, eight records), gravity; strictly below the
// ground a kind-1 or kind-3 copy at -12.0 and the mark, nothing else (no split at 4, the copy at
// 240); the split's chance on the age-4 frame only; at 240 the record written before the mark.
TEST_F(FxFallingSparksTest, TheSparkUpdatesStepTheFlipBookAndLandBelowTheGround) {
    // The frames field is how many ages one flip-book record lasts, and floor_kind is the kind of
    // the copy left at the ground. Just the first of the two updates has the split.
    const struct {
        GuestVa va;
        int32_t frames;
        uint32_t floor_kind;
        bool splits;
    } members[] = {{gva::FxSplittingSparkUpdate, 4, 1, true}, {gva::FxSplashSparkUpdate, 2, 3, false}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        script_chance({1});
        // Gravity adds up in the velocity through this loop, but nothing moves the spark, so it
        // stays at height 5 and the ground branch is not taken at any of the 240 ages.
        const GuestVa o = faller(group, 0, 1, 5);
        size_t chances = 0;
        for (int16_t age = 1; age <= 240; ++age) {
            // The callback reads the age but does not advance it, so the test has to set it before
            // each run.
            store16(o + kChildAge, static_cast<uint16_t>(age));
            const size_t from = calls().size();
            run(m.va, o);
            // Records are 16 bytes apart and the index wraps after eight. At age 37 with four ages
            // a record, 37 / 4 = 9 and 9 & 7 = 1, giving 0x2B5020. At age 240 the index is 4 for
            // the first update and 0 for the second.
            EXPECT_EQ(load32(o + kChildFrame), 0x2B5010u + 16u * ((age / m.frames) & 7)) << age;
            chances += calls_of(gva::ChancePercent, from).size();
            if (age == 4 && m.splits) {
                ASSERT_EQ(calls_of(gva::TakePoolObject, from).size(), 1u);
                EXPECT_EQ(calls_of(gva::TakePoolObject, from)[0].args[1], 2u);
            }
            // The spark lives on after its split at age 4: the copy is an addition, and the mark
            // comes at 240 alone.
            EXPECT_EQ(marked(o), age == 240) << age;
        }
        // Counted over the whole life, so a draw at an age other than 4 shows up here even though
        // the block above looks at age 4 alone.
        EXPECT_EQ(chances, m.splits ? 1u : 0u);
        // Age 4 would split and age 240 would expire, so below the ground these two show that
        // landing comes first and replaces both. Age 7 has no event of its own.
        for (const int16_t age : {4, 240, 7}) {
            // The second height lies exactly on the ground and does not count as below it, since
            // the comparison is strict.
            for (const float y : {-12.5f, -12.0f}) {
                SCOPED_TRACE(testing::Message() << "age " << age << " y " << y);
                const GuestVa s = faller(group, 0, age, y);
                const size_t from = calls().size();
                run(m.va, s);
                // Gravity is applied on the landing frame too, before the copy is taken or not.
                EXPECT_EQ(f(s + kChildVel + 4), add_f32(kFallVel[1], f(kSparkGravity)));
                if (y < -12.0f) {
                    // The list is exact: no chance is drawn at age 4, and at age 240 there is one
                    // mark, not a second for the age.
                    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::TakePoolObjectEx, gva::SetPoolObjectFlag38}));
                    EXPECT_EQ(calls()[from].args, (std::vector<uint32_t>{s, m.floor_kind, kGroundBits}));
                } else {
                    EXPECT_TRUE(calls_of(gva::TakePoolObjectEx, from).empty());
                }
            }
        }
    }
}

// --- The drop showers ----------------------------------------------------------------------------

// 15 or 30 drops a call at (spread 1000, 500, spread 1000) with a jitter of 10.0 on vy, the draws x,
// z, jitter; kind 0, size 20; +28, colour and record as the pool object held them; an empty first
// take draws nothing.
TEST_F(FxFallingSparksTest, TheDropShowersReleaseTheirCountOverTheArea) {
    // The callbacks read their base velocity from these vectors, and just y takes the jitter: with
    // the scripted 1.5 the first shower's drops fall at -4 + 1.5 = -2.5 and the second's at -8 +
    // 1.5 = -6.5.
    put_vec(0x2338B8, {0.5f, -4, 0.25f});
    put_vec(0x2338FC, {-1, -8, 2});
    const struct {
        GuestVa va, velocity;
        size_t n;
    } members[] = {{gva::FxDropShowerGroup_113148, 0x2338B8, 15}, {gva::FxDropShowerGroup_1132E9, 0x2338FC, 30}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        // Writes a pattern into the fields the showers leave alone, in each child still on the
        // free list. The checks below find these patterns again, so a drop's colour and record
        // hold leftovers until its init sets them.
        for (GuestVa c = load32(kChildFreeHead); c != 0; c = load32(c + kChildNext)) {
            store32(c + kChildVel + 12, 0x11111111);
            store32(c + kChildColour, 0x22222222);
            store32(c + kChildFrame, 0x33333333);
        }
        script_spread({-600, 250, 1.5});
        // Neither this position nor the matrix appears in the expected drop at (-600, 500, 250):
        // the showers cover a fixed area of the world, wherever their group stands.
        const GuestVa g = emitter_group({5000, 6000, 7000}, fx_test::kBurstMatrix);
        const size_t from = calls().size();
        run(m.va, g);
        const std::vector<FxCall> spreads = calls_of(gva::RandomSpread, from);
        // Three draws for each drop, so the total also pins the number of drops drawn for.
        ASSERT_EQ(spreads.size(), 3 * m.n);
        for (size_t i = 0; i < spreads.size(); ++i) EXPECT_EQ(spreads[i].argf(0), i % 3 == 2 ? 10.0f : 1000.0f);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), m.n);
        const Vec3 v = get_vec(m.velocity);
        EXPECT_EQ(get_vec(kids.back() + kChildPos), (Vec3{-600, 500, 250}));
        EXPECT_EQ(get_vec(kids.back() + kChildVel), (Vec3{v[0], add_f32(v[1], 1.5f), v[2]}));
        for (const GuestVa k : kids) {
            EXPECT_EQ(load8(k + kChildKind), 0u);
            EXPECT_EQ(f(k + kChildSize), 20.0f);
            EXPECT_EQ(load32(k + kChildVel + 12), 0x11111111u);
            EXPECT_EQ(load32(k + kChildColour), 0x22222222u);
            EXPECT_EQ(load32(k + kChildFrame), 0x33333333u);
        }
        // Still active after the call, so the group goes on releasing its count each time it is
        // run.
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos | kFlagActive);
    }
    const GuestVa dry = emitter_group(kAt, 0);
    keep_free(0);
    const size_t from = calls().size();
    run(gva::FxDropShowerGroup_113148, dry);
    // The position of the group is not even asked for, and the first refused take ends the call.
    EXPECT_EQ(order_since(from), std::vector<GuestVa>{gva::TakePoolObjectOrSteal});
}

// The drops' looks and nudges.
TEST_F(FxFallingSparksTest, TheDropInitsSetRecordColourAndNudge) {
    // A nudge of 0 marks the two inits that change nothing beyond record and colour; their field
    // entry is then not used. Otherwise field is the byte offset of the float to be nudged, a
    // height in one case and vx in the other.
    const struct {
        GuestVa va, record, colour;
        uint32_t field;
        GuestVa nudge;
    } members[] = {{gva::FxDropStyleNudgeInit_112E56, 0x23385C, 0x23386C, kChildPos + 4, 0x23ED50},
                   {gva::FxDropStyleNudgeInit_113020, 0x2338A4, 0x2338B4, kChildVel, 0x231238},
                   {gva::FxDropStyleInit_1131F8, 0x2338C8, 0x2338D8, 0, 0},
                   {gva::FxDropStyleInit_113399, 0x23390C, 0x23391C, 0, 0}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const GuestVa o = faller(group, 0, 0, 5);
        // The whole record is copied before the run and just the expected words are replaced in
        // it, so a write to another word of the copy fails the comparison at the end.
        std::vector<uint32_t> expected = record_words(o);
        run(m.va, o);
        expected[kChildFrame / 4] = m.record;
        expected[kChildColour / 4] = table_word(m.colour, 0);
        // The record is held as words and field is a byte offset, hence the division by 4 and the
        // bit casts around the float addition.
        if (m.nudge != 0) expected[m.field / 4] = fw(add_f32(std::bit_cast<float>(expected[m.field / 4]), f(m.nudge)));
        EXPECT_EQ(record_words(o), expected);
    }
}

// The split sway: even ages only (an odd age changes nothing, below the ground too); x and z by the
// sine, y by the cosine, the ground tested on the swayed height; then 0.2 percent from age 50 and,
// only when that was not drawn or failed, 0.1 from age 100, each a kind-2 copy and the mark; the
// end at 600.
TEST_F(FxFallingSparksTest, TheSplitSwayActsOnEvenAgesAndSplitsBySmallChances) {
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        SCOPED_TRACE(pc);
        cpu.x87_control = pc;
        script_sin_cos({{0.375, -0.625}});
        const GuestVa o = faller(group, 0, 10, 5);
        const size_t from = calls().size();
        run(gva::FxSwayDropSplitUpdate, o);
        // Put back right after the run, so that the checks and the later parts of the test work in
        // double precision whichever pass came last.
        cpu.x87_control = kPcDouble;
        const std::vector<FxCall> sc = calls_of(gva::SinCosScaled, from);
        ASSERT_EQ(sc.size(), 1u);
        const double angle = 10.0 * f(kSplitRate);
        EXPECT_EQ(sc[0].argf(0), static_cast<float>(pc == kPcSingle ? static_cast<float>(angle) : angle));
        // Single precision control rounds the product before x is added; double keeps it whole,
        // leaving one rounding at the store. A sine of 0.375 is 3/8, so its product with a 24-bit
        // float can need 26 bits, and the two modes may differ in the last bit of the position.
        const auto r = [pc](double s, GuestVa k, float x) {
            const double prod = pc == kPcSingle ? static_cast<double>(static_cast<float>(s * f(k))) : s * f(k);
            return static_cast<float>(prod + x);
        };
        EXPECT_EQ(get_vec(o + kChildPos), (Vec3{r(0.375, kSplitSway, 4), r(-0.625, kSplitSway, 5), r(0.375, kSplitSwayZ, 6)}));
        // The sway moves the position directly and leaves the velocity alone, with no gravity
        // added here.
        EXPECT_EQ(get_vec(o + kChildVel), kFallVel);
    }
    for (const float y : {5.0f, -20.0f}) {
        // Age 51 is past the first chance's threshold of 50, and the second height is well below
        // the ground, so on an even age either branch could act. The odd age returns before the
        // sine is even asked for.
        const GuestVa odd = faller(group, 0, 51, y);
        const std::vector<uint32_t> before = record_words(odd);
        const size_t from = calls().size();
        run(gva::FxSwayDropSplitUpdate, odd);
        EXPECT_TRUE(order_since(from).empty());
        EXPECT_EQ(record_words(odd), before);
    }
    // The swayed height decides: -11.5 swayed by a cosine of -1 goes below.
    script_sin_cos({{0, -1}});
    // With a factor of 1 and a cosine of -1 the height goes from -11.5 to -12.5, which is below
    // -12.0. A test made on the height before the sway would miss it. The value stays in place for
    // the cases further down.
    guest_store<float>(kSplitSway, 1.0f);
    const GuestVa down = faller(group, 0, 50, -11.5f);
    size_t from = calls().size();
    run(gva::FxSwayDropSplitUpdate, down);
    // Age 50 is old enough for a chance, but none is drawn: the ground ends the drop first.
    EXPECT_EQ(order_since(from),
              (std::vector<GuestVa>{gva::SinCosScaled, gva::TakePoolObjectEx, gva::SetPoolObjectFlag38}));
    // From here the cosine lifts each drop from 5 to 6, so the ground plays no part and the age
    // and the chances decide alone.
    script_sin_cos({{0, 1}});
    // The chance field scripts the results in order, and drawn lists the percentages the callback
    // must ask for. At 100 with {0, 1} the first draw fails and the second hits; with {1} the
    // first hit ends the drop and 0.1 is not asked for. At 600 both fail, and the mark comes
    // without a copy.
    const struct {
        int16_t age;
        std::vector<uint32_t> chance;
        std::vector<float> drawn;
        bool copy, mark;
    } cases[] = {{48, {1}, {}, false, false},          {50, {1}, {0.2f}, true, true},
                 {50, {0}, {0.2f}, false, false},      {98, {0}, {0.2f}, false, false},
                 {100, {0, 1}, {0.2f, 0.1f}, true, true}, {100, {1}, {0.2f}, true, true},
                 {598, {0, 0}, {0.2f, 0.1f}, false, false}, {600, {0, 0}, {0.2f, 0.1f}, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        script_chance(c.chance);
        const GuestVa o = faller(group, 0, c.age, 5);
        from = calls().size();
        run(gva::FxSwayDropSplitUpdate, o);
        std::vector<float> drawn;
        for (const FxCall& k : calls_of(gva::ChancePercent, from)) drawn.push_back(k.argf(0));
        EXPECT_EQ(drawn, c.drawn);
        const std::vector<FxCall> takes = calls_of(gva::TakePoolObject, from);
        ASSERT_EQ(takes.size(), c.copy ? 1u : 0u);
        if (c.copy) { EXPECT_EQ(takes[0].args[1], 2u); }
        EXPECT_EQ(marked(o), c.mark);
    }
}

// The rekind sway leaves y alone, sways x and z by the sine; below the ground a kind-1 copy; from
// age 150 a 0.5 percent chance of a kind-0 copy and the mark, else the x drift; the end at 200.
TEST_F(FxFallingSparksTest, TheRekindSwayLeavesYAloneAndTurnsIntoKind0ByChance) {
    script_sin_cos({{0.375, -0.625}});
    // The cosine scripted above has no effect here: y is expected to stay at 5.
    const GuestVa o = faller(group, 0, 10, 5);
    run(gva::FxSwayDropRekindUpdate, o);
    EXPECT_EQ(get_vec(o + kChildPos), (Vec3{swayed(4, 0.375, kRekindSwayX), 5, swayed(6, 0.375, kRekindSwayZ)}));
    EXPECT_EQ(get_vec(o + kChildVel), (Vec3{add_f32(kFallVel[0], f(kRekindDrift)), kFallVel[1], kFallVel[2]}));
    EXPECT_EQ(calls_of(gva::SinCosScaled).at(0).argf(0), static_cast<float>(10.0 * f(kRekindRate)));
    // Age 151 and a height of -20 would satisfy both the chance and the ground test on an even
    // age; on an odd one the record stays as it was.
    const GuestVa odd = faller(group, 0, 151, -20);
    const std::vector<uint32_t> before = record_words(odd);
    run(gva::FxSwayDropRekindUpdate, odd);
    EXPECT_EQ(record_words(odd), before);
    script_sin_cos({{0, 1}});
    // The drift is skipped whenever the drop turns into a copy, but not when it merely expires: at
    // 200 with a failed chance vx still drifts before the mark. At 200 and -13 the ground wins, so
    // no chance is drawn. At 152 and exactly -12.0 the drop is not below, and it goes on.
    const struct {
        int16_t age;
        float y;
        uint32_t chance;
        size_t drawn;
        int copy_kind;  // -1: none
        bool drift, mark;
    } cases[] = {{148, 5, 1, 0, -1, true, false}, {150, 5, 1, 1, 0, false, true},  {150, 5, 0, 1, -1, true, false},
                 {200, 5, 0, 1, -1, true, true},  {200, -13, 1, 0, 1, false, true}, {152, -12.0f, 0, 1, -1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " y " << c.y);
        script_chance({c.chance});
        const GuestVa d = faller(group, 0, c.age, c.y);
        const size_t from = calls().size();
        run(gva::FxSwayDropRekindUpdate, d);
        const std::vector<FxCall> chances = calls_of(gva::ChancePercent, from);
        ASSERT_EQ(chances.size(), c.drawn);
        if (c.drawn != 0) { EXPECT_EQ(chances[0].argf(0), 0.5f); }
        std::vector<FxCall> takes = calls_of(gva::TakePoolObject, from);
        const std::vector<FxCall> floor = calls_of(gva::TakePoolObjectEx, from);
        // The kind-0 copy comes from TakePoolObject and the ground copy from TakePoolObjectEx.
        // Joining the two lists lets one count show that a drop leaves at most one copy; the kind
        // is the second argument in both.
        takes.insert(takes.end(), floor.begin(), floor.end());
        ASSERT_EQ(takes.size(), c.copy_kind >= 0 ? 1u : 0u);
        if (c.copy_kind >= 0) { EXPECT_EQ(takes[0].args[1], static_cast<uint32_t>(c.copy_kind)); }
        if (c.copy_kind == 1) { EXPECT_EQ(floor[0].args[2], kGroundBits); }
        EXPECT_EQ(f(d + kChildVel), c.drift ? add_f32(kFallVel[0], f(kRekindDrift)) : kFallVel[0]);
        EXPECT_EQ(marked(d), c.mark);
    }
}

// The ground and expire updates: below the ground a kind-1 copy (none for the expire update) and
// the mark, winning over the age; the end at 100.
TEST_F(FxFallingSparksTest, TheGroundAndExpireUpdatesEndAt100OrBelowTheGround) {
    // The height of exactly -12.0 at age 7 must do nothing at all. The last case is both too old
    // and below the ground, and it still expects a single mark.
    const struct {
        int16_t age;
        float y;
    } cases[] = {{99, 5}, {100, 5}, {7, -12.0f}, {7, -12.5f}, {100, -13}};
    for (const GuestVa va : {gva::FxDropGroundUpdate, gva::FxDropExpireUpdate}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << va << std::dec << " age " << c.age << " y " << c.y);
            const GuestVa o = faller(group, 0, c.age, c.y);
            const size_t from = calls().size();
            run(va, o);
            const bool below = c.y < -12.0f;
            std::vector<GuestVa> expected;
            if (below && va == gva::FxDropGroundUpdate) expected.push_back(gva::TakePoolObjectEx);
            // Both reasons to end share one mark, so a drop below the ground at age 100 is not
            // marked twice.
            if (below || c.age >= 100) expected.push_back(gva::SetPoolObjectFlag38);
            EXPECT_EQ(order_since(from), expected);
            if (below && va == gva::FxDropGroundUpdate) {
                EXPECT_EQ(calls()[from].args, (std::vector<uint32_t>{o, 1, kGroundBits}));
            }
        }
    }
}

// One shower through the group tick with scripted draws: each frame's drops start in that frame
// (kind 0's init), a drop below -12.0 makes its ground copy in its next update, and the copy starts
// one frame later, at the ground height and stopped.
TEST_F(FxFallingSparksTest, AShowerRunsThroughTheGroupTick) {
    put_vec(0x2338B8, {0, -300, 0});
    // Both inits are logged while still doing their work, so their starts can be counted by frame
    // and the stopped velocity can be checked at the end.
    record_through(gva::FxDropStyleInit_1131F8, 1);
    record_through(gva::FxStillMarkInit_113270, 1);
    // The pairs are indexed by kind: a child of kind 0 uses the first init and update, and a
    // ground copy of kind 1 the second.
    const GuestVa g = kit(gva::FxDropShowerGroup_113148, {{gva::FxDropStyleInit_1131F8, gva::FxDropGroundUpdate},
                                                          {gva::FxStillMarkInit_113270, gva::FxGrowFadeUpdate_1132A4}});
    std::vector<size_t> starts, marks, copies;
    for (int frame = 1; frame <= 4; ++frame) {
        const size_t from = calls().size();
        frames(g, 1);
        starts.push_back(calls_of(gva::FxDropStyleInit_1131F8, from).size());
        marks.push_back(calls_of(gva::FxStillMarkInit_113270, from).size());
        copies.push_back(calls_of(gva::TakePoolObjectEx, from).size());
    }
    // Frame 1: at 500, then 200; frame 2: -100; frame 3: below, the copies; frame 4: they start.
    EXPECT_EQ(starts, (std::vector<size_t>{15, 15, 15, 15}));
    // A drop's update sees the height left by the frame before: 200 in frame 2 and -100 in frame
    // 3, where it lands. Frame 4 shows the drops released in frame 2 landing in their turn.
    EXPECT_EQ(copies, (std::vector<size_t>{0, 0, 15, 15}));
    // Drops released by the group start in the same frame, but a copy taken during a child's
    // update waits for the next one, so the copies of frame 3 start in frame 4.
    EXPECT_EQ(marks, (std::vector<size_t>{0, 0, 0, 15}));
    for (const GuestVa o : of_kind(g, 1)) {
        if (load_s16(o + kChildAge) == 0) continue;  // made in frame 4, not started yet
        EXPECT_EQ(f(o + kChildPos + 4), -12.0f);
        EXPECT_EQ(get_vec(o + kChildVel), (Vec3{0, 0, 0}));
    }
}

// --- The still and fading children --------------------------------------------------------------

// The fading updates over their lives: the alpha entry of each age (entry 0 never read), the size
// step (not clamped), the mark at the limit; the still inits zero +16..+28 and size the child.
TEST_F(FxFallingSparksTest, TheFadesEndAtTheirLimitsAndTheStillInitsStop) {
    // An alpha address of 0 stands for an update that leaves the colour alone. The limit is the
    // age of the mark, and the step is stored as a positive number that is subtracted where grows
    // is false.
    const struct {
        GuestVa va, step;
        bool grows;
        GuestVa alpha;
        int16_t limit;
    } fades[] = {{gva::FxMarkShrinkFadeUpdate, 0x23ED5C, false, 0x233874, 45},
                 {gva::FxGrowFadeUpdate_1132A4, 0x232274, true, 0x2338F0, 10},
                 {gva::FxGrowFadeUpdate_113466, 0x232274, true, 0x233934, 10},
                 {gva::FxGrowFadeUpdate_114519, 0x23ED98, true, 0x233C10, 8},
                 {gva::FxShrinkExpireUpdate, 0x231354, false, 0, 20},
                 {gva::FxShrinkExpireUpdate_113F86, 0x231354, false, 0, 20}};
    for (const auto& m : fades) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const GuestVa o = faller(group, 1, 1, -12);
        float size = fx_test::kFallSize;
        for (int16_t age = 1; age <= m.limit; ++age) {
            store16(o + kChildAge, static_cast<uint16_t>(age));
            run(m.va, o);
            size = m.grows ? add_f32(size, f(m.step)) : size - f(m.step);
            EXPECT_EQ(f(o + kChildSize), size) << age;
            // Alpha is the top byte of the colour word, at offset 3. Without a table it has to
            // keep the value the child was made with.
            EXPECT_EQ(load8(o + kChildColour + 3),
                      m.alpha != 0 ? table_byte(m.alpha, age) : static_cast<uint8_t>(fx_test::kFallColour >> 24))
                << age;
            EXPECT_EQ(marked(o), age == m.limit) << age;
        }
        // The shrinking children pass zero before their last age, and the callbacks store the
        // negative size as it is.
        if (!m.grows) { EXPECT_LT(size, 0.0f); }
    }
    // A record of 0 marks the two inits that set nothing but the velocity and the size, so the
    // child keeps the look it was copied with.
    const struct {
        GuestVa va;
        uint32_t record;
        GuestVa colour;
        float size;
    } stills[] = {{gva::FxStillMarkInit_113270, 0x2338DC, 0x2338EC, 5.0f},
                  {gva::FxStillMarkInit_113432, 0x233920, 0x233930, 5.0f},
                  {gva::FxStillSizeInit, 0, 0, 4.0f},
                  {gva::FxStillSizeInit_113F68, 0, 0, 4.0f}};
    for (const auto& m : stills) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const GuestVa o = faller(group, 1, 0, -12);
        // Gives the fourth velocity word a value other than zero, so that clearing just x, y and z
        // would be noticed.
        store32(o + kChildVel + 12, 0x44444444);
        std::vector<uint32_t> expected = record_words(o);
        run(m.va, o);
        for (uint32_t w = 0; w < 4; ++w) expected[kChildVel / 4 + w] = 0;
        expected[kChildSize / 4] = fw(m.size);
        if (m.record != 0) {
            expected[kChildFrame / 4] = m.record;
            expected[kChildColour / 4] = table_word(m.colour, 0);
        }
        EXPECT_EQ(record_words(o), expected);
        // The height is kept, so a copy stays where it was placed when its init stops it.
        EXPECT_EQ(f(o + kChildPos + 4), -12.0f);
    }
}

// --- The burst sparks, both instances ------------------------------------------------------------

struct BurstKit {
    GuestVa burst, init, trail, ember_init, ember_fall;
    GuestVa burst_colours, burst_growth, spark_record, spark_colour, trail_colours;
    // Tells how trail_colours is to be read: true for a table of whole colour words, false for a
    // table of alpha bytes that replace just the top byte.
    bool trail_word;
    GuestVa ember_record, ember_colour, ember_growth, ember_alpha;
};
// Besides the addresses, the two instances differ in the trail table: the first has a single word
// for the init and separate alpha bytes, while the second uses one word table for both.
const BurstKit kBurstKits[] = {
    {gva::FxBurstColourUpdate_113580, gva::FxSparkDeflectInit_113684, gva::FxSparkTrailUpdate_113769,
     gva::FxEmberDeflectInit_113854, gva::FxEmberFallUpdate_113912, 0x233940, 0x23ED6C, 0x2339CC, 0x2339A8, 0x2339AC,
     false, 0x233A00, 0x2339DC, 0x23ED78, 0x2339E0},
    {gva::FxBurstColourUpdate_113B09, gva::FxSparkDeflectInit_113C0D, gva::FxSparkTrailUpdate_113CF2,
     gva::FxEmberDeflectInit_113DDE, gva::FxEmberFallUpdate_113E9C, 0x233A10, 0x23ED7C, 0x233AFC, 0x233A80, 0x233A80,
     true, 0x233B30, 0x233B0C, 0x231238, 0x233B10}};

// The burst child: colour entry a, size growth; at age 1 one rand draw, rand mod 11 + 5 kind-2
// clones; no draw at other ages; the end at 8.
TEST_F(FxFallingSparksTest, TheBurstChildClonesFiveToFifteenSparksAtAge1) {
    for (const BurstKit& k : kBurstKits) {
        // The draws reach both ends of the range: 0 mod 11 + 5 = 5 and 10 mod 11 + 5 = 15. The
        // largest, 32767, is 11 x 2978 + 9, so it gives 14.
        for (const auto& [draw, n] : {std::pair{0u, 5u}, {10u, 15u}, {32767u, 14u}}) {
            SCOPED_TRACE(testing::Message() << std::hex << k.burst << std::dec << " rand " << draw);
            script_rand({draw});
            const GuestVa o = faller(group, 0, 1, 5);
            float size = fx_test::kFallSize;
            for (int16_t age = 1; age <= 8; ++age) {
                store16(o + kChildAge, static_cast<uint16_t>(age));
                const size_t from = calls().size();
                run(k.burst, o);
                // Summed one age at a time, because the callback rounds the size at each store;
                // adding age x growth to the first size could differ in the last bit.
                size = add_f32(size, f(k.burst_growth));
                EXPECT_EQ(f(o + kChildSize), size);
                EXPECT_EQ(load32(o + kChildColour), table_word(k.burst_colours, age));
                EXPECT_EQ(calls_of(gva::CrtRand, from).size(), age == 1 ? 1u : 0u);
                const std::vector<FxCall> clones = calls_of(gva::TakePoolObjects, from);
                ASSERT_EQ(clones.size(), age == 1 ? 1u : 0u);
                if (age == 1) { EXPECT_EQ(clones[0].args, (std::vector<uint32_t>{o, 2, n})); }
                EXPECT_EQ(marked(o), age == 8);
            }
        }
    }
}

// The spark and ember inits: their draws in order, the look, gravity before damping, the spin, and
// the spark's 2 percent chance of an ember last.
TEST_F(FxFallingSparksTest, TheBurstSparkAndEmberInitsDrawInOrder) {
    for (const BurstKit& k : kBurstKits) {
        SCOPED_TRACE(testing::Message() << std::hex << k.init);
        // The first value is the turn and the second the spin's draw. The spark is turned by the
        // draw alone, while the ember below adds kEmberTurn to its own.
        script_spread({0.125, -1.5});
        script_chance({1});
        GuestVa o = faller(group, 0, 0, 5);
        size_t from = calls().size();
        run(k.init, o);
        std::vector<GuestVa> seen = order_since(from);
        std::erase(seen, gva::CrtFloatToInt);
        EXPECT_EQ(seen, (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector, gva::RandomSpread,
                                              gva::ChancePercent, gva::TakePoolObject}));
        EXPECT_EQ(calls_of(gva::RandomSpread, from)[0].argf(0), 1.88496f);
        EXPECT_EQ(calls_of(gva::RandomDirectionVector, from)[0].argf(1), 0.125f);
        EXPECT_EQ(calls_of(gva::RandomSpread, from)[1].argf(0), 6.0f);
        EXPECT_EQ(calls_of(gva::ChancePercent, from)[0].argf(0), 2.0f);
        EXPECT_EQ(calls_of(gva::TakePoolObject, from)[0].args[1], 3u);
        Vec3 v = kFallVel;
        // Two separate additions, each rounded: the constant at 0x2313EC as a push on vy, then
        // gravity. The ember's init has the gravity but not the push.
        v[1] = add_f32(add_f32(v[1], f(kSpinScale)), f(kBurstGravity));
        // The damping acts on the sum. With vy -1, gravity -0.5 and a factor of 0.5 this gives
        // -0.75; damping first and then adding gravity would give -1.0.
        EXPECT_EQ(get_vec(o + kChildVel), times(v, kSparkDamping));
        EXPECT_EQ(f(o + kChildSize), 3.5f);
        EXPECT_EQ(load32(o + kChildColour), table_word(k.spark_colour, 0));
        EXPECT_EQ(load32(o + kChildFrame), k.spark_record);
        EXPECT_EQ(load16(o + kChildAngleStep), spin((f(kSpinBias) - 1.5) * f(kSpinScale)));

        // Scripted anew so that the ember's init starts again from the first value, after the
        // spark has used both.
        script_spread({0.125, -1.5});
        o = faller(group, 0, 0, 5);
        from = calls().size();
        run(k.ember_init, o);
        seen = order_since(from);
        std::erase(seen, gva::CrtFloatToInt);
        EXPECT_EQ(seen, (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector, gva::RandomSpread}));
        EXPECT_EQ(calls_of(gva::RandomSpread, from)[0].argf(0), 0.349066f);
        EXPECT_EQ(calls_of(gva::RandomDirectionVector, from)[0].argf(1), static_cast<float>(0.125 + f(kEmberTurn)));
        v = kFallVel;
        v[1] = add_f32(v[1], f(kBurstGravity));
        EXPECT_EQ(get_vec(o + kChildVel), times(v, kEmberDamping));
        EXPECT_EQ(f(o + kChildSize), 1.5f);
        EXPECT_EQ(load32(o + kChildColour), table_word(k.ember_colour, 0));
        EXPECT_EQ(load32(o + kChildFrame), k.ember_record);
    }
}

// The falling updates: growth, the alpha byte (0x113769) or the whole colour word (0x113CF2) of the
// age, gravity before damping; the spark's ember chance before the ground test, the ground before
// age 30.
TEST_F(FxFallingSparksTest, TheBurstSparksFallShedAndLand) {
    for (const BurstKit& k : kBurstKits) {
        for (const bool spark : {true, false}) {
            const GuestVa va = spark ? k.trail : k.ember_fall;
            const struct {
                int16_t age;
                // Covers the ages on either side of the limit of 30, the height exactly on the
                // ground, and a spark that is both below it and at the limit.
                float y;
            } cases[] = {{3, 5}, {29, 5}, {30, 5}, {7, -12.0f}, {7, -12.5f}, {30, -13}};
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << std::hex << va << std::dec << " age " << c.age << " y " << c.y);
                script_chance({1});
                const GuestVa o = faller(group, 2, c.age, c.y);
                const size_t from = calls().size();
                run(va, o);
                // The spark's growth uses the same address in both instances; the ember's differs
                // and comes from the table.
                EXPECT_EQ(f(o + kChildSize), add_f32(fx_test::kFallSize, f(spark ? 0x231238 : k.ember_growth)));
                if (spark && k.trail_word) {
                    EXPECT_EQ(load32(o + kChildColour), table_word(k.trail_colours, c.age));
                } else {
                    const GuestVa alpha = spark ? k.trail_colours : k.ember_alpha;
                    // Just the top byte changes with the age; the lower 24 bits keep the colour
                    // the child already had.
                    EXPECT_EQ(load32(o + kChildColour),
                              (fx_test::kFallColour & 0x00FFFFFFu) | uint32_t{table_byte(alpha, c.age)} << 24);
                }
                Vec3 v = kFallVel;
                v[1] = add_f32(v[1], f(kBurstGravity));
                EXPECT_EQ(get_vec(o + kChildVel), times(v, spark ? kSparkDamping : kEmberDamping));
                const bool below = c.y < -12.0f;
                std::vector<GuestVa> expected;
                // The chance is drawn before the ground test, so a spark can shed an ember on the
                // very frame it lands. The ember's update has no such draw.
                if (spark) expected.insert(expected.end(), {gva::ChancePercent, gva::TakePoolObject});
                if (below) expected.push_back(gva::TakePoolObjectEx);
                // Landing at age 30 gives one mark and the ground copy; without landing, age 30
                // gives the mark alone.
                if (below || c.age >= 30) expected.push_back(gva::SetPoolObjectFlag38);
                EXPECT_EQ(order_since(from), expected);
                if (below) { EXPECT_EQ(calls_of(gva::TakePoolObjectEx, from)[0].args, (std::vector<uint32_t>{o, 4, kGroundBits})); }
            }
        }
    }
}

// --- The launched shell --------------------------------------------------------------------------

// d = (p - G+16) x F[0x2320E8]; the group off before the take; the shell zeroed, placed at p,
// through the matrix, then given d; +16..+24 = p. A refused take leaves +16..+24 as they were.
TEST_F(FxFallingSparksTest, TheShellLauncherThrowsOneShellAlongTheGroupsMovement) {
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        const GuestVa g = emitter_group(kAt, matrix);
        // This is the position recorded earlier. With the group now at (100, 4, -60) the movement
        // is (3, -1.5, 6), which is what gets scaled below.
        put_vec(g + kGroupCurrent, {97, 5.5f, -66});
        // A pattern in the fourth word shows that the launcher updates three floats and leaves the
        // word after them alone.
        store32(g + kGroupCurrent + 12, 0xABCD1234);
        const size_t from = calls().size();
        run(gva::FxLaunchFromMotionGroup, g);
        std::vector<GuestVa> expected{gva::GetEffectPos, gva::TakePoolObjectOrSteal, gva::Vec4Zero};
        if (matrix != 0) expected.push_back(gva::TransformEffectPos);
        EXPECT_EQ(order_since(from), expected);
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
        EXPECT_EQ(get_vec(g + kGroupCurrent), kAt);
        EXPECT_EQ(load32(g + kGroupCurrent + 12), 0xABCD1234u);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 1u);
        // The same velocity is expected with and without the matrix: the transform is applied to
        // the position, and the movement is scaled as it stands.
        const Vec3 d{mul_f32(3, f(kLaunchFactor)), mul_f32(-1.5f, f(kLaunchFactor)), mul_f32(6, f(kLaunchFactor))};
        EXPECT_EQ(get_vec(kids[0] + kChildPos), matrix != 0 ? fx_test::burst_point(kAt) : kAt);
        EXPECT_EQ(get_vec(kids[0] + kChildVel), d);
        EXPECT_EQ(f(kids[0] + kChildVel + 12), 0.0f);
        EXPECT_EQ(load8(kids[0] + kChildKind), 0u);
    }
    const GuestVa dry = emitter_group(kAt, 0);
    put_vec(dry + kGroupCurrent, {1, 2, 3});
    keep_free(0);
    run(gva::FxLaunchFromMotionGroup, dry);
    EXPECT_EQ(load16(dry + kGroupFlags), kFlagOwnPos);
    // The group is switched off before the take, so a refused shell is not tried again, and the
    // recorded position stays at the old one.
    EXPECT_EQ(get_vec(dry + kGroupCurrent), (Vec3{1, 2, 3}));
}

// As in the title: started with a matrix the group records its transformed position, which the
// launcher subtracts from the untransformed one.
TEST_F(FxFallingSparksTest, OnAGroupWithAMatrixTheFirstMovementMixesTheTwoFrames) {
    const GuestVa g = kit(gva::FxLaunchFromMotionGroup, {{callback("shell start"), callback("shell step")}}, kAt);
    store32(g + kGroupMatrix, fx_test::kBurstMatrix);
    // The kit's group has to be off first, so that the call below is a real start and records the
    // position. The matrix is set before it, because the start reads it.
    store16(g + kGroupFlags, load16(g + kGroupFlags) & ~kFlagActive);
    call_guest_v(gva::SetEffectActive, {g, 1});
    const Vec3 recorded = get_vec(g + kGroupCurrent);
    EXPECT_EQ(recorded, fx_test::burst_point(kAt));
    frames(g, 1);
    const GuestVa shell = chain(g).at(0);
    Vec3 d;
    // Without a matrix a group that has not moved would give zero here; with one, the difference
    // between the plain and the transformed position becomes the shell's velocity.
    for (int c = 0; c < 3; ++c) d[c] = mul_f32(kAt[c] - recorded[c], f(kLaunchFactor));
    EXPECT_EQ(get_vec(shell + kChildVel), d);
}

// The shell's init: size 2.5, colour, record, the drifted vx, then three kind-3 copies carrying all
// of it.
TEST_F(FxFallingSparksTest, TheShellInitTakesThreeCompanionsOfItsLook) {
    const GuestVa o = faller(group, 0, 0, 5);
    run(gva::FxShellInit, o);
    const std::vector<FxCall> takes = calls_of(gva::TakePoolObjects);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].args, (std::vector<uint32_t>{o, 3, 3}));
    // The snapshot holds the source's words at the moment of the call, so these checks prove that
    // size, colour, record and drift were written before the copies were taken.
    EXPECT_EQ(takes[0].snapshot[kChildSize / 4], fw(2.5f));
    EXPECT_EQ(takes[0].snapshot[kChildColour / 4], table_word(0x233B40, 0));
    EXPECT_EQ(takes[0].snapshot[kChildFrame / 4], 0x233B64u);
    EXPECT_EQ(takes[0].snapshot[kChildVel / 4], fw(add_f32(kFallVel[0], f(kShellDrift))));
    EXPECT_EQ(of_kind(group, 3).size(), 3u);
}

// The burst: 35 kind-1 copies only at age 5, 50 kind-2 only at age 6, each with that age's size and
// colour; the end at 8.
TEST_F(FxFallingSparksTest, TheShellBurstsInTwoWaves) {
    const fx_test::Life l = life(0, gva::FxShellInit, gva::FxShellBurstUpdate);
    EXPECT_EQ(l.removed_at, 8);
    std::vector<FxCall> waves = calls_of(gva::TakePoolObjects);
    ASSERT_EQ(waves.size(), 3u);  // the companions, then the two waves
    EXPECT_EQ(waves[1].args[1], 1u);
    EXPECT_EQ(waves[1].args[2], 35u);
    EXPECT_EQ(waves[2].args[1], 2u);
    EXPECT_EQ(waves[2].args[2], 50u);
    // Starts from the size the shell's init sets. Ages 1 to 4 just add their growth, so that the
    // sums at 5 and 6 carry the same roundings as the shell's own.
    float size = 2.5f;
    for (int age = 1; age <= 6; ++age) {
        size = add_f32(size, f(0x23ED84));
        if (age < 5) continue;
        // Entry 0 is the companions' call, so age 5 reads entry 1 and age 6 entry 2.
        const FxCall& w = waves[age - 4];
        EXPECT_EQ(w.snapshot[kChildSize / 4], fw(size)) << age;
        EXPECT_EQ(w.snapshot[kChildColour / 4], table_word(0x233B40, age)) << age;
    }
}

// The spark inits: look, gravity, the turn (title angle plus a spread of 0.349066) and its draws,
// the two scalings, the spin; the drifting one then adds its x and y offsets.
TEST_F(FxFallingSparksTest, TheShellSparkInitsTurnScaleAndSpin) {
    // The two inits run the same steps with different constants; the drifts flag marks the one
    // that adds offsets at the end.
    const struct {
        GuestVa va;
        float size;
        GuestVa colour, record, gravity, turn, scale;
        bool drifts;
    } members[] = {{gva::FxShellSparkDriftInit, 5.0f, 0x233B74, 0x233BA8, kBurstGravity, kEmberTurn, 0x231210, true},
                   {gva::FxShellSparkInit, 2.0f, 0x233BB8, 0x233BFC, 0x23ED90, 0x23ED8C, 0x232144, false}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        script_spread({0.125, -1.5});
        const GuestVa o = faller(group, 1, 0, 5);
        const size_t from = calls().size();
        run(m.va, o);
        std::vector<GuestVa> seen = order_since(from);
        std::erase(seen, gva::CrtFloatToInt);
        EXPECT_EQ(seen, (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector, gva::RandomSpread}));
        EXPECT_EQ(calls()[from].argf(0), 0.349066f);
        EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.125 + f(m.turn)));
        Vec3 v = kFallVel;
        v[1] = add_f32(v[1], f(m.gravity));
        // Two products, each rounded on its own; one multiplication by the product of both factors
        // could differ in the last bit.
        v = times(times(v, m.scale), kShellDamping);
        if (m.drifts) {
            // Added after both scalings, so the offsets reach the velocity at full size.
            v[0] = add_f32(v[0], f(kShellDrift));
            v[1] = add_f32(v[1], f(0x23120C));
        }
        EXPECT_EQ(get_vec(o + kChildVel), v);
        EXPECT_EQ(f(o + kChildSize), m.size);
        EXPECT_EQ(load32(o + kChildColour), table_word(m.colour, 0));
        EXPECT_EQ(load32(o + kChildFrame), m.record);
        EXPECT_EQ(load16(o + kChildAngleStep), spin((f(kSpinBias) - 1.5) * f(kSpinScale)));
    }
}

// The falling fades: growth, alpha by age, gravity before damping, no ground test; the ends at 45
// and 60.
TEST_F(FxFallingSparksTest, TheShellSparksFadeAndEndAt45And60) {
    const struct {
        GuestVa va, growth, alpha, gravity;
        int16_t limit;
    } members[] = {{gva::FxFallFadeUpdate_1142B5, 0x23ED88, 0x233B78, kBurstGravity, 45},
                   {gva::FxFallFadeUpdate_114442, 0x23ED94, 0x233BBC, 0x23ED90, 60}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        // Checks the first age, the last one that must not mark, and the limit itself. Each child
        // lies at -20, below the ground, and no copy or early mark may follow from that.
        for (const int16_t age : {int16_t{1}, static_cast<int16_t>(m.limit - 1), m.limit}) {
            const GuestVa o = faller(group, 1, age, -20);
            const size_t from = calls().size();
            run(m.va, o);
            EXPECT_EQ(f(o + kChildSize), add_f32(fx_test::kFallSize, f(m.growth)));
            EXPECT_EQ(load8(o + kChildColour + 3), table_byte(m.alpha, age));
            Vec3 v = kFallVel;
            v[1] = add_f32(v[1], f(m.gravity));
            EXPECT_EQ(get_vec(o + kChildVel), times(v, kShellDamping));
            EXPECT_EQ(order_since(from),
                      age >= m.limit ? std::vector<GuestVa>{gva::SetPoolObjectFlag38} : std::vector<GuestVa>{});
        }
    }
}
}  // namespace
