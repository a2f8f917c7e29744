#pragma once
// keymap.ini as both of its readers take it, the game host's keyboard map and the settings
// application's Controls page: the 24 actions' names and default keys, the keys the game keeps
// for itself, and the rules that make a hand-edited file usable. One reader serves both, so a
// file binds in the game exactly what the settings application shows. Depends on nothing of the
// host runtime, so the settings application links it as it is.
#include <cstdint>
#include <vector>

class IniDocument;

inline constexpr int kKeyFileActionCount = 24;

struct KeyFileAction {
    const char* name;  // key in section "keys"; "%s_alt" names the alternate
    uint8_t key, alt;  // default Windows virtual-key codes, 0 = none
};

inline constexpr KeyFileAction kKeyFileActions[kKeyFileActionCount] = {
    {"dpad_up", 38, 0},       {"dpad_down", 40, 0},     {"dpad_left", 37, 0},     {"dpad_right", 39, 0},
    {"start", 13, 0},         {"back", 8, 0},           {"lthumb", 16, 0},        {"rthumb", 17, 0},
    {"a", 90, 0},             {"b", 88, 0},             {"x", 67, 0},             {"y", 86, 0},
    {"white", 81, 0},         {"black", 69, 0},         {"ltrigger", 49, 0},      {"rtrigger", 51, 0},
    {"lstick_up", 87, 104},   {"lstick_down", 83, 98},  {"lstick_left", 65, 100}, {"lstick_right", 68, 102},
    {"rstick_up", 73, 0},     {"rstick_down", 75, 0},   {"rstick_left", 74, 0},   {"rstick_right", 76, 0},
};

// The keys the game keeps for itself, which no action can have: the Windows keys, F1 (its
// settings overlay), F11 and Alt (full screen, Alt+Enter) and Escape (its quit overlay).
bool key_is_reserved(int code);

// Every action's primary and alternate key, 0 for none.
struct KeyFileKeys {
    uint8_t key[kKeyFileActionCount];
    uint8_t alt[kKeyFileActionCount];
};
KeyFileKeys key_file_defaults();

// A key of keymap.ini that the reading did not take as the file gave it.
struct KeyMapFix {
    int action;         // 0..23
    bool alternate;     // the slot: primary or alternate
    bool from_file;     // the file gave the key (else it was the slot's default)
    int32_t code;       // the key the slot had
    int held_by;        // the action that keeps the key (-1: a key the game keeps for itself)
    int32_t now;        // the slot's key after the reading: its default, or 0 where that is taken
};

// The keys a keymap.ini document gives. Each slot on its own: a missing, malformed or negative
// value, or one above 255, gives the slot's default. Then the rules a pressed key meets on the
// Controls page: no reserved key, and each key in one slot only. The keys the file gives win
// over the defaults of the slots it leaves out, an earlier slot over a later one; a slot that
// loses its key, or that the file gives a reserved key, takes its default where no slot holds
// that, else no key. Each such slot is noted in *fixes (when given), in action order, primary
// before alternate.
void key_file_read(const IniDocument& ini, KeyFileKeys* keys, std::vector<KeyMapFix>* fixes);
