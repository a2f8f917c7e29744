#pragma once
// Windows virtual-key codes, the key codes of every key file of the host (keymap.ini) and of
// the key state table: the one table from SDL scancodes and from Qt keys to them, and the one
// table of their display names. Depends on nothing of the host runtime, so the settings
// application links it as it is.
#include <cstdint>

// The virtual-key code of an SDL scancode, 0 for a key without one. The left and right Shift,
// Ctrl and Alt give their generic code (0x10, 0x11, 0x12) here and their side code through
// key_side_variant.
uint8_t vk_from_sdl_scancode(int scancode);

// The side-specific code of a left or right Shift, Ctrl or Alt scancode (0xA0-0xA5), else 0.
// SDL tells the two sides apart, so no key-message data is needed.
uint8_t key_side_variant(int scancode);

// The virtual-key code of an SDL mouse button (left 1, right 2, middle 4, the fourth and fifth
// buttons 5 and 6), 0 for others.
uint8_t mouse_button_key(int sdl_button);

// The virtual-key code of a Qt key (Qt::Key value) and whether it came from the keypad
// (Qt::KeypadModifier), 0 for a key without one.
uint8_t vk_from_qt_key(int qt_key, bool keypad);

// The display name of a code ("Z", "Enter", "Keypad 8", "Left Shift" ...); "None" for 0 and a
// hexadecimal form such as "Key 0xE9" for a code without a name. Never null.
const char* vk_display_name(uint8_t vk);

// Whether the code has a name of its own in that table (not the hexadecimal form).
bool vk_has_name(uint8_t vk);
