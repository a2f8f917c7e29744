/*
 * Turns the key state table into a pad state through a slot table built from the default keys and
 * keymap.ini. A poll goes through ready(), which builds the map when it is first needed or when
 * the configuration or user folders changed, then evaluates a key snapshot against the slots.
 * Rows, slot positions and evaluation share one numbering of 24 positions, so a change to one must
 * be made in all three. The loaded map is one process-wide object that also carries the poll
 * counter.
 */
#include "host/devices/device_config.h"
#include "host/devices/keymap.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/devices/device_env.h"
#include "host/devices/key_state.h"
#include "host/platform/ini.h"
#include "host/platform/log.h"
#include "host/platform/paths.h"

namespace {

// Row i of the map: action i of keymap.ini (its name and default keys), and the control it drives.
constexpr KeyMapRow row(int i, KeyKind kind, uint8_t value, int8_t sign, const char* key_label,
                        const char* control_label) {
    return {kKeyFileActions[i].name, kKeyFileActions[i].key, kKeyFileActions[i].alt, kind, value, sign, key_label,
            control_label};
}

}  // namespace

// The first argument ties a row to its entry in kKeyFileActions, and keymap_build_slots pairs row
// i with key[i] and alt[i]. Moving a row without moving its action would give the control another
// action's keys.
const KeyMapRow kKeyMapDefaults[kKeyMapRows] = {
    row(0, KeyKind::Digital, 0x01, 0, "Up arrow", "D-pad up"),
    row(1, KeyKind::Digital, 0x02, 0, "Down arrow", "D-pad down"),
    row(2, KeyKind::Digital, 0x04, 0, "Left arrow", "D-pad left"),
    row(3, KeyKind::Digital, 0x08, 0, "Right arrow", "D-pad right"),
    row(4, KeyKind::Digital, 0x10, 0, "Enter", "START"),
    row(5, KeyKind::Digital, 0x20, 0, "Backspace", "BACK"),
    row(6, KeyKind::Digital, 0x40, 0, "Shift", "Left stick click"),
    row(7, KeyKind::Digital, 0x80, 0, "Ctrl", "Right stick click"),
    row(8, KeyKind::Analog, kPadA, 0, "Z", "A"),
    row(9, KeyKind::Analog, kPadB, 0, "X", "B"),
    row(10, KeyKind::Analog, kPadX, 0, "C", "X"),
    row(11, KeyKind::Analog, kPadY, 0, "V", "Y"),
    row(12, KeyKind::Analog, kPadWhite, 0, "Q", "White"),
    row(13, KeyKind::Analog, kPadBlack, 0, "E", "Black"),
    row(14, KeyKind::Analog, kPadLeftTrigger, 0, "1", "Left trigger"),
    row(15, KeyKind::Analog, kPadRightTrigger, 0, "3", "Right trigger"),
    row(16, KeyKind::Axis, kPadLeftY, +1, "W or keypad 8", "Left stick up"),
    row(17, KeyKind::Axis, kPadLeftY, -1, "S or keypad 2", "Left stick down"),
    row(18, KeyKind::Axis, kPadLeftX, -1, "A or keypad 4", "Left stick left"),
    row(19, KeyKind::Axis, kPadLeftX, +1, "D or keypad 6", "Left stick right"),
    row(20, KeyKind::Axis, kPadRightY, +1, "I", "Right stick up"),
    row(21, KeyKind::Axis, kPadRightY, -1, "K", "Right stick down"),
    row(22, KeyKind::Axis, kPadRightX, -1, "J", "Right stick left"),
    row(23, KeyKind::Axis, kPadRightX, +1, "L", "Right stick right"),
};

