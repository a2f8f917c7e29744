// The program as a user runs it: its own start (the three loads, the window, Qt's event loop)
// over prepared files, the user's changes, Save, Close; then the files hold exactly the saved
// keys with their other lines kept, and the game host's own readers take the same values.
#include <QLabel>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/app.h"
#include "config/pack_search.h"
#include "host/devices/key_state.h"
#include "host/devices/keymap.h"
#include "host/platform/ini.h"
#include "host/render/overlay.h"
#include "host/render/settings_ini.h"
#include "host/platform/paths.h"
#include "host/platform/texture_pack_folders.h"
#include "host/render/render_config.h"
#include "host/render/texpack.h"
#include "app/host_config.h"
#include "app/settings_startup.h"
#include "tests/config/window_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace {

constexpr const char* kSettings =
    "; written by hand\n"
    "[display]\n"
    "frame_rate=100\n"
    "msaa=3\n"
    "gamma=7\n"
    "\n"
    "; keep me\n"
    "[textures]\n"
    "Teams=0\n"
    "extra=yes\n"
    "[mine]\n"
    "a=b\n";
constexpr const char* kKeymap =
    "; my keys\n"
    "[keys]\n"
    "dpad_up=300\n"
    "mystery=12\n";

SettingsWindow* running_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<SettingsWindow*>(w); s && s->isVisible()) return s;
    return nullptr;
}

TEST_F(WindowTest, WhatTheProgramSavesIsWhatTheHostReads) {
    folder->write("settings.ini", kSettings);
    folder->write("keymap.ini", kKeymap);
    folder->write("texture_pack/crowd/0123456789abcdef0.dds", "x");

    QTimer::singleShot(20000, [] { QApplication::exit(2); });  // never hang the suite
    QTimer::singleShot(0, [this] {
        view = running_window();
        ASSERT_NE(view, nullptr);
        // What the files said.
        EXPECT_EQ(choice(4)->currentText(), "120");
        EXPECT_EQ(choice(5)->currentText(), "2x MSAA");
        EXPECT_EQ(choice(1)->currentText(), "Off");  // no key: the host's default, windowed
        choose(4, 4);  // 240
        choose(0, 1);  // 2x

        page(SettingsWindow::kControls);
        EXPECT_EQ(cell(0, 1), "Up arrow");
        capture(17, false);  // Left stick down <- W (taken from Left stick up)
        press(Qt::Key_W);
        capture(0, true);    // D-pad up's alternate <- Page Up
        press(Qt::Key_PageUp);

        page(SettingsWindow::kTextures);
        EXPECT_FALSE(check(305)->isChecked());
        click(305);          // teams on
        click(301);          // crowd off
        click(106);
        EXPECT_EQ(status(), "Saved. The new settings apply the next time the game starts.");
        click(107);
    });
    EXPECT_EQ(config_main(), 0);
    EXPECT_EQ(prompt_log().asked, 0);

    EXPECT_EQ(folder->read("settings.ini"),
              "; written by hand\n[display]\nframe_rate=240\nmsaa=2\ngamma=7\n\n; keep me\nresolution_scale=2\n"
              "fullscreen=0\nstretch=0\nvsync=1\nanisotropy=1\n[textures]\nteams=1\nextra=yes\nenabled=1\ncrowd=0\n"
              "images=1\nparticle=1\nstadiums=1\ntextures=1\n[mine]\na=b\n");
    std::string keymap = folder->read("keymap.ini");
    EXPECT_EQ(keymap.rfind("; my keys\n[keys]\ndpad_up=38\nmystery=12\ndpad_up_alt=33\ndpad_down=40\ndpad_down_alt=0\n", 0),
              0u)
        << keymap;
    EXPECT_NE(keymap.find("\nlstick_up=0\nlstick_up_alt=104\nlstick_down=87\nlstick_down_alt=98\n"), std::string::npos);
    EXPECT_EQ(std::count(keymap.begin(), keymap.end(), '\n'), 2 + 1 + 48);

    // The host's start-up reader.
    const HostConfig host = host_config_build(load_settings_ini(""), [](const char*) -> const char* { return nullptr; });
    EXPECT_EQ(host.kernel.vblank_hz, 240u);
    EXPECT_EQ(host.render.msaa, 2);
    EXPECT_EQ(host.render.scale, 2);
    EXPECT_FALSE(host.render.fullscreen);
    EXPECT_EQ(settings_values().hires_textures, 1);

    // The host's key map: W now pushes the left stick down, Page Up presses the d-pad up.
    key_state_set('W', 1);
    key_state_set(0x21, 1);
    PadState pad;
    keymap_load_and_apply(&pad);
    EXPECT_EQ(keymap_file_reads(), 1);
    EXPECT_EQ(pad.axis[kPadLeftY], -32767);
    EXPECT_EQ(pad.buttons & 0x01, 0x01);
}

