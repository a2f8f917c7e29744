#pragma once
// settings.ini, the user's display settings (sections "display" and "textures" in the settings
// folder), as the game host reads it at start-up: each value with its default and clamp, kept in
// SettingsValues, from which the program's configuration takes what the other host subsystems
// use. The settings
// application writes the same file; a missing file or key gives the defaults.
//
// Free of any window or renderer code, so the game window and the overlay build on it.
#include <string>

#include "host/platform/settings_schema.h"

class IniDocument;

// The frame rates a frame-rate index selects.
inline constexpr const int32_t (&kFrameRates)[6] = kDisplaySettings[kSettingFrameRate].values;

// Every value starts at the default of host/platform/settings_schema.h.
struct SettingsValues {
    int resolution_scale = kDisplaySettings[kSettingScale].default_value();  // 1..4
    int fullscreen = kDisplaySettings[kSettingFullscreen].default_value();   // 0 or 1
    int stretch = kDisplaySettings[kSettingStretch].default_value();         // 0 or 1
    int vsync = kDisplaySettings[kSettingVsync].default_value();             // 0 or 1
    int msaa = kDisplaySettings[kSettingMsaa].default_value();               // 1, 2, 4 or 8
    int anisotropy = kDisplaySettings[kSettingAnisotropy].default_value();   // 1, 2, 4, 8 or 16
    int frame_rate_index = kDisplaySettings[kSettingFrameRate].default_index;  // into kFrameRates
    int hires_textures = kTextureSettings[kSettingHires].default_value();   // 0 or 1
};

// What settings.ini holds for the row's key: the value (the frame rate, not its index).
int32_t settings_value_of(const SettingsValues& s, DisplaySettingRow row);

// The values of a settings.ini document, each missing or malformed key at its default and every
// other value taken by its key's own rule (HostRead in host/platform/settings_schema.h).
SettingsValues settings_from_ini(const IniDocument& ini);

// The path of settings.ini; empty when there is no usable settings folder (no local
// application-data folder, or one longer than 220 characters), in which case the host neither
// reads nor writes the file. Reading creates nothing; a writer makes the folder first.
std::string settings_ini_path();

// The values of settings.ini as the host reads it, at start-up and each time the overlay opens;
// every default without the file or when it cannot be read.
SettingsValues settings_read();

// Re-reads settings.ini into settings_values() (the F1 overlay, each time it opens): no
// switch is set, nothing applied, the launcher's mode ignored (the start-up step is the
// program's: app/settings_startup.h).
void settings_reload();

// Writes value as "%d" under key in section "display" (or the given section) of settings.ini,
// making the settings folder first and keeping every other line. Without a settings folder (none
// known, or one refused as too long) nothing is written and a warning names the folder and the
// bound; a write that fails (the file is there but cannot be read, or is read-only) leaves the
// file as it was and says why. The value holds for the run either way.
void settings_save_value(const char* key, int value);
void settings_write_value(const char* section, const char* key, int value);

// The values read at start-up or by the last settings_reload; the overlay changes them.
const SettingsValues& settings_values();
SettingsValues& settings_values_mut();