namespace {

// Slot position of axis a in direction d: index 2a + (d > 0).
constexpr int kAxisPosition[8] = {18, 19, 17, 16, 22, 23, 21, 20};

// The map in use with its counters. The counters are atomic because they are touched outside the
// one-time build, by polls and by keymap_file_reads.
struct LoadedMap {
    DecidedPerConfig built;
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

// Gives the slot position a row drives, or -1 for a value outside its kind's range, which
// keymap_build_slots then skips.
int row_position(const KeyMapRow& r) {
    switch (r.kind) {
    case KeyKind::Digital:
        // Exactly one bit must be set: 0x10 gives position 4, while 0 or 0x03 match no bit and
        // give -1.
        for (int bit = 0; bit < 8; ++bit)
            if (r.value == (1u << bit)) return bit;
        return -1;
    case KeyKind::Analog: return r.value < 8 ? 8 + r.value : -1;
    // Axis 1 with sign +1 gives index 3 and so position 16, left stick up; with sign -1 it gives
    // index 2 and position 17, down.
    case KeyKind::Axis: return r.value < 4 ? kAxisPosition[2 * r.value + (r.sign > 0 ? 1 : 0)] : -1;
    }
    return -1;
}

void build(LoadedMap& m) {
    // A map built afresh counts its own reads and packets.
    m.file_reads.store(0);
    m.packet.store(0);
    // The defaults go in first, so a missing or unreadable file still leaves a complete map.
    m.keys = keymap_defaults();
    if (std::string dir = settings_dir(); !dir.empty()) {
        IniDocument ini;
        if (ini.load(dir + "/keymap.ini")) {
            // Counts successful loads only; a load that fails without an error text passes
            // silently.
            m.file_reads.fetch_add(1);
            keymap_read_ini(ini, &m.keys);
        } else if (!ini.load_error().empty()) {
            LOG_WARN(usb, "%s; the keys keep their defaults", ini.load_error().c_str());
        }
    }
    // Must come last, since the slots are derived from the final keys and polls look only at the
    // slots.
    keymap_build_slots(m.keys, &m.slots);
}

LoadedMap& ready() {
    LoadedMap& m = loaded();
    // Pad polls of several controller threads may race to the first load; one reads. The file
    // lies in the user's folders, so a new hand-in of those builds the map again too.
    decide_per_generation(m.built, device_config_generation() + user_folders_generation(), [&m] { build(m); });
    return m;
}

}  // namespace

KeyMapKeys keymap_defaults() { return key_file_defaults(); }

void keymap_read_ini(const IniDocument& ini, KeyMapKeys* keys) {
    std::vector<KeyMapFix> fixes;
    key_file_read(ini, keys, &fixes);
    // Each key taken back, so that a hand-edited file says why a key does not answer.
    for (const KeyMapFix& f : fixes) {
        const char* name = kKeyFileActions[f.action].name;
        const char* slot = f.alternate ? "_alt" : "";
        const int code = f.code;
        // The longest text, with a three-digit key code, takes 20 bytes including its terminator.
        char now[24];
        if (f.now)
            std::snprintf(now, sizeof now, "it is key %d again", static_cast<int>(f.now));
        else
            std::snprintf(now, sizeof now, "it has no key now");
        // A negative held_by marks a reserved key; otherwise it is the index of the action that
        // holds the key. from_file then separates an entry of the file that lost its key from a
        // default that gave way to the file.
        if (f.held_by < 0)
            LOG_WARN(usb, "keymap.ini: %s%s=%d is a key the game keeps for itself; %s", name, slot, code, now);
        else if (f.from_file)
            LOG_WARN(usb, "keymap.ini: %s%s=%d is the key of %s too; %s", name, slot, code,
                     kKeyFileActions[f.held_by].name, now);
        else
            LOG_WARN(usb, "keymap.ini: %s takes key %d, the default of %s%s; %s", kKeyFileActions[f.held_by].name,
                     code, name, slot, now);
    }
}

// Inverts the map from keys per row to key codes per pad control. Code 0 means no key and takes no
// slot, and a fifth code for the same position is dropped.
void keymap_build_slots(const KeyMapKeys& keys, KeySlotTable* slots) {
    // Clears the counts as well, so a table can be filled again without keeping old codes.
    std::memset(slots, 0, sizeof *slots);
    for (int i = 0; i < kKeyMapRows; ++i) {
        int pos = row_position(kKeyMapDefaults[i]);
        if (pos < 0) continue;
        for (uint8_t code : {keys.key[i], keys.alt[i]})
            if (code && slots->count[pos] < 4) slots->code[pos][slots->count[pos]++] = code;
    }
}

const KeySlotTable& keymap_slots() { return ready().slots; }

// Uses loaded() and not ready(), so asking for the count does not itself trigger a read.
int keymap_file_reads() { return loaded().file_reads.load(); }

// Adds buttons and analog values to what the state holds but overwrites all four axes, so a caller
// that wants the keyboard alone must pass a cleared state.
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
    // Opposite keys cancel: right alone gives 32767, left alone -32767, and both together (1 - 1)
    // * 32767 = 0.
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
    // Every poll takes a new number, the first after a build being 1, whether or not a key
    // changed.
    state->packet = m.packet.fetch_add(1) + 1;
}

int keymap_apply_if_enabled(PadState* state) {
    // With the keyboard off the state is not touched, so callers must check the result before
    // reading it.
    if (!device_config().keyboard) return 0;
    keymap_load_and_apply(state);
    return 1;
}
