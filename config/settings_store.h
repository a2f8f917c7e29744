#pragma once
// The settings application's model and files: its three tables (video options, texture
// switches, key actions), the values being edited, reading settings.ini and keymap.ini at start
// and writing both back on Save. Nothing here touches a window.
//
// Both files live in the one settings folder that the game host reads (settings_dir()); without
// one there is nothing to read and a save fails.
#include <cstdint>
#include <string>
#include <vector>

#include "host/platform/key_map_file.h"
#include "host/platform/settings_schema.h"

class IniDocument;

// The video rows are the game host's display settings, with the host's defaults.
using VideoOption = DisplaySetting;
inline constexpr int kVideoOptionCount = kDisplaySettingCount;
inline constexpr const VideoOption* kVideoOptions = kDisplaySettings;

// Section "textures": "enabled", then the six kinds.
inline constexpr int kTextureSwitchCount = kTextureSettingCount;
inline constexpr const DisplaySetting* kTextureSwitches = kTextureSettings;

struct KeyAction {
    const char* name;   // key in keymap.ini; "%s_alt" names the alternate
    const char* label;  // shown in the key list
    int32_t key, alt;   // default Windows virtual-key codes, 0 = none
};
inline constexpr int kKeyActionCount = kKeyFileActionCount;
extern const KeyAction kKeyActions[kKeyActionCount];

struct KeyBinding {
    int32_t key, alt;  // 1..255, or 0 for no key
};

// The values being edited.
struct ConfigState {
    int32_t video_index[kVideoOptionCount];  // index into the row's values, never a raw value
    KeyBinding keys[kKeyActionCount];
    int32_t textures[kTextureSwitchCount];   // 0 or 1, in kTextureSwitches order
    int32_t pack_found = 0;
    std::vector<KeyMapFix> key_map_fixes;    // what the key map's load changed, in table order
    // Why settings.ini or keymap.ini could not be read ("<path> cannot be read: ..."); empty once
    // it was read or found missing. While it is set, the values of that file are defaults that
    // were never read, and a save writes none of them over the file.
    std::string settings_unread;
    std::string keymap_unread;
};

// The three groups of defaults (also what Reset restores).
void default_video_options(ConfigState* s);
void default_key_map(ConfigState* s);
void default_texture_switches(ConfigState* s);

// The folder's settings.ini and keymap.ini; empty without a settings folder.
std::string settings_file_path(const char* name);

// Each load that cannot read its file (for any cause but a missing file) keeps the defaults and
// notes the cause in settings_unread or keymap_unread.
void load_key_map(ConfigState* s);
void load_video_options(ConfigState* s);
// The seven switches, then the pack search over pack_folders().
void load_texture_settings(ConfigState* s);

// What the loads take from a file's text: every missing or malformed value at its default. The
// key map is the game host's reading of the same file (key_file_read), each slot it did not take
// as the file gave it noted in s->key_map_fixes.
void read_key_map(const IniDocument& ini, ConfigState* s);
void read_video_options(const IniDocument& ini, ConfigState* s);
void read_texture_switches(const IniDocument& ini, ConfigState* s);

// Writes settings.ini (sections "display" and "textures" in one write), then keymap.ini, each
// read afresh and changed under its lock (IniDocument::update), so the lines that another writer
// saved in the meantime and every line the save does not set stay. A file that fails stops the
// save: a failure in settings.ini leaves keymap.ini unwritten, and settings.ini stays written
// when keymap.ini fails. True when both were written; otherwise *why (when given) names the file
// or folder and the system's cause.
//
// A file that could not be read (settings_unread, keymap_unread) is read again at the save: when
// it still cannot be, the save fails with its cause; when it now reads, its values are taken into
// *s in place of the defaults, nothing is written over it, and the save fails saying so, so that
// the user sees what the file holds before a save replaces it.
bool save_settings(ConfigState* s, std::string* why = nullptr);

// The actions that have neither a key nor an alternate key, in table order.
std::vector<int> actions_without_keys(const ConfigState& s);
