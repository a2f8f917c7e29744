// The pad records' start-up and the poll: library calls, control bytes, direction merge and
// the feedback of the motor levels.
#include <cmath>

#include "tests/title/input/input_fixture.h"
#include "title/console/usb/usb_names.h"
#include "title/input/input_names.h"

// Each test scripts a model of the USB library, runs the title's pad code with init() and frame(),
// and then reads the result out of guest memory. A port marked present before init() is opened by
// the start-up; a later change reaches the title through model.insert() or model.remove() and
// takes effect in the next frame(). What comes back is seen in three places: the control bytes of
// a pad's record, the device block of its port, and the model's log of library calls. Tests that
// check the log clear it just before the frame they are about.
GUEST_EXTERN(GetInputFlags, 0x01C42B)
GUEST_EXTERN(PadButtonsToAxis, 0x01B702)
GUEST_EXTERN(PadAxisToButtons, 0x01B81E)
GUEST_EXTERN(PadClearTypes, 0x01A436)

namespace {
// One scripted state and the controls it is checked on; controls that a row doesn't list are not
// checked. By the rows below, analog bytes 0 and 5 feed controls 0 and 5, bytes 6 and 7 feed the
// triggers 8 and 9, and the four axes feed controls 26 to 29.
struct PollRow {
    const char* name;
    uint32_t flags;
    uint16_t buttons;
    std::array<uint8_t, 8> analog;
    std::array<int16_t, 4> axes;
    std::vector<std::pair<unsigned, unsigned>> expect;  // (control, byte)
};

// The stick byte as the title computes it from the constants of the fixture.
unsigned stick_byte(int16_t axis) {
    // The division truncates toward zero, and the value passes through a signed integer because
    // converting a negative double straight to unsigned is undefined. The mask then keeps the low
    // byte.
    return static_cast<unsigned>(static_cast<int32_t>(std::trunc((axis + double{kStickBias}) / kStickDivisor + kStickOffset))) & 0xFF;
}
}  // namespace

TEST_F(InputTest, PollTurnsScriptedStatesIntoControlBytes) {
    const std::array<uint8_t, 8> none{};
    const std::array<int16_t, 4> rest{};
    // Face buttons turn digital at 16: 15 gives 0 and 16 gives 255. Triggers keep their analog
    // value until flag 2 applies the same threshold to them. Flag 1 merges d-pad and left stick in
    // both directions: left alone puts axes 21 and 32 at 0, left with right cancels to 128, and a
    // stick pushed right presses button 11.
    const PollRow rows[] = {
        {"analog A 15", 0, 0, {15}, rest, {{0, 0}}},
        {"analog A 16", 0, 0, {16}, rest, {{0, 255}}},
        {"analog white 200, start", 0, kStart, {0, 0, 0, 0, 0, 200}, rest, {{5, 255}, {6, 255}, {7, 0}}},
        {"left trigger 100", 0, 0, {0, 0, 0, 0, 0, 0, 100}, rest, {{8, 100}, {9, 0}}},
        {"left trigger 100, digital triggers", 2, 0, {0, 0, 0, 0, 0, 0, 100, 15}, rest, {{8, 255}, {9, 0}}},
        {"d-pad left, merge on", 1, kDpadLeft, none, rest, {{21, 0}, {22, 128}, {32, 0}, {33, 128}, {10, 255}, {11, 0}}},
        {"d-pad left and right, merge on", 1, kDpadLeft | kDpadRight, none, rest, {{21, 128}, {32, 128}}},
        {"d-pad up, merge on", 1, kDpadUp, none, rest, {{22, 255}, {33, 255}, {12, 255}, {13, 0}}},
        {"left stick right, merge on", 1, 0, none, {32767, 0, 0, 0}, {{32, 255}, {33, 128}, {11, 255}, {10, 0}}},
        {"d-pad left, merge off", 0, kDpadLeft, none, rest, {{21, 0}, {22, 0}, {32, 128}, {33, 128}, {10, 255}}},
        {"sticks", 0, 0, none, {-32768, 0, 32767, -1}, {{26, stick_byte(-32768)}, {27, stick_byte(0)}, {28, stick_byte(32767)}, {29, stick_byte(-1)}, {30, 128}, {31, 128}}},
    };
    // Fixed numbers pin the helper at both ends and the centre, so a wrong fixture constant can't
    // slip into the expected bytes unnoticed.
    EXPECT_EQ(stick_byte(-32768), 0u);
    EXPECT_EQ(stick_byte(0), 128u);
    EXPECT_EQ(stick_byte(32767), 255u);
    model.port[1].present = true;
    init();
    // All rows share one start-up, so each frame must also replace what the row before left
    // behind: with merging off, control 22 is back at 0 although the d-pad up row had raised it to
    // 255. The checks after the loop read the state of the last row, so "sticks" has to stay last.
    for (const PollRow& row : rows) {
        SCOPED_TRACE(row.name);
        set_flags(row.flags);
        model.port[1].buttons = row.buttons;
        model.port[1].analog = row.analog;
        model.port[1].axes = row.axes;
        frame();
        for (auto [c, v] : row.expect) EXPECT_EQ(current(1, c), v) << "control " << c;
        EXPECT_EQ(call_guest(gva::PadGetControl, {1, 0}), current(1, 0));
    }
    // The block keeps the state read, with the float copies of the axes.
    EXPECT_EQ(load_s16(block(1) + pad::kDevAxes), -32768);
    // Offset 8 is the third float, the axis scripted as 32767.
    EXPECT_EQ(guest_load<float>(block(1) + pad::kDevAxisFloats + 8), (32767 + kStickBias) / kStickFloatDiv);
}

