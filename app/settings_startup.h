#pragma once
#include <string>

#include "host/render/settings_ini.h"

// settings.ini at start-up: reads the file, applies the launcher's full-screen modes
// (launcher_mode "bigpicture" or "bigscreen", GATEWHEEL_MODE), keeps the values for
// settings_values() and hands the back end's setters their values. The program's configuration
// takes the rest from what it returns (app/host_config.h). Runs before any other host thread
// exists.
SettingsValues load_settings_ini(const std::string& launcher_mode);
