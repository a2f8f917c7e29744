#include "config/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/platform/ini.h"
#include "tests/config/settings_folder.h"
#include "tests/support/file_modes_bind.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/user_folders.h"

namespace {

namespace fs = std::filesystem;

ConfigState loaded() {
    ConfigState s;
    load_key_map(&s);
    load_video_options(&s);
    load_texture_settings(&s);
    return s;
}

ConfigState defaults() {
    ConfigState s;
    default_video_options(&s);
    default_key_map(&s);
    default_texture_switches(&s);
    return s;
}

// The 48 key lines a save writes for the default bindings, each primary before its alternate.
std::string default_keymap_lines() {
    std::string out;
    for (const KeyAction& a : kKeyActions)
        out += std::string(a.name) + "=" + std::to_string(a.key) + "\n" + a.name + "_alt=" + std::to_string(a.alt) + "\n";
    return out;
}

TEST(SettingsStore, WithoutFilesEverythingHasItsDefault) {
    SettingsFolder folder;
    ConfigState s = loaded();
    const int want[kVideoOptionCount] = {0, 0, 0, 1, 1, 0, 0};  // windowed, as the host starts
    for (int r = 0; r < kVideoOptionCount; ++r) EXPECT_EQ(s.video_index[r], want[r]) << kVideoOptions[r].key;
    for (int k = 0; k < kTextureSwitchCount; ++k) EXPECT_EQ(s.textures[k], 1) << kTextureSwitches[k].key;
    for (int i = 0; i < kKeyActionCount; ++i) {
        EXPECT_EQ(s.keys[i].key, kKeyActions[i].key);
        EXPECT_EQ(s.keys[i].alt, kKeyActions[i].alt);
    }
    EXPECT_EQ(s.pack_found, 0);
    EXPECT_FALSE(fs::exists(folder.dir())) << "reading creates nothing";
}

TEST(SettingsStore, VideoValuesTakeTheNearestListedValue) {
    struct Case {
        const char* line;
        int row, want;
    };
    const Case cases[] = {
        {"frame_rate=100", 4, 2},         {"frame_rate=90", 4, 1},  // a tie goes to the lower entry
        {"frame_rate=2000000000", 4, 1},  // 2^30 or more from every value: the default
        {"msaa=3", 5, 1},                 {"resolution_scale=0", 0, 0},
        {"resolution_scale=9", 0, 3},     {"resolution_scale=-1000", 0, 0},
        {"fullscreen=-3", 1, 0},          {"anisotropy=7", 6, 3},
        {"msaa=7", 5, 3},
        {"vsync=junk", 3, 1},             {"stretch=1", 2, 1},
        // -1000 is the reader's own "no value": the row's default, as if the key were missing.
        {"frame_rate=-1000", 4, 1},       {"vsync=-1000", 3, 1},
        {"frame_rate=-999", 4, 0},
    };
    SettingsFolder folder;
    for (const Case& c : cases) {
        folder.write("settings.ini", std::string("; mine\n[Display]\n") + c.line + "\n");
        ConfigState s;
        load_video_options(&s);
        EXPECT_EQ(s.video_index[c.row], c.want) << c.line;
    }
}

// A texture switch is on unless it holds 0, as the game host reads it.
TEST(SettingsStore, ATextureSwitchIsOnUnlessZero) {
    SettingsFolder folder;
    folder.write("settings.ini", "[textures]\nenabled=0\ncrowd=2\nimages=-1\nparticle=junk\nstadiums=0\n");
    ConfigState s;
    load_texture_settings(&s);
    const int want[kTextureSwitchCount] = {0, 1, 1, 1, 0, 1, 1};
    for (int k = 0; k < kTextureSwitchCount; ++k) EXPECT_EQ(s.textures[k], want[k]) << kTextureSwitches[k].key;
}

TEST(SettingsStore, KeySlotsAreReadOneByOne) {
    struct Case {
        const char* lines;
        int action;
        int key, alt;
    };
    const Case cases[] = {
        {"dpad_up=300", 0, 38, 0},          {"dpad_up=-5", 0, 38, 0},
        {"dpad_up=0\ndpad_up_alt=87", 0, 0, 87},
        {"lstick_up=73", 16, 73, 104},      {"lstick_up_alt=-1", 16, 87, 104},
        {"lstick_up_alt=0", 16, 87, 0},     {"lstick_up=x\nlstick_up_alt=256", 16, 87, 104},
    };
    SettingsFolder folder;
    for (const Case& c : cases) {
        folder.write("keymap.ini", std::string("[keys]\n") + c.lines + "\n");
        ConfigState s;
        load_key_map(&s);
        EXPECT_EQ(s.keys[c.action].key, c.key) << c.lines;
        EXPECT_EQ(s.keys[c.action].alt, c.alt) << c.lines;
    }
}

// A hand-written key map meets the rules of a pressed key: no key the game keeps for itself,
// each key in one slot. The file's keys win over the defaults of the slots it leaves out, the
// earlier slot over the later; the loser takes its default where that is free, else no key.
TEST(SettingsStore, AKeyMapWithReservedOrDuplicateKeysIsMadeUsable) {
    struct Fix {
        int action;
        bool alternate, from_file;
        int code, held_by, now;
    };
    struct Case {
        const char* lines;
        std::vector<Fix> fixes;
    };
    const Case cases[] = {
        {"dpad_up=112", {{0, false, true, 112, -1, 38}}},                // F1: the default Up arrow again
        {"start_alt=27", {{4, true, true, 27, -1, 0}}},                  // Escape: the alternate's default is none
        {"b=90", {{8, false, false, 90, 9, 0}}},                        // B takes Z, A's default: A has none
        {"a=90\nb=90", {{9, false, true, 90, 8, 88}}},                  // given twice: the later has its X again
        {"dpad_up_alt=38", {{0, false, false, 38, 0, 0}}},              // within one action, the file's slot wins
        {"dpad_up=112\nb=90", {{0, false, true, 112, -1, 38}, {8, false, false, 90, 9, 0}}},
        {"lstick_up=300\nx=0", {}},                                      // out of range: its default, no fix
    };
    SettingsFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        folder.write("keymap.ini", std::string("[keys]\n") + c.lines + "\n");
        ConfigState s;
        load_key_map(&s);
        ASSERT_EQ(s.key_map_fixes.size(), c.fixes.size());
        for (size_t f = 0; f < c.fixes.size(); ++f) {
            const KeyMapFix& got = s.key_map_fixes[f];
            const Fix& want = c.fixes[f];
            EXPECT_EQ(got.action, want.action);
            EXPECT_EQ(got.alternate, want.alternate);
            EXPECT_EQ(got.from_file, want.from_file);
            EXPECT_EQ(got.code, want.code);
            EXPECT_EQ(got.held_by, want.held_by);
            EXPECT_EQ(got.now, want.now);
            const KeyBinding& b = s.keys[want.action];
            EXPECT_EQ(want.alternate ? b.alt : b.key, want.now);
        }
        // Whatever the file said: no reserved key, no key twice.
        std::vector<int> seen(256, 0);
        for (const KeyBinding& b : s.keys) {
            for (int code : {b.key, b.alt}) {
                EXPECT_FALSE(key_is_reserved(code)) << code;
                if (code) {
                    EXPECT_EQ(seen[code]++, 0) << code;
                }
            }
        }
    }
}

