/*
 * Checks six pairs of particle callbacks, an init that sets up a spinning spark and an update that
 * ages it, against one table of guest addresses and constants. The first test runs each init alone
 * on a prepared child; the second drives each pair through the group tick until the child is
 * released. Both rely on the fixture having filled the guest floats and colour words first, since
 * the expected values are read back from those addresses. Velocity and size are recomputed one
 * float operation at a time and compared exactly, so the order of the steps matters.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxSpinDampInit_115CD9, 0x115CD9)
GUEST_EXTERN(FxSpinDampInit_116754, 0x116754)
GUEST_EXTERN(FxSpinDampInit_116E8D, 0x116E8D)
GUEST_EXTERN(FxSpinDampInit_1179BA, 0x1179BA)
GUEST_EXTERN(FxSpinDampInit_118307, 0x118307)
GUEST_EXTERN(FxSpinDampInit_118DA2, 0x118DA2)
GUEST_EXTERN(FxRampDampUpdate_115DAD, 0x115DAD)
GUEST_EXTERN(FxRampDampUpdate_116828, 0x116828)
GUEST_EXTERN(FxRampDampUpdate_116F61, 0x116F61)
GUEST_EXTERN(FxRampDampUpdate_117A8E, 0x117A8E)
GUEST_EXTERN(FxRampDampUpdate_1183DB, 0x1183DB)
GUEST_EXTERN(FxRampDampUpdate_118E76, 0x118E76)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::mul_f32;

namespace {
constexpr GuestVa kDamping = 0x23ED08, kLift = 0x231284, kSpinBias = 0x23128C, kSpinScale = 0x2313EC;


// One row per pair. The init applies slowing once, while the update adds growth to the size at
// each age. The limit is the last age that takes a colour, so the colour table holds limit + 1
// words: 11 for the limit 10.
const struct Spark {
    GuestVa init, update, record, colours;
    float size;
    GuestVa slowing, growth;
    int16_t limit;
} kSparks[] = {
    {gva::FxSpinDampInit_115CD9, gva::FxRampDampUpdate_115DAD, 0x234734, 0x234748, 1.0f, 0x231FC0, 0x23EDE0, 15},
    {gva::FxSpinDampInit_116754, gva::FxRampDampUpdate_116828, 0x234AC4, 0x234AD4, 1.0f, 0x231FC0, 0x231FA4, 10},
    {gva::FxSpinDampInit_116E8D, gva::FxRampDampUpdate_116F61, 0x234DAC, 0x234DC0, 1.0f, 0x231FC0, 0x23EDE0, 15},
    {gva::FxSpinDampInit_1179BA, gva::FxRampDampUpdate_117A8E, 0x2351D4, 0x2351E8, 1.0f, 0x231FC0, 0x23EDE0, 15},
    {gva::FxSpinDampInit_118307, gva::FxRampDampUpdate_1183DB, 0x2355C4, 0x2355D8, 1.0f, 0x231FC0, 0x23EE18, 20},
    {gva::FxSpinDampInit_118DA2, gva::FxRampDampUpdate_118E76, 0x235AFC, 0x235B10, 3.5f, 0x23120C, 0x23EE28, 25},
};

class FxSpinDampTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        put_floats({kDamping, kLift, kSpinBias, 0x231FC0, 0x23120C, 0x23EDE0, 0x231FA4, 0x23EE18, 0x23EE28});
        guest_store<float>(kSpinScale, 325.9493f);
        for (const Spark& s : kSparks) put_words(s.colours, s.limit + 1);
    }
    // A spinning spark as its spawner leaves it: a clone with the spawner's angle, spin, size and
    // colour.
    static GuestVa spark(GuestVa group) {
        // The size, colour and spin set here differ from what every init writes, so a store that
        // was skipped would show up in the checks.
        const GuestVa o = child(group, 4, 0);
        put_vec(o + kChildVel, {0.5f, -0.25f, 2});
        store16(o + kChildAngle, 0x1234);
        store16(o + kChildAngleStep, 0x7777);
        guest_store<float>(o + kChildSize, 0.25f);
        store32(o + kChildColour, 0xDEADBEEF);
        return o;
    }
};

// Record, size, the spin of one spread of 2.0, colour entry 0, then one frame's damping and lift
// and the member's extra slowing. The spawner's angle stays.
TEST_F(FxSpinDampTest, EveryInitGivesItsRecordSizeColourSpinAndSlowsTheVelocity) {
    const GuestVa g = new_group(kFlagOwnPos);
    for (const Spark& s : kSparks) {
        SCOPED_TRACE(testing::Message() << std::hex << s.init);
        script_spread({-1.75});
        const GuestVa o = spark(g);
        const size_t before = calls().size();
        run(s.init, o);
        EXPECT_EQ(load32(o + kChildFrame), s.record);
        EXPECT_EQ(f(o + kChildSize), s.size);
        EXPECT_EQ(load32(o + kChildColour), table_word(s.colours, 0));
        // The product is formed in double, truncated toward zero and cut to its low 16 bits, so a
        // negative spin wraps: -3 is stored as 0xFFFD.
        const double product = (-1.75 + static_cast<double>(f(kSpinBias))) * static_cast<double>(f(kSpinScale));
        EXPECT_EQ(load16(o + kChildAngleStep), static_cast<uint16_t>(static_cast<int32_t>(std::trunc(product))));
        EXPECT_EQ(load16(o + kChildAngle), 0x1234u);
        Vec3 v{0.5f, -0.25f, 2};
        for (float& x : v) x = mul_f32(x, f(kDamping));
        // The lift comes after the damping but before the slowing, so it is slowed too: y ends as
        // (-0.25 * damping + lift) * slowing, rounded at each step.
        v[1] = add_f32(v[1], f(kLift));
        for (float& x : v) x = mul_f32(x, f(s.slowing));
        EXPECT_EQ(get_vec(o + kChildVel), v);
        ASSERT_EQ(calls().size(), before + 1);
        EXPECT_EQ(calls().back().va, gva::RandomSpread);
        EXPECT_EQ(calls().back().argf(0), 2.0f);
    }
}

// Through the group tick: the init at age 0 and updates at ages 1 to L, each taking colour entry
// a, growing, damped and lifted; the update at L marks the spark, which is then released, after
// L + 1 callbacks (11 for the limit 10, 26 for 25).
TEST_F(FxSpinDampTest, ASparkTakesTheColourOfEachAgeAndEndsAfterItsLimit) {
    for (const Spark& s : kSparks) {
        SCOPED_TRACE(testing::Message() << std::hex << s.update);
        record_through(s.init, 1);
        record_through(s.update, 1);
        const GuestVa g = kit(callback("group"), {{s.init, s.update}});
        store32(kCurrentGroup, g);
        const GuestVa o = spark(g);
        // The kit holds a single init and update pair, which serves kind 0, so the kind given by
        // spark() is replaced.
        store8(o + kChildKind, 0);
        const size_t from = calls().size();
        unsigned frame = 0;
        float size = s.size;
        Vec3 v{};
        // The bound of 40 lies above the longest life, 26 frames, and ends the loop if a spark is
        // never released.
        while (!chain(g).empty() && frame < 40) {
            frames(g, 1);
            ++frame;
            // Frame 1 runs the init, whose results become the starting point here; the other test
            // checks their values.
            if (frame == 1) {
                size = f(o + kChildSize);
                v = get_vec(o + kChildVel);
                continue;
            }
            const int16_t age = static_cast<int16_t>(frame - 1);
            size = add_f32(size, f(s.growth));
            for (float& x : v) x = mul_f32(x, f(kDamping));
            v[1] = add_f32(v[1], f(kLift));
            // In the last frame the spark has already been released, yet its record still holds
            // the values of its final update.
            EXPECT_EQ(load32(o + kChildColour), table_word(s.colours, age)) << age;
            EXPECT_EQ(f(o + kChildSize), size) << age;
            EXPECT_EQ(get_vec(o + kChildVel), v) << age;
        }
        EXPECT_EQ(calls_of(s.init).size(), 1u);
        EXPECT_EQ(calls_of(s.update).size(), static_cast<size_t>(s.limit));
        EXPECT_EQ(frame, static_cast<unsigned>(s.limit) + 1);
        EXPECT_EQ(load16(o + kChildAge), static_cast<uint16_t>(s.limit));  // released, not stepped
        EXPECT_EQ(free_list().front(), o);
        std::vector<uint32_t> marked;
        // The scan starts at this spark's first call, because earlier rows have left marks of
        // their own in the log.
        for (size_t i = from; i < calls().size(); ++i)
            if (calls()[i].va == gva::SetPoolObjectFlag38) marked.push_back(calls()[i].args[0]);
        EXPECT_EQ(marked, std::vector<uint32_t>{o});
    }
}
}  // namespace
