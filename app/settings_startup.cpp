#include "app/settings_startup.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/platform/ini.h"
#include "host/render/d3d11_backend.h"
#include "host/render/settings_ini.h"
#include "host/platform/log.h"

namespace {

void set_int_env(const char* name, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    setenv(name, text, 1);
}

}  // namespace

void load_settings_ini() {
    IniDocument ini;
    if (std::string path = settings_ini_path(); !path.empty()) ini.load(path);
    SettingsValues s = settings_from_ini(ini);

    set_int_env("ZUZAZE_D3D11_SCALE", s.resolution_scale);
    if (const char* mode = std::getenv("GATEWHEEL_MODE");
        mode && (strcasecmp(mode, "bigpicture") == 0 || strcasecmp(mode, "bigscreen") == 0)) {
        if (!s.fullscreen) LOG_INFO(app, "GATEWHEEL_MODE=%s: starting fullscreen", mode);
        s.fullscreen = 1;
    }
    set_int_env("ZUZAZE_FULLSCREEN", s.fullscreen);
    set_int_env("ZUZAZE_STRETCH", s.stretch);
    set_int_env("ZUZAZE_PRESENT_VSYNC", s.vsync);
    set_int_env("ZUZAZE_D3D11_MSAA", s.msaa);
    set_int_env("ZUZAZE_D3D11_ANISO", s.anisotropy);
    set_int_env("ZUZAZE_VBLANK_HZ", kFrameRates[s.frame_rate_index]);
    settings_values_mut() = s;
    // The back end's setters only record the values; its own thread applies them.
    d3d11_set_render_scale(s.resolution_scale);
    d3d11_set_msaa(s.msaa);
    d3d11_set_anisotropy(s.anisotropy);
    d3d11_set_hires_textures(s.hires_textures);
}
