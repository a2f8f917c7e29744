/*
 * Feeds virtual SDL controllers, held keys and mouse motion into the host input layer and checks
 * the console pad state that host_pad_state makes of them for each port. A test sets the switches,
 * attaches pads or presses keys, and then reads the port, since input shows up only in the next
 * read. A result of 0 means the state was filled in, and 1167, the Windows code for a device that
 * is not connected, means that nothing answers for the port. Switches and held keys are shared by
 * the whole process, so the tests set those they depend on.
 */
#include "host/devices/host_input.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/devices/key_state.h"
#include "host/devices/mkb.h"
#include "tests/support/mkb_window.h"
#include "tests/support/switches.h"
#include "tests/support/virtual_pad.h"

namespace {

// Each row names the one place its control may show up. An index of -1 matches no position, so all
// the analog bytes or axes are then expected to be zero.
struct Control {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*press)(VirtualPad&);
    uint16_t buttons;                 // expected digital word
    int analog_index;                 // expected analog byte at analog_value, -1 none
    uint8_t analog_value;
    int axis_index;                   // expected axis value, -1 none
    int16_t axis_value;
};

// One virtual controller on port 0 read through host_pad_state: every control lands where the
// console pad has it.
TEST(HostPadState, EachControlOfAVirtualController) {
    switch_unset("ZUZAZE_KEYBOARD");
    // SDL counts a stick's y axis downwards and the console pad upwards, so y values are expected
    // negated: 1000 becomes -1000. The negative of -32768 does not fit in 16 bits, so full up is
    // clamped to 32767.
    static const Control kCases[] = {
        {"dpad up", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true); }, 0x01, -1, 0, -1, 0},
        {"dpad down", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true); }, 0x02, -1, 0, -1, 0},
        {"dpad left", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); }, 0x04, -1, 0, -1, 0},
        {"dpad right", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true); }, 0x08, -1, 0, -1, 0},
        {"start", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_START, true); }, 0x10, -1, 0, -1, 0},
        {"back", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_BACK, true); }, 0x20, -1, 0, -1, 0},
        {"left stick", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true); }, 0x40, -1, 0, -1, 0},
        {"right stick", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true); }, 0x80, -1, 0, -1, 0},
        {"a", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_A, true); }, 0, 0, 255, -1, 0},
        {"b", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_B, true); }, 0, 1, 255, -1, 0},
        {"x", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_X, true); }, 0, 2, 255, -1, 0},
        {"y", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_Y, true); }, 0, 3, 255, -1, 0},
        {"left shoulder is black", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true); }, 0, 4, 255, -1, 0},
        {"right shoulder is white", [](VirtualPad& p) { p.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true); }, 0, 5, 255, -1, 0},
        {"left trigger full", [](VirtualPad& p) { p.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767); }, 0, 6, 255, -1, 0},
        {"right trigger full", [](VirtualPad& p) { p.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); }, 0, 7, 255, -1, 0},
        // A virtual trigger spans the whole axis; its bottom is the controller's 0.
        {"right trigger rest", [](VirtualPad& p) { p.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768); }, 0, 7, 0, -1, 0},
        {"left x", [](VirtualPad& p) { p.axis(SDL_CONTROLLER_AXIS_LEFTX, -1234); }, 0, -1, 0, 0, -1234},
        {"left y down", [](VirtualPad& p) { p.axis(SDL_CONTROLLER_AXIS_LEFTY, 1000); }, 0, -1, 0, 1, -1000},
        {"left y full up clamps", [](VirtualPad& p) { p.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768); }, 0, -1, 0, 1, 32767},
        {"right x", [](VirtualPad& p) { p.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767); }, 0, -1, 0, 2, 32767},
        {"right y full down", [](VirtualPad& p) { p.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767); }, 0, -1, 0, 3, -32767},
    };
    for (const Control& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh pad for each row keeps one control's press out of the next row.
        VirtualPad pad;
        ASSERT_TRUE(pad.attach()) << SDL_GetError();
        PadState st;
        // SDL takes an axis's first value as its rest position: open the pad, then move it.
        ASSERT_EQ(host_pad_state(0, &st), 0u);
        c.press(pad);
        ASSERT_EQ(host_pad_state(0, &st), 0u);
        EXPECT_EQ(st.buttons, c.buttons);
        // The whole state is compared, not just the expected entry, so a control that also moves
        // something else fails.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(st.analog[i], i == c.analog_index ? c.analog_value : 0) << "analog " << i;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(st.axis[i], i == c.axis_index ? c.axis_value : 0) << "axis " << i;
        // Detaching frees port 0 for the next row's pad.
        pad.detach();
    }
}

TEST(HostPadState, PacketNumberGrowsOnlyWhenTheStateChanges) {
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    switch_unset("ZUZAZE_KEYBOARD");
    PadState a, b, c;
    ASSERT_EQ(host_pad_state(0, &a), 0u);
    // Nothing has changed since the first read, so this one must repeat its packet number.
    host_pad_state(0, &b);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    host_pad_state(0, &c);
    EXPECT_EQ(b.packet, a.packet);
    // The button press counts as exactly one change, however many reads came before it.
    EXPECT_EQ(c.packet, b.packet + 1);
}

