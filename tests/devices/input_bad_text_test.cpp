// Randomised bad input for the readers of the pad input's outside texts: pad scripts,
// keymap.ini and mkb.ini. Mutated texts (fixed seed) must parse without a crash (the run under
// SANITIZE=1 also catches reads past the text) and leave every value within its range.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/devices/keymap.h"
#include "host/devices/mkb.h"
#include "host/devices/pad_script.h"
#include "host/platform/ini.h"
#include "tests/support/log_capture.h"

namespace {

// Replaces, inserts, deletes or duplicates random bytes of a seed text (never a NUL: the
// readers take C strings, and the file readers stop at none).
std::string mutate(std::mt19937& rng, std::string s) {
    std::uniform_int_distribution<int> byte(1, 255), op(0, 4);
    int edits = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int i = 0; i < edits; ++i) {
        size_t at = s.empty() ? 0 : std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng);
        switch (op(rng)) {
        case 0: if (!s.empty()) s[at] = static_cast<char>(byte(rng)); break;
        case 1: s.insert(at, 1, static_cast<char>(byte(rng))); break;
        case 2: if (!s.empty()) s.erase(at, 1); break;
        case 3: s.insert(at, s.substr(at, 40)); break;
        case 4: s.insert(at, std::string(std::uniform_int_distribution<int>(1, 600)(rng), static_cast<char>(byte(rng)))); break;
        }
    }
    return s;
}

TEST(BadInputText, PadScripts) {
    const char* seeds[] = {"1000:a, 500:P2-lup+start:2000", "100:lleft+lright\r\n100:foo", "0x10:p4-rt+black:010",
                           "abc", "1:a:", "4294967295:a:4294967295"};
    std::mt19937 rng(1234);
    PadScriptStep steps[kPadScriptMaxSteps];
    log_capture_begin();
    for (int round = 0; round < 4000; ++round) {
        std::string text = mutate(rng, seeds[round % std::size(seeds)]);
        int n = pad_script_parse_into(text.c_str(), steps, 0, kPadScriptMaxSteps);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, kPadScriptMaxSteps);
        for (int i = 0; i < n; ++i) ASSERT_LE(steps[i].pad, 3) << text;
    }
    // A full table takes nothing more.
    EXPECT_EQ(pad_script_parse_into("1:a", steps, kPadScriptMaxSteps, kPadScriptMaxSteps), kPadScriptMaxSteps);
    log_capture_end();
}

TEST(BadInputText, KeymapIni) {
    const char* seed = "[keys]\r\na=32\na_alt=65\ndpad_up=0\nlstick_up=0x57\n; note\n[other]\nb=1\n[keys]\nrthumb=-1\n";
    std::mt19937 rng(5678);
    log_capture_begin();  // the keys each text loses are logged
    for (int round = 0; round < 3000; ++round) {
        std::string text = mutate(rng, seed);
        IniDocument ini;
        ini.parse(text);
        KeyMapKeys keys = keymap_defaults();
        keymap_read_ini(ini, &keys);
        KeySlotTable slots;
        keymap_build_slots(keys, &slots);
        for (int p = 0; p < 24; ++p) ASSERT_LE(slots.count[p], 4);
        uint8_t all_down[256];
        std::fill(std::begin(all_down), std::end(all_down), 1);
        PadState st;
        key_map_eval(slots, all_down, &st);
        for (int16_t axis : st.axis) ASSERT_TRUE(axis == 0 || axis == 32767 || axis == -32767);
        // The document writes back what it read, plus the change, whatever the text was.
        ini.set("keys", "a", "90");
        IniDocument again;
        again.parse(ini.text());
        ASSERT_EQ(again.get_int("keys", "a", -1), 90) << text;
    }
    log_capture_end();
}

TEST(BadInputText, MkbIni) {
    const char* seeds[] = {"sens = 2.5\n", "full=0x10\n", "dz=0.95\n", "acc=1e308\n", "invert_y=1\n", "swap_sticks=9\n"};
    std::mt19937 rng(91011);
    MkbSettings s;
    for (int round = 0; round < 4000; ++round) {
        std::string line = mutate(rng, seeds[round % std::size(seeds)]);
        mkb_settings_line(&s, line.c_str());
        ASSERT_TRUE(s.sens > 0 && s.sens < 100) << line;
        ASSERT_TRUE(s.dz >= 0 && s.dz < 0.9) << line;
        ASSERT_TRUE(s.acc > 0 && s.acc < 10) << line;
        ASSERT_TRUE(s.full >= 1 && s.full <= 999) << line;
        int x = 0, y = 0;
        mkb_stick_curve(s, 1e9, -1e9, &x, &y);
        ASSERT_TRUE(x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767);
    }
}

}  // namespace
