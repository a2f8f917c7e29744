#pragma once
// settings.ini, written once: each key with its section, the values it may hold, the texts that
// show them, its default, how the game host reads it and a line of help. The game host's loader,
// its in-game settings overlay and the settings application all read this table, so a file that
// is missing or lacks a key means the same to the three, and saving untouched settings changes
// nothing at the next start.
//
// A hand-edited value that is not one of the listed ones is read two ways. The game host gives
// each key its own rule (HostRead): the render scale, MSAA and anisotropy round down to a listed
// value (msaa=7 is 4, anisotropy=15 is 8, resolution_scale=9 is 4), a switch is on unless it is 0
// (fullscreen=-1 is on), and the frame rate takes the nearest rate. The settings application's
// video page shows the nearest listed value (fullscreen=-1 shows Off); its texture switches are
// the host's (on unless 0). A value no reader can take as a number gives the default.
#include <cstdint>

#include "host/platform/ini.h"

// How the game host takes a value from the file.
enum class HostRead : uint8_t {
    nearest,     // the nearest listed value, a tie to the lower one (the frame rate)
    round_down,  // the largest listed value not above it; below them all, the smallest
    non_zero,    // a switch (values 0 and 1): anything but 0 is on
};

// What the settings application's reader takes for "no value": its default index.
inline constexpr long kNoSettingValue = -1000;

struct DisplaySetting {
    const char* section;   // "display" or "textures"
    const char* label;     // the row's name in the overlay and the settings application
    const char* key;
    int count;             // values
    const char* texts[6];  // what each value shows
    int32_t values[6];     // what settings.ini holds, ascending
    int default_index;     // without the file or the key
    HostRead read;         // how the game host reads a value
    const char* help;      // one sentence for the settings application's tool tip
    constexpr int32_t default_value() const { return values[default_index]; }

    // The index of the listed value nearest to v: a tie goes to the lower one, and a v that is
    // 2^30 or more away from every value keeps the default.
    constexpr int nearest_index(long v) const {
        int best = default_index;
        long best_distance = 1L << 30;
        for (int i = 0; i < count; ++i) {
            const long d = v > values[i] ? v - values[i] : values[i] - v;
            if (d < best_distance) {
                best_distance = d;
                best = i;
            }
        }
        return best;
    }
    // The index the game host takes from v, by the row's rule.
    constexpr int host_index(long v) const {
        switch (read) {
        case HostRead::nearest: return nearest_index(v);
        case HostRead::non_zero: return v != 0 ? 1 : 0;
        case HostRead::round_down: {
            int i = 0;
            while (i + 1 < count && values[i + 1] <= v) ++i;
            return i;
        }
        }
        return default_index;
    }
    // The index the game host takes from the key of ini; a missing or malformed key gives the
    // default.
    int host_index_in(const IniDocument& ini) const { return host_index(ini.get_int(section, key, default_value())); }
    // The index the settings application's video page takes: the nearest listed value, and the
    // default when the key is missing or malformed or holds the reader's "no value" itself.
    int listed_index_in(const IniDocument& ini) const {
        const long v = ini.get_int(section, key, kNoSettingValue);
        return v == kNoSettingValue ? default_index : nearest_index(v);
    }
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
    {"display", "Render Scale", "resolution_scale", 4,
     {"1x (640x480)", "2x (1280x960)", "3x (1920x1440)", "4x (2560x1920)"}, {1, 2, 3, 4}, 0, HostRead::round_down,
     "Draws the game at a multiple of the console's 640x480; higher is sharper and slower."},
    // The host starts windowed unless told otherwise.
    {"display", "Fullscreen", "fullscreen", 2, {"Off", "On"}, {0, 1}, 0, HostRead::non_zero,
     "Starts the game full screen (F11 or Alt+Enter switches while it runs)."},
    {"display", "Stretch image", "stretch", 2, {"Off (4:3)", "On (fills window)"}, {0, 1}, 0, HostRead::non_zero,
     "Fills the window instead of keeping the console's 4:3 picture with bars."},
    {"display", "VSync", "vsync", 2, {"Off", "On"}, {0, 1}, 1, HostRead::non_zero,
     "Waits for the display's refresh before showing a frame, so the picture never tears."},
    {"display", "Frame Rate", "frame_rate", 6,
     {"30", "60 (original)", "120", "144", "240", "Uncapped (up to 360)"}, {30, 60, 120, 144, 240, 360}, 1,
     HostRead::nearest,
     "The rate of the console's vertical blank, which paces the game; 60 is the original."},
    {"display", "Anti-aliasing", "msaa", 4, {"Off", "2x MSAA", "4x MSAA", "8x MSAA"}, {1, 2, 4, 8}, 0,
     HostRead::round_down,
     "Smooths the edges of the pitch, the players and the stands."},
    {"display", "Anisotropic filter", "anisotropy", 5, {"Off", "2x", "4x", "8x", "16x"}, {1, 2, 4, 8, 16}, 0,
     HostRead::round_down,
     "Keeps textures seen at a slant, such as the pitch's far half, sharp."},
};

// Section "textures": "enabled" (the hi-res texture pack as a whole), then its six kinds, each
// used unless switched off.
enum TextureSettingRow : int {
    kSettingHires = 0,
    kSettingCrowd,
    kSettingImages,
    kSettingParticle,
    kSettingStadiums,
    kSettingTeams,
    kSettingTextures,
    kTextureSettingCount
};

inline constexpr DisplaySetting kTextureSettings[kTextureSettingCount] = {
    {"textures", "Use the hi-res textures", "enabled", 2, {"Off", "On"}, {0, 1}, 1, HostRead::non_zero,
     "Replaces the console's textures with the texture pack's where the pack has them."},
    {"textures", "Crowd: stands and crowd sheets", "crowd", 2, {"Off", "On"}, {0, 1}, 1, HostRead::non_zero,
     "The pack's crowd and stand sheets."},
    {"textures", "Images: menus, conquest art and UI graphics", "images", 2, {"Off", "On"}, {0, 1}, 1, HostRead::non_zero,
     "The pack's menu, conquest and interface pictures."},
    {"textures", "Particle: particles and soft effects", "particle", 2, {"Off", "On"}, {0, 1}, 1, HostRead::non_zero,
     "The pack's particles and soft effects."},
    {"textures", "Stadiums: pitches, stands and arena materials", "stadiums", 2, {"Off", "On"}, {0, 1}, 1, HostRead::non_zero,
     "The pack's pitches, stands and arena materials."},
    {"textures", "Teams: kits, crests and player art", "teams", 2, {"Off", "On"}, {0, 1}, 1, HostRead::non_zero,
     "The pack's kits, crests and player art."},
    {"textures", "Textures: shared materials and the rest", "textures", 2, {"Off", "On"}, {0, 1}, 1, HostRead::non_zero,
     "The pack's shared materials and everything of no other kind."},
};