TEST(SettingsStore, SaveWritesValuesAndEveryKeyAndKeepsOtherLines) {
    SettingsFolder folder;
    folder.write("settings.ini", "; the user's note\n[display]\nfrog=1\nframe_rate=60\n\n[other]\nx=y\n");
    ConfigState s = defaults();
    s.video_index[4] = 4;   // 240
    s.video_index[5] = 2;   // 4x MSAA
    s.keys[0] = {0, 0};     // D-pad up without keys
    s.textures[3] = 0;
    ASSERT_TRUE(save_settings(&s));

    EXPECT_EQ(folder.read("settings.ini"),
              "; the user's note\n[display]\nfrog=1\nframe_rate=240\nresolution_scale=1\nfullscreen=0\nstretch=0\n"
              "vsync=1\nmsaa=4\nanisotropy=1\n\n[other]\nx=y\n\n[textures]\nenabled=1\ncrowd=1\nimages=1\n"
              "particle=0\nstadiums=1\nteams=1\ntextures=1\n");
    std::string keymap = default_keymap_lines();
    keymap.replace(0, std::string("dpad_up=38\n").size(), "dpad_up=0\n");
    EXPECT_EQ(folder.read("keymap.ini"), "[keys]\n" + keymap);

    // What was saved reads back the same.
    ConfigState back = loaded();
    for (int r = 0; r < kVideoOptionCount; ++r) EXPECT_EQ(back.video_index[r], s.video_index[r]);
    for (int i = 0; i < kKeyActionCount; ++i) EXPECT_EQ(back.keys[i].key, s.keys[i].key);
    for (int k = 0; k < kTextureSwitchCount; ++k) EXPECT_EQ(back.textures[k], s.textures[k]);
}

