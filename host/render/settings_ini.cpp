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
    SettingsValues s;
    long scale = ini.get_int("display", "resolution_scale", 1);
    s.resolution_scale = scale < 1 ? 1 : scale > 4 ? 4 : static_cast<int>(scale);
    s.fullscreen = ini.get_int("display", "fullscreen", 0) != 0;
    s.stretch = ini.get_int("display", "stretch", 0) != 0;
    s.vsync = ini.get_int("display", "vsync", 1) != 0;
    s.msaa = step_down(ini.get_int("display", "msaa", 1), kMsaa);
    s.anisotropy = step_down(ini.get_int("display", "anisotropy", 1), kAniso);
    s.frame_rate_index = snap_frame_rate(ini.get_int("display", "frame_rate", 60));
    s.hires_textures = ini.get_int("textures", "enabled", 1) != 0;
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
