#include "host/render/settings_ini.h"
#include "app/settings_startup.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/host_config.h"
#include "host/platform/ini.h"
#include "host/render/d3d11_backend.h"
#include "tests/support/file_modes_bind.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace {

namespace fs = std::filesystem;

SettingsValues from_text(const std::string& text) {
    IniDocument ini;
    ini.parse(text);
    return settings_from_ini(ini);
}

// A settings folder of the test's own, in the local application-data folder.
class SettingsIniFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
        user_folders_point_at(dir_);
        unsetenv("GATEWHEEL_MODE");
    }
    void write(const std::string& text) {
        fs::create_directories(dir_ + "/TalveroCup");
        std::ofstream(dir_ + "/TalveroCup/settings.ini") << text;
    }
    const TempFolder folder_{"settings_ini_"};
    std::string dir_;
};

// Each key by its own rule: the scale, MSAA and anisotropy round down to a value the back end
// takes, a switch is on unless 0, the frame rate takes the nearest rate (a tie to the lower).
TEST(SettingsIni, EachKeyIsReadByItsOwnRule) {
    struct Case {
        const char* line;
        int SettingsValues::*field;
        int want;
    };
    const Case cases[] = {
        {"[display]\nresolution_scale=7", &SettingsValues::resolution_scale, 4},
        {"[display]\nresolution_scale=-3", &SettingsValues::resolution_scale, 1},
        {"[display]\nresolution_scale=3", &SettingsValues::resolution_scale, 3},
        {"[display]\nresolution_scale=2000000000", &SettingsValues::resolution_scale, 4},
        {"[display]\nfullscreen=-3", &SettingsValues::fullscreen, 1},
        {"[display]\nfullscreen=-1", &SettingsValues::fullscreen, 1},
        {"[display]\nstretch=-1", &SettingsValues::stretch, 1},
        {"[display]\nvsync=-1", &SettingsValues::vsync, 1},
        {"[display]\nvsync=0", &SettingsValues::vsync, 0},
        {"[textures]\nenabled=-1", &SettingsValues::hires_textures, 1},
        {"[textures]\nenabled=0", &SettingsValues::hires_textures, 0},
        {"[display]\nmsaa=3", &SettingsValues::msaa, 2},
        {"[display]\nmsaa=6", &SettingsValues::msaa, 4},
        {"[display]\nmsaa=7", &SettingsValues::msaa, 4},
        {"[display]\nmsaa=2000000000", &SettingsValues::msaa, 8},
        {"[display]\nmsaa=-4", &SettingsValues::msaa, 1},
        {"[display]\nanisotropy=12", &SettingsValues::anisotropy, 8},
        {"[display]\nanisotropy=7", &SettingsValues::anisotropy, 4},
        {"[display]\nanisotropy=15", &SettingsValues::anisotropy, 8},
        {"[display]\nanisotropy=16", &SettingsValues::anisotropy, 16},
        {"[display]\nframe_rate=90", &SettingsValues::frame_rate_index, 1},
        {"[display]\nframe_rate=132", &SettingsValues::frame_rate_index, 2},
        {"[display]\nframe_rate=45", &SettingsValues::frame_rate_index, 0},
        {"[display]\nframe_rate=200", &SettingsValues::frame_rate_index, 4},
        {"[display]\nframe_rate=0", &SettingsValues::frame_rate_index, 0},
        {"[display]\nframe_rate=1000", &SettingsValues::frame_rate_index, 5},
        {"[display]\nframe_rate=abc", &SettingsValues::frame_rate_index, 1},
        {"[display]\nmsaa=abc", &SettingsValues::msaa, 1},
        {"[display]\nvsync=abc", &SettingsValues::vsync, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(from_text(std::string(c.line) + "\n").*c.field, c.want) << c.line;
    // Far from every rate: 60, never a wrapped distance.
    EXPECT_EQ(kDisplaySettings[kSettingFrameRate].host_index(1L << 40), 1);
    EXPECT_EQ(kDisplaySettings[kSettingFrameRate].host_index(-(1L << 40)), 1);
}

// The configuration of a start: settings.ini under the switches in `switches`.
HostConfig start_with(std::map<std::string, std::string> switches = {}, const std::string& launcher_mode = "") {
    const SwitchLookup lookup = [&switches](const char* name) -> const char* {
        const auto it = switches.find(name);
        return it == switches.end() ? nullptr : it->second.c_str();
    };
    return host_config_build(load_settings_ini(launcher_mode), lookup);
}

TEST_F(SettingsIniFile, NoFileGivesEveryDefault) {
    const HostConfig c = start_with();
    EXPECT_EQ(c.render.scale, 1);
    EXPECT_FALSE(c.render.fullscreen);
    EXPECT_FALSE(c.render.stretch);
    EXPECT_TRUE(c.render.vsync);
    EXPECT_EQ(c.render.msaa, 1);
    EXPECT_EQ(c.render.anisotropy, 1);
    EXPECT_EQ(c.kernel.vblank_hz, 60u);
    EXPECT_EQ(settings_values().hires_textures, 1);
    EXPECT_FALSE(fs::exists(dir_ + "/TalveroCup")) << "reading creates nothing";
}

// The file (or its defaults, without one) wins over the seven switches its values stand for; the
// other switches are read as ever.
TEST_F(SettingsIniFile, TheFileWinsOverTheSevenSwitchesItSets) {
    const std::map<std::string, std::string> switches = {
        {"ZUZAZE_D3D11_SCALE", "4"}, {"ZUZAZE_FULLSCREEN", "1"}, {"ZUZAZE_STRETCH", "1"},
        {"ZUZAZE_PRESENT_VSYNC", "0"}, {"ZUZAZE_D3D11_MSAA", "8"}, {"ZUZAZE_D3D11_ANISO", "16"},
        {"ZUZAZE_VBLANK_HZ", "30"}, {"ZUZAZE_D3D11_ADAPTER", "llvmpipe"},
    };
    struct Case {
        const char* file;  // nothing: no settings.ini
        int scale, msaa, anisotropy;
        bool fullscreen, stretch, vsync;
        uint32_t hz;
    };
    const Case cases[] = {
        {"; mine\n[display]\nmsaa=2\nframe_rate=120\nresolution_scale=3\nvsync=1\nanisotropy=2\n[textures]\nenabled=0\n",
         3, 2, 2, false, false, true, 120},
        {nullptr, 1, 1, 1, false, false, true, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        fs::remove_all(dir_ + "/TalveroCup");
        if (c.file) write(c.file);
        const HostConfig config = start_with(switches);
        EXPECT_EQ(config.render.scale, c.scale);
        EXPECT_EQ(config.render.msaa, c.msaa);
        EXPECT_EQ(config.render.anisotropy, c.anisotropy);
        EXPECT_EQ(config.render.fullscreen, c.fullscreen);
        EXPECT_EQ(config.render.stretch, c.stretch);
        EXPECT_EQ(config.render.vsync, c.vsync);
        EXPECT_EQ(config.kernel.vblank_hz, c.hz);
        EXPECT_EQ(config.render.adapter, "llvmpipe");
    }
    EXPECT_EQ(settings_values().frame_rate_index, 1);
}

// The program's own start: the environment, the program's defaults where it leaves a switch
// unset, and the file over its seven switches.
TEST_F(SettingsIniFile, TheProgramsStartReadsTheFileTheEnvironmentAndTheDefaults) {
    write("[display]\nvsync=0\n");
    unsetenv("ZUZAZE_PRESENT_VSYNC");
    unsetenv("ZUZAZE_USB");
    setenv("ZUZAZE_STRETCH", "1", 1);
    setenv("ZUZAZE_D3D11_MSAA", "8", 1);
    const HostConfig c = host_config_from_environment();
    unsetenv("ZUZAZE_STRETCH");
    unsetenv("ZUZAZE_D3D11_MSAA");
    EXPECT_FALSE(c.render.vsync);
    EXPECT_FALSE(c.render.stretch);
    EXPECT_EQ(c.render.msaa, 1);
    EXPECT_TRUE(c.devices.usb);
}

TEST_F(SettingsIniFile, LauncherModeForcesFullscreenAndSaysSoOnlyWhenItChangesIt) {
    struct Case {
        const char* file;
        bool logged;
    };
    for (const Case& c : {Case{"[display]\nfullscreen=0\n", true}, Case{"[display]\nfullscreen=1\n", false}}) {
        write(c.file);
        ::testing::internal::CaptureStderr();
        const HostConfig config = start_with({}, "BigScreen");
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(config.render.fullscreen) << c.file;
        EXPECT_EQ(settings_values().fullscreen, 1);
        EXPECT_EQ(err.find("[app] GATEWHEEL_MODE=BigScreen: starting fullscreen") != std::string::npos, c.logged)
            << err;
    }
    write("[display]\nfullscreen=0\n");
    EXPECT_FALSE(start_with({}, "desktop").render.fullscreen);
}

TEST_F(SettingsIniFile, AFolderLongerThan220CharactersIsNeverRead) {
    struct Case {
        size_t length;
        const char* msaa;
    };
    for (const Case& c : {Case{220, "8"}, Case{221, "1"}}) {
        std::string base = dir_ + "/" + std::string(c.length - dir_.size() - 1, c.msaa[0]);
        fs::create_directories(base + "/TalveroCup");
        std::ofstream(base + "/TalveroCup/settings.ini") << "[display]\nmsaa=8\n";
        user_folders_point_at(base);
        EXPECT_EQ(std::to_string(start_with().render.msaa), c.msaa) << c.length;
    }
}

TEST_F(SettingsIniFile, StartUpHandsTheValuesToTheBackEndsSetters) {
    write("[display]\nresolution_scale=3\nmsaa=4\nanisotropy=8\n[textures]\nenabled=0\n");
    d3d11_backend_reset();
    load_settings_ini("");
    d3d11_apply_pending();
    EXPECT_EQ(d3d11_render_scale(), 3);
    EXPECT_EQ(d3d11_msaa(), 4);
    EXPECT_EQ(d3d11_anisotropy_override(), 8);
    EXPECT_EQ(d3d11_hires_textures(), 0);
    d3d11_backend_reset();
}

TEST_F(SettingsIniFile, SavedValuesKeepTheOtherLinesAndReloadReadsThemBack) {
    settings_save_value("frame_rate", 30);  // the folder does not exist yet
    write("; kept\n[display]\nvsync=0\n[other]\nx=1\n");
    settings_save_value("stretch", 1);
    settings_write_value("textures", "enabled", 0);
    std::ifstream in(dir_ + "/TalveroCup/settings.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("; kept"), std::string::npos);
    EXPECT_NE(text.find("x=1"), std::string::npos);
    settings_reload();
    EXPECT_EQ(settings_values().stretch, 1);
    EXPECT_EQ(settings_values().vsync, 0);
    EXPECT_EQ(settings_values().hires_textures, 0);
    setenv("GATEWHEEL_MODE", "bigpicture", 1);
    settings_reload();
    EXPECT_EQ(settings_values().fullscreen, 0) << "the launcher's mode is for start-up only";
}

// The overlay's write meets the user's link as the settings application's save does: the file the
// link leads to gets the value and the link stays. A link to nothing, or a file far larger than a
// settings file, is left as it is, and the log says why the value holds for this run only.
TEST_F(SettingsIniFile, TheOverlaysWriteKeepsTheUsersLinkOrSaysWhyItCannot) {
    const std::string path = dir_ + "/TalveroCup/settings.ini", target = dir_ + "/dotfiles/settings.ini";
    fs::create_directories(dir_ + "/dotfiles");
    fs::create_directories(dir_ + "/TalveroCup");
    fs::create_symlink("../dotfiles/settings.ini", path);
    const auto read_target = [&] {
        std::ifstream in(target, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    log_capture_begin();
    settings_save_value("msaa", 4);
    std::string log = log_capture_texts();
    EXPECT_NE(log.find("settings.ini: msaa=4 is kept for this run only: " + path +
                       " is a link to ../dotfiles/settings.ini: No such file or directory\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_FALSE(fs::exists(target)) << "nothing is made through a link to nothing";

    std::ofstream(target) << "; mine\n[display]\nvsync=0\n";
    settings_save_value("msaa", 4);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(read_target(), "; mine\n[display]\nvsync=0\nmsaa=4\n");
    settings_reload();
    EXPECT_EQ(settings_values().msaa, 4);
    EXPECT_EQ(settings_values().vsync, 0);

    // Twice the most a settings file may hold: read as a file that cannot be read.
    const uint64_t large = 2 * kSettingsFileMax;
    ASSERT_EQ(truncate(target.c_str(), static_cast<off_t>(large)), 0);
    const std::string why = path + " cannot be read: it holds " + std::to_string(large) +
                            " bytes, more than the 1048576 a settings file may hold";
    log_capture_begin();
    settings_reload();
    settings_save_value("vsync", 1);
    log = log_capture_texts();
    EXPECT_EQ(settings_values().msaa, 1);
    EXPECT_EQ(settings_values().vsync, 1);
    EXPECT_NE(log.find(why + "; the settings keep their defaults\n"), std::string::npos) << log;
    EXPECT_NE(log.find("settings.ini: vsync=1 is kept for this run only: " + why + "\n"), std::string::npos) << log;
    EXPECT_EQ(fs::file_size(target), large);
    EXPECT_TRUE(fs::is_symlink(path));
}

// A settings folder the user may not write: the log names the folder, not the lock file the write
// could not make there, which the user never saw.
TEST_F(SettingsIniFile, TheOverlaysWriteIntoAFolderThatCannotBeWrittenNamesTheFolder) {
    write("[display]\nvsync=0\n");
    fs::permissions(dir_ + "/TalveroCup", fs::perms::owner_read | fs::perms::owner_exec);
    log_capture_begin();
    {
        const FileModesBind as_user;  // the folder's mode binds root too
        settings_save_value("msaa", 4);
    }
    const std::string log = log_capture_texts();
    fs::permissions(dir_ + "/TalveroCup", fs::perms::owner_all);
    EXPECT_NE(log.find("settings.ini: msaa=4 is kept for this run only: the folder " + dir_ +
                       "/TalveroCup cannot be written: Permission denied\n"),
              std::string::npos)
        << log;
}

// The overlay's change is kept for the run and the refusal names the folder and the bound.
TEST_F(SettingsIniFile, WithoutASettingsFolderNothingIsWrittenOrMade) {
    std::string base = dir_ + "/" + std::string(221 - dir_.size() - 1, 'x');
    user_folders_point_at(base);
    EXPECT_EQ(start_with().render.msaa, 1);
    log_capture_begin();
    settings_save_value("msaa", 8);
    const std::string log = log_capture_texts();
    EXPECT_NE(log.find("settings.ini: msaa=8 is kept for this run only: there is no settings folder: the user's data "
                       "folder " + base + " is 221 bytes long, longer than the 220 bytes it may have\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(base));
}

}  // namespace
