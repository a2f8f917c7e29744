// The floor-spot step over a table of ages and heights (the overlay mark faked), and the still
// kind: both members of its start, and its step over every age to its end.
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxDampFloorSpotStep, 0x1195D0)
GUEST_EXTERN(FxStillColourStart_1196A6, 0x1196A6)
GUEST_EXTERN(FxEveryThirdColourStep, 0x1196C6)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;

namespace {
constexpr GuestVa kDamping = 0x2313E8, kColours = 0x235C68, kShrink = 0x2311D8;
constexpr GuestVa kStillColours = 0x235CE8, kPathBurstColour = 0x236914;
constexpr uint32_t kGroundBits = 0xC1400000;  // -12.0
using fx_test::kFallColour;
using fx_test::kFallSize;

class FxFloorSpotTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        record_through(gva::Vec4Zero, 1);
        record(gva::FxStampOverlayMark, 1, {}, {0});
        // The shrink is the math core's zero in the title; any other value shows it is taken.
        put_floats({kDamping, kShrink});
        put_words(kColours, 31);
        put_words(kStillColours, 22);
        put_words(kPathBurstColour, 1);
        group = new_group(kFlagOwnPos);
    }
    GuestVa particle(uint8_t kind, int16_t age, float y) const {
        const GuestVa o = faller(group, kind, age, y);
        store32(o + kChildVel + 12, 0x77777777);
        return o;
    }
    GuestVa group = 0;
};

// Odd ages: nothing, below the ground too. Even ages: the damping, then below the ground
// (strictly) a kind-3 copy at the ground height with the velocity just damped, the stamp and the
// mark, colour and size left; above it the colour of the age, the shrink, the end at 30.
TEST_F(FxFloorSpotTest, TheFloorSpotStepActsOnEvenAgesAndSpotsTheGround) {
    const struct {
        int16_t age;
        float y;
    } cases[] = {{1, -20}, {29, 5}, {2, 5}, {28, 5}, {30, 5}, {4, -12.0f}, {4, -12.5f}, {30, -100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " y " << c.y);
        const GuestVa o = particle(1, c.age, c.y);
        const std::vector<uint32_t> before = record_words(o);
        const size_t from = calls().size();
        run(gva::FxDampFloorSpotStep, o);
        if (c.age % 2 != 0) {
            EXPECT_TRUE(order_since(from).empty());
            EXPECT_EQ(record_words(o), before);
            continue;
        }
        const Vec3 damped = times(fx_test::kFallVel, kDamping);
        EXPECT_EQ(get_vec(o + kChildVel), damped);
        EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, c.y, 6}));
        if (c.y < -12.0f) {
            ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::TakePoolObjectEx, gva::FxStampOverlayMark,
                                                               gva::SetPoolObjectFlag38}));
            EXPECT_EQ(calls()[from].args, (std::vector<uint32_t>{o, 3, kGroundBits}));
            EXPECT_EQ(calls()[from + 1].args, std::vector<uint32_t>{o});
            EXPECT_EQ(load32(o + kChildColour), kFallColour);
            EXPECT_EQ(f(o + kChildSize), kFallSize);
            const GuestVa copy = chain(group)[0];
            EXPECT_EQ(load8(copy + kChildKind), 3u);
            EXPECT_EQ(get_vec(copy + kChildPos), (Vec3{4, -12.0f, 6}));
            EXPECT_EQ(get_vec(copy + kChildVel), damped);
            EXPECT_EQ(load32(copy + kChildColour), kFallColour);
            EXPECT_EQ(f(copy + kChildSize), kFallSize);
            EXPECT_EQ(load8(o + kChildMark) & 1, 1u);
            continue;
        }
        EXPECT_EQ(load32(o + kChildColour), table_word(kColours, c.age));
        EXPECT_EQ(f(o + kChildSize), add_f32(kFallSize, -f(kShrink)));
        const bool ends = c.age >= 30;
        EXPECT_EQ(order_since(from), ends ? std::vector<GuestVa>{gva::SetPoolObjectFlag38} : std::vector<GuestVa>{});
        EXPECT_EQ(load8(o + kChildMark) & 1, ends ? 1u : 0u);
    }
    for (const GuestVa draw : {gva::NextRandom, gva::RandomSpread, gva::ChancePercent})
        EXPECT_TRUE(calls_of(draw).empty());
}

// Both members of the start clear the velocity slot's four words and give their own colour word.
TEST_F(FxFloorSpotTest, BothStillStartsStopTheParticleWithTheirColour) {
    const struct {
        GuestVa va, colour;
    } members[] = {{gva::FxStillColourStart_1196A6, kStillColours}, {gva::FxStillColourStart_11C699, kPathBurstColour}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const GuestVa o = particle(0, 0, 5);
        const size_t from = calls().size();
        run(m.va, o);
        ASSERT_EQ(order_since(from), std::vector<GuestVa>{gva::Vec4Zero});
        EXPECT_EQ(calls()[from].args, std::vector<uint32_t>{o + kChildVel});
        for (uint32_t w = 0; w < 16; w += 4) EXPECT_EQ(load32(o + kChildVel + w), 0u) << w;
        EXPECT_EQ(load32(o + kChildColour), table_word(m.colour, 0));
        EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, 5, 6}));
    }
}

// The still step acts on ages 3, 6, ... 21 only: entry 18 without a mark, entry 21 with one.
TEST_F(FxFloorSpotTest, TheStillStepColoursEveryThirdAgeAndEndsAt21) {
    const GuestVa o = particle(0, 1, 5);
    for (int16_t age = 1; age <= 21; ++age) {
        SCOPED_TRACE(age);
        store16(o + kChildAge, static_cast<uint16_t>(age));
        const uint32_t colour = load32(o + kChildColour);
        const size_t from = calls().size();
        run(gva::FxEveryThirdColourStep, o);
        EXPECT_EQ(load32(o + kChildColour), age % 3 == 0 ? table_word(kStillColours, age) : colour);
        EXPECT_EQ(order_since(from), age == 21 ? std::vector<GuestVa>{gva::SetPoolObjectFlag38} : std::vector<GuestVa>{});
        EXPECT_EQ(load8(o + kChildMark) & 1, age == 21 ? 1u : 0u);
    }
}
}  // namespace
