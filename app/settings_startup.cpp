/*
 * Reads the settings, lets the launcher's mode override the full-screen value, and only then
 * stores and hands them on, so that settings_values() and the returned copy agree.
 */
#include "app/settings_startup.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "host/render/d3d11_backend.h"
#include "host/render/settings_ini.h"
#include "host/platform/log.h"

SettingsValues load_settings_ini(const std::string& launcher_mode) {
    SettingsValues s = settings_read();

    // Upper and lower case are equal here. The mode can only turn full screen on, never off.
    if (const char* mode = launcher_mode.c_str();
        strcasecmp(mode, "bigpicture") == 0 || strcasecmp(mode, "bigscreen") == 0) {
        if (!s.fullscreen) LOG_INFO(app, "GATEWHEEL_MODE=%s: starting fullscreen", mode);
        s.fullscreen = 1;
    }
    settings_values_mut() = s;
    // The back end's setters only record the values; its own thread applies them.
    d3d11_set_render_scale(s.resolution_scale);
    d3d11_set_msaa(s.msaa);
    d3d11_set_anisotropy(s.anisotropy);
    d3d11_set_hires_textures(s.hires_textures);
    return s;
}
