#pragma once
// settings.ini, the user's display settings (sections "display" and "textures" in the settings
// folder), as the game host reads it at start-up: each value with its default and clamp, kept in
// SettingsValues and handed to the other host subsystems as run-time switches. The settings
// application writes the same file; a missing file or key gives the defaults.
//
// Free of any window or renderer code, so the game window and the overlay build on it.
#include <string>

class IniDocument;

// The frame rates a frame-rate index selects.
inline constexpr int kFrameRates[6] = {30, 60, 120, 144, 240, 360};

struct SettingsValues {
    int resolution_scale = 1;  // 1..4
    int fullscreen = 0;        // 0 or 1
    int stretch = 0;           // 0 or 1
    int vsync = 1;             // 0 or 1
    int msaa = 1;              // 1, 2, 4 or 8
    int anisotropy = 1;        // 1, 2, 4, 8 or 16
    int frame_rate_index = 1;  // into kFrameRates
    int hires_textures = 1;    // 0 or 1
};

// The index of the frame rate nearest to v; a tie goes to the lower rate, and a value 2^30 or
// more away from every rate gives 60.
int snap_frame_rate(long v);

// The values of a settings.ini document, each missing or malformed key at its default.
SettingsValues settings_from_ini(const IniDocument& ini);

// The path of settings.ini; empty when there is no usable settings folder (no local
// application-data folder, or one longer than 220 characters), in which case the host neither
// reads nor writes the file. Reading creates nothing; a writer makes the folder first.
std::string settings_ini_path();

// Re-reads settings.ini into settings_values() (the F1 overlay, each time it opens): no
// switch is set, nothing applied, the launcher's mode ignored (the start-up step is the
// program's: app/settings_startup.h).
void settings_reload();

// Writes value as "%d" under key in section "display" (or the given section) of settings.ini,
// making the settings folder first; does nothing without a settings folder.
void settings_save_value(const char* key, int value);
void settings_write_value(const char* section, const char* key, int value);

// The values read at start-up or by the last settings_reload; the overlay changes them.
const SettingsValues& settings_values();
SettingsValues& settings_values_mut();
