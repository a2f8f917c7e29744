// The program's configuration over arbitrary switch texts and settings: section [switches] of
// the input gives the run-time switches by name, the rest is settings.ini. Whatever they hold,
// the configuration is built without a crash and every limited value lies in its range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/host_config.h"
#include "host/platform/ini.h"
#include "host/platform/log.h"
#include "host/render/settings_ini.h"

namespace {

bool within(long v, long lo, long hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The configuration's warnings about bad switches are off; standard error stays as it is,
    // for libFuzzer's statistics and any report of a fault.
    static const bool quiet = (log_set_level(LogChannel::app, kLogError), true);
    (void)quiet;
    IniDocument ini;
    ini.parse(std::string(reinterpret_cast<const char*>(data), size));
    std::string held;
    const SwitchLookup lookup = [&ini, &held](const char* name) -> const char* {
        const std::optional<std::string> v = ini.get("switches", name);
        if (!v) return nullptr;
        held = *v;
        return held.c_str();
    };
    const HostConfig c = host_config_build(settings_from_ini(ini), lookup);
    const bool ok = within(c.kernel.log_level, 0, 4) && c.kernel.log_budget >= 0 && c.kernel.vblank_hz <= 1000 &&
                    within(c.kernel.vblank, 0, 2) && c.gpu.report_ms >= 100 && within(c.gpu.scanout_idle_ms, 1, 33) &&
                    c.gpu.scanout_flip_gate_ms <= 500 && within(c.render.scale, 1, 4) && within(c.render.msaa, 1, 8) &&
                    within(c.render.anisotropy, 1, 16) && within(c.render.window_scale, 1, 8) &&
                    within(c.devices.usb_ndp, 0, 4) && within(c.devices.usb_pads, 0, 4) &&
                    c.devices.mixdown_gain > 0.0f && c.devices.mixdown_gain <= 8.0f &&
                    within(c.audio_out.buffer_samples, 128, 4096) && within(c.audio_out.buffer_count, 2, 8);
    if (!ok) __builtin_trap();
    return 0;
}
