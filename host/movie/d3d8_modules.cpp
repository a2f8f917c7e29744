// The resting forms of the combiner, vertex-program and gamma modules (see the header).
#include "host/movie/d3d8_modules.h"

#include <cstring>

namespace movie {
namespace {

struct GammaRamp {
    uint16_t entries[3][256];
    bool set, not_identity;
};
GammaRamp g_ramp;

}  // namespace

HRESULT combiner_init() { return S_OK; }
void combiner_shutdown() {}
void combiner_mark_dirty() {}
void combiner_set_pixel_shader(uint32_t) {}
void combiner_bind() {}

HRESULT vsh_init() { return S_OK; }
void vsh_shutdown() {}
int vsh_bind(uint32_t) { return 0; }
void vsh_set_constants(uint32_t, const void*, uint32_t) {}

void gamma_set_ramp(const void* ramp) {
    if (!ramp) return;
    std::memcpy(g_ramp.entries, ramp, sizeof g_ramp.entries);
    g_ramp.set = true;
    g_ramp.not_identity = false;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            if (g_ramp.entries[c][i] != i * 257) g_ramp.not_identity = true;
}

void gamma_get_ramp(void* out) {
    if (!g_ramp.set) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) g_ramp.entries[c][i] = static_cast<uint16_t>(i * 257);
        g_ramp.set = true;
    }
    if (out) std::memcpy(out, g_ramp.entries, sizeof g_ramp.entries);
}

HRESULT gamma_apply() { return 1; }
void gamma_restore() {}
void gamma_shutdown() { g_ramp = GammaRamp{}; }

}  // namespace movie