TEST_F(InputTest, NoPadAtStartUpLeavesEveryRecordAtRest) {
    init();
    frame();
    frame();
    for (unsigned p = 0; p < 4; ++p) {
        EXPECT_EQ(call_guest(gva::PadGetType, {p}), 0u);
        // Buttons and the d-pad axes, 0 to 25, rest at 0, while the stick axes, 26 to 33, rest at
        // their centre of 128.
        for (unsigned c = 0; c < 34; ++c) EXPECT_EQ(call_guest(gva::PadGetControl, {p, c}), c < 26 ? 0u : 128u);
        EXPECT_EQ(load32(rec(p) + pad::kStickList), pad::kStickPairList);
    }
    EXPECT_EQ(call_guest(gva::PadGetType, {4}), 0u);
    EXPECT_EQ(call_guest(gva::PadGetControl, {4, 0}), 0u);
    // Control 34 is the first index out of range. Its neighbour 33 rests at 128, so the 0 here
    // comes from the range check.
    EXPECT_EQ(call_guest(gva::PadGetControl, {0, 34}), 0u);
    // Only the low byte of an argument counts.
    EXPECT_EQ(call_guest(gva::PadGetControl, {0x100, 0x11A}), 128u);
    for (const auto& c : model.calls) EXPECT_NE(c.what, "open");
}

TEST_F(InputTest, StartUpOpensConnectedPortsWithTheTypeRecord) {
    model.port[2].present = true;
    init();
    EXPECT_EQ(model.names(), (std::vector<std::string>{"startup", "mask", "open", "caps"}));
    EXPECT_EQ(model.calls[1].arg[0], kUsbPadTypeRecord);
    const auto& open = model.calls[2];
    EXPECT_EQ(open.arg[0], kUsbPadTypeRecord);
    EXPECT_EQ(open.arg[1], 2u);
    EXPECT_EQ(open.arg[2], 0u);
    EXPECT_EQ(open.arg[3], 0u);
    // The capabilities are read straight into the port's device block.
    EXPECT_EQ(model.calls[3].arg[1], block(2) + pad::kDevCaps);
    EXPECT_EQ(load32(block(2) + pad::kDevHandle), model.handle[2]);
    EXPECT_EQ(type(2), 9u);
    EXPECT_EQ(type(0), 0u);

    // With the start-up calls dropped, entry 0 of the log is the first call of the poll: it asks
    // for changes before anything else.
    model.clear();
    frame();
    ASSERT_FALSE(model.calls.empty());
    EXPECT_EQ(model.calls[0].what, "changes");
    EXPECT_EQ(model.calls[0].arg[0], kUsbPadTypeRecord);
}

TEST_F(InputTest, TypeFollowsTheCapabilitiesSubtype) {
    for (uint8_t subtype : {uint8_t{2}, uint8_t{1}, uint8_t{3}}) {
        model.port[0].present = true;
        model.port[0].subtype = subtype;
        // The subtype has to be in the model before the start-up reads the capabilities, so each
        // pass starts up again.
        init();
        frame();
        EXPECT_EQ(type(0), subtype == 2 ? 10u : 9u) << int{subtype};
    }
}

TEST_F(InputTest, RemovalAndInsertionInOnePollReopenThePort) {
    model.port[3].present = true;
    init();
    // The handle is noted before the removal, since the close must name this one and not the one
    // the reopening hands out.
    const uint32_t first = model.handle[3];
    store8(rec(3) + pad::kMotorLevel, 9);
    model.remove(3);
    model.insert(3);
    model.clear();
    frame();
    EXPECT_EQ(model.names(), (std::vector<std::string>{"changes", "close", "open", "caps", "state", "feedback"}));
    EXPECT_EQ(model.calls[1].arg[0], first);
    EXPECT_NE(model.handle[3], first);
    EXPECT_EQ(load32(block(3) + pad::kDevHandle), model.handle[3]);
    EXPECT_EQ(load32(rec(3) + pad::kMotorAvailable), 1u);
    EXPECT_EQ(type(3), 9u);

    model.remove(3);
    frame();
    EXPECT_EQ(type(3), 0u);
    EXPECT_EQ(load32(block(3) + pad::kDevHandle), 0u);
    // The availability words lie four bytes apart, one for each motor, so this is the second
    // motor's.
    EXPECT_EQ(load32(rec(3) + pad::kMotorAvailable + 4), 0u);
}

