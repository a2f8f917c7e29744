#include "host/devices/keymap.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "host/devices/key_state.h"
#include "host/platform/ini.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRowA = 8, kRowDpadUp = 0;

// The pad state of a set of held keys under the keys a keymap.ini text gives.
PadState eval(const char* ini_text, std::initializer_list<uint8_t> held) {
    IniDocument ini;
    ini.parse(ini_text);
    KeyMapKeys keys = keymap_defaults();
    keymap_read_ini(ini, &keys);
    KeySlotTable slots;
    keymap_build_slots(keys, &slots);
    uint8_t table[256] = {};
    for (uint8_t k : held) table[k] = 1;
    PadState st;
    key_map_eval(slots, table, &st);
    return st;
}

// Each line changes its own slot; a key that is another row's default leaves that row (as the
// settings application shows it), and nothing else changes.
TEST(KeyMap, IniLinesChangeOnlyTheirRowsAndSlots) {
    constexpr int kRowLstickLeft = 18, kRowRstickUp = 20;
    struct Case {
        const char* ini;
        int row;
        uint8_t key, alt;
        int taken = -1;  // the row whose default key the line takes: it has no key now
    };
    const Case cases[] = {
        {"[keys]\na=32\n", kRowA, 0x20, 0},                                 // alternative takes its default (none)
        {"[keys]\na_alt=65\n", kRowA, 0x5A, 0x41, kRowLstickLeft},          // key keeps its default
        {"[keys]\ndpad_up=0\n", kRowDpadUp, 0, 0},                          // the arrow is removed
        {"[keys]\na=300\na_alt=65\n", kRowA, 0x5A, 0x41, kRowLstickLeft},   // out of range: that slot's default
        {"[keys]\na=32\na_alt=256\n", kRowA, 0x20, 0},
        {"[keys]\na=-1\na_alt=-5\n", kRowA, 0x5A, 0},                       // both negative: the row is untouched
        {"[keys]\na=abc\n", kRowA, 0x5A, 0},                                // not a number: as if missing
        {"[KEYS]\nA = 32\n", kRowA, 0x20, 0},                               // names in any case
        {"[other]\na=32\n", kRowA, 0x5A, 0},
        {"[keys]\nlstick_up=73\n", 16, 0x49, 0x68, kRowRstickUp},
    };
    for (const Case& c : cases) {
        IniDocument ini;
        ini.parse(c.ini);
        KeyMapKeys keys = keymap_defaults();
        keymap_read_ini(ini, &keys);
        EXPECT_EQ(keys.key[c.row], c.key) << c.ini;
        EXPECT_EQ(keys.alt[c.row], c.alt) << c.ini;
        KeyMapKeys untouched = keymap_defaults();
        for (int r = 0; r < kKeyMapRows; ++r) {
            if (r == c.row) continue;
            EXPECT_EQ(keys.key[r], r == c.taken ? 0 : untouched.key[r]) << c.ini << " row " << r;
            EXPECT_EQ(keys.alt[r], untouched.alt[r]) << c.ini << " row " << r;
        }
    }
}

// A key the reader takes back is named in the log with what the slot has now.
TEST(KeyMap, KeysTakenBackAreLogged) {
    IniDocument ini;
    ini.parse("[keys]\ndpad_up=112\nstart_alt=27\nb=90\nx=86\n");
    KeyMapKeys keys = keymap_defaults();
    log_capture_begin();
    keymap_read_ini(ini, &keys);
    EXPECT_EQ(log_capture_texts(),
              "keymap.ini: dpad_up=112 is a key the game keeps for itself; it is key 38 again\n"
              "keymap.ini: start_alt=27 is a key the game keeps for itself; it has no key now\n"
              "keymap.ini: b takes key 90, the default of a; it has no key now\n"
              "keymap.ini: x takes key 86, the default of y; it has no key now\n");
    log_capture_begin();
    keymap_read_ini(IniDocument(), &keys);
    EXPECT_EQ(log_capture_texts(), "");
}

