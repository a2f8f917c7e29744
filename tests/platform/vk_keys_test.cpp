/*
 * Checks how SDL scancodes, mouse buttons and Qt keys turn into one-byte key codes, which follow
 * the Windows virtual-key numbering, and how each code is named. Both toolkits must arrive at the
 * same code for the same key: keypad 8 is 0x68 from either. Input without a code gives 0, which is
 * displayed as None.
 */
#include "host/platform/vk_keys.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(VkKeys, SdlScancodes) {
    struct Case {
        int scancode;
        // Left and right modifiers share vk, and side tells them apart: both Shifts are 0x10, with
        // 0xA0 for the left and 0xA1 for the right. Other keys have side 0.
        uint8_t vk, side;
    };
    // The last two rows lie just outside SDL's range, one below and one above, and must give 0
    // like a key without a code.
    const Case cases[] = {
        {SDL_SCANCODE_A, 0x41, 0},         {SDL_SCANCODE_Z, 0x5A, 0},         {SDL_SCANCODE_0, 0x30, 0},
        {SDL_SCANCODE_1, 0x31, 0},         {SDL_SCANCODE_9, 0x39, 0},         {SDL_SCANCODE_F1, 0x70, 0},
        {SDL_SCANCODE_F9, 0x78, 0},        {SDL_SCANCODE_F24, 0x87, 0},       {SDL_SCANCODE_KP_8, 0x68, 0},
        {SDL_SCANCODE_KP_0, 0x60, 0},      {SDL_SCANCODE_RETURN, 0x0D, 0},    {SDL_SCANCODE_KP_ENTER, 0x0D, 0},
        {SDL_SCANCODE_BACKSPACE, 0x08, 0}, {SDL_SCANCODE_UP, 0x26, 0},        {SDL_SCANCODE_LEFT, 0x25, 0},
        {SDL_SCANCODE_SPACE, 0x20, 0},     {SDL_SCANCODE_ESCAPE, 0x1B, 0},    {SDL_SCANCODE_SEMICOLON, 0xBA, 0},
        {SDL_SCANCODE_LSHIFT, 0x10, 0xA0}, {SDL_SCANCODE_RSHIFT, 0x10, 0xA1}, {SDL_SCANCODE_LCTRL, 0x11, 0xA2},
        {SDL_SCANCODE_RCTRL, 0x11, 0xA3},  {SDL_SCANCODE_LALT, 0x12, 0xA4},   {SDL_SCANCODE_RALT, 0x12, 0xA5},
        {SDL_SCANCODE_UNKNOWN, 0, 0},      {SDL_SCANCODE_MUTE, 0, 0},         {-1, 0, 0},
        {SDL_NUM_SCANCODES, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vk_from_sdl_scancode(c.scancode), c.vk) << c.scancode;
        EXPECT_EQ(key_side_variant(c.scancode), c.side) << c.scancode;
    }
}

TEST(VkKeys, MouseButtons) {
    EXPECT_EQ(mouse_button_key(SDL_BUTTON_LEFT), 0x01);
    EXPECT_EQ(mouse_button_key(SDL_BUTTON_RIGHT), 0x02);
    EXPECT_EQ(mouse_button_key(SDL_BUTTON_MIDDLE), 0x04);
    EXPECT_EQ(mouse_button_key(SDL_BUTTON_X1), 0x05);
    EXPECT_EQ(mouse_button_key(SDL_BUTTON_X2), 0x06);
    // A button number beyond the five known ones gives 0.
    EXPECT_EQ(mouse_button_key(9), 0);
}

TEST(VkKeys, QtKeys) {
    struct Case {
        int key;
        // Qt uses one key value for both blocks, so this flag decides: 0x38 is 0x38 on the main
        // block and 0x68 on the keypad.
        bool keypad;
        uint8_t vk;
    };
    const Case cases[] = {
        {0x41, false, 0x41},       {0x5A, false, 0x5A},       {0x38, false, 0x38},       {0x38, true, 0x68},
        {0x01000004, false, 0x0D}, {0x01000005, true, 0x0D},  {0x01000003, false, 0x08}, {0x01000013, false, 0x26},
        {0x01000020, false, 0x10}, {0x01000021, false, 0x11}, {0x01000038, false, 0x78}, {0x20, false, 0x20},
        {0x2D, true, 0x6D},        {0x2D, false, 0xBD},       {0x01000000, false, 0x1B}, {0x7FFFFFF, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(vk_from_qt_key(c.key, c.keypad), c.vk) << std::hex << c.key;
}

TEST(VkKeys, EveryCodeHasADistinctName) {
    EXPECT_STREQ(vk_display_name(0x00), "None");
    EXPECT_STREQ(vk_display_name(0x5A), "Z");
    EXPECT_STREQ(vk_display_name(0x0D), "Enter");
    EXPECT_STREQ(vk_display_name(0x68), "Keypad 8");
    EXPECT_STREQ(vk_display_name(0xA0), "Left Shift");
    // A code without a name of its own shows its number, which keeps such names distinct.
    EXPECT_STREQ(vk_display_name(0xE9), "Key 0xE9");
    std::set<std::string> names;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int vk = 0; vk < 256; ++vk) names.insert(vk_display_name(static_cast<uint8_t>(vk)));
    EXPECT_EQ(names.size(), 256u);
}

}  // namespace