// The folders the Textures page names are the ones the game host scans: a pack put into the first
// of them is the host's pack; with ZUZAZE_TEXPACK set, both take that folder alone.
TEST_F(WindowTest, TheTexturePagesFoldersAreTheOnesTheHostScans) {
    namespace fs = std::filesystem;
    for (const std::string& override_folder : {std::string(), folder->base() + "/my pack"}) {
        SCOPED_TRACE(override_folder);
        pack_search_configure(override_folder);
        RenderConfig render;
        render.texpack = override_folder;
        render_configure(render);
        const std::vector<std::string> host = texture_pack_folders({override_folder, program_folder()});
        EXPECT_EQ(pack_folders(), host);
        open();
        EXPECT_EQ(state.pack_found, 0);
        const QString named = view->findChild<QLabel*>("textures_folders")->text();
        for (const std::string& f : host) EXPECT_TRUE(named.contains(QString::fromStdString(f))) << named.toStdString();
        window.reset();

        const std::string file = host.front() + "/teams/0123456789abcdef_crowd.dds";
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file) << "x";
        texpack_reset();
        texpack_init();
        uint32_t count = 0;
        const TexturePackEntry* entries = texpack_entries(&count);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(std::string(entries[0].path), file);
        open();
        EXPECT_EQ(state.pack_found, 1);
        window.reset();
        fs::remove_all(host.front());
    }
    pack_search_configure("");
    render_configure(RenderConfig{});
    texpack_reset();
}

