// The GPU vertex-program path: switch, set-up, the executor's probe and the reset.
#include "host/render/d3d11_gpu_vs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/gpu/gpu_vertex_batch.h"
#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_combiners.h"
#include "host/render/d3d11_gpu_vs_table.h"
#include "host/render/d3d11_internal.h"
#include "host/platform/log.h"

namespace {
constexpr uint32_t kFeatureLevel11_0 = 0xB000;
constexpr uint32_t kGBytes = 32;

int g_switch = -1;  // ZUZAZE_D3D11_GPUVS, read once: -1 not read yet
int g_ready = -1;   // the set-up's answer: -1 not decided yet
GvsPath g_path;

bool path_switched_on() {
    if (g_switch < 0) {
        const char* v = std::getenv("ZUZAZE_D3D11_GPUVS");
        g_switch = v && std::strtol(v, nullptr, 10) != 0 ? 1 : 0;
    }
    return g_switch != 0;
}

// A failed creation turns the path off for the run.
bool created(gfx::HRESULT hr, const char* what) {
    if (!gfx::failed(hr)) return true;
    gvs_log("%s 0x%08lX: path off\n", what, static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    return false;
}
}  // namespace

GvsPath& gvs_path() { return g_path; }

void gvs_log(const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    LOG_INFO(render, "[GPUVS] %s", text);
}

int gvs_init() {
    if (g_ready >= 0) return g_ready;
    const D3d11Objects& o = d3d11_objects();
    if (!o.dev) return 0;
    if (o.fl < kFeatureLevel11_0) {
        gvs_log("GPU vertex shaders need feature level 11_0: path off\n");
        return g_ready = 0;
    }
    // Unsynchronised maps of a buffer the shaders read are always allowed here.
    g_path.no_overwrite = true;
    // The ring is read through a storage binding of the buffer itself: it needs no view.
    const gfx::BufferDesc ring{kGvsRingBytes, gfx::USAGE_DYNAMIC, gfx::BIND_SHADER_RESOURCE};
    if (!created(o.dev->CreateBuffer(ring, nullptr, &g_path.ring), "GPU VS ring buffer")) return g_ready = 0;
    const gfx::BufferDesc g{kGBytes, gfx::USAGE_DYNAMIC, gfx::BIND_CONSTANT_BUFFER};
    if (!created(o.dev->CreateBuffer(g, nullptr, &g_path.g), "GPU VS constants")) return g_ready = 0;
    g_path.offset = 0;
    gvs_log("GPU vertex-shader path ready (vs_5_0, %u MB ring)\n", kGvsRingBytes >> 20);
    return g_ready = 1;
}

int d3d11_gpu_vertex_probe(const GpuVertexBatch& b) {
    d3d11_apply_pending();
    if (!path_switched_on()) return 0;
    d3d11_device_init();
    rc_init();
    if (!d3d11_objects().dev || !gvs_init()) return 0;
    return gvs_program_get(b, b.verify != 0) ? 1 : 0;
}

void gvs_backend_reset() {
    gvs_worker_stop();
    for (uint32_t i = 0; i < gvs_program_count(); ++i) {
        GvsProgram& p = *gvs_program_at(i);
        gfx::release(static_cast<gfx::Shader*>(p.shader));
        gfx::release(static_cast<gfx::Shader*>(p.verify_shader));
    }
    gvs_programs_reset();
    gfx::release(g_path.ring);
    gfx::release(g_path.g);
    gfx::release(g_path.so_query);
    gfx::release(g_path.so);
    gfx::release(g_path.so_staging);
    g_path = GvsPath{};
    gvs_compile_reset();
    g_switch = -1;
    g_ready = -1;
}
