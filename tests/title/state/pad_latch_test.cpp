// The pad latch and the pad questions over the scripted pads.
#include <vector>

#include "tests/title/state/state_fixture.h"

namespace {
constexpr GuestVa kLatched = 0x3B912C, kLastDownMask = 0x3B9148, kLastDownGuard = 0x3B914C;
constexpr uint32_t kA = 0x0001, kB = 0x0040, kStart = 0x8000;

class PadLatchTest : public StateTest {
protected:
    void latch() { call_guest(gva::LatchPadButtonMasks, {}); }
    // Yields 1 when the pad's buttons under the mask are nonzero and differ from its latched word,
    // otherwise 0. Asking changes no latched word, so only latch() ends a press.
    uint32_t pressed(uint32_t pad, uint32_t mask) { return call_guest(gva::PadMaskPressed, {pad, mask}); }

    ScriptedPads pads;
};

TEST_F(PadLatchTest, TheLatchStoresTheFourMasksInOrder) {
    pads.pad[0].down = kA;
    pads.pad[1].down = kA | kB;
    pads.pad[2].down = kStart;
    pads.pad[3].down = kB;
    // Pad 3 has kB down as well, so the 0 expected in its word can only come from its type.
    pads.pad[3].type = 2;  // no buttons: reads 0
    latch();
    EXPECT_EQ(pads.button_queries, (std::vector<uint32_t>{0, 1, 2, 3}));
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(load32(kLatched + 4 * p), (std::vector<uint32_t>{kA, kA | kB, kStart, 0}[p]));
}

TEST_F(PadLatchTest, APressCountsUntilALatchHasSeenIt) {
    pads.pad[0].down = kA;
    EXPECT_EQ(pressed(0, kA), 1u) << "before the first latch the latched words are 0";
    EXPECT_EQ(pressed(0, kA), 1u) << "every question of one update sees the same latch";
    latch();
    EXPECT_EQ(pressed(0, kA), 0u) << "held alone after the latch saw it";
    pads.pad[0].down = 0;
    EXPECT_EQ(pressed(0, kA), 0u);
    // This latch runs with nothing down and takes the word back to 0. Without it the word would
    // still be kA, and the next press would equal it and answer 0.
    latch();
    pads.pad[0].down = kA;
    EXPECT_EQ(pressed(0, kA), 1u) << "pressed again";
}

// The masked buttons are compared with the pad's whole latched word.
TEST_F(PadLatchTest, AHeldButtonReportsAgainWhenTheLatchedWordHoldsMore) {
    pads.pad[0].down = kA | kStart;
    latch();
    // The masked value 0x0001 differs from the latched 0x8001, so the answer is 1. With both
    // buttons in the mask the two values are equal and the next answer is 0.
    EXPECT_EQ(pressed(0, kA), 1u) << "another control outside the mask was down at the latch";
    EXPECT_EQ(pressed(0, kA | kStart), 0u);

    pads.pad[0].down = kA | kB;
    latch();
    EXPECT_EQ(pressed(0, kA | kB), 0u);
    pads.pad[0].down = kA;
    // What is left under the mask is 0x0001 against a latched 0x0041, so letting kB go gives 1
    // although nothing new went down.
    EXPECT_EQ(pressed(0, kA | kB), 1u) << "one of two held buttons of the mask let go";
}

TEST_F(PadLatchTest, EachPadFollowsItsOwnLatchedWord) {
    pads.pad[1].down = kB;
    EXPECT_EQ(pressed(0, kB), 0u);
    EXPECT_EQ(pressed(1, kB), 1u);
    latch();
    EXPECT_EQ(pressed(1, kB), 0u);
    EXPECT_EQ(pads.button_queries.back(), 1u);
}

TEST_F(PadLatchTest, MaskZeroAndPadsWithoutButtonsAnswerZero) {
    pads.pad[0].down = 0xFFFF;
    // Buttons and state are both filled, so the two zeros below come from the zero mask alone.
    pads.pad[0].in_state_2 = 0xFFFF;
    EXPECT_EQ(pressed(0, 0), 0u);
    EXPECT_EQ(call_guest(gva::AnyPadStateMask, {0}), 0u);

    for (const uint32_t type : {0u, 2u, 8u, 12u}) {
        SCOPED_TRACE(type);
        // Every pad gets matching buttons and state bits and no latch has run, so only the type
        // can turn the four answers to 0.
        for (auto& p : pads.pad) p = {type, kA | kB, kA | kB};
        EXPECT_EQ(pressed(2, kA), 0u);
        EXPECT_EQ(call_guest(gva::AnyPadButtonDown, {2}), 0u);
        EXPECT_EQ(call_guest(gva::AnyPadStateMask, {kA}), 0u);
        EXPECT_EQ(call_guest(gva::AnyPadState, {}), 0u);
    }
}

TEST_F(PadLatchTest, TheMaskQuestionAsksEveryPadTheOtherStopsAtTheFirst) {
    pads.pad[1].in_state_2 = kB;
    EXPECT_EQ(call_guest(gva::AnyPadStateMask, {kB | kA}), 1u);
    // Pad 1 already meets the mask, yet pads 2 and 3 are still asked. AnyPadState below stops
    // after pad 1 and reaches pad 3 only when no pad answers.
    EXPECT_EQ(pads.state_queries, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(pads.states_asked, (std::vector<uint32_t>{2, 2, 2, 2}));
    pads.state_queries.clear();
    EXPECT_EQ(call_guest(gva::AnyPadStateMask, {kA}), 0u) << "no pad's state mask meets the mask";
    pads.state_queries.clear();

    EXPECT_EQ(call_guest(gva::AnyPadState, {}), 1u);
    EXPECT_EQ(pads.state_queries, (std::vector<uint32_t>{0, 1}));
    pads.pad[1].in_state_2 = 0;
    pads.state_queries.clear();
    EXPECT_EQ(call_guest(gva::AnyPadState, {}), 0u);
    EXPECT_EQ(pads.state_queries, (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST_F(PadLatchTest, AnyButtonDownKeepsItsMaskWord) {
    // Bit 0 of the guard marks the mask word as filled. It starts clear with bits 1 and 2 set, so
    // the 0x7 expected later shows that the call sets its own bit and keeps the others.
    store32(kLastDownGuard, 0x6);
    pads.pad[2].down = kStart;
    EXPECT_EQ(call_guest(gva::AnyPadButtonDown, {0xFFFFFF02}), 1u) << "the pad index is its low byte";
    EXPECT_EQ(pads.button_queries, (std::vector<uint32_t>{2, 2})) << "the first call fills the word once more";
    EXPECT_EQ(load32(kLastDownMask), kStart);
    EXPECT_EQ(load32(kLastDownGuard), 0x7u);

    pads.pad[2].down = 0;
    // The guard bit is now set, so this call asks the pad just once, which makes three queries in
    // total, and it still rewrites the mask word, here to 0.
    EXPECT_EQ(call_guest(gva::AnyPadButtonDown, {2}), 0u);
    EXPECT_EQ(pads.button_queries.size(), 3u);
    EXPECT_EQ(load32(kLastDownMask), 0u);
}
}  // namespace
