/*
 * Turns SDL scancodes, SDL mouse buttons and Qt keys into one-byte Windows virtual-key codes, and
 * those codes into display names. The two keyboard translations first try runs of consecutive keys
 * by arithmetic, then search a table, and a key found in neither gives 0. The names sit in one
 * table that is built at the first question about a name and not changed afterwards, so the
 * pointers handed out stay good while the program runs.
 */
#include "host/platform/vk_keys.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include <array>
#include <cstdio>

namespace {

// One row of a key table. In the Qt tables the scancode field holds a Qt::Key value instead, which
// is why it is a plain int.
struct ScanVk {
    int scancode;
    uint8_t vk;
};

// Scancodes whose code is not a plain run (letters, digits, function keys and keypad digits
// are handled by ranges).
constexpr ScanVk kScanTable[] = {
    {SDL_SCANCODE_RETURN, 0x0D},       {SDL_SCANCODE_ESCAPE, 0x1B},       {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09},          {SDL_SCANCODE_SPACE, 0x20},        {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_EQUALS, 0xBB},       {SDL_SCANCODE_LEFTBRACKET, 0xDB},  {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_BACKSLASH, 0xDC},    {SDL_SCANCODE_NONUSHASH, 0xDC},    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},   {SDL_SCANCODE_GRAVE, 0xC0},        {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_PERIOD, 0xBE},       {SDL_SCANCODE_SLASH, 0xBF},        {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C},  {SDL_SCANCODE_SCROLLLOCK, 0x91},   {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_INSERT, 0x2D},       {SDL_SCANCODE_HOME, 0x24},         {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_DELETE, 0x2E},       {SDL_SCANCODE_END, 0x23},          {SDL_SCANCODE_PAGEDOWN, 0x22},
    {SDL_SCANCODE_RIGHT, 0x27},        {SDL_SCANCODE_LEFT, 0x25},         {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_UP, 0x26},           {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},  {SDL_SCANCODE_KP_MINUS, 0x6D},     {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 0x0D},     {SDL_SCANCODE_KP_0, 0x60},         {SDL_SCANCODE_KP_PERIOD, 0x6E},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2}, {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_LCTRL, 0x11},
    {SDL_SCANCODE_RCTRL, 0x11},        {SDL_SCANCODE_LSHIFT, 0x10},       {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_LALT, 0x12},         {SDL_SCANCODE_RALT, 0x12},         {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},         {SDL_SCANCODE_CLEAR, 0x0C},        {SDL_SCANCODE_HELP, 0x2F},
    {SDL_SCANCODE_SELECT, 0x29},
};

// Qt::Key values of the keys that are not printable characters (Qt's own numbering, which is
// part of its stable interface).
constexpr int kQtEscape = 0x01000000;
constexpr int kQtF1 = 0x01000030;
// F1 to F24 are consecutive in Qt: 0x47 - 0x30 is 23, so the run has 24 keys, as many as the codes
// 0x70 to 0x87 it maps to.
constexpr int kQtF24 = 0x01000047;

// The rows written as kQtEscape plus an offset are the non-printing keys; the plain numbers after
// them are ASCII characters, such as 0x3B, the semicolon, giving 0xBA. Several keys may share a
// code: offsets 0x01 and 0x02 are both Tab, because Qt reports Shift+Tab as a key of its own.
constexpr ScanVk kQtTable[] = {
    {kQtEscape + 0x00, 0x1B}, {kQtEscape + 0x01, 0x09}, {kQtEscape + 0x02, 0x09}, {kQtEscape + 0x03, 0x08},
    {kQtEscape + 0x04, 0x0D}, {kQtEscape + 0x05, 0x0D}, {kQtEscape + 0x06, 0x2D}, {kQtEscape + 0x07, 0x2E},
    {kQtEscape + 0x08, 0x13}, {kQtEscape + 0x09, 0x2C}, {kQtEscape + 0x0B, 0x0C}, {kQtEscape + 0x10, 0x24},
    {kQtEscape + 0x11, 0x23}, {kQtEscape + 0x12, 0x25}, {kQtEscape + 0x13, 0x26}, {kQtEscape + 0x14, 0x27},
    {kQtEscape + 0x15, 0x28}, {kQtEscape + 0x16, 0x21}, {kQtEscape + 0x17, 0x22}, {kQtEscape + 0x20, 0x10},
    {kQtEscape + 0x21, 0x11}, {kQtEscape + 0x22, 0x5B}, {kQtEscape + 0x23, 0x12}, {kQtEscape + 0x24, 0x14},
    {kQtEscape + 0x25, 0x90}, {kQtEscape + 0x26, 0x91}, {kQtEscape + 0x55, 0x5D},
    {0x20, 0x20}, {0x27, 0xDE}, {0x2C, 0xBC}, {0x2D, 0xBD}, {0x2E, 0xBE}, {0x2F, 0xBF}, {0x3B, 0xBA},
    {0x3D, 0xBB}, {0x5B, 0xDB}, {0x5C, 0xDC}, {0x5D, 0xDD}, {0x60, 0xC0},
};

