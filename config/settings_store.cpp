#include "config/settings_store.h"

#include <cstdio>

#include "config/pack_search.h"
#include "host/platform/ini.h"
#include "host/platform/paths.h"

namespace {

// Action i of keymap.ini, with the label the key list shows.
constexpr KeyAction action(int i, const char* label) {
    return {kKeyFileActions[i].name, label, kKeyFileActions[i].key, kKeyFileActions[i].alt};
}

std::string alt_name(const char* name) { return std::string(name) + "_alt"; }

std::string decimal(long v) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", v);
    return text;
}

// Changes the file at path through change(ini, why), read afresh under the file's lock; every
// other line stays.
bool update_file(const char* name, std::string* why, const IniChange& change) {
    std::string refused;
    std::string dir = settings_dir(&refused);
    if (dir.empty()) {
        *why = "there is no settings folder: " + refused;
        return false;
    }
    if (!ensure_dir(dir, why)) return false;
    // A file that is there but cannot be read (or a pipe or device in its place) makes the save
    // fail, naming why, and stays as it was.
    return IniDocument::update(dir + "/" + name, change, why);
}

// The file's text, or an empty document for a file that is missing or cannot be read; *unread
// gets the cause of the latter, and keeps what an earlier load noted otherwise.
IniDocument read_file(const char* name, std::string* unread) {
    IniDocument ini;
    if (std::string path = settings_file_path(name); !path.empty() && !ini.load(path) && !ini.load_error().empty())
        *unread = ini.load_error();
    return ini;
}

// The save's change to a file whose values the application never read: they are taken from the
// file as it reads now, which is left as it is.
bool took_values_instead(const IniDocument& ini, const char* name, std::string* unread, std::string* why,
                         void (*read)(const IniDocument&, ConfigState*), ConfigState* s) {
    read(ini, s);
    unread->clear();
    *why = settings_file_path(name) + " could not be read before and can be read now: the values it holds are "
           "shown in place of the defaults, and nothing was written over it. Check them and save again.";
    return false;
}

void read_settings_file(const IniDocument& ini, ConfigState* s) {
    read_video_options(ini, s);
    read_texture_switches(ini, s);
}

}  // namespace

const KeyAction kKeyActions[kKeyActionCount] = {
    action(0, "D-pad up"),          action(1, "D-pad down"),        action(2, "D-pad left"),
    action(3, "D-pad right"),       action(4, "Start"),             action(5, "Back"),
    action(6, "Left stick click"),  action(7, "Right stick click"), action(8, "A"),
    action(9, "B"),                 action(10, "X"),                action(11, "Y"),
    action(12, "White"),            action(13, "Black"),            action(14, "Left trigger"),
    action(15, "Right trigger"),    action(16, "Left stick up"),    action(17, "Left stick down"),
    action(18, "Left stick left"),  action(19, "Left stick right"), action(20, "Right stick up"),
    action(21, "Right stick down"), action(22, "Right stick left"), action(23, "Right stick right"),
};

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
    KeyFileKeys keys;
    key_file_read(ini, &keys, &s->key_map_fixes);
    for (int i = 0; i < kKeyActionCount; ++i) s->keys[i] = {keys.key[i], keys.alt[i]};
}

void read_video_options(const IniDocument& ini, ConfigState* s) {
    for (int r = 0; r < kVideoOptionCount; ++r) s->video_index[r] = kVideoOptions[r].listed_index_in(ini);
}

void read_texture_switches(const IniDocument& ini, ConfigState* s) {
    for (int k = 0; k < kTextureSwitchCount; ++k) s->textures[k] = kTextureSwitches[k].values[kTextureSwitches[k].host_index_in(ini)];
}

void load_key_map(ConfigState* s) { read_key_map(read_file("keymap.ini", &s->keymap_unread), s); }

void load_video_options(ConfigState* s) { read_video_options(read_file("settings.ini", &s->settings_unread), s); }

void load_texture_settings(ConfigState* s) {
    read_texture_switches(read_file("settings.ini", &s->settings_unread), s);
    s->pack_found = first_pack_folder(pack_folders()) >= 0;
}

std::vector<int> actions_without_keys(const ConfigState& s) {
    std::vector<int> out;
    for (int i = 0; i < kKeyActionCount; ++i)
        if (s.keys[i].key == 0 && s.keys[i].alt == 0) out.push_back(i);
    return out;
}

bool save_settings(ConfigState* s, std::string* why) {
    std::string cause;
    if (!why) why = &cause;
    // One write of settings.ini for both of its groups: a save that ends half-way leaves the file
    // as it was or with all of its new values.
    const bool settings = update_file("settings.ini", why, [s](IniDocument& ini, std::string* why) {
        if (!s->settings_unread.empty())
            return took_values_instead(ini, "settings.ini", &s->settings_unread, why, read_settings_file, s);
        for (int r = 0; r < kVideoOptionCount; ++r) {
            const VideoOption& row = kVideoOptions[r];
            int i = s->video_index[r] >= 0 && s->video_index[r] < row.count ? s->video_index[r] : row.default_index;
            ini.set(row.section, row.key, decimal(row.values[i]));
        }
        for (int k = 0; k < kTextureSwitchCount; ++k)
            ini.set(kTextureSwitches[k].section, kTextureSwitches[k].key, s->textures[k] ? "1" : "0");
        return true;
    });
    if (!settings) return false;
    return update_file("keymap.ini", why, [s](IniDocument& ini, std::string* why) {
        if (!s->keymap_unread.empty()) return took_values_instead(ini, "keymap.ini", &s->keymap_unread, why, read_key_map, s);
        for (int i = 0; i < kKeyActionCount; ++i) {
            ini.set("keys", kKeyActions[i].name, decimal(s->keys[i].key));
            ini.set("keys", alt_name(kKeyActions[i].name), decimal(s->keys[i].alt));
        }
        return true;
    });
}
