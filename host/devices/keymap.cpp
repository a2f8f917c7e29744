#include "host/devices/device_config.h"
#include "host/devices/keymap.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "host/devices/device_env.h"
#include "host/devices/key_state.h"
#include "host/platform/ini.h"

const KeyMapRow kKeyMapDefaults[kKeyMapRows] = {
    {"dpad_up", 0x26, 0, KeyKind::Digital, 0x01, 0, "Up arrow", "D-pad up"},
    {"dpad_down", 0x28, 0, KeyKind::Digital, 0x02, 0, "Down arrow", "D-pad down"},
    {"dpad_left", 0x25, 0, KeyKind::Digital, 0x04, 0, "Left arrow", "D-pad left"},
    {"dpad_right", 0x27, 0, KeyKind::Digital, 0x08, 0, "Right arrow", "D-pad right"},
    {"start", 0x0D, 0, KeyKind::Digital, 0x10, 0, "Enter", "START"},
    {"back", 0x08, 0, KeyKind::Digital, 0x20, 0, "Backspace", "BACK"},
    {"lthumb", 0x10, 0, KeyKind::Digital, 0x40, 0, "Shift", "Left stick click"},
    {"rthumb", 0x11, 0, KeyKind::Digital, 0x80, 0, "Ctrl", "Right stick click"},
    {"a", 0x5A, 0, KeyKind::Analog, kPadA, 0, "Z", "A"},
    {"b", 0x58, 0, KeyKind::Analog, kPadB, 0, "X", "B"},
    {"x", 0x43, 0, KeyKind::Analog, kPadX, 0, "C", "X"},
    {"y", 0x56, 0, KeyKind::Analog, kPadY, 0, "V", "Y"},
    {"white", 0x51, 0, KeyKind::Analog, kPadWhite, 0, "Q", "White"},
    {"black", 0x45, 0, KeyKind::Analog, kPadBlack, 0, "E", "Black"},
    {"ltrigger", 0x31, 0, KeyKind::Analog, kPadLeftTrigger, 0, "1", "Left trigger"},
    {"rtrigger", 0x33, 0, KeyKind::Analog, kPadRightTrigger, 0, "3", "Right trigger"},
    {"lstick_up", 0x57, 0x68, KeyKind::Axis, kPadLeftY, +1, "W or keypad 8", "Left stick up"},
    {"lstick_down", 0x53, 0x62, KeyKind::Axis, kPadLeftY, -1, "S or keypad 2", "Left stick down"},
    {"lstick_left", 0x41, 0x64, KeyKind::Axis, kPadLeftX, -1, "A or keypad 4", "Left stick left"},
    {"lstick_right", 0x44, 0x66, KeyKind::Axis, kPadLeftX, +1, "D or keypad 6", "Left stick right"},
    {"rstick_up", 0x49, 0, KeyKind::Axis, kPadRightY, +1, "I", "Right stick up"},
    {"rstick_down", 0x4B, 0, KeyKind::Axis, kPadRightY, -1, "K", "Right stick down"},
    {"rstick_left", 0x4A, 0, KeyKind::Axis, kPadRightX, -1, "J", "Right stick left"},
    {"rstick_right", 0x4C, 0, KeyKind::Axis, kPadRightX, +1, "L", "Right stick right"},
};

