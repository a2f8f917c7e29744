// The facing, mirroring, flag and small animation events.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"

using namespace match_test;
using namespace player_record;

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
// Event 195's case table and the four case blocks in the order they lie in the routine.
constexpr GuestVa kTargetCases = 0x08E6D2;
// Distinct labels for the table entries; two selectors may share a block, as 2 and 5 do with the
// one that does nothing.
constexpr GuestVa kCaseSlot3 = 0x08E610, kCaseNothing = 0x08E640, kCaseCentre = 0x08E660, kCaseBall = 0x08E690;

// Gives the owner, player 7 and the ball positions whose offsets produce different fake angles, so
// the heading left behind tells which target event 195 chose.
class FacingEventTest : public AnimEventTest {
protected:
    void SetUp() override {
        AnimEventTest::SetUp();
        // The selector values 1..5, permuted against the blocks' order.
        write_jump_labels(kTargetCases, {kCaseCentre, kCaseNothing, kCaseBall, kCaseSlot3, kCaseNothing});
        // The angle tells which vector it was asked for: 1000 x + z.
        calls.fake_f(gva::Vec3AngleXZ, 1, [](const GuestCall& c) {
            // Reads x and z but not y, so the height differences in the positions below cannot
            // change a result.
            return 1000.0 * guest_load<float>(c.word(0)) + guest_load<float>(c.word(0) + 8);
        });
        set_position(owner(), 1.0f, 5.0f, 2.0f);
        set_position(player(7), 4.0f, 0.0f, 9.0f);
        put_vec(kBallState, 11.0f, 3.0f, -2.0f);
    }
    // The heading starts at -7.0, a value none of the targets gives, so finding it afterwards
    // means the event stored nothing.
    static float turned(uint32_t selector) {
        guest_store<float>(owner() + kHeading, -7.0f);
        EXPECT_EQ(run_event(gva::OnAnimEvent195, {selector}), 0u);
        return f(owner() + kHeading);
    }
};
// Target minus owner at (1, 2) in x and z: the ball at (11, -2) gives (10, -4) and 9996, the
// centre (-1, -2) and -1002, player 7 at (4, 9) gives (3, 7) and 3007.
constexpr float kToBall = 1000.0f * 10.0f - 4.0f, kToCentre = 1000.0f * -1.0f - 2.0f, kToSlot3 = 1000.0f * 3.0f + 7.0f;
}  // namespace

TEST_F(FacingEventTest, Event195TurnsTowardTheTargetOfTheSelector) {
    set_slot(3, 7);
    struct Case {
        uint32_t selector;
        float heading;
    };
    // Selectors outside 1..5, including 0 and -1, fall back to the ball instead of leaving the
    // heading alone.
    for (const Case c : {Case{1, kToCentre}, Case{2, -7.0f}, Case{3, kToBall}, Case{4, kToSlot3}, Case{5, -7.0f},
                         Case{0, kToBall}, Case{6, kToBall}, Case{0xFFFFFFFF, kToBall}})
        EXPECT_EQ(turned(c.selector), c.heading) << "selector " << static_cast<int32_t>(c.selector);
}

TEST_F(FacingEventTest, Event195WithSlot3EmptyLeavesTheHeading) {
    set_slot(3, kNoPlayer);
    EXPECT_EQ(turned(4), -7.0f);
    // The two sides of eleven use indices 0..21, so 22 is the first one past the end.
    set_slot(3, 22);  // no player record either
    EXPECT_EQ(turned(4), -7.0f);
}

// Bit 0x10 of the word at +16 is set in both channels by the first run and cleared by the second.
TEST_F(FacingEventTest, Event187SwitchesEveryChannelToTheOppositeOfTheRunningOne) {
    const GuestVa second = kEventChannel + 80;
    // Two channels, 80 bytes apart. Their masks at +20 differ but are both nonzero, so both must
    // switch.
    store32(kEventController + 168, 2);
    store16(kEventChannel + 20, 1);
    store16(second + 20, 0x0600);
    run_event(gva::OnAnimEvent187);
    EXPECT_EQ(load32(kEventChannel + 16) & 0x10, 0x10u);
    EXPECT_EQ(load32(second + 16) & 0x10, 0x10u);
    run_event(gva::OnAnimEvent187);
    EXPECT_EQ(load32(kEventChannel + 16) & 0x10, 0u);
    EXPECT_EQ(load32(second + 16) & 0x10, 0u);
    // A channel whose part mask is 0 keeps its bit.
    store16(second + 20, 0);
    store32(second + 16, 0x11);
    run_event(gva::OnAnimEvent187);
    EXPECT_EQ(load32(second + 16), 0x11u);
}

// Event 193 adds bits, 0x0F0 with 0x301 giving 0x3F1, and event 194 takes them away, 0x3F1 without
// 0x0A0 giving 0x351. An argument of 0 changes nothing in either.
TEST_F(FacingEventTest, FlagWordsAndStores) {
    const GuestVa p = owner();
    store32(p + kFlags, 0x0F0);
    for (GuestVa h : {gva::OnAnimEvent193, gva::OnAnimEvent194}) run_event(h, {0});
    EXPECT_EQ(load32(p + kFlags), 0x0F0u);
    run_event(gva::OnAnimEvent193, {0x301});
    EXPECT_EQ(load32(p + kFlags), 0x3F1u);
    run_event(gva::OnAnimEvent194, {0x0A0});
    EXPECT_EQ(load32(p + kFlags), 0x351u);
    store32(p + 640, 0x5A5A5A5A);
    // The first argument must not land in the word at +640; the second and third go to +644 and
    // +648. The NaN pattern shows that the words are copied bit for bit.
    run_event(gva::OnAnimEvent197, {0xAAAA, 0x7FC00001, 0xFFFFFFFE});
    EXPECT_EQ(words(p + 640, 4), (std::vector<uint32_t>{0x5A5A5A5A, 0x7FC00001, 0xFFFFFFFE, 0}));
}

// The owner's record goes in front of the event's three words, which must arrive unchanged,
// including the NaN pattern's low bit.
TEST_F(FacingEventTest, Event185HandsItsThreeWordsToTheScaling) {
    calls.fake(gva::ScalePlayerVec284, 4);
    run_event(gva::OnAnimEvent185, {fw(1.5f), fw(-2.0f), 0x7FC00001});
    ASSERT_EQ(calls.count(gva::ScalePlayerVec284), 1u);
    EXPECT_EQ(calls.of(gva::ScalePlayerVec284)[0].words, (std::vector<uint32_t>{owner(), fw(1.5f), fw(-2.0f), 0x7FC00001}));
}
