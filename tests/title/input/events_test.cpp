// Control events of the frame step: press and release states, last edges, taps, auto-repeat,
// the button masks, and pads that leave and come back.
#include "tests/title/input/input_fixture.h"

GUEST_EXTERN(PadGetButtonMask2, 0x019609)
GUEST_EXTERN(PadGetLastEdge, 0x01A90C)
GUEST_EXTERN(PadGetTapCount, 0x01B157)
GUEST_EXTERN(PadSetTap, 0x01B07B)
GUEST_EXTERN(PadSetRepeat, 0x01AF41)

namespace {
class EventsTest : public ConnectedPadTest {
protected:
    void hold_a(bool on) { model.port[0].analog[0] = on ? 255 : 0; }
    // One frame with A pressed or released; the state word of A after it.
    uint32_t step_a(bool on) {
        hold_a(on);
        frame();
        return state(0, 0);
    }
};
}  // namespace

TEST_F(EventsTest, PressHoldAndReleaseWithTheLastEdge) {
    EXPECT_EQ(step_a(true), 2u);  // frame N
    EXPECT_EQ(call_guest(gva::PadGetLastEdge, {0, 0}), 0u);
    EXPECT_EQ(step_a(true), 0u);
    EXPECT_EQ(call_guest(gva::PadGetLastEdge, {0, 0}), 2u);
    EXPECT_EQ(step_a(true), 0u);
    EXPECT_EQ(step_a(false), 1u);
    EXPECT_EQ(call_guest(gva::PadGetLastEdge, {0, 0}), 2u);
    EXPECT_EQ(step_a(false), 0u);
    EXPECT_EQ(call_guest(gva::PadGetLastEdge, {0, 0}), 1u);
}

TEST_F(EventsTest, AxisEventsLeaveTheDeadZone) {
    model.port[0].axes[0] = 32767;
    frame();
    EXPECT_EQ(state(0, 26), 2u);
    model.port[0].axes[0] = 0;
    frame();
    EXPECT_EQ(state(0, 26), 1u);
}

TEST_F(EventsTest, TapCountsByMode) {
    struct Row {
        const char* name;
        uint32_t mode;
        std::vector<unsigned> gaps;      // frames between successive presses (one frame each)
        std::vector<unsigned> expected;  // tap count in the frame of each press
    };
    const Row rows[] = {
        {"mode 1", 1, {0, 5, 5, 17}, {0, 1, 2, 0}},
        {"mode 2 alternates", 2, {0, 5, 5, 5}, {0, 1, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        call_guest_v(gva::PadSetTap, {0, 0, 16, row.mode});
        for (size_t i = 0; i < row.gaps.size(); ++i) {
            for (unsigned f = 1; f < row.gaps[i]; ++f) step_a(false);
            step_a(true);
            EXPECT_EQ(call_guest(gva::PadGetTapCount, {0, 0}), row.expected[i]) << "press " << i;
            step_a(false);
        }
        for (unsigned f = 0; f < 20; ++f) step_a(false);
    }
}

TEST_F(EventsTest, TapMode0ShowsTheCountForOneFrame) {
    call_guest_v(gva::PadSetTap, {0, 0, 16, 0});
    step_a(true);
    step_a(false);
    step_a(true);
    EXPECT_EQ(call_guest(gva::PadGetTapCount, {0, 0}), 1u);
    step_a(true);
    EXPECT_EQ(call_guest(gva::PadGetTapCount, {0, 0}), 0u);
    EXPECT_EQ(load8(rec(0) + pad::kTapTimer), 0u);
}

TEST_F(EventsTest, AutoRepeatWhileHeld) {
    struct Row {
        unsigned interval;
        std::vector<unsigned> press_frames;
    };
    for (const Row& row : {Row{5, {0, 20, 25, 30}}, Row{0, {0, 20}}}) {
        SCOPED_TRACE(row.interval);
        call_guest_v(gva::PadSetRepeat, {0, 0, 20, row.interval});
        std::vector<unsigned> presses;
        for (unsigned f = 0; f <= 34; ++f)
            if (step_a(true) == 2) presses.push_back(f);
        EXPECT_EQ(presses, row.press_frames);
        EXPECT_EQ(step_a(false), 1u);
        EXPECT_EQ(load8(rec(0) + pad::kRepeatCountdown), 0u);
    }
}

TEST_F(EventsTest, MasksFollowStatesAndLowBits) {
    hold_a(true);
    frame();
    EXPECT_EQ(call_guest(gva::PadGetStateMask, {0, 2}), 0x0001u);
    EXPECT_EQ(call_guest(gva::PadGetButtonMask, {0}), 0x0001u);
    model.port[0].analog[6] = 101;  // raw trigger: bit 8 follows its low bit
    frame();
    EXPECT_EQ(call_guest(gva::PadGetStateMask, {0, 2}), 0x0100u);
    EXPECT_EQ(call_guest(gva::PadGetButtonMask, {0}), 0x0101u);
    EXPECT_EQ(call_guest(gva::PadGetButtonMask2, {0}), 0x0101u);
    model.port[0].analog[6] = 100;
    frame();
    EXPECT_EQ(call_guest(gva::PadGetStateMask, {0, 0}), 0xFFFFu);
    EXPECT_EQ(call_guest(gva::PadGetButtonMask, {0}), 0x0001u);
    EXPECT_EQ(call_guest(gva::PadGetButtonMask, {1}), 0u);  // no device
}

TEST_F(EventsTest, RemovedPadFreezesAndComesBackWithoutAPress) {
    step_a(true);
    step_a(true);
    model.remove(0);
    frame();
    EXPECT_EQ(type(0), 0u);
    EXPECT_EQ(state(0, 0), 0u);
    EXPECT_EQ(current(0, 0), 0u);
    EXPECT_EQ(current(0, 26), 128u);
    EXPECT_EQ(call_guest(gva::PadGetButtonMask, {0}), 0u);
    EXPECT_EQ(call_guest(gva::PadGetStateMask, {0, 0}), 0u);
    store32(rec(0) + pad::kState, 7);  // words stay as they are while the pad is away
    frame();
    EXPECT_EQ(state(0, 0), 7u);
    model.insert(0);
    frame();  // A still held
    EXPECT_EQ(state(0, 0), 0u);
    EXPECT_EQ(current(0, 0), 255u);
}

TEST_F(EventsTest, Controls18To25AreNotEvaluated) {
    set_flags(1);
    for (unsigned c = 18; c < 26; ++c) store32(rec(0) + pad::kState + 4 * c, 5);
    model.port[0].buttons = kDpadLeft;
    frame();
    EXPECT_EQ(current(0, 21), 0u);
    for (unsigned c = 18; c < 26; ++c) EXPECT_EQ(state(0, c), 5u) << c;
    EXPECT_EQ(state(0, 10), 2u);
}
