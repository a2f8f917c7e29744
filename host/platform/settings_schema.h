#pragma once
// settings.ini, written once: each key with its section, the values it may hold, the texts that
// show them, its default and a line of help. The game host's loader, its in-game settings
// overlay and the settings application all read this table, so a file that is missing or lacks
// a key means the same to the three, and saving untouched settings changes nothing at the next
// start.
//
// One rule turns what a file holds into a value: the nearest allowed value, a tie going to the
// lower (cheaper) one, and a number 2^30 or more away from every value (or no number at all)
// giving the default. So a hand-edited msaa=7 is 8, msaa=6 is 4 and fullscreen=-1 is Off.
#include <cstdint>

#include "host/platform/ini.h"

struct DisplaySetting {
    const char* section;   // "display" or "textures"
    const char* label;     // the row's name in the overlay and the settings application
    const char* key;
    int count;             // values
    const char* texts[6];  // what each value shows
    int32_t values[6];     // what settings.ini holds, ascending
    int default_index;     // without the file or the key
    const char* help;      // one sentence for the settings application's tool tip
    constexpr int32_t default_value() const { return values[default_index]; }

    // The index of the allowed value nearest to v (the rule above).
    constexpr int index_of(long v) const {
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
    // The index the key of ini selects: missing or malformed gives the default.
    int index_in(const IniDocument& ini) const { return index_of(ini.get_int(section, key, default_value())); }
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
     {"1x (640x480)", "2x (1280x960)", "3x (1920x1440)", "4x (2560x1920)"}, {1, 2, 3, 4}, 0,
     "Draws the game at a multiple of the console's 640x480; higher is sharper and slower."},
    // The host starts windowed unless told otherwise.
    {"display", "Fullscreen", "fullscreen", 2, {"Off", "On"}, {0, 1}, 0,
     "Starts the game full screen (F11 or Alt+Enter switches while it runs)."},
    {"display", "Stretch image", "stretch", 2, {"Off (4:3)", "On (fills window)"}, {0, 1}, 0,
     "Fills the window instead of keeping the console's 4:3 picture with bars."},
    {"display", "VSync", "vsync", 2, {"Off", "On"}, {0, 1}, 1,
     "Waits for the display's refresh before showing a frame, so the picture never tears."},
    {"display", "Frame Rate", "frame_rate", 6,
     {"30", "60 (original)", "120", "144", "240", "Uncapped (up to 360)"}, {30, 60, 120, 144, 240, 360}, 1,
     "The rate of the console's vertical blank, which paces the game; 60 is the original."},
    {"display", "Anti-aliasing", "msaa", 4, {"Off", "2x MSAA", "4x MSAA", "8x MSAA"}, {1, 2, 4, 8}, 0,
     "Smooths the edges of the pitch, the players and the stands."},
    {"display", "Anisotropic filter", "anisotropy", 5, {"Off", "2x", "4x", "8x", "16x"}, {1, 2, 4, 8, 16}, 0,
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
    {"textures", "Use the hi-res textures", "enabled", 2, {"Off", "On"}, {0, 1}, 1,
     "Replaces the console's textures with the texture pack's where the pack has them."},
    {"textures", "Crowd: stands and crowd sheets", "crowd", 2, {"Off", "On"}, {0, 1}, 1,
     "The pack's crowd and stand sheets."},
    {"textures", "Images: menus, conquest art and UI graphics", "images", 2, {"Off", "On"}, {0, 1}, 1,
     "The pack's menu, conquest and interface pictures."},
    {"textures", "Particle: particles and soft effects", "particle", 2, {"Off", "On"}, {0, 1}, 1,
     "The pack's particles and soft effects."},
    {"textures", "Stadiums: pitches, stands and arena materials", "stadiums", 2, {"Off", "On"}, {0, 1}, 1,
     "The pack's pitches, stands and arena materials."},
    {"textures", "Teams: kits, crests and player art", "teams", 2, {"Off", "On"}, {0, 1}, 1,
     "The pack's kits, crests and player art."},
    {"textures", "Textures: shared materials and the rest", "textures", 2, {"Off", "On"}, {0, 1}, 1,
     "The pack's shared materials and everything of no other kind."},
};
