/*
 * Moves the display settings between settings.ini and one SettingsValues held for the whole
 * process. A reload replaces the held copy with what the file gives, while a save writes a single
 * key to the file and leaves the held copy alone. Code that changes a setting therefore updates
 * the copy through settings_values_mut and saves the key as well, or the next reload brings the
 * file's value back.
 */
#include "host/render/settings_ini.h"

#include <cstdio>
#include <cstdlib>

#include "host/platform/ini.h"
#include "host/platform/log.h"
#include "host/platform/paths.h"

namespace {

SettingsValues g_values;

}  // namespace

int32_t settings_value_of(const SettingsValues& s, DisplaySettingRow row) {
    switch (row) {
    case kSettingScale: return s.resolution_scale;
    case kSettingFullscreen: return s.fullscreen;
    case kSettingStretch: return s.stretch;
    case kSettingVsync: return s.vsync;
    // The index is not checked here and must lie within 0..5, the six entries of kFrameRates.
    case kSettingFrameRate: return kFrameRates[s.frame_rate_index];
    case kSettingMsaa: return s.msaa;
    case kSettingAnisotropy: return s.anisotropy;
    // Named in place of a default, so compiler switch warnings can point out a new row without a
    // case.
    case kDisplaySettingCount: break;
    }
    return 0;
}

SettingsValues settings_from_ini(const IniDocument& ini) {
    const auto get = [&ini](const DisplaySetting& d) { return d.values[d.host_index_in(ini)]; };
    SettingsValues s;
    s.resolution_scale = get(kDisplaySettings[kSettingScale]);
    s.fullscreen = get(kDisplaySettings[kSettingFullscreen]);
    s.stretch = get(kDisplaySettings[kSettingStretch]);
    s.vsync = get(kDisplaySettings[kSettingVsync]);
    s.msaa = get(kDisplaySettings[kSettingMsaa]);
    s.anisotropy = get(kDisplaySettings[kSettingAnisotropy]);
    // The frame rate alone stays an index; settings_value_of turns it into the rate.
    s.frame_rate_index = kDisplaySettings[kSettingFrameRate].host_index_in(ini);
    s.hires_textures = get(kTextureSettings[kSettingHires]);
    return s;
}

std::string settings_ini_path() {
    std::string dir = settings_dir();
    return dir.empty() ? std::string() : dir + "/settings.ini";
}

SettingsValues settings_read() {
    IniDocument ini;
    // A load that fails without an error text passes silently. In every case the document is then
    // read as it stands.
    if (std::string path = settings_ini_path(); !path.empty() && !ini.load(path) && !ini.load_error().empty())
        LOG_WARN(render, "%s; the settings keep their defaults", ini.load_error().c_str());
    return settings_from_ini(ini);
}

// Assigned in place, so references handed out earlier stay valid and show the new values.
void settings_reload() { g_values = settings_read(); }

void settings_write_value(const char* section, const char* key, int value) {
    std::string why;
    const std::string dir = settings_dir(&why);
    if (dir.empty()) {
        LOG_WARN(render, "settings.ini: %s=%d is kept for this run only: there is no settings folder: %s", key, value,
                 why.c_str());
        return;
    }
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator, so 16 bytes
    // are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    // Read afresh under the file's lock, so what the settings application saved a moment ago
    // stays; a file that is there but cannot be read makes the save fail and stays as it was.
    const auto change = [&](IniDocument& ini, std::string*) {
        ini.set(section, key, text);
        return true;
    };
    // The value holds for this run whatever happens; a failed write says why it will not last.
    if (std::string why; !ensure_dir(dir, &why) || !IniDocument::update(dir + "/settings.ini", change, &why))
        LOG_WARN(render, "settings.ini: %s=%d is kept for this run only: %s", key, value, why.c_str());
}

void settings_save_value(const char* key, int value) { settings_write_value("display", key, value); }

const SettingsValues& settings_values() { return g_values; }
SettingsValues& settings_values_mut() { return g_values; }