namespace {

// Slot position of axis a in direction d: index 2a + (d > 0).
constexpr int kAxisPosition[8] = {18, 19, 17, 16, 22, 23, 21, 20};

struct LoadedMap {
    std::once_flag once;
    KeyMapKeys keys;
    KeySlotTable slots;
    std::atomic<int> file_reads{0};
    std::atomic<uint32_t> packet{0};
};

// Never destroyed: the controller thread may still poll while the process exits.
LoadedMap& loaded() {
    static LoadedMap& m = *new LoadedMap;
    return m;
}

int row_position(const KeyMapRow& r) {
    switch (r.kind) {
    case KeyKind::Digital:
        for (int bit = 0; bit < 8; ++bit)
            if (r.value == (1u << bit)) return bit;
        return -1;
    case KeyKind::Analog: return r.value < 8 ? 8 + r.value : -1;
    case KeyKind::Axis: return r.value < 4 ? kAxisPosition[2 * r.value + (r.sign > 0 ? 1 : 0)] : -1;
    }
    return -1;
}

void build(LoadedMap& m) {
    m.keys = keymap_defaults();
    if (std::string dir = settings_dir(); !dir.empty()) {
        IniDocument ini;
        if (ini.load(dir + "/keymap.ini")) {
            m.file_reads.fetch_add(1);
            keymap_read_ini(ini, &m.keys);
        }
    }
    keymap_build_slots(m.keys, &m.slots);
}

LoadedMap& ready() {
    LoadedMap& m = loaded();
    // Pad polls of several controller threads may race to the first load; one reads.
    std::call_once(m.once, build, m);
    return m;
}

}  // namespace

KeyMapKeys keymap_defaults() {
    KeyMapKeys k;
    for (int i = 0; i < kKeyMapRows; ++i) {
        k.key[i] = kKeyMapDefaults[i].key;
        k.alt[i] = kKeyMapDefaults[i].alt;
    }
    return k;
}

void keymap_read_ini(const IniDocument& ini, KeyMapKeys* keys) {
    for (int i = 0; i < kKeyMapRows; ++i) {
        const KeyMapRow& r = kKeyMapDefaults[i];
        long key = ini.get_int("keys", r.name, -1);
        long alt = ini.get_int("keys", std::string(r.name) + "_alt", -1);
        if (key < 0 && alt < 0) continue;
        keys->key[i] = key >= 0 && key <= 255 ? static_cast<uint8_t>(key) : r.key;
        keys->alt[i] = alt >= 0 && alt <= 255 ? static_cast<uint8_t>(alt) : r.alt;
    }
}

void keymap_build_slots(const KeyMapKeys& keys, KeySlotTable* slots) {
    std::memset(slots, 0, sizeof *slots);
    for (int i = 0; i < kKeyMapRows; ++i) {
        int pos = row_position(kKeyMapDefaults[i]);
        if (pos < 0) continue;
        for (uint8_t code : {keys.key[i], keys.alt[i]})
            if (code && slots->count[pos] < 4) slots->code[pos][slots->count[pos]++] = code;
    }
}

const KeySlotTable& keymap_slots() { return ready().slots; }

int keymap_file_reads() { return loaded().file_reads.load(); }

void key_map_eval(const KeySlotTable& slots, const uint8_t keys[256], PadState* state) {
    auto down = [&](int pos) {
        for (int i = 0; i < slots.count[pos] && i < 4; ++i)
            if (slots.code[pos][i] && keys[slots.code[pos][i]]) return 1;
        return 0;
    };
    for (int p = 0; p < 8; ++p)
        if (down(p)) state->buttons |= static_cast<uint16_t>(1u << p);
    for (int k = 0; k < 8; ++k)
        if (down(8 + k)) state->analog[k] = 255;
    state->axis[kPadLeftX] = static_cast<int16_t>((down(19) - down(18)) * 32767);
    state->axis[kPadLeftY] = static_cast<int16_t>((down(16) - down(17)) * 32767);
    state->axis[kPadRightX] = static_cast<int16_t>((down(23) - down(22)) * 32767);
    state->axis[kPadRightY] = static_cast<int16_t>((down(20) - down(21)) * 32767);
}

void keymap_load_and_apply(PadState* state) {
    uint8_t keys[256];
    key_state_snapshot(keys);
    LoadedMap& m = ready();
    *state = PadState{};
    key_map_eval(m.slots, keys, state);
    state->packet = m.packet.fetch_add(1) + 1;
}

int keymap_apply_if_enabled(PadState* state) {
    if (!device_config().keyboard) return 0;
    keymap_load_and_apply(state);
    return 1;
}