TEST(HostPadState, AbsentPadsAndTheKeyboard) {
    switch_set("ZUZAZE_KEYBOARD", "1");
    switch_unset("ZUZAZE_MKB");
    key_state_set(0x57, 1);  // W
    PadState st;
    EXPECT_EQ(host_pad_state(1, &st), 1167u);  // pads 1-3 never take the keyboard
    // Ports run from 0 to 3; a number past them gets the same answer as an empty port.
    EXPECT_EQ(host_pad_state(4, &st), 1167u);
    // The keyboard could answer for port 0 at this point, so the error comes from the missing
    // output pointer alone.
    EXPECT_EQ(host_pad_state(0, nullptr), 1167u);
    ASSERT_EQ(host_pad_state(0, &st), 0u);     // port 0 without a pad answers the keyboard
    EXPECT_EQ(st.axis[kPadLeftY], 32767);

    switch_set("ZUZAZE_KEYBOARD", "0");  // read at every call
    EXPECT_EQ(host_pad_state(0, &st), 1167u);
}

// With capture on, port 0 without a pad answers the mouse even with the keyboard map off.
TEST(HostPadState, PortZeroTakesTheMouseWhenCaptureIsOn) {
    switch_set("ZUZAZE_KEYBOARD", "0");
    switch_set("ZUZAZE_MKB", "1");
    // A path that does not exist keeps a settings file on the machine from changing the result.
    switch_set("ZUZAZE_MKB_INI", "/nonexistent/mkb.ini");
    // A window system that always reports focus and ignores the other request. It is static
    // because the window is handed its address.
    static const MkbWindowSystem focused = {[] { return true; }, [](bool) {}};
    MkbTestWindow window(&focused);
    window.open();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // Eight counts of motion to the right are enough to push the right stick to its full 32767.
    e.motion.xrel = 8;
    mkb_raw_input(e);
    PadState st;
    ASSERT_EQ(host_pad_state(0, &st), 0u);
    EXPECT_EQ(st.axis[kPadRightX], 32767);
    ASSERT_EQ(host_pad_state(0, &st), 0u);  // nothing new, still a pad
    // The first read used up the motion, so the stick returns to the centre while the port still
    // answers as a pad.
    EXPECT_EQ(st.axis[kPadRightX], 0);
    EXPECT_EQ(host_pad_state(1, &st), 1167u);
}

TEST(HostPadState, KeyboardStickReplacesThePadsWhileItsOtherStickStays) {
    switch_set("ZUZAZE_KEYBOARD", "1");
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    // Down on the pad and up on the keyboard pull the same stick in opposite directions, so the
    // result shows which one wins: 32767 for the key, -20000 for the pad.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 20000);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, -5000);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    key_state_set(0x57, 1);  // W: left stick up
    key_state_set(0x58, 1);  // X: B
    PadState st;
    ASSERT_EQ(host_pad_state(0, &st), 0u);
    EXPECT_EQ(st.axis[kPadLeftY], 32767);
    // The keyboard leaves its right stick at zero, so the pad's value stays. Sticks are therefore
    // chosen one by one.
    EXPECT_EQ(st.axis[kPadRightX], -5000);
    // Buttons are combined instead of replaced: A comes from the pad and B from the keyboard in
    // the same read.
    EXPECT_EQ(st.analog[kPadA], 255);
    EXPECT_EQ(st.analog[kPadB], 255);

    key_state_clear();  // the keyboard's zero axes leave the pad's
    ASSERT_EQ(host_pad_state(0, &st), 0u);
    EXPECT_EQ(st.axis[kPadLeftY], -20000);
}

TEST(HostPadState, SecondControllerIsPortOneAndAPluggedPadTakesTheLowestFreePort) {
    VirtualPad first, second;
    ASSERT_TRUE(first.attach());
    ASSERT_TRUE(second.attach());
    second.button(SDL_CONTROLLER_BUTTON_Y, true);
    PadState st;
    ASSERT_EQ(host_pad_state(1, &st), 0u);
    EXPECT_EQ(st.analog[kPadY], 255);

    first.detach();
    // With the keyboard on, port 0 could still answer without a controller and hide that the first
    // pad has gone.
    switch_unset("ZUZAZE_KEYBOARD");
    EXPECT_EQ(host_pad_state(0, &st), 1167u);
    VirtualPad third;
    // The new pad fills the gap at port 0, while the second controller keeps port 1, as the last
    // two reads confirm. A port must not move under a controller that stays plugged in.
    ASSERT_TRUE(third.attach());
    third.button(SDL_CONTROLLER_BUTTON_X, true);
    ASSERT_EQ(host_pad_state(0, &st), 0u);
    EXPECT_EQ(st.analog[kPadX], 255);
    ASSERT_EQ(host_pad_state(1, &st), 0u);
    EXPECT_EQ(st.analog[kPadY], 255);
}

TEST(HostPadState, RumbleReachesTheController) {
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    // The two motors get different strengths, so swapped arguments would show up below.
    EXPECT_EQ(host_pad_rumble(0, 0x8000, 0xFFFF), 0u);
    EXPECT_EQ(pad.rumble_left(), 0x8000);
    EXPECT_EQ(pad.rumble_right(), 0xFFFF);
    EXPECT_EQ(host_pad_rumble(1, 1, 1), 1167u);
    // A port number out of range is answered like an empty port.
    EXPECT_EQ(host_pad_rumble(7, 1, 1), 1167u);
}

TEST(HostPadState, PresenceRefreshSeesTheController) {
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    // The refresh runs after the pad is attached and before pad_present is asked, so the answers
    // below reflect the new controller.
    pad_presence_refresh();
    EXPECT_TRUE(pad_present(0));
    EXPECT_FALSE(pad_present(1));
}

}  // namespace
