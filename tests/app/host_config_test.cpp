// The program's configuration module: each switch read as the subsystem it serves always read
// it, a switch that does not parse named on standard error and left at its default, and the
// program's own defaults only where the environment leaves a switch unset.
#include "app/host_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "host/platform/ini.h"
#include "host/platform/paths.h"
#include "host/render/settings_ini.h"
#include "tests/support/log_capture.h"

namespace {

// Builds a configuration from a map in place of the environment. The lookup hands out pointers
// into the map's own strings, so the map has to outlive the call; a braced temporary at a call
// site does, as it lives to the end of the full expression.
HostConfig with(const std::map<std::string, std::string>& switches) {
    return host_config_from_switches([&switches](const char* name) -> const char* {
        const auto it = switches.find(name);
        // A missing name gives nullptr, which means unset, while a name mapped to "" gives a valid
        // pointer to an empty text. The ZUZAZE_PB_EXEC row below relies on that difference: set
        // but empty still reads as on.
        return it == switches.end() ? nullptr : it->second.c_str();
    });
}

TEST(HostConfig, SwitchesKeepTheirMeanings) {
    struct Case {
        const char* name;
        const char* value;
        std::function<bool(const HostConfig&)> holds;
    };
    // Each row is built into a configuration of its own with that one switch set, so the two
    // ZUZAZE_VBLANK rows do not meet. In the number rows "0x64" is 6 * 16 + 4 = 100, and "1F00" is
    // taken as hexadecimal without a prefix. "DMA" leaves walk_dma off because the case of the
    // word counts.
    const Case cases[] = {
        // Set at all, even to "0", is on.
        {"ZUZAZE_IRQL_TRACE", "0", [](const HostConfig& c) { return c.kernel.irql_trace; }},
        {"ZUZAZE_PB_EXEC", "", [](const HostConfig& c) { return c.gpu.pb_exec && c.core.pushbuffer_trace; }},
        // On unless it begins with '0'.
        {"ZUZAZE_RUMBLE", "0ff", [](const HostConfig& c) { return !c.devices.rumble; }},
        {"ZUZAZE_CLIP_NEAR_Z", "no", [](const HostConfig& c) { return c.gpu.clip_near_z; }},
        // Numbers: hexadecimal where the switch always took it, limits, a negative quantum.
        {"ZUZAZE_IRQ_SAFE_MS", "0x64", [](const HostConfig& c) { return c.kernel.irq_safe_ms == 100; }},
        {"ZUZAZE_GUEST_QUANTUM", "-3", [](const HostConfig& c) { return c.kernel.guest_quantum_ms == 4; }},
        {"ZUZAZE_SCANOUT_IDLE_MS", "90", [](const HostConfig& c) { return c.gpu.scanout_idle_ms == 33; }},
        {"ZUZAZE_PB_REPORT_MS", "5", [](const HostConfig& c) { return c.gpu.report_ms == 100; }},
        {"XBOX_LOG_LEVEL", "9", [](const HostConfig& c) { return c.kernel.log_level == 4; }},
        {"ZUZAZE_WINDOW_SCALE", "9", [](const HostConfig& c) { return c.render.window_scale == 2; }},
        {"ZUZAZE_USB_NDP", "5", [](const HostConfig& c) { return c.devices.usb_ndp == 0; }},
        {"ZUZAZE_APU_MIXDOWN_GAIN", "9", [](const HostConfig& c) { return c.devices.mixdown_gain == 1.0f; }},
        {"TL_TRACE_TEX", "1F00", [](const HostConfig& c) { return c.render.trace_texture == 0x1F00; }},
        // Words.
        {"ZUZAZE_VBLANK", "paced", [](const HostConfig& c) { return c.kernel.vblank == 2; }},
        {"ZUZAZE_VBLANK", "0", [](const HostConfig& c) { return c.kernel.vblank == 0; }},
        {"ZUZAZE_MISSING_FILES", "all", [](const HostConfig& c) { return c.kernel.missing_files == MissingFilesMode::all; }},
        {"ZUZAZE_PB_WALK", "DMA", [](const HostConfig& c) { return !c.gpu.walk_dma; }},
        {"ZUZAZE_D3D11", "0", [](const HostConfig& c) { return !c.render.d3d11; }},
        // The texts of switches the subsystems read in their own forms.
        {"ZUZAZE_PAD_PRESS", "0x10,500", [](const HostConfig& c) { return c.devices.pad_press_set && c.devices.pad_press == "0x10,500"; }},
        {"ZUZAZE_FB_VA", "0x03C00000", [](const HostConfig& c) { return c.render.fb_va == 0x03C00000u; }},
    };
    // All rows fail on this one line, so the message carries the switch and its value. EXPECT
    // rather than ASSERT lets the rows after a failing one still run.
    for (const Case& c : cases) EXPECT_TRUE(c.holds(with({{c.name, c.value}}))) << c.name << "=" << c.value;
    // With an empty map every lookup answers nullptr, which leaves the defaults alone to be seen.
    // fb_va is asked for has_value() because an unset address is no value at all, not address 0.
    const HostConfig none = with({});
    EXPECT_FALSE(none.kernel.irql_trace);
    EXPECT_TRUE(none.devices.rumble);
    EXPECT_EQ(none.kernel.missing_files, MissingFilesMode::on);
    EXPECT_FALSE(none.render.fb_va.has_value());
}

TEST(HostConfig, ASwitchThatDoesNotParseIsNamedAndKeepsItsDefault) {
    struct Case {
        const char* name;
        const char* value;
        // The whole captured text, newline included: the comparison is for equality, so a second
        // message or a changed word fails the row.
        const char* line;
        std::function<bool(const HostConfig&)> holds;
    };
    // The number rows cover a word, digits with a tail ("75fps" is refused whole, not read as 75)
    // and twenty digits, more than 64 bits can hold. In the ZUZAZE_CS_MODE row the field carries
    // the text as given, while the line names the mode that is kept.
    const Case cases[] = {
        {"ZUZAZE_PB_REPORT_MS", "often", "[CONFIG] ZUZAZE_PB_REPORT_MS=\"often\" is not a number; keeping 10000\n",
         [](const HostConfig& c) { return c.gpu.report_ms == 10000; }},
        {"ZUZAZE_VBLANK_HZ", "75fps", "[CONFIG] ZUZAZE_VBLANK_HZ=\"75fps\" is not a number; keeping 0\n",
         [](const HostConfig& c) { return c.kernel.vblank_hz == 0; }},
        {"ZUZAZE_KERNEL_LOG_BUDGET", "99999999999999999999",
         "[CONFIG] ZUZAZE_KERNEL_LOG_BUDGET=\"99999999999999999999\" is not a number; keeping 200\n",
         [](const HostConfig& c) { return c.kernel.log_budget == 200; }},
        {"ZUZAZE_AUDIO_WAV_SECS", "ten", "[CONFIG] ZUZAZE_AUDIO_WAV_SECS=\"ten\" is not a number; keeping 0\n",
         [](const HostConfig& c) { return c.devices.audio_wav_secs == 0.0; }},
        {"ZUZAZE_CS_MODE", "shared", "[CONFIG] ZUZAZE_CS_MODE=\"shared\" is none of single, guest, table; keeping table\n",
         [](const HostConfig& c) { return c.kernel.cs_mode == "shared"; }},
    };
    for (const Case& c : cases) {
        // Made before the configuration, since the warning is written while the switches are read,
        // and made anew for each row so that it holds no earlier row's line.
        LogCapture log;
        const HostConfig config = with({{c.name, c.value}});
        EXPECT_EQ(log.texts(), c.line) << c.name;
        EXPECT_EQ(log.terminal(), std::string("[app] warning: ") + c.line) << c.name;
        EXPECT_TRUE(c.holds(config)) << c.name;
    }
}

// Defaults, then the switches, then settings.ini's seven values over the seven switches they
// stand for.
TEST(HostConfig, TheSettingsWinOverTheirSwitchesAndTheSwitchesOverTheDefaults) {
    // Each value differs from what its switch says below, for example scale 3 against "1" and
    // vsync 0 against "1", so a result shows which of the two won.
    SettingsValues settings;
    settings.resolution_scale = 3;
    settings.fullscreen = 1;
    settings.stretch = 1;
    settings.vsync = 0;
    settings.msaa = 4;
    settings.anisotropy = 2;
    settings.frame_rate_index = 4;  // 240
    // Seven of these switches have a setting above. ZUZAZE_WINDOW_SCALE has none, so its 3 must
    // come through untouched.
    const std::map<std::string, std::string> switches = {
        {"ZUZAZE_D3D11_SCALE", "1"}, {"ZUZAZE_FULLSCREEN", "0"}, {"ZUZAZE_STRETCH", "0"},
        {"ZUZAZE_PRESENT_VSYNC", "1"}, {"ZUZAZE_D3D11_MSAA", "2"}, {"ZUZAZE_D3D11_ANISO", "16"},
        {"ZUZAZE_VBLANK_HZ", "30"}, {"ZUZAZE_WINDOW_SCALE", "3"},
    };
    const HostConfig c = host_config_build(settings, [&switches](const char* name) -> const char* {
        const auto it = switches.find(name);
        return it == switches.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(c.render.scale, 3);
    EXPECT_TRUE(c.render.fullscreen);
    EXPECT_TRUE(c.render.stretch);
    EXPECT_FALSE(c.render.vsync);
    EXPECT_EQ(c.render.msaa, 4);
    EXPECT_EQ(c.render.anisotropy, 2);
    // The setting is an index into the frame rates, not a rate: index 4 has to arrive here as 240,
    // over the switch's 30.
    EXPECT_EQ(c.kernel.vblank_hz, 240u);
    EXPECT_EQ(c.render.window_scale, 3) << "a switch of no setting is read as ever";
    // A test's configuration, without settings.ini, takes the switches.
    const HostConfig tested = with(switches);
    // The same map without settings gives 2 and 30, which proves that these switches do parse and
    // were overridden above rather than ignored.
    EXPECT_EQ(tested.render.msaa, 2);
    EXPECT_EQ(tested.kernel.vblank_hz, 30u);
    EXPECT_EQ(with({}).render.msaa, 0) << "without settings the back end keeps its own";
}

// The user's folders travel with the rest: the settings folder follows the configuration
// handed in.
TEST(HostConfig, TheUsersFoldersAreReadAndHandedInWithTheRest) {
    // All three folders are set at once, and each must be kept as given, including the trailing
    // slash of the first.
    const HostConfig c = with({{"LOCALAPPDATA", "/tmp/lad/"}, {"XDG_DATA_HOME", "/tmp/xdg"}, {"HOME", "/home/u"}});
    EXPECT_EQ(c.folders.local_app_data, "/tmp/lad/");
    EXPECT_EQ(c.folders.xdg_data_home, "/tmp/xdg");
    EXPECT_EQ(c.folders.home, "/home/u");
    // settings_dir() takes no argument and answers from the configuration last handed in, so this
    // call has to come before it. LOCALAPPDATA wins over the other two, and its trailing slash is
    // not doubled in the result.
    host_config_hand_in(c);
    EXPECT_EQ(settings_dir(), "/tmp/lad/TalveroCup");
    // With HOME alone the folder is found under .local/share.
    host_config_hand_in(with({{"HOME", "/home/u"}}));
    EXPECT_EQ(settings_dir(), "/home/u/.local/share/TalveroCup");
    // The handed-in folders outlast this test within the process, so an empty configuration
    // replaces them; otherwise later tests would still see /home/u.
    host_config_hand_in(with({}));
}

}  // namespace