// settings.ini gets its two groups in one write, before keymap.ini: a save that stops at
// keymap.ini (as a kill there would) leaves settings.ini with all its new values, never new
// display values beside the old texture switches; one that stops at settings.ini writes nothing.
// A read-only file stops it (its mode binds root too).
TEST(SettingsStore, AFailedFileStopsTheSaveAndSettingsIniIsWrittenWhole) {
    constexpr const char* kOldSettings = "[display]\nmsaa=4\n[textures]\ncrowd=0\n";
    constexpr const char* kOldKeymap = "[keys]\na=65\n";
    const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const char* blocked : {"settings.ini", "keymap.ini"}) {
        SCOPED_TRACE(blocked);
        SettingsFolder folder;
        folder.write("settings.ini", kOldSettings);
        folder.write("keymap.ini", kOldKeymap);
        fs::permissions(folder.path(blocked), read_only);
        ConfigState s = defaults();
        s.video_index[5] = 1;  // 2x MSAA
        std::string why;
        EXPECT_FALSE(save_settings(&s, &why));
        EXPECT_EQ(why, folder.path(blocked) + " is read-only");
        IniDocument settings;
        settings.parse(folder.read("settings.ini"));
        const bool settings_written = std::string(blocked) == "keymap.ini";
        EXPECT_EQ(settings.get_int("display", "msaa", 0), settings_written ? 2 : 4);
        EXPECT_EQ(settings.get_int("textures", "crowd", 0), settings_written ? 1 : 0);
        EXPECT_EQ(folder.read("keymap.ini"), kOldKeymap);
    }
}

TEST(SettingsStore, ReadOnlyFolderFailsTheSaveAndWritesNothing) {
    SettingsFolder folder;
    fs::create_directories(folder.dir());
    fs::permissions(folder.dir(), fs::perms::owner_read | fs::perms::owner_exec);
    {
        const FileModesBind as_user;  // modes bind a run as root too
        ConfigState s = defaults();
        EXPECT_FALSE(save_settings(&s));
    }
    fs::permissions(folder.dir(), fs::perms::owner_all);
    EXPECT_FALSE(folder.exists("settings.ini"));
    EXPECT_FALSE(folder.exists("keymap.ini"));
}

