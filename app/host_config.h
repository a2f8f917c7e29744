#pragma once
// The program's one configuration: every subsystem's run-time switches in their own types,
// grouped by subsystem, built once at start-up from the defaults, then the ZUZAZE_* environment
// switches (the names the README and docs/ describe), then the seven display values of
// settings.ini, which win over the seven switches they stand for, and handed to each subsystem
// before it starts. This is the only module that reads the process environment; no
// one writes it.
//
// A switch that does not parse (a number that is none, a word the switch does not know) is
// named in one line on standard error and keeps its default.
#include <cstdint>
#include <functional>
#include <string>

#include "host/core/core_config.h"
#include "host/devices/device_config.h"
#include "host/gpu/gpu_config.h"
#include "host/kernel/kernel_config.h"
#include "host/movie/movie_config.h"
#include "host/platform/audio_out.h"
#include "host/platform/paths.h"
#include "host/render/render_config.h"

struct SettingsValues;

// The program's own switches.
struct AppConfig {
    bool log = true;                 // ZUZAZE_LOG: off when beginning with '0' (the streams stay)
    uint32_t watchdog_secs = 0;      // ZUZAZE_WATCHDOG_SECS: 0 no watchdog
    bool launched = false;           // GATEWHEEL_VERSION set: started by the launcher
    std::string launcher_version;    // GATEWHEEL_VERSION
    std::string launcher_mode;       // GATEWHEEL_MODE: "bigpicture" and "bigscreen" start full screen
    bool heap_reclaim_by_default = false;  // ZUZAZE_HEAP_RECLAIM unset: the program's default holds
    bool display = false;            // DISPLAY or WAYLAND_DISPLAY named: message boxes can show
};

struct HostConfig {
    UserFolders folders;  // LOCALAPPDATA, XDG_DATA_HOME, HOME
    AppConfig app;
    CoreConfig core;
    KernelConfig kernel;
    DeviceConfig devices;
    GpuConfig gpu;
    MovieConfig movie;
    RenderConfig render;
    AudioOutConfig audio_out;
};

// A switch's text by its name, null when it is unset.
using SwitchLookup = std::function<const char*(const char* name)>;

// The defaults, then the switches lookup finds, then the values of settings.ini (the render
// scale, MSAA, anisotropy, vsync, stretch, fullscreen and frame rate, over their switches).
HostConfig host_config_build(const SettingsValues& settings, const SwitchLookup& lookup);
// The defaults and the switches, without a settings.ini (what a test configures).
HostConfig host_config_from_switches(const SwitchLookup& lookup);

// The program's switches: the environment, over the defaults the program starts with where a
// switch is unset (ZUZAZE_PB_EXEC, ZUZAZE_FB_WINDOW, ZUZAZE_USB, ...; "0" switches
// ZUZAZE_AC97_READY off).
SwitchLookup host_switches_from_environment();

// The user's folders the environment names. The program hands them in first, before the usage
// text, settings.ini or the log name them; the configuration carries the same.
UserFolders user_folders_from_environment();

// The program's configuration: settings.ini (read here from the folders handed in,
// app/settings_startup.h) under the environment's switches.
HostConfig host_config_from_environment();

// Hands each part to its subsystem and keeps the whole for the program's own modules.
void host_config_hand_in(const HostConfig& config);
const HostConfig& host_config();