// Keypad keys arrive from Qt as the main-keyboard key with the keypad flag.
constexpr ScanVk kQtKeypadTable[] = {
    {0x2A, 0x6A}, {0x2B, 0x6B}, {0x2D, 0x6D}, {0x2E, 0x6E}, {0x2F, 0x6F}, {kQtEscape + 0x05, 0x0D},
};

// An entry of name points either to a string literal or into this object's own fallback buffers,
// so a copy of the table would still point into the original.
struct NameTable {
    std::array<const char*, 256> name{};
    std::array<bool, 256> has_name{};
    // Holds the made-up names. "Key 0xE9" takes 8 characters and the terminator, so 12 bytes are
    // enough for every one-byte code.
    std::array<char[12], 256> fallback{};

    NameTable() {
        static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                              "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        static const char* const kKeypad[] = {"Keypad 0", "Keypad 1", "Keypad 2", "Keypad 3", "Keypad 4",
                                              "Keypad 5", "Keypad 6", "Keypad 7", "Keypad 8", "Keypad 9"};
        static const char* const kF[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                         "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                         "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
        // The runs fill consecutive codes from their first one: "Z" lands on 0x41 + 25 = 0x5A, and
        // further down "F24" lands on 0x70 + 23 = 0x87.
        for (int i = 0; i < 26; ++i) name[0x41 + i] = kLetters[i];
        for (int i = 0; i < 10; ++i) name[0x30 + i] = kDigits[i];
        for (int i = 0; i < 10; ++i) name[0x60 + i] = kKeypad[i];
        for (int i = 0; i < 24; ++i) name[0x70 + i] = kF[i];
        const std::pair<uint8_t, const char*> named[] = {
            {0x00, "None"},         {0x01, "Left mouse"},    {0x02, "Right mouse"},   {0x04, "Middle mouse"},
            {0x05, "Mouse 4"},      {0x06, "Mouse 5"},       {0x08, "Backspace"},     {0x09, "Tab"},
            {0x0C, "Clear"},        {0x0D, "Enter"},         {0x10, "Shift"},         {0x11, "Ctrl"},
            {0x12, "Alt"},          {0x13, "Pause"},         {0x14, "Caps Lock"},     {0x1B, "Esc"},
            {0x20, "Space"},        {0x21, "Page Up"},       {0x22, "Page Down"},     {0x23, "End"},
            {0x24, "Home"},         {0x25, "Left arrow"},    {0x26, "Up arrow"},      {0x27, "Right arrow"},
            {0x28, "Down arrow"},   {0x29, "Select"},        {0x2C, "Print Screen"},  {0x2D, "Insert"},
            {0x2E, "Delete"},       {0x2F, "Help"},          {0x5B, "Left Windows"},  {0x5C, "Right Windows"},
            {0x5D, "Menu"},         {0x6A, "Keypad *"},      {0x6B, "Keypad +"},      {0x6C, "Keypad ,"},
            {0x6D, "Keypad -"},     {0x6E, "Keypad ."},      {0x6F, "Keypad /"},      {0x90, "Num Lock"},
            {0x91, "Scroll Lock"},  {0xA0, "Left Shift"},    {0xA1, "Right Shift"},   {0xA2, "Left Ctrl"},
            {0xA3, "Right Ctrl"},   {0xA4, "Left Alt"},      {0xA5, "Right Alt"},     {0xBA, ";"},
            {0xBB, "="},            {0xBC, ","},             {0xBD, "-"},             {0xBE, "."},
            {0xBF, "/"},            {0xC0, "`"},             {0xDB, "["},             {0xDC, "\\"},
            {0xDD, "]"},            {0xDE, "'"},             {0xE2, "<"},
        };
        // Assigns by code, so a row added for a code that already has a name replaces that name.
        for (const auto& [vk, n] : named) name[vk] = n;
        for (int i = 0; i < 256; ++i) {
            // Must be noted before the fallback is filled in, or every code would count as named.
            // For 0x07, which no list above names, has_name stays false while name becomes "Key
            // 0x07".
            has_name[i] = name[i] != nullptr;
            if (name[i]) continue;
            std::snprintf(fallback[i], sizeof fallback[i], "Key 0x%02X", i);
            name[i] = fallback[i];
        }
    }
};