// A settings.ini the save cannot read (its mode, a pipe in its place) or may not write (its
// mode): the load takes the defaults without waiting, the save fails and says why, nothing after
// it is written, and the file stays as it was, mode and all.
TEST(SettingsStore, ASettingsFileItCannotReadOrMayNotWriteIsKept) {
    constexpr const char* kOld = "[display]\nresolution_scale=3\nmsaa=4\n[textures]\ncrowd=0\n";
    struct Case {
        bool pipe;
        fs::perms mode;
        int scale_index;  // what the load gives: the defaults when it could not read the file
        const char* why;
    };
    const Case cases[] = {
        {false, fs::perms::none, 0, "settings.ini cannot be read: Permission denied"},
        {false, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, 2, "settings.ini is read-only"},
        {true, fs::perms::owner_read | fs::perms::owner_write, 0,
         "settings.ini cannot be read: it is not a file (a pipe or a device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SettingsFolder folder;
        const std::string path = folder.path("settings.ini");
        if (c.pipe) {
            fs::create_directories(folder.dir());
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            folder.write("settings.ini", kOld);
        }
        fs::permissions(path, c.mode);
        ConfigState s;
        std::string why;
        bool saved = true;
        ASSERT_TRUE(ends_without_waiting_on(path, [&] {
            const FileModesBind as_user;
            s = loaded();
            saved = save_settings(&s, &why);
        }));
        EXPECT_EQ(s.video_index[0], c.scale_index);
        EXPECT_EQ(s.textures[1], c.pipe || c.mode == fs::perms::none ? 1 : 0) << "crowd";
        EXPECT_FALSE(saved);
        EXPECT_EQ(why, folder.dir() + "/" + c.why);
        EXPECT_EQ(fs::status(path).permissions(), c.mode);
        EXPECT_FALSE(folder.exists("keymap.ini"));
        if (c.pipe) {
            EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
        } else {
            fs::permissions(path, fs::perms::owner_read);
            EXPECT_EQ(folder.read("settings.ini"), kOld);
        }
    }
}

// A file the start could not read shows as its defaults, and a save never writes those over it:
// while it still cannot be read the save fails with its cause; once it reads, the save takes its
// values instead of writing it and says so; the next save writes as usual, and the user's values
// are still there. (A mode that forbids reading stands for a read that fails.)
TEST(SettingsStore, ValuesThatWereNeverReadAreNeverSaved) {
    constexpr const char* kSettings = "; mine\n[display]\nmsaa=2\n[textures]\ncrowd=0\n";
    constexpr const char* kKeymap = "; my keys\n[keys]\na=65\n";
    for (const char* unreadable : {"settings.ini", "keymap.ini"}) {
        SCOPED_TRACE(unreadable);
        const bool settings_file = std::string(unreadable) == "settings.ini";
        SettingsFolder folder;
        folder.write("settings.ini", kSettings);
        folder.write("keymap.ini", kKeymap);
        const std::string path = folder.path(unreadable);
        fs::permissions(path, fs::perms::none);
        const std::string cause = path + " cannot be read: Permission denied";
        ConfigState s;
        std::string why;
        bool saved = true;
        {
            const FileModesBind as_user;
            s = loaded();
            saved = save_settings(&s, &why);
        }
        EXPECT_EQ(settings_file ? s.settings_unread : s.keymap_unread, cause);
        EXPECT_EQ(settings_file ? s.keymap_unread : s.settings_unread, "");
        EXPECT_EQ(s.video_index[5], settings_file ? 0 : 1) << "msaa";
        EXPECT_FALSE(saved);
        EXPECT_EQ(why, cause);

        // Readable again; the user changed a value of the file meanwhile.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        s.video_index[0] = 2;
        EXPECT_FALSE(save_settings(&s, &why));
        EXPECT_EQ(why, path + " could not be read before and can be read now: the values it holds are shown in "
                              "place of the defaults, and nothing was written over it. Check them and save again.");
        EXPECT_EQ(s.settings_unread, "");
        EXPECT_EQ(s.keymap_unread, "");
        EXPECT_EQ(s.video_index[5], 1) << "2x MSAA, from the file";
        EXPECT_EQ(s.textures[1], 0) << "crowd, from the file";
        EXPECT_EQ(s.keys[8].key, 65) << "a, from the file";
        EXPECT_EQ(folder.read(unreadable), settings_file ? kSettings : kKeymap);

        ASSERT_TRUE(save_settings(&s, &why)) << why;
        IniDocument settings, keymap;
        settings.parse(folder.read("settings.ini"));
        keymap.parse(folder.read("keymap.ini"));
        EXPECT_EQ(settings.get_int("display", "msaa", 0), 2);
        EXPECT_EQ(settings.get_int("display", "resolution_scale", 0), settings_file ? 1 : 3);
        EXPECT_EQ(settings.get_int("textures", "crowd", 1), 0);
        EXPECT_EQ(keymap.get_int("keys", "a", 0), 65);
        EXPECT_EQ(folder.read("settings.ini").rfind("; mine\n", 0), 0u);
        EXPECT_EQ(folder.read("keymap.ini").rfind("; my keys\n", 0), 0u);
    }
}

// A pipe or a folder where keymap.ini should be: the load takes the defaults at once instead of
// waiting on the pipe, and a save says why it fails and leaves the pipe or folder as it was.
TEST(SettingsStore, AKeyMapThatIsNoFileIsNeitherWaitedOnNorReplaced) {
    struct Case {
        bool pipe;
        const char* why;
    };
    for (const Case& c : {Case{true, "keymap.ini cannot be read: it is not a file"},
                          Case{false, "keymap.ini cannot be read: Is a directory"}}) {
        SCOPED_TRACE(c.why);
        SettingsFolder folder;
        fs::create_directories(folder.dir());
        const std::string path = folder.path("keymap.ini");
        if (c.pipe)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_directory(path);
        ConfigState s;
        std::string why;
        ASSERT_TRUE(ends_without_waiting_on(path, [&] {
            load_key_map(&s);
            if (save_settings(&s, &why)) why = "saved";
        }));
        for (int i = 0; i < kKeyActionCount; ++i) EXPECT_EQ(s.keys[i].key, kKeyActions[i].key) << i;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(fs::status(path).type(), c.pipe ? fs::file_type::fifo : fs::file_type::directory);
    }
}

// Links the user made at settings.ini and keymap.ini stay links: a save writes the files they
// lead to. A link to nothing fails the save with its cause and stays as it is; a file far larger
// than a settings file reads as the defaults and is never replaced.
TEST(SettingsStore, ASaveWritesThroughTheUsersLinksAndKeepsWhatItCannotRead) {
    enum class Kind { links, keymap_dangling, settings_too_large };
    for (const Kind kind : {Kind::links, Kind::keymap_dangling, Kind::settings_too_large}) {
        SCOPED_TRACE(static_cast<int>(kind));
        SettingsFolder folder;
        const std::string dotfiles = folder.base() + "/dotfiles";
        fs::create_directories(dotfiles);
        fs::create_directories(folder.dir());
        std::ofstream(dotfiles + "/settings.ini") << "; mine\n[display]\nmsaa=4\n";
        if (kind != Kind::keymap_dangling) std::ofstream(dotfiles + "/keymap.ini") << "[keys]\na=32\n";
        fs::create_symlink("../dotfiles/settings.ini", folder.path("settings.ini"));
        fs::create_symlink("../dotfiles/keymap.ini", folder.path("keymap.ini"));
        const uint64_t large = 2 * kSettingsFileMax;
        if (kind == Kind::settings_too_large) {
            ASSERT_EQ(truncate((dotfiles + "/settings.ini").c_str(), static_cast<off_t>(large)), 0);
        }

        ConfigState s = loaded();
        EXPECT_EQ(s.video_index[5], kind == Kind::settings_too_large ? 0 : 2) << "msaa";
        EXPECT_EQ(s.keys[8].key, kind == Kind::keymap_dangling ? kKeyActions[8].key : 32) << "a";
        std::string why;
        const bool saved = save_settings(&s, &why);
        EXPECT_TRUE(fs::is_symlink(folder.path("settings.ini")));
        EXPECT_TRUE(fs::is_symlink(folder.path("keymap.ini")));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.dir()), fs::directory_iterator()), 2);
        std::ifstream in(dotfiles + "/settings.ini", std::ios::binary);
        const std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        switch (kind) {
        case Kind::links:
            EXPECT_TRUE(saved) << why;
            EXPECT_EQ(settings.rfind("; mine\n[display]\nmsaa=4\nresolution_scale=1\n", 0), 0u) << settings;
            EXPECT_NE(settings.find("[textures]"), std::string::npos);
            EXPECT_EQ(folder.read("keymap.ini").rfind("[keys]\na=32\ndpad_up=38\n", 0), 0u) << folder.read("keymap.ini");
            break;
        case Kind::keymap_dangling:
            EXPECT_FALSE(saved);
            EXPECT_EQ(why, folder.path("keymap.ini") + " is a link to ../dotfiles/keymap.ini: No such file or directory");
            EXPECT_FALSE(fs::exists(dotfiles + "/keymap.ini"));
            EXPECT_NE(settings.find("[textures]"), std::string::npos) << "settings.ini was written whole before";
            break;
        case Kind::settings_too_large:
            EXPECT_FALSE(saved);
            EXPECT_EQ(why, folder.path("settings.ini") + " cannot be read: it holds " + std::to_string(large) +
                               " bytes, more than the 1048576 a settings file may hold");
            EXPECT_EQ(fs::file_size(dotfiles + "/settings.ini"), large);
            EXPECT_EQ(folder.read("keymap.ini"), "[keys]\na=32\n");
            break;
        }
    }
}

TEST(SettingsStore, WithoutAUsableSettingsFolderASaveFails) {
    SettingsFolder folder;
    // 221 characters: the host would never read it, so nothing may claim to be saved there.
    std::string base = folder.base() + "/" + std::string(221 - folder.base().size() - 1, 'x');
    user_folders_point_at(base);
    EXPECT_EQ(settings_file_path("settings.ini"), "");
    ConfigState s = defaults();
    EXPECT_FALSE(save_settings(&s));
    EXPECT_FALSE(fs::exists(base));
}

}  // namespace
