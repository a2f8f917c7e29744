// Randomised settings.ini and keymap.ini texts: malformed lines give their defaults, stray
// lines disturb nothing, and no text crashes the readers (run under SANITIZE=1 too).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/settings_store.h"
#include "tests/config/settings_folder.h"

namespace {

// Values that are no number: each must read as if the key were missing.
const char* const kMalformed[] = {"", "abc", "-", "+", "--5", "0x", "0x-5", "=", "\"\"", "99999999999999999999",
                                  "-99999999999999999999", " ;1", "\x01\x02", "\xff\xfe"};
// Lines that are no key of the sections read.
const char* const kStray[] = {"[", "[keys", "]", "=5", "; a=1", "[ display", "no equals sign", "\x7f\x80=\x81", "\t", "\r"};
// Keys of the files in a section of no meaning, at the end of each text.
constexpr const char* kOtherSection = "[other]\nframe_rate=240\ndpad_up=65\nenabled=0\n";

template <typename T, size_t N>
const T& pick(std::mt19937& rng, const T (&table)[N]) {
    return table[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

std::string random_bytes(std::mt19937& rng) {
    std::string s(std::uniform_int_distribution<int>(0, 600)(rng), '\0');
    for (char& c : s) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    return s;
}

TEST(ConfigBadInput, MalformedLinesGiveTheirDefaults) {
    SettingsFolder folder;
    std::mt19937 rng(2026);
    for (int round = 0; round < 300; ++round) {
        // Each key: missing, malformed, or a good value; stray lines in between.
        int want_video[kVideoOptionCount];
        int want_texture[kTextureSwitchCount];
        KeyBinding want_keys[kKeyActionCount];
        auto stray = [&](std::string& text) {
            if (rng() % 3 == 0) text += std::string(pick(rng, kStray)) + "\n";
        };
        std::string settings = "[display]\n";
        for (int r = 0; r < kVideoOptionCount; ++r) {
            const VideoOption& row = kVideoOptions[r];
            want_video[r] = row.default_index;
            stray(settings);
            switch (rng() % 3) {
            case 0: break;
            case 1: settings += std::string(row.key) + "=" + pick(rng, kMalformed) + "\n"; break;
            case 2:
                want_video[r] = static_cast<int>(rng() % row.count);
                settings += std::string(row.key) + " = " + std::to_string(row.values[want_video[r]]) + "\n";
                break;
            }
        }
        settings += "[textures]\n";
        for (int k = 0; k < kTextureSwitchCount; ++k) {
            want_texture[k] = 1;
            stray(settings);
            if (rng() % 2) settings += std::string(kTextureSwitches[k].key) + "=" + pick(rng, kMalformed) + "\n";
        }
        // Good values are keys no slot holds already (no default, none given before, none the game
        // keeps), so that every slot reads as written.
        std::vector<bool> taken(256, false);
        for (int code = 1; code < 256; ++code) taken[code] = key_is_reserved(code);
        for (const KeyAction& a : kKeyActions) taken[a.key] = taken[a.alt] = true;
        std::string keymap = "[keys]\n";
        for (int i = 0; i < kKeyActionCount; ++i) {
            want_keys[i] = {kKeyActions[i].key, kKeyActions[i].alt};
            for (int alt = 0; alt < 2; ++alt) {
                stray(keymap);
                std::string name = std::string(kKeyActions[i].name) + (alt ? "_alt" : "");
                int32_t& want = alt ? want_keys[i].alt : want_keys[i].key;
                switch (rng() % 4) {
                case 0: break;
                case 1: keymap += name + "=" + pick(rng, kMalformed) + "\n"; break;
                case 2: keymap += name + "=" + std::to_string(256 + rng() % 100000) + "\n"; break;
                case 3:
                    do {
                        want = static_cast<int32_t>(rng() % 256);
                    } while (want != 0 && taken[want]);
                    taken[want] = want != 0;
                    keymap += name + "=" + std::to_string(want) + "\n";
                    break;
                }
            }
        }
        folder.write("settings.ini", settings + kOtherSection);
        folder.write("keymap.ini", keymap + kOtherSection);
        ConfigState s;
        load_key_map(&s);
        load_video_options(&s);
        load_texture_settings(&s);
        for (int r = 0; r < kVideoOptionCount; ++r) ASSERT_EQ(s.video_index[r], want_video[r]) << settings;
        for (int k = 0; k < kTextureSwitchCount; ++k) ASSERT_EQ(s.textures[k], want_texture[k]) << settings;
        for (int i = 0; i < kKeyActionCount; ++i) {
            ASSERT_EQ(s.keys[i].key, want_keys[i].key) << keymap;
            ASSERT_EQ(s.keys[i].alt, want_keys[i].alt) << keymap;
        }
    }
}

TEST(ConfigBadInput, RandomBytesReadAsValuesInRange) {
    SettingsFolder folder;
    std::mt19937 rng(74);
    for (int round = 0; round < 300; ++round) {
        folder.write("settings.ini", random_bytes(rng));
        folder.write("keymap.ini", "[keys]\n" + random_bytes(rng));
        ConfigState s;
        load_key_map(&s);
        load_video_options(&s);
        load_texture_settings(&s);
        for (int r = 0; r < kVideoOptionCount; ++r) {
            ASSERT_GE(s.video_index[r], 0);
            ASSERT_LT(s.video_index[r], kVideoOptions[r].count);
        }
        for (int32_t t : s.textures) ASSERT_TRUE(t == 0 || t == 1);
        for (const KeyBinding& b : s.keys) {
            ASSERT_TRUE(b.key >= 0 && b.key <= 255);
            ASSERT_TRUE(b.alt >= 0 && b.alt <= 255);
        }
        // A save over such a file keeps it readable and its values.
        if (round % 10) continue;
        ASSERT_TRUE(save_settings(&s));
        ConfigState back;
        load_video_options(&back);
        for (int r = 0; r < kVideoOptionCount; ++r) ASSERT_EQ(back.video_index[r], s.video_index[r]);
    }
}

}  // namespace
