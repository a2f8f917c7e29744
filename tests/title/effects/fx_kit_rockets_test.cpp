#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_model_fixture.h"

GUEST_EXTERN(FxBurstRocketUpdate_116BDF, 0x116BDF)
GUEST_EXTERN(FxBurstRocketUpdate_118059, 0x118059)
GUEST_EXTERN(FxLaunchKickInit, 0x1172F0)
GUEST_EXTERN(FxDampedSpawnerUpdate, 0x1173E3)
GUEST_EXTERN(FxSpinSparkInit_116FF5, 0x116FF5)
GUEST_EXTERN(FxSpinSparkInit_11846F, 0x11846F)
GUEST_EXTERN(FxSpinSparkUpdate_11710E, 0x11710E)
GUEST_EXTERN(FxSpinSparkUpdate_118588, 0x118588)
GUEST_EXTERN(FxPuffInit_1171AF, 0x1171AF)
GUEST_EXTERN(FxPuffInit_118629, 0x118629)
GUEST_EXTERN(FxFlashBurstInit, 0x118942)
GUEST_EXTERN(FxFlashBurstUpdate, 0x118988)
GUEST_EXTERN(FxFlashDoubleBurstUpdate, 0x117520)

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_model::Words;

namespace {
constexpr uint32_t kVelX = kChildVel, kVelY = kChildVel + 4, kVelZ = kChildVel + 8;
constexpr GuestVa kDamping = 0x23EDC8, kThreshold = 0x23EDC4, kPull = 0x231284, kSide = 0x2324AC, kKick = 0x23EC8C;
constexpr double kSpread = 0.0625;

class FxKitRocketsTest : public FxRecordModelTest {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        kit_services();
        put_floats({kThreshold, kPull, kSide, kKick, 0x23ECD8, 0x231280, 0x23EC90, 0x23128C, 0x2312D4, 0x2311DC, 0x23EE04,
                    0x23EE00, 0x23ED8C, 0x231210, 0x2320E8, 0x23120C, 0x23EDCC});
        // A damping below 1 keeps the velocities of long lives in range; a spin scale that makes
        // the truncation show.
        guest_store<float>(kDamping, 0.96875f);
        guest_store<float>(0x2313EC, 325.9493f);
        for (const GuestVa t : {0x234B88u, 0x2353C8u}) put_words(t, 101);
        for (const GuestVa t : {0x234E10u, 0x235640u}) put_words(t, 61);
        for (const GuestVa t : {0x234F18u, 0x235748u, 0x2357D0u, 0x234F9Cu}) put_words(t, 11);
        script_spread({kSpread});
        script_chance({1});
    }
    // The speed measure ((vx vx + vy vy) + vz) + vz against F[kThreshold], as the x87 takes it.
    static bool fast(const Words& r) {
        const double vx = word_f(r, kVelX), vy = word_f(r, kVelY), vz = word_f(r, kVelZ);
        const double m = x87(x87(x87(x87(vx * vx) + x87(vy * vy)) + vz) + vz);
        return m >= tf(kThreshold);
    }
    static void exhaust(GuestVa o, uint32_t kind, const Words& r, std::vector<Want>& w) {
        if (fast(r)) w.push_back(takes(o, kind, 3, r));
    }
    static void kick(Words& r) {
        add(r, kVelX, kKick);
        add(r, kVelY, kPull);
        add(r, kVelZ, kKick);
        damp(r, kDamping);
    }
};

// The two rockets over their lives: colour of the age, growth, the pull and the side drift on y
// and z or on x and y, the damping, three kind-1 copies while fast, a hundred kind-3 copies at 80
// (after the exhaust, so they lie first in the list), the end at 100. A rocket made fast again
// before each step shows the exhaust at 80.
TEST_F(FxKitRocketsTest, TheBurstRocketsAccelerateDampAndBurstAtEighty) {
    const struct {
        GuestVa va, colours;
        uint32_t first;
        GuestVa first_by;
        uint32_t second;
        GuestVa second_by;
    } members[] = {{gva::FxBurstRocketUpdate_116BDF, 0x234B88, kVelY, kPull, kVelZ, kSide},
                   {gva::FxBurstRocketUpdate_118059, 0x2353C8, kVelX, kSide, kVelY, kPull}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const GuestVa c = spark(1);
        const GuestVa g = load32(kCurrentGroup);
        expect_life(
            c, 0, {}, m.va,
            [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                colour(r, m.colours, a);
                add(r, kChildSize, 0x23ECD8);
                add(r, m.first, m.first_by);
                add(r, m.second, m.second_by);
                damp(r, kDamping);
                exhaust(o, 1, r, w);
                if (a == 80) w.push_back(takes(o, 3, 100, r));
                end_at(o, a, 100, r, w);
            },
            79);
        // Age 80, made fast again: the exhaust, then the burst, both with this frame's state.
        store16(c + kChildAge, 80);
        put_vec(c + kChildVel, {3, 2, 1});
        Words r = record_words(c);
        colour(r, m.colours, 80);
        add(r, kChildSize, 0x23ECD8);
        add(r, m.first, m.first_by);
        add(r, m.second, m.second_by);
        damp(r, kDamping);
        ASSERT_TRUE(fast(r));
        expect_run(m.va, c, r, {takes(c, 1, 3, r), takes(c, 3, 100, r)});
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_GE(kids.size(), 104u);
        for (size_t i = 0; i < 100; ++i) ASSERT_EQ(load8(kids[i] + kChildKind), 3u) << i;
        for (size_t i = 100; i < 103; ++i) ASSERT_EQ(load8(kids[i] + kChildKind), 1u) << i;
        for (int16_t a = 81; a <= 100; ++a) {
            store16(c + kChildAge, static_cast<uint16_t>(a));
            run(m.va, c);
            ASSERT_EQ(marked(c), a == 100) << a;
        }
    }
}

