#pragma once
// settings.ini's display settings, written once: each key with the values it may hold, the texts
// that show them and its default. The game host's loader, its in-game settings overlay and the
// settings application all read this table, so a file that is missing or lacks a key means the
// same to the three, and saving untouched settings changes nothing at the next start.
#include <cstdint>

struct DisplaySetting {
    const char* label;     // the row's name in the overlay and the settings application
    const char* key;       // in section "display"
    int count;             // values
    const char* texts[6];  // what each value shows
    int32_t values[6];     // what settings.ini holds, ascending
    int default_index;     // without the file or the key
    constexpr int32_t default_value() const { return values[default_index]; }
};

enum DisplaySettingRow : int {
    kSettingScale = 0,
    kSettingFullscreen,
    kSettingStretch,
    kSettingVsync,
    kSettingFrameRate,
    kSettingMsaa,
    kSettingAnisotropy,
    kDisplaySettingCount
};

inline constexpr DisplaySetting kDisplaySettings[kDisplaySettingCount] = {
    {"Render Scale", "resolution_scale", 4,
     {"1x (640x480)", "2x (1280x960)", "3x (1920x1440)", "4x (2560x1920)"}, {1, 2, 3, 4}, 0},
    // The host starts windowed unless told otherwise.
    {"Fullscreen", "fullscreen", 2, {"Off", "On"}, {0, 1}, 0},
    {"Stretch image", "stretch", 2, {"Off (4:3)", "On (fills window)"}, {0, 1}, 0},
    {"VSync", "vsync", 2, {"Off", "On"}, {0, 1}, 1},
    {"Frame Rate", "frame_rate", 6,
     {"30", "60 (original)", "120", "144", "240", "Uncapped (up to 360)"}, {30, 60, 120, 144, 240, 360}, 1},
    {"Anti-aliasing", "msaa", 4, {"Off", "2x MSAA", "4x MSAA", "8x MSAA"}, {1, 2, 4, 8}, 0},
    {"Anisotropic filter", "anisotropy", 5, {"Off", "2x", "4x", "8x", "16x"}, {1, 2, 4, 8, 16}, 0},
};

// Section "textures", key "enabled": the hi-res texture pack is used unless switched off.
inline constexpr int32_t kHiresTexturesDefault = 1;
