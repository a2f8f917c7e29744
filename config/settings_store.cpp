#include "config/settings_store.h"

#include <cstdio>

#include "config/pack_search.h"
#include "host/platform/files.h"
#include "host/platform/ini.h"

// The same names and default codes as the game host's key map.
const KeyAction kKeyActions[kKeyActionCount] = {
    {"dpad_up", "D-pad up", 38, 0},
    {"dpad_down", "D-pad down", 40, 0},
    {"dpad_left", "D-pad left", 37, 0},
    {"dpad_right", "D-pad right", 39, 0},
    {"start", "Start", 13, 0},
    {"back", "Back", 8, 0},
    {"lthumb", "Left stick click", 16, 0},
    {"rthumb", "Right stick click", 17, 0},
    {"a", "A", 90, 0},
    {"b", "B", 88, 0},
    {"x", "X", 67, 0},
    {"y", "Y", 86, 0},
    {"white", "White", 81, 0},
    {"black", "Black", 69, 0},
    {"ltrigger", "Left trigger", 49, 0},
    {"rtrigger", "Right trigger", 51, 0},
    {"lstick_up", "Left stick up", 87, 104},
    {"lstick_down", "Left stick down", 83, 98},
    {"lstick_left", "Left stick left", 65, 100},
    {"lstick_right", "Left stick right", 68, 102},
    {"rstick_up", "Right stick up", 73, 0},
    {"rstick_down", "Right stick down", 75, 0},
    {"rstick_left", "Right stick left", 74, 0},
    {"rstick_right", "Right stick right", 76, 0},
};

namespace {

std::string alt_name(const char* name) { return std::string(name) + "_alt"; }

std::string decimal(long v) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", v);
    return text;
}

// Reads a settings file; a missing file is an empty document. False when the file is there but
// cannot be read, so that a save never replaces what it could not keep.
bool load_existing(const std::string& path, IniDocument* ini) {
    if (ini->load(path)) return true;
    return !platform::path_exists(path);
}

// Sets the keys that fill() writes into the file at path, keeping every other line.
template <typename Fill>
bool update_file(const char* name, Fill fill) {
    std::string dir = settings_dir();
    if (dir.empty()) return false;
    platform::make_dirs(dir);  // an existing folder is fine; a missing one fails the save below
    std::string path = dir + "/" + name;
    IniDocument ini;
    if (!load_existing(path, &ini)) return false;
    fill(ini);
    return ini.save(path);
}

IniDocument read_file(const char* name) {
    IniDocument ini;
    if (std::string path = settings_file_path(name); !path.empty()) ini.load(path);
    return ini;
}

}  // namespace

void default_video_options(ConfigState* s) {
    for (int r = 0; r < kVideoOptionCount; ++r) s->video_index[r] = kVideoOptions[r].default_index;
}

void default_key_map(ConfigState* s) {
    for (int i = 0; i < kKeyActionCount; ++i) s->keys[i] = {kKeyActions[i].key, kKeyActions[i].alt};
}

void default_texture_switches(ConfigState* s) {
    for (int k = 0; k < kTextureSwitchCount; ++k) s->textures[k] = kTextureSwitches[k].default_value();
}

std::string settings_file_path(const char* name) {
    std::string dir = settings_dir();
    return dir.empty() ? std::string() : dir + "/" + name;
}

void read_key_map(const IniDocument& ini, ConfigState* s) {
    // Each slot on its own: a file may set only the primary of an action.
    auto slot = [](long v, int32_t fallback) { return v >= 0 && v <= 255 ? static_cast<int32_t>(v) : fallback; };
    for (int i = 0; i < kKeyActionCount; ++i) {
        const KeyAction& a = kKeyActions[i];
        s->keys[i].key = slot(ini.get_int("keys", a.name, -1), a.key);
        s->keys[i].alt = slot(ini.get_int("keys", alt_name(a.name), -1), a.alt);
    }
}

void read_video_options(const IniDocument& ini, ConfigState* s) {
    for (int r = 0; r < kVideoOptionCount; ++r) s->video_index[r] = kVideoOptions[r].index_in(ini);
}

void read_texture_switches(const IniDocument& ini, ConfigState* s) {
    for (int k = 0; k < kTextureSwitchCount; ++k) s->textures[k] = kTextureSwitches[k].values[kTextureSwitches[k].index_in(ini)];
}

void load_key_map(ConfigState* s) { read_key_map(read_file("keymap.ini"), s); }

void load_video_options(ConfigState* s) { read_video_options(read_file("settings.ini"), s); }

void load_texture_settings(ConfigState* s) {
    read_texture_switches(read_file("settings.ini"), s);
    s->pack_found = first_pack_folder(pack_folders()) >= 0;
}

bool save_settings(const ConfigState& s) {
    bool display = update_file("settings.ini", [&](IniDocument& ini) {
        for (int r = 0; r < kVideoOptionCount; ++r) {
            const VideoOption& row = kVideoOptions[r];
            int i = s.video_index[r] >= 0 && s.video_index[r] < row.count ? s.video_index[r] : row.default_index;
            ini.set(row.section, row.key, decimal(row.values[i]));
        }
    });
    if (!display) return false;
    bool keys = update_file("keymap.ini", [&](IniDocument& ini) {
        for (int i = 0; i < kKeyActionCount; ++i) {
            ini.set("keys", kKeyActions[i].name, decimal(s.keys[i].key));
            ini.set("keys", alt_name(kKeyActions[i].name), decimal(s.keys[i].alt));
        }
    });
    if (!keys) return false;
    return update_file("settings.ini", [&](IniDocument& ini) {
        for (int k = 0; k < kTextureSwitchCount; ++k)
            ini.set(kTextureSwitches[k].section, kTextureSwitches[k].key, s.textures[k] ? "1" : "0");
    });
}