const NameTable& names() {
    // Built on the first call; C++ makes the construction of a local static happen once even when
    // several threads arrive together.
    static const NameTable table;
    return table;
}

// Searches in order and returns the first match. The 0 for a miss lets callers use the result
// directly as "no key", so no table row should map to 0.
uint8_t lookup(const ScanVk* table, size_t n, int key) {
    for (size_t i = 0; i < n; ++i)
        if (table[i].scancode == key) return table[i].vk;
    return 0;
}

}  // namespace

uint8_t vk_from_sdl_scancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<uint8_t>(0x41 + sc - SDL_SCANCODE_A);
    // SDL orders the digit row 1 to 9 and then 0, while the virtual-key codes start at 0, so 0
    // needs a line of its own. The 5 key gives 0x31 + 4 = 0x35.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<uint8_t>(0x31 + sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0) return 0x30;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return static_cast<uint8_t>(0x70 + sc - SDL_SCANCODE_F1);
    // SDL's F13 does not follow F12 directly, though the virtual-key codes do run on from 0x7B to
    // 0x7C, so the function keys take two ranges.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return static_cast<uint8_t>(0x7C + sc - SDL_SCANCODE_F13);
    // Keypad 0 comes after 9 in SDL's order too; it is found in the table, as 0x60.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return static_cast<uint8_t>(0x61 + sc - SDL_SCANCODE_KP_1);
    return lookup(kScanTable, std::size(kScanTable), sc);
}

// Complements vk_from_sdl_scancode: the right Ctrl gives 0x11 there and 0xA3 here. A 0 means only
// that the key has no side code, not that it has no code at all.
uint8_t key_side_variant(int sc) {
    switch (sc) {
    case SDL_SCANCODE_LSHIFT: return 0xA0;
    case SDL_SCANCODE_RSHIFT: return 0xA1;
    case SDL_SCANCODE_LCTRL: return 0xA2;
    case SDL_SCANCODE_RCTRL: return 0xA3;
    case SDL_SCANCODE_LALT: return 0xA4;
    case SDL_SCANCODE_RALT: return 0xA5;
    default: return 0;
    }
}

// A switch is needed because the two numberings differ: SDL counts the middle button as 2 and the
// right one as 3, and the Windows mouse codes skip 0x03, which is not a mouse button.
uint8_t mouse_button_key(int sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0x01;
    case SDL_BUTTON_RIGHT: return 0x02;
    case SDL_BUTTON_MIDDLE: return 0x04;
    case SDL_BUTTON_X1: return 0x05;
    case SDL_BUTTON_X2: return 0x06;
    default: return 0;
    }
}

uint8_t vk_from_qt_key(int key, bool keypad) {
    // The keypad has to be tried first, since Qt gives the same key value for both places: '8'
    // with the flag is 0x60 + 8 = 0x68, and without it 0x38.
    if (keypad) {
        if (key >= '0' && key <= '9') return static_cast<uint8_t>(0x60 + key - '0');
        // A keypad key missing from this small table falls through to the main mapping, so Home
        // pressed on the keypad still gives 0x24.
        if (uint8_t vk = lookup(kQtKeypadTable, std::size(kQtKeypadTable), key)) return vk;
    }
    // For capital letters and digits the Qt value, the ASCII code and the virtual-key code are the
    // same number, so it passes through unchanged.
    if (key >= 'A' && key <= 'Z') return static_cast<uint8_t>(key);
    // Folds lower case to the capital's code: 'z' becomes 0x5A.
    if (key >= 'a' && key <= 'z') return static_cast<uint8_t>(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return static_cast<uint8_t>(key);
    if (key >= kQtF1 && key <= kQtF24) return static_cast<uint8_t>(0x70 + key - kQtF1);
    return lookup(kQtTable, std::size(kQtTable), key);
}

// A uint8_t cannot exceed 255, so the 256 entries cover every argument without a range check.
const char* vk_display_name(uint8_t vk) { return names().name[vk]; }

// True for 0 as well, since "None" is in the list of names.
bool vk_has_name(uint8_t vk) { return names().has_name[vk]; }
