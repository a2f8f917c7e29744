#include "config/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "config/pack_search.h"
#include "host/platform/files.h"
#include "host/platform/ini.h"
#include "host/platform/paths.h"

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
bool load_existing(const std::string& path, IniDocument* ini, std::string* why) {
    if (ini->load(path)) return true;
    const int cause = errno;
    if (!platform::path_exists(path)) return true;
    *why = path + " cannot be read: " + (platform::path_is_dir(path) ? "it is a folder" : std::strerror(cause));
    return false;
}

// Sets the keys that fill() writes into the file at path, keeping every other line.
template <typename Fill>
bool update_file(const char* name, std::string* why, Fill fill) {
    std::string dir = settings_dir();
    if (dir.empty()) {
        *why = "there is no settings folder (the user's data folder is unknown, or its path is longer than 220 "
               "characters)";
        return false;
    }
    if (!ensure_dir(dir, why)) return false;
    std::string path = dir + "/" + name;
    IniDocument ini;
    if (!load_existing(path, &ini, why)) return false;
    fill(ini);
    return ini.save(path, why);
}

constexpr int kEscape = 27;
// The Windows keys, F1, F11 and Alt.
constexpr int kGameKeys[] = {91, 92, 112, 122, 18};

// Every slot of the key map as the file gives it: the code, and whether the file set it.
struct KeySlot {
    int32_t* code;
    int32_t fallback;
    bool from_file;
};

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

bool key_is_reserved(int code) {
    if (code == kEscape) return true;
    for (int k : kGameKeys)
        if (code == k) return true;
    return false;
}

void read_key_map(const IniDocument& ini, ConfigState* s) {
    s->key_map_fixes.clear();
    // Each slot on its own: a file may set only the primary of an action.
    KeySlot slots[2 * kKeyActionCount];
    for (int i = 0; i < kKeyActionCount; ++i) {
        const KeyAction& a = kKeyActions[i];
        for (int alt = 0; alt < 2; ++alt) {
            const long v = ini.get_int("keys", alt ? alt_name(a.name) : std::string(a.name), -1);
            int32_t& code = alt ? s->keys[i].alt : s->keys[i].key;
            const int32_t fallback = alt ? a.alt : a.key;
            const bool from_file = v >= 0 && v <= 255;
            code = from_file ? static_cast<int32_t>(v) : fallback;
            slots[2 * i + alt] = {&code, fallback, from_file};
        }
    }
    // The key each slot ends with, as a pressed key would leave it: the file's keys are placed
    // first, then the defaults of the slots it leaves out; a slot whose key is reserved or held
    // already loses it.
    int holder[256];
    std::fill(std::begin(holder), std::end(holder), -1);
    std::vector<int> losers;
    for (bool file_pass : {true, false}) {
        for (int n = 0; n < 2 * kKeyActionCount; ++n) {
            const KeySlot& slot = slots[n];
            const int32_t code = *slot.code;
            if (slot.from_file != file_pass || code == 0) continue;
            if (key_is_reserved(code) || holder[code] >= 0) {
                s->key_map_fixes.push_back(
                    {n / 2, n % 2 == 1, slot.from_file, code, key_is_reserved(code) ? -1 : holder[code] / 2, 0});
                losers.push_back(n);
                continue;
            }
            holder[code] = n;
        }
    }
    // A losing slot takes its default where no slot holds it.
    for (size_t f = 0; f < losers.size(); ++f) {
        const KeySlot& slot = slots[losers[f]];
        const int32_t d = slot.fallback;
        const bool free = d != 0 && holder[d] < 0 && !key_is_reserved(d);
        if (free) holder[d] = losers[f];
        *slot.code = free ? d : 0;
        s->key_map_fixes[f].now = *slot.code;
    }
    std::sort(s->key_map_fixes.begin(), s->key_map_fixes.end(), [](const KeyMapFix& a, const KeyMapFix& b) {
        return a.action != b.action ? a.action < b.action : a.alternate < b.alternate;
    });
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

std::vector<int> actions_without_keys(const ConfigState& s) {
    std::vector<int> out;
    for (int i = 0; i < kKeyActionCount; ++i)
        if (s.keys[i].key == 0 && s.keys[i].alt == 0) out.push_back(i);
    return out;
}

bool save_settings(const ConfigState& s, std::string* why) {
    std::string cause;
    if (!why) why = &cause;
    bool display = update_file("settings.ini", why, [&](IniDocument& ini) {
        for (int r = 0; r < kVideoOptionCount; ++r) {
            const VideoOption& row = kVideoOptions[r];
            int i = s.video_index[r] >= 0 && s.video_index[r] < row.count ? s.video_index[r] : row.default_index;
            ini.set(row.section, row.key, decimal(row.values[i]));
        }
    });
    if (!display) return false;
    bool keys = update_file("keymap.ini", why, [&](IniDocument& ini) {
        for (int i = 0; i < kKeyActionCount; ++i) {
            ini.set("keys", kKeyActions[i].name, decimal(s.keys[i].key));
            ini.set("keys", alt_name(kKeyActions[i].name), decimal(s.keys[i].alt));
        }
    });
    if (!keys) return false;
    return update_file("settings.ini", why, [&](IniDocument& ini) {
        for (int k = 0; k < kTextureSwitchCount; ++k)
            ini.set(kTextureSwitches[k].section, kTextureSwitches[k].key, s.textures[k] ? "1" : "0");
    });
}