// The kick init: record and size 7.5, no colour, the kick on x, y and z, the damping, the spin
// from one spread of 2.0 about F[0x231280], then three kind-5 copies carrying all of it.
TEST_F(FxKitRocketsTest, TheKickInitKicksSpinsAndLeavesItsExhaust) {
    const GuestVa c = spark();
    Words r = record_words(c);
    std::vector<Want> w;
    set_word(r, kChildFrame, 0x234F7C);
    set_f(r, kChildSize, 7.5f);
    kick(r);
    w.push_back(spread(2.0f));
    spin(r, kSpread, 0x231280);
    ASSERT_TRUE(fast(r));
    exhaust(c, 5, r, w);
    expect_run(gva::FxLaunchKickInit, c, r, w);
    EXPECT_EQ(load32(c + kChildColour), fx_test::kKept);
}

// The exhaust test of all four callers: a measure equal to the threshold passes, one just below
// and a NaN fail; z counts linearly and twice, so a velocity towards -z fails where the same
// speed towards +z passes. The accelerations are 0 and the damping 1 here, so the velocity
// measured is the one set.
TEST_F(FxKitRocketsTest, TheExhaustTestPassesAtTheThresholdAndFailsOnNaN) {
    for (const GuestVa k : {kPull, kSide, kKick}) guest_store<float>(k, 0.0f);
    guest_store<float>(kDamping, 1.0f);
    const float t = tf(kThreshold);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Vec3 v;
        bool passes;
    } cases[] = {{{0, 0, t / 2}, true},
                 {{0, 0, std::nextafter(t, 0.0f) / 2}, false},
                 {{nan, 0, 0}, false},
                 {{0, 0, -t}, false},
                 {{0, 0, t}, true},
                 {{1, std::sqrt(t), 0}, true}};
    const struct {
        GuestVa va;
        uint32_t kind;
        int16_t age;
    } callers[] = {{gva::FxBurstRocketUpdate_116BDF, 1, 1},
                   {gva::FxBurstRocketUpdate_118059, 1, 1},
                   {gva::FxLaunchKickInit, 5, 0},
                   {gva::FxDampedSpawnerUpdate, 5, 1}};
    for (const auto& k : callers) {
        for (const auto& cs : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << k.va << std::dec << " " << cs.v[0] << " " << cs.v[1] << " "
                                            << cs.v[2]);
            const GuestVa c = spark(k.age);
            put_vec(c + kChildVel, cs.v);
            const size_t before = calls().size();
            run(k.va, c);
            const std::vector<fx_test::FxCall> takes = calls_of(gva::TakePoolObjects, before);
            ASSERT_EQ(takes.size(), cs.passes ? 1u : 0u);
            if (cs.passes) {
                EXPECT_EQ(takes[0].args, (std::vector<uint32_t>{c, k.kind, 3}));
            }
        }
    }
}

// The damped spawner over its life: growth, the kick and damping, three kind-5 copies while
// fast; at 100 the kind-1 copy, the exhaust and the mark in one call, the copies taken with the
// mark byte clear.
TEST_F(FxKitRocketsTest, TheDampedSpawnerLeavesItsCopiesAndEndsAtAHundred) {
    const GuestVa c = spark(1);
    expect_life(
        c, 0, {}, gva::FxDampedSpawnerUpdate,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            if (a == 100) {  // fast again for the last frame
                put_vec(o + kChildVel, {3, 2, 1});
                r = record_words(o);
            }
            add(r, kChildSize, 0x23EC90);
            kick(r);
            if (a == 100) w.push_back(take(o, 1, r));
            exhaust(o, 5, r, w);
            if (a == 100) {
                EXPECT_TRUE(fast(r));
            }
            end_at(o, a, 100, r, w);
        },
        100);
}