TEST_F(InputTest, InsertionOverAnOpenHandleClosesItFirst) {
    model.port[0].present = true;
    init();
    const uint32_t first = model.handle[0];
    // No removal is reported here, yet the calls are the same as for removal and insertion
    // together: the old handle is closed before the new one is opened.
    model.insert(0);
    model.clear();
    frame();
    EXPECT_EQ(model.names(), (std::vector<std::string>{"changes", "close", "open", "caps", "state", "feedback"}));
    EXPECT_EQ(model.calls[1].arg[0], first);
}

TEST_F(InputTest, FailedOpenLeavesTypeZeroUntilTheNextInsertion) {
    init();
    model.port[1].fail_open = true;
    model.insert(1);
    frame();
    EXPECT_EQ(type(1), 0u);
    model.port[1].fail_open = false;
    model.clear();
    frame();
    EXPECT_EQ(type(1), 0u);
    // The port could be opened now, but without a new insertion the poll only asks for changes.
    // With no handle there is no state read and no feedback either.
    EXPECT_EQ(model.names(), (std::vector<std::string>{"changes"}));
    model.insert(1);
    frame();
    EXPECT_EQ(type(1), 9u);
}

TEST_F(InputTest, FeedbackSendsLevelsTimes256AndWaitsWhileInFlight) {
    model.port[0].present = true;
    init();
    store8(rec(0) + pad::kMotorLevel, 200);
    store8(rec(0) + pad::kMotorLevel + 1, 1);
    model.hold_feedback = true;
    frame();
    ASSERT_EQ(model.feedback.size(), 1u);
    EXPECT_EQ(model.feedback[0].handle, model.handle[0]);
    EXPECT_EQ(model.feedback[0].motor0, 200 * 256);
    EXPECT_EQ(model.feedback[0].motor1, 256);
    // The request lives in the device block, and its first word is the status that the later
    // frames look at.
    EXPECT_EQ(model.calls.back().arg[1], block(0) + pad::kDevFeedback);

    store8(rec(0) + pad::kMotorLevel, 50);
    frame();
    frame();
    EXPECT_EQ(model.feedback.size(), 1u);  // status 997: not resubmitted
    // A status of 0 marks the request as finished. The next frame sends the level current by then,
    // 50, so levels changed during the wait are picked up late and not lost.
    store32(block(0) + pad::kDevFeedback, 0);
    frame();
    ASSERT_EQ(model.feedback.size(), 2u);
    EXPECT_EQ(model.feedback[1].motor0, 50 * 256);
}

TEST_F(InputTest, InputFlagWordAccessors) {
    set_flags(4);
    // Setting ORs the bits in and returns the new word, 4 | 3 = 7; clearing 5 then leaves 7 & ~5 =
    // 2.
    EXPECT_EQ(call_guest(gva::SetInputFlags, {3}), 7u);
    call_guest(gva::ClearInputFlags, {5});
    EXPECT_EQ(call_guest(gva::GetInputFlags, {}), 2u);
}

TEST_F(InputTest, DirectionHelpersGuardTheirArgumentsAndReadTheAxisZoneThroughTheMap) {



    // No frame() follows in this test, because a poll would overwrite the control bytes set by
    // hand.
    init();
    store8(rec(0) + pad::kCurrent + 10, 255);
    call_guest_v(gva::PadButtonsToAxis, {0, 10, 11, 34});
    call_guest_v(gva::PadButtonsToAxis, {4, 10, 11, 21});
    EXPECT_EQ(current(0, 21), 0u);
    call_guest_v(gva::PadButtonsToAxis, {0x100, 0x10A, 11, 21});
    EXPECT_EQ(current(0, 21), 0u);  // only d-pad left: the low end

    // Axis 30 sits at 128 but is mapped onto an active axis 26: the zone comes from 26, the
    // direction from 30 itself.
    store8(rec(0) + pad::kCurrent + 26, 0);
    store8(rec(0) + pad::kMap + 30, 26);
    call_guest_v(gva::PadAxisToButtons, {0, 12, 13, 30});
    EXPECT_EQ(current(0, 12), 0u);
    // A value of 128 isn't below the centre, so the direction goes to the second button, 13, and
    // button 12 is released.
    EXPECT_EQ(current(0, 13), 255u);
    // 77 is neither 0 nor 255, so it survives only if the call with the bad button 34 writes
    // nothing at all.
    store8(rec(0) + pad::kCurrent + 12, 77);
    call_guest_v(gva::PadAxisToButtons, {0, 12, 34, 30});
    EXPECT_EQ(current(0, 12), 77u);

    store32(rec(2) + pad::kType, 9);
    call_guest_v(gva::PadClearTypes, {});
    EXPECT_EQ(type(2), 0u);
}
