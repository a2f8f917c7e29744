#include "host/render/settings_ini.h"

#include <cstdio>
#include <cstdlib>

#include "host/platform/ini.h"
#include "host/platform/files.h"
#include "host/platform/paths.h"

namespace {

SettingsValues g_values;

// The largest of the steps that v reaches (the steps ascend, the first is the floor).
template <size_t N>
int step_down(long v, const int (&steps)[N]) {
    int out = steps[0];
    for (int s : steps)
        if (v >= s) out = s;
    return out;
}
}  // namespace

int snap_frame_rate(long v) {
    int best = 1;
    long best_distance = 1L << 30;
    for (int i = 0; i < 6; ++i) {
        long d = v > kFrameRates[i] ? v - kFrameRates[i] : kFrameRates[i] - v;
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

SettingsValues settings_from_ini(const IniDocument& ini) {
    static constexpr int kMsaa[] = {1, 2, 4, 8};
    static constexpr int kAniso[] = {1, 2, 4, 8, 16};
    const auto get = [&ini](DisplaySettingRow row) {
        const DisplaySetting& d = kDisplaySettings[row];
        return ini.get_int("display", d.key, d.default_value());
    };
    SettingsValues s;
    long scale = get(kSettingScale);
    s.resolution_scale = scale < 1 ? 1 : scale > 4 ? 4 : static_cast<int>(scale);
    s.fullscreen = get(kSettingFullscreen) != 0;
    s.stretch = get(kSettingStretch) != 0;
    s.vsync = get(kSettingVsync) != 0;
    s.msaa = step_down(get(kSettingMsaa), kMsaa);
    s.anisotropy = step_down(get(kSettingAnisotropy), kAniso);
    s.frame_rate_index = snap_frame_rate(get(kSettingFrameRate));
    s.hires_textures = ini.get_int("textures", "enabled", kHiresTexturesDefault) != 0;
    return s;
}

std::string settings_ini_path() {
    std::string dir = settings_dir();
    return dir.empty() ? std::string() : dir + "/settings.ini";
}

void settings_reload() {
    IniDocument ini;
    if (std::string path = settings_ini_path(); !path.empty()) ini.load(path);
    g_values = settings_from_ini(ini);
}

void settings_write_value(const char* section, const char* key, int value) {
    const std::string dir = settings_dir();
    if (dir.empty()) return;
    platform::make_dirs(dir);
    IniDocument ini;
    const std::string path = dir + "/settings.ini";
    ini.load(path);
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    ini.set(section, key, text);
    ini.save(path);
}

void settings_save_value(const char* key, int value) { settings_write_value("display", key, value); }

const SettingsValues& settings_values() { return g_values; }
SettingsValues& settings_values_mut() { return g_values; }
