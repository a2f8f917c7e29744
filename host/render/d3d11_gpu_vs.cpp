// The GPU vertex-program path: switch, set-up and the executor's probe.
#include "host/render/d3d11_gpu_vs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_combiners.h"
#include "host/render/d3d11_gpu_vs_table.h"
#include "host/render/d3d11_internal.h"

namespace {
constexpr uint32_t kFeatureLevel11_0 = 0xB000;

int g_switch = -1;  // ZUZAZE_D3D11_GPUVS, read once: -1 not read yet
int g_ready = -1;   // the set-up's answer: -1 not decided yet

bool path_switched_on() {
    if (g_switch < 0) {
        const char* v = std::getenv("ZUZAZE_D3D11_GPUVS");
        g_switch = v && std::strtol(v, nullptr, 10) != 0 ? 1 : 0;
    }
    return g_switch != 0;
}
}  // namespace

void gvs_log(const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "[TL GPUVS] %s", text);
}

int gvs_init() {
    if (g_ready >= 0) return g_ready;
    const D3d11Objects& o = d3d11_objects();
    if (!o.dev) return 0;
    if (o.fl < kFeatureLevel11_0) {
        gvs_log("GPU vertex shaders need feature level 11_0: path off\n");
        return g_ready = 0;
    }
    // Without the ring and the shader template the path cannot draw: every program stays on the CPU.
    return g_ready = 0;
}

int d3d11_gpu_vertex_probe(const GpuVertexBatch&) {
    d3d11_apply_pending();
    if (!path_switched_on()) return 0;
    d3d11_device_init();
    rc_init();
    if (!d3d11_objects().dev || !gvs_init()) return 0;
    return 0;  // no program has a compiled shader: the CPU transforms it
}

void gvs_backend_reset() {
    g_switch = -1;
    g_ready = -1;
    gvs_programs_reset();
}