// The spinning pairs: size, record, spin, colour, damping, the turn by a spread of 1.0472 about
// D, the damping by K, the lift, then a 25 percent copy (five title draws, then one chance); the
// update's copy carries that frame's size, colour and damped velocity; the end at 60. Pair 1's
// K is the spin bias F[0x23128C] itself.
TEST_F(FxKitRocketsTest, TheSpinningSparkPairsSpinTurnAndCopyByChance) {
    const struct {
        GuestVa init, update, record, colours, turn_base, factor;
    } pairs[] = {{gva::FxSpinSparkInit_116FF5, gva::FxSpinSparkUpdate_11710E, 0x234E00, 0x234E10, 0x23EE00, 0x23128C},
                 {gva::FxSpinSparkInit_11846F, gva::FxSpinSparkUpdate_118588, 0x23562C, 0x235640, 0x23ED8C, 0x231210}};
    for (const auto& m : pairs) {
        SCOPED_TRACE(testing::Message() << std::hex << m.init);
        expect_life(
            spark(), m.init,
            [&m](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                set_f(r, kChildSize, 1.0f);
                set_word(r, kChildFrame, m.record);
                w.push_back(spread(2.0f));
                spin(r, kSpread, 0x23128C);
                colour(r, m.colours, 0);
                damp(r, 0x2312D4);
                w.push_back(spread(1.0472f));
                w.push_back(turn(o, turn_angle(kSpread, m.turn_base), r));
                damp(r, m.factor);
                add(r, kVelY, 0x2311DC);
                w.push_back(chance(25.0f));
                w.push_back(take(o, 4, r));
            },
            m.update,
            [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                add(r, kChildSize, 0x23EE04);
                colour(r, m.colours, a);
                damp(r, 0x2312D4);
                w.push_back(chance(25.0f));
                w.push_back(take(o, 4, r));
                end_at(o, a, 60, r, w);
            },
            60);
    }
}

// The puff starts call nothing: record, size 10.0, colour entry 0, the velocity scaled; a zero
// velocity stays zero.
TEST_F(FxKitRocketsTest, ThePuffStartsSetTheirLookAndScale) {
    const struct {
        GuestVa va, record, colours;
    } members[] = {{gva::FxPuffInit_1171AF, 0x234F04, 0x234F18}, {gva::FxPuffInit_118629, 0x235734, 0x235748}};
    for (const auto& m : members) {
        for (const Vec3 v : {fx_test::kKeptVel, Vec3{0, 0, 0}}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va);
            const GuestVa c = spark();
            put_vec(c + kChildVel, v);
            Words r = record_words(c);
            set_word(r, kChildFrame, m.record);
            set_f(r, kChildSize, 10.0f);
            colour(r, m.colours, 0);
            damp(r, 0x2320E8);
            const size_t before = calls().size();
            expect_run(m.va, c, r, {});
            EXPECT_EQ(calls().size(), before);
        }
    }
}

// The flash bursts: the init's velocity is exactly (0, F[0x23120C], 0) and its fourth word 0
// after Vec4Zero; 25 kind-2 copies at age 4; 35 kind-3 and then 40 kind-6 copies at age 2 (all
// kind-3 ones taken first); the updates never touch the velocity; entry 10 read at 10, the end.
TEST_F(FxKitRocketsTest, TheFlashBurstsStopRiseAndBurstAtTheirAge) {
    const GuestVa c = spark();
    Words r = record_words(c);
    set_word(r, kChildFrame, 0x2357C0);
    colour(r, 0x2357D0, 0);
    set_f(r, kChildSize, 10.0f);
    for (uint32_t i = 0; i < 16; i += 4) set_word(r, kChildVel + i, 0);
    add(r, kVelY, 0x23120C);
    expect_run(gva::FxFlashBurstInit, c, r, {Want(gva::Vec4Zero, {c + kChildVel})});
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{0, title_float(0x23120C), 0}));

    const struct {
        GuestVa va, colours;
        int32_t age;
        std::vector<std::vector<uint32_t>> bursts;
    } members[] = {{gva::FxFlashBurstUpdate, 0x2357D0, 4, {{2, 25}}},
                   {gva::FxFlashDoubleBurstUpdate, 0x234F9C, 2, {{3, 35}, {6, 40}}}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const GuestVa o = spark(1);
        const GuestVa g = load32(kCurrentGroup);
        expect_life(
            o, 0, {}, m.va,
            [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                colour(r, m.colours, a);
                add(r, kChildSize, 0x23EDCC);
                if (a == m.age)
                    for (const auto& b : m.bursts) w.push_back(takes(o, b[0], b[1], r));
                end_at(o, a, 10, r, w);
            },
            10);
        // List order: the last burst's copies first.
        std::vector<uint32_t> kinds;
        for (const GuestVa k : chain(g))
            if (k != o) kinds.push_back(load8(k + kChildKind));
        std::vector<uint32_t> want;
        for (auto b = m.bursts.rbegin(); b != m.bursts.rend(); ++b) want.insert(want.end(), (*b)[1], (*b)[0]);
        EXPECT_EQ(kinds, want);
    }
}
}  // namespace