// The game loads every replacement file the settings application counts, however long its path:
// a 210-byte data folder (the programs take up to 220) gives 263-byte paths in the pack's own
// place, and so do 86 CJK letters in folder names. A path longer than the system opens is left
// out by both, and the game says so, naming it.
TEST(TexturePackPaths, TheGameLoadsEveryFileTheSettingsApplicationCounts) {
    namespace fs = std::filesystem;
    const TempFolder folder("pack_paths_");
    const std::string& tmp = folder.path();
    std::string cjk;  // 43 letters of three bytes each
    for (int i = 0; i < 43; ++i) cjk += "\xE6\xBC\xA2";
    std::string beyond = tmp + "/beyond";                // a start of 3,900 bytes or so
    while (beyond.size() < 3900) beyond += "/" + std::string(200, 'o');
    const std::string name = "0123456789abcdef_kit.dds";
    const std::string long_name = "0123456789abcdef_" + std::string(230, 'x') + ".dds";
    const struct {
        const char* what;
        std::string data, override_folder, folder, name;
        bool kept;
    } cases[] = {
        {"a 210-byte data folder", tmp + "/" + std::string(210 - tmp.size() - 1, 'd'), "", "teams", name, true},
        {"86 CJK letters in the folders' names", tmp + "/data", "", "teams/" + cjk + "/" + cjk, name, true},
        {"past what the system opens", tmp + "/data", beyond, "teams", long_name, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        user_folders_point_at(c.data);
        pack_search_configure(c.override_folder);
        RenderConfig render;
        render.texpack = c.override_folder;
        render_configure(render);
        const std::string pack = pack_folders().front();
        const std::string file = pack + "/" + c.folder + "/" + c.name;
        EXPECT_GT(file.size(), 259u);
        fs::create_directories(pack + "/" + c.folder);
        // Made from its folder: a path past PATH_MAX cannot be made by its name.
        const int dir = open((pack + "/" + c.folder).c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dir, 0);
        const int fd = openat(dir, c.name.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        close(dir);

        log_capture_begin();
        texpack_reset();
        texpack_init();
        const std::string log = log_capture_texts();
        uint32_t count = 0;
        const TexturePackEntry* entries = texpack_entries(&count);
        EXPECT_EQ(first_pack_folder(pack_folders()), c.kept ? 0 : -1) << "the settings application's count";
        if (c.kept) {
            ASSERT_EQ(count, 1u);
            EXPECT_EQ(entries[0].path, file);
        } else {
            EXPECT_EQ(count, 0u);
            EXPECT_NE(log.find("texture pack: 1 replacement file(s) below " + pack +
                               " left out: their paths are longer than the 4095 bytes the system opens, the first " +
                               file),
                      std::string::npos)
                << log.substr(0, 300);
        }
        fs::remove_all(c.override_folder.empty() ? c.data : tmp + "/beyond");
    }
    pack_search_configure("");
    render_configure(RenderConfig{});
    user_folders_configure({});
    texpack_reset();
}

// The action table of the program and the host's built-in key map agree.
TEST(ConfigActions, AreTheHostsKeyMapRows) {
    for (int i = 0; i < kKeyActionCount; ++i) {
        EXPECT_STREQ(kKeyActions[i].name, kKeyMapDefaults[i].name);
        EXPECT_EQ(kKeyActions[i].key, kKeyMapDefaults[i].key) << kKeyActions[i].name;
        EXPECT_EQ(kKeyActions[i].alt, kKeyMapDefaults[i].alt) << kKeyActions[i].name;
    }
}

// Hand-edited keymap.ini files: the game host's keyboard map and the settings application take
// the same keys from each, with no key the game keeps for itself and no key in two slots, so the
// game never answers a key the settings application does not show.
TEST(KeyMapFile, TheHostAndTheSettingsApplicationTakeAHandEditedFileAlike) {
    struct Slot {
        int action;
        bool alternate;
        int code;
    };
    struct Case {
        const char* text;
        std::vector<Slot> changed;  // every slot that differs from its default afterwards
    };
    const Case cases[] = {
        // Keys the game keeps: the slot's default again.
        {"[keys]\ndpad_up=112\nstart=122\n", {}},                      // F1, F11
        {"[keys]\nback=18\na=27\nb_alt=91\nx_alt=92\n", {}},            // Alt, Escape, the Windows keys
        {"[keys]\nlstick_up_alt=112\n", {}},                            // an alternate's default comes back too
        // A key given twice, or given where it is another slot's default.
        {"[keys]\nb=90\n", {{8, false, 0}, {9, false, 90}}},              // B takes Z, A's default: A has none
        {"[keys]\na=90\nb=90\n", {}},                                   // the earlier slot keeps it, B its X
        {"[keys]\nlstick_up=73\n", {{16, false, 73}, {20, false, 0}}},   // I leaves right stick up
        {"[keys]\ny=32\ny_alt=32\n", {{11, false, 32}}},                 // within one action, the primary
        {"[keys]\nb=90\na=88\n", {{8, false, 88}, {9, false, 90}}},      // two keys swapped by hand
        // Codes: any in 0..255 as given, named or not; others the slot's default.
        {"[keys]\nwhite=233\nblack=300\nltrigger=-5\nrtrigger=0\n", {{12, false, 233}, {15, false, 0}}},
        // Malformed lines: as if missing.
        {"[keys]\na=abc\nb\n=5\nx=0x55\ny=32junk\nstart=--4\n", {{10, false, 0x55}, {11, false, 32}}},
        {"[keys\na=32\n", {}},                                            // no section header
        {"[keys]\na=32\na=65\n[KEYS]\nb=66\n", {{8, false, 32}}},       // the first line and section only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IniDocument ini;
        ini.parse(c.text);
        KeyMapKeys host = keymap_defaults();
        keymap_read_ini(ini, &host);
        ConfigState config;
        read_key_map(ini, &config);
        int want[kKeyActionCount][2];
        for (int i = 0; i < kKeyActionCount; ++i) {
            want[i][0] = kKeyActions[i].key;
            want[i][1] = kKeyActions[i].alt;
        }
        for (const Slot& slot : c.changed) want[slot.action][slot.alternate] = slot.code;
        std::vector<int> seen(256, 0);
        for (int i = 0; i < kKeyActionCount; ++i) {
            EXPECT_EQ(host.key[i], want[i][0]) << kKeyActions[i].name;
            EXPECT_EQ(host.alt[i], want[i][1]) << kKeyActions[i].name << "_alt";
            EXPECT_EQ(config.keys[i].key, host.key[i]) << kKeyActions[i].name;
            EXPECT_EQ(config.keys[i].alt, host.alt[i]) << kKeyActions[i].name << "_alt";
            for (int code : {host.key[i], host.alt[i]}) {
                EXPECT_FALSE(key_is_reserved(code)) << code;
                if (code) {
                    EXPECT_EQ(seen[code]++, 0) << code;
                }
            }
        }
    }
}

// Saving what the program shows without files gives the host, at its next start, exactly what it
// takes without files: for every key of settings.ini the program, the host's reader, its overlay
// and the texture pack read one default, the schema's.
TEST_F(WindowTest, UntouchedSettingsSavedStartTheHostAsWithoutFiles) {
    const SettingsValues without_files = settings_from_ini(IniDocument());
    open(1);
    ASSERT_TRUE(window->save());
    window.reset();
    IniDocument saved;
    ASSERT_TRUE(saved.load(folder->dir() + "/settings.ini"));
    settings_reload();
    const SettingsValues& s = settings_values();
    for (int r = 0; r < kDisplaySettingCount; ++r) {
        const DisplaySetting& row = kDisplaySettings[r];
        const auto at = static_cast<DisplaySettingRow>(r);
        EXPECT_EQ(saved.get_int(row.section, row.key, -999), row.default_value()) << row.key;
        EXPECT_EQ(settings_value_of(s, at), row.default_value()) << row.key;
        EXPECT_EQ(settings_value_of(without_files, at), row.default_value()) << row.key;
        EXPECT_EQ(settings_value_of(SettingsValues{}, at), row.default_value()) << row.key;
        EXPECT_EQ(overlay_item_index(r), row.default_index) << row.key;
    }
    texpack_init();
    for (int k = 0; k < kTextureSettingCount; ++k) {
        const DisplaySetting& row = kTextureSettings[k];
        EXPECT_EQ(saved.get_int(row.section, row.key, -999), row.default_value()) << row.key;
        if (k == kSettingHires) {
            EXPECT_EQ(s.hires_textures, row.default_value());
            EXPECT_EQ(without_files.hires_textures, row.default_value());
            EXPECT_EQ(overlay_item_index(kDisplaySettingCount), row.default_index);
        } else {
            EXPECT_EQ(texpack_category_enabled(static_cast<uint32_t>(k - 1)), row.default_value()) << row.key;
        }
    }
    EXPECT_EQ(s.fullscreen, 0);
}

}  // namespace
