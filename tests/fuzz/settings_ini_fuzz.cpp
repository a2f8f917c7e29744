// settings.ini and keymap.ini texts through the game host's and the settings application's
// readers: every value they take lies in its range, whatever the text, and the two take the same
// value for every texture switch and for every key that holds one of its listed values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/settings_store.h"
#include "host/platform/ini.h"
#include "host/render/settings_ini.h"

namespace {

bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniDocument ini;
    ini.parse(std::string(reinterpret_cast<const char*>(data), size));

    SettingsValues host = settings_from_ini(ini);
    bool ok = within(host.resolution_scale, 1, 4) && within(host.fullscreen, 0, 1) && within(host.stretch, 0, 1) &&
              within(host.vsync, 0, 1) && within(host.frame_rate_index, 0, 5) && within(host.hires_textures, 0, 1) &&
              (host.msaa & (host.msaa - 1)) == 0 && within(host.msaa, 1, 8) &&
              (host.anisotropy & (host.anisotropy - 1)) == 0 && within(host.anisotropy, 1, 16);

    ConfigState config;
    read_video_options(ini, &config);
    read_texture_switches(ini, &config);
    read_key_map(ini, &config);
    for (int r = 0; r < kVideoOptionCount; ++r) ok = ok && within(config.video_index[r], 0, kVideoOptions[r].count - 1);
    for (int32_t t : config.textures) ok = ok && within(t, 0, 1);
    for (int r = 0; r < kVideoOptionCount; ++r) {
        const VideoOption& row = kVideoOptions[r];
        const long v = ini.get_int(row.section, row.key, row.default_value());
        bool listed = false;
        for (int i = 0; i < row.count; ++i) listed = listed || row.values[i] == v;
        if (listed)
            ok = ok && settings_value_of(host, static_cast<DisplaySettingRow>(r)) == row.values[config.video_index[r]];
    }
    ok = ok && host.hires_textures == config.textures[kSettingHires];
    for (const KeyBinding& b : config.keys) ok = ok && within(b.key, 0, 255) && within(b.alt, 0, 255);
    // Whatever the file gives, the key map holds no key the game keeps and no key twice.
    bool seen[256] = {};
    for (const KeyBinding& b : config.keys) {
        for (int32_t code : {b.key, b.alt}) {
            if (!within(code, 0, 255) || code == 0) continue;
            ok = ok && !key_is_reserved(code) && !seen[code];
            seen[code] = true;
        }
    }
    if (!ok) __builtin_trap();
    return 0;
}
