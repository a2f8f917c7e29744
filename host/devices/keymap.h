#pragma once
// The keyboard map of emulated pad 0: 24 pad controls, each answering a key and an alternative
// key, from built-in defaults that keymap.ini (section "keys", in the settings folder) may
// change. The file is read once, at the first keyboard poll of the run, by the reader the
// settings application uses too (host/platform/key_map_file.h).
#include <cstdint>

#include "host/devices/pad_types.h"
#include "host/platform/key_map_file.h"

class IniDocument;

enum class KeyKind : uint8_t { Digital, Analog, Axis };

struct KeyMapRow {
    const char* name;  // key name in keymap.ini ("%s_alt" names the alternative)
    uint8_t key, alt;  // defaults; 0 = no key
    KeyKind kind;
    uint8_t value;     // digital bit, analog index or axis
    int8_t sign;       // direction of an axis
    const char* key_label;
    const char* control_label;
};

inline constexpr int kKeyMapRows = kKeyFileActionCount;
extern const KeyMapRow kKeyMapDefaults[kKeyMapRows];

// Up to four key codes per pad control: positions 0-7 digital bits, 8-15 analog buttons, 16-19
// left stick up, down, left, right, 20-23 right stick up, down, left, right.
struct KeySlotTable {
    uint8_t code[24][4];
    uint8_t count[24];
};

// The keys of every row: the defaults, or what a keymap.ini document gives (key_file_read: a
// value outside 0-255 falls back to that slot's default, a reserved key or a key given twice is
// taken back as the settings application does, and each key taken back is logged), and the
// slot table they give.
using KeyMapKeys = KeyFileKeys;
KeyMapKeys keymap_defaults();
void keymap_read_ini(const IniDocument& ini, KeyMapKeys* keys);
void keymap_build_slots(const KeyMapKeys& keys, KeySlotTable* slots);

// Reads keymap.ini (once per run: later calls return at once, and concurrent first calls wait
// for the one that reads) and builds the slot table.
const KeySlotTable& keymap_slots();
// How many times keymap.ini has been opened in this process.
int keymap_file_reads();

// Pad state of a key snapshot: digital bits, analog bytes at 255, stick axes at +-32767.
void key_map_eval(const KeySlotTable& slots, const uint8_t keys[256], PadState* state);

// The keyboard's pad state from the key state table (packet number counts the polls).
void keymap_load_and_apply(PadState* state);
// Same, when ZUZAZE_KEYBOARD is on (read at every call): 1 after filling the state, else 0.
int keymap_apply_if_enabled(PadState* state);
