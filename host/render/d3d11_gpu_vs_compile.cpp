// The GPU vertex-program path's programs: the body generated from the batch, the template
// around it, compiled at once or in the background, and the stream-output build for checks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/gpu/gpu_vertex_batch.h"
#include "host/gpu/vsh_codegen.h"
#include "host/platform/clock.h"
#include "host/platform/files.h"
#include "host/render/d3d11_gpu_vs.h"
#include "host/render/d3d11_gpu_vs_source.h"
#include "host/render/d3d11_gpu_vs_table.h"
#include "host/render/d3d11_internal.h"
#include "host/render/render_config.h"

namespace {
constexpr size_t kBodyBytes = 1u << 20;

int g_async = -1;    // ZUZAZE_D3D11_GPUVS_ASYNC, read once: on unless it begins with "0"
int g_farclip = -1;  // ZUZAZE_D3D11_GPUVS_FARCLIP, read once: on when it begins with "1"

bool async_on() {
    if (g_async < 0) {
        const std::optional<std::string>& v = render_config().gpuvs_async;
        g_async = !(v && (*v)[0] == '0');
    }
    return g_async != 0;
}

bool farclip_on() {
    if (g_farclip < 0) {
        g_farclip = render_config().gpuvs_farclip;
    }
    return g_farclip != 0;
}

void dump_body(uint32_t hash, const char* body) {
    const char* folder = render_config().gpuvs_dump.c_str();
    if (!*folder) return;
    char path[4096];
    // A path that does not fit is skipped, never cut: a cut path can name another file.
    const int n = std::snprintf(path, sizeof path, "%s/gvs_%08X.hlsl", folder, hash);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    if (FILE* f = platform::file_fopen_write_regular(path)) {
        std::fputs(body, f);
        std::fclose(f);
    }
}

// The complete source of the batch's program in a buffer of its own (std::free), or null.
char* program_source(const GpuVertexBatch& b, bool verify) {
    char* body = static_cast<char*>(std::malloc(kBodyBytes));
    if (!body) return nullptr;
    char* text = nullptr;
    if (gvs_generate_body(b, body, kBodyBytes)) {
        const size_t cap = std::strlen(body) + std::strlen(kGvsTemplate) + 256;
        text = static_cast<char*>(std::malloc(cap));
        if (text && !gvs_build_source(body, verify, farclip_on(), text, cap)) {
            std::free(text);
            text = nullptr;
        }
    }
    std::free(body);
    return text;
}

// The outputs the stream-output build writes: position, diffuse, specular, the four texture
// coordinates and the fog factor, 116 bytes a vertex.
const char* const kStreamOutputs[] = {"gl_Position", "o_c", "o_d1", "o_t0", "o_t1", "o_t2", "o_t3", "o_fog"};

void build_verify(gfx::Device* dev, GvsProgram* p, const GpuVertexBatch& b) {
    p->verify_built = true;
    char* text = program_source(b, true);
    if (!text) return;
    gfx::Shader* s = nullptr;
    char log[2048];
    if (gfx::failed(dev->CreateStreamOutVertexShader(text, kStreamOutputs, 8, &s, log, sizeof log)))
        gvs_log("GPU VS %08X verify: %s\n", b.hash, log);
    p->verify_shader = s;
    std::free(text);
}
}  // namespace

gfx::Shader* gvs_compile(gfx::Device* dev, uint32_t hash, const char* text) {
    gfx::Shader* s = nullptr;
    char log[2048];
    if (gfx::failed(dev->CreateVertexShader(text, &s, log, sizeof log))) gvs_log("GPU VS %08X: %s\n", hash, log);
    return s;
}

int gvs_generate_body(const GpuVertexBatch& b, char* buf, size_t cap) {
    if (!nv2a_vsh_generate(b, buf, cap, VshDialect::Glsl)) return 0;
    dump_body(b.hash, buf);
    return 1;
}

GvsProgram* gvs_program_get(const GpuVertexBatch& b, bool verify) {
    gfx::Device* dev = d3d11_objects().dev;
    GvsPath& path = gvs_path();
    GvsProgram* p = gvs_program_find(b);
    if (p) {
        if (p->pending) {
            if (!p->done.load(std::memory_order_acquire)) return nullptr;
            p->pending = false;
            if (!p->shader) ++path.failures;
            gvs_log("GPU VS %08X: async %s\n", b.hash, p->shader ? "compiled" : "FAILED");
        }
    } else if (async_on() && !verify && gvs_worker_ready(dev)) {
        p = gvs_program_add(b);
        if (!p) return nullptr;
        char* text = program_source(b, false);
        bool queued = false;
        if (text) {
            p->pending = true;
            queued = gvs_worker_queue(dev, p, text);
            if (!queued) {
                p->pending = false;
                std::free(text);
            }
        }
        if (!queued) ++path.failures;
        return nullptr;
    } else {
        p = gvs_program_add(b);
        if (!p) return nullptr;
        const uint64_t start = platform_tick_ms();
        if (char* text = program_source(b, false)) {
            p->shader = gvs_compile(dev, b.hash, text);
            std::free(text);
        }
        if (!p->shader) ++path.failures;
        gvs_log("GPU VS %08X: %u slots -> %s (%lu ms)\n", b.hash, p->count, p->shader ? "compiled" : "FAILED",
                static_cast<unsigned long>(platform_tick_ms() - start));
    }
    if (p->shader && verify && !p->verify_built) build_verify(dev, p, b);
    return p->shader ? p : nullptr;
}

void gvs_compile_reset() {
    g_async = -1;
    g_farclip = -1;
}