TEST(KeyMap, HeldKeysGiveTheirControls) {
    EXPECT_EQ(eval("", {0x57}).axis[kPadLeftY], 32767);       // W
    EXPECT_EQ(eval("", {0x68}).axis[kPadLeftY], 32767);       // keypad 8 acts as W
    EXPECT_EQ(eval("", {0x57, 0x53}).axis[kPadLeftY], 0);     // W and S cancel
    EXPECT_EQ(eval("", {0x41}).axis[kPadLeftX], -32767);      // A
    EXPECT_EQ(eval("", {0x4B}).axis[kPadRightY], -32767);     // K
    EXPECT_EQ(eval("", {0x4C}).axis[kPadRightX], 32767);      // L
    EXPECT_EQ(eval("", {0x26, 0x0D}).buttons, kPadDpadUp | kPadStart);
    EXPECT_EQ(eval("", {0x5A}).analog[kPadA], 255);
    EXPECT_EQ(eval("", {0x51}).analog[kPadWhite], 255);       // Q is white, E black
    EXPECT_EQ(eval("", {0x45}).analog[kPadBlack], 255);
    EXPECT_EQ(eval("[keys]\na=32\n", {0x5A}).analog[kPadA], 0);
    EXPECT_EQ(eval("[keys]\na=32\n", {0x20}).analog[kPadA], 255);
    EXPECT_EQ(eval("[keys]\na_alt=65\n", {0x41}).analog[kPadA], 255);
    EXPECT_EQ(eval("[keys]\ndpad_up=0\n", {0x26}).buttons, 0);
    // A key the file gives another control leaves the control whose default it was, as the
    // settings application shows it.
    PadState moved = eval("[keys]\nb=90\n", {0x5A});
    EXPECT_EQ(moved.analog[kPadA], 0);
    EXPECT_EQ(moved.analog[kPadB], 255);
}

// keymap.ini is read once, by one of the threads that poll first, and never again.
TEST(KeyMap, FileReadOnceWhileThreadsPoll) {
    const TempFolder temp("keymap_test_");
    const fs::path dir = temp.path();
    fs::create_directories(dir / "TalveroCup");
    user_folders_point_at(dir);
    std::ofstream(dir / "TalveroCup" / "keymap.ini") << "[keys]\na=32\n";
    key_state_set(0x20, 1);

    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                PadState st;
                keymap_load_and_apply(&st);
                if (st.analog[kPadA] != 255) wrong.fetch_add(1);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(keymap_file_reads(), 1);

    std::ofstream(dir / "TalveroCup" / "keymap.ini") << "[keys]\na=90\n";
    PadState st;
    keymap_load_and_apply(&st);
    EXPECT_EQ(st.analog[kPadA], 255);
    EXPECT_EQ(st.packet, 401u);  // the keyboard's packet counter counts every poll
    EXPECT_EQ(keymap_file_reads(), 1);
}

TEST(KeyMap, MissingFileKeepsTheDefaults) {
    user_folders_point_at("/nonexistent/keymap_test");
    key_state_set(0x5A, 1);
    PadState st;
    keymap_load_and_apply(&st);
    EXPECT_EQ(st.analog[kPadA], 255);
    EXPECT_EQ(keymap_file_reads(), 0);
}

TEST(KeyState, CodesAboveTheTableAreIgnored) {
    key_state_set(0xFF, 1);
    key_state_set(0x100, 1);
    EXPECT_EQ(key_state_get(0xFF), 1);
    EXPECT_EQ(key_state_get(0x100), 0);
    EXPECT_EQ(key_state_get(0x00), 0);
    key_state_set(0xFF, 0);
    EXPECT_EQ(key_state_get(0xFF), 0);
    key_state_set(0x41, 7);
    key_state_clear();
    EXPECT_EQ(key_state_get(0x41), 0);
}

}  // namespace
