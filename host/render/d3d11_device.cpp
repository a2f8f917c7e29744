// The back end's root: renderer choice and registration, the device and its screen-space
// objects, the fatal rule, the idle wait and the run-time setters.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/gpu/nv2a_render.h"
#include "host/platform/clock.h"
#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_combiners.h"
#include "host/render/d3d11_gpu_vs.h"
#include "host/render/d3d11_internal.h"
#include "host/render/d3d11_shaders.h"
#include "host/render/d3d11_targets.h"
#include "host/render/d3d11_textures.h"
#include "host/render/texpack.h"
#include "host/platform/log.h"

namespace {

// g_obj.dev doubles as the initialised flag: d3d11_device_init returns at once while it is set,
// and d3d11_backend_reset empties the whole struct so that the next init builds everything again.
D3d11Objects g_obj;
int g_scale = 1;
int g_msaa = 1;
int g_hires = 1;
// 0 until d3d11_set_anisotropy is called; the setter stores 1 to 16, so 0 stays free to mean "no
// override".
std::atomic<int> g_aniso{0};
// What the setters recorded for the executor's thread; 0 = nothing.
std::atomic<int> g_pending_scale{0}, g_pending_msaa{0}, g_pending_hires{-1};
// Null selects gfx::create_device.
D3d11DeviceFactory g_factory = nullptr;

const RendererOps kOps{d3d11_clear, d3d11_draw_batch, d3d11_end_frame, d3d11_gpu_vertex_probe};

// Takes a long so that strtol's result is limited before it is narrowed: 7 gives 4, 3 stays 3, and
// 0, negatives and text without a number give 1.
int clamp_scale(long n) { return n <= 0 ? 1 : n >= 4 ? 4 : static_cast<int>(n); }
// Rounds down to 1, 2, 4 or 8: 3 gives 2, 6 gives 4, 20 gives 8. The result is never 0, which
// g_pending_msaa needs for "nothing recorded".
int map_msaa(long n) { return n >= 8 ? 8 : n >= 4 ? 4 : n < 2 ? 1 : 2; }

const char* env_or_unset(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "?";
}

void create_screen_objects() {
    gfx::Device* dev = g_obj.dev;
    char log[1024];
    // The || stops at the first failure, so a vertex shader's message is not overwritten by the
    // second compile.
    if (gfx::failed(dev->CreateVertexShader(kScreenVs, &g_obj.vs, log, sizeof log)) ||
        gfx::failed(dev->CreatePixelShader(kScreenPs, &g_obj.ps, log, sizeof log))) {
        LOG_INFO(render, "%s", log);
        d3d11_fatal("shader compilation", gfx::E_FAIL);
    }
    // The byte offsets must follow BatchVertex, because the draw binds that struct's bytes with
    // this layout: 12 bytes of position, 4 of RHW, 4 of colour, then the texture coordinates at
    // 20.
    const gfx::InputElement elems[4] = {
        {"POSITION", 0, gfx::FORMAT_R32G32B32_FLOAT, 0},
        {"RHW", 0, gfx::FORMAT_R32_FLOAT, 12},
        {"COLOR", 0, gfx::FORMAT_R8G8B8A8_UNORM, 16},
        {"TEXCOORD", 0, gfx::FORMAT_R32G32_FLOAT, 20},
    };
    d3d11_check(dev->CreateInputLayout(elems, 4, &g_obj.layout),
                "ID3D11Device_CreateInputLayout(dev,elems,4,ID3D10Blob_GetBufferPointer(v),ID3D10Blob_GetBufferSize(v),&layout)");
    const gfx::BufferDesc bd{sizeof(D3d11Params), gfx::USAGE_DYNAMIC, gfx::BIND_CONSTANT_BUFFER};
    d3d11_check(dev->CreateBuffer(bd, nullptr, &g_obj.cb), "ID3D11Device_CreateBuffer(dev,&bd,NULL,&cb)");
}

}  // namespace

D3d11Objects& d3d11_objects() { return g_obj; }
gfx::Device* d3d11_device() { return g_obj.dev; }
gfx::Context* d3d11_context() { return g_obj.ctx; }
uint64_t d3d11_ticks() { return platform_counter_now(); }

// Does not return: _Exit ends the process with status 3 and runs no destructors or exit handlers.
// The cast through uint32_t keeps a negative status at eight hex digits where long is 64 bits
// wide.
void d3d11_fatal(const char* call, gfx::HRESULT hr) {
    LOG_ERROR(render, "FATAL %s: status %08lX", call, static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    std::_Exit(3);
}

// Text that starts with a digit is an adapter index; other text is matched without regard to case
// as a part of the description. Returns -1 when nothing was asked for or nothing matches.
int d3d11_pick_adapter(const char* wanted) {
    const bool active = wanted && *wanted;
    std::string want;
    if (active && !std::isdigit(static_cast<unsigned char>(wanted[0]))) {
        want.assign(wanted, std::strlen(wanted) < 127 ? std::strlen(wanted) : 127);
        for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    int pick = -1;
    const uint32_t n = gfx::adapter_count();
    for (uint32_t i = 0; i < n; ++i) {
        gfx::AdapterDesc d;
        if (!gfx::adapter_describe(i, &d)) break;
        d.description[127] = 0;
        LOG_INFO(render, "adapter %u: %s (%u MB, vendor %04X)", i, d.description,
                     static_cast<unsigned>(d.video_memory >> 20), d.vendor);
        // The loop runs on after a match so that the remaining adapters are still logged; the
        // first match is kept.
        if (!active || pick >= 0) continue;
        // want stays empty only for the index form, so this test tells the two forms apart.
        if (want.empty()) {
            if (std::strtoul(wanted, nullptr, 10) == i) pick = static_cast<int>(i);
            continue;
        }
        std::string desc = d.description;
        for (char& c : desc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (desc.find(want) != std::string::npos) pick = static_cast<int>(i);
    }
    return pick;
}

void d3d11_device_init() {
    if (g_obj.dev) return;
    const char* wanted = std::getenv("ZUZAZE_D3D11_ADAPTER");
    const int pick = d3d11_pick_adapter(wanted);
    const D3d11DeviceFactory create = g_factory ? g_factory : gfx::create_device;
    // An index of -1 asks the factory for the default adapter.
    if (pick >= 0) {
        d3d11_check(create(pick, &g_obj.dev, &g_obj.ctx, &g_obj.fl),
                    "D3D11CreateDevice((IDXGIAdapter*)pick,D3D_DRIVER_TYPE_UNKNOWN,NULL,0,NULL,0, "
                    "D3D11_SDK_VERSION,&dev,&fl,&ctx)");
    } else {
        if (wanted && *wanted)
            LOG_INFO(render, "ZUZAZE_D3D11_ADAPTER=%s matched no adapter; using the default", wanted);
        d3d11_check(create(-1, &g_obj.dev, &g_obj.ctx, &g_obj.fl),
                    "creating the render device");
    }
    LOG_INFO(render, "hardware rasterizer: %s; feature level %04X", g_obj.dev->Description(), g_obj.fl);
    create_screen_objects();
}

// Ends a query behind the work submitted so far, flushes, then polls until the GPU has passed it
// or the time is up.
void d3d11_wait_idle(uint32_t timeout_ms) {
    if (!g_obj.dev || !g_obj.ctx) return;
    gfx::Query* q = nullptr;
    // Without a query there is nothing to poll, so the work is only flushed and the call returns
    // without waiting.
    if (gfx::failed(g_obj.dev->CreateQuery(&q))) {
        g_obj.ctx->Flush();
        return;
    }
    g_obj.ctx->End(q);
    g_obj.ctx->Flush();
    // Only S_FALSE means "not finished"; an error status from GetData ends the loop as well.
    const uint64_t start = platform_tick_ms();
    while (g_obj.ctx->GetData(q) == gfx::S_FALSE && platform_tick_ms() - start <= timeout_ms) platform_sleep_ms(0);
    gfx::release(q);
}

// Only records the wish: the targets are released later, in d3d11_apply_pending on the executor's
// thread. Of several calls before that, the last one wins.
void d3d11_set_render_scale(int n) { g_pending_scale.store(clamp_scale(n)); }
void d3d11_set_msaa(int n) { g_pending_msaa.store(map_msaa(n)); }
void d3d11_set_anisotropy(int n) { g_aniso.store(n >= 16 ? 16 : n >= 8 ? 8 : n >= 4 ? 4 : n < 2 ? 1 : 2); }
void d3d11_set_hires_textures(int on) { g_pending_hires.store(on ? 1 : 0); }

// Each exchange takes the request and clears it in one step, so a value stored by a setter
// meanwhile is kept for the next call. It must run before a target is looked up, since it may
// release them all.
void d3d11_apply_pending() {
    if (const int s = g_pending_scale.exchange(0); s && s != g_scale) {
        g_scale = s;
        rt_release_all();
        LOG_INFO(render, "render scale %dx (%dx%d)", s, 640 * s, 480 * s);
    }
    if (const int m = g_pending_msaa.exchange(0); m && m != g_msaa) {
        g_msaa = m;
        rt_release_all();
        LOG_INFO(render, "MSAA %dx", m);
    }
    // 0 is a real request here (switch off), so "nothing recorded" is -1.
    if (const int h = g_pending_hires.exchange(-1); h >= 0 && h != g_hires) {
        g_hires = h;
        // Every texture is decoded or replaced afresh: nothing may stay bound.
        if (g_obj.ctx) g_obj.ctx->OMSetRenderTargets(nullptr, nullptr);
        tex_cache_release_all();
    }
}

int d3d11_render_scale() { return g_scale; }
int d3d11_msaa() { return g_msaa; }
int d3d11_anisotropy_override() { return g_aniso.load(); }
int d3d11_hires_textures() { return g_hires; }

void d3d11_backend_register() {
    const char* sel = std::getenv("ZUZAZE_D3D11");
    // Only the exact text "0" selects the software renderer, by returning before the registration.
    if (sel && std::strcmp(sel, "0") == 0) {
        LOG_INFO(render, "software renderer selected");
        return;
    }
    if (const char* s = std::getenv("ZUZAZE_D3D11_SCALE"); s && *s) g_scale = clamp_scale(std::strtol(s, nullptr, 10));
    if (const char* s = std::getenv("ZUZAZE_D3D11_MSAA"); s && *s) g_msaa = map_msaa(std::strtol(s, nullptr, 10));
    register_render_backend(&kOps, d3d11_flip_readback);
    // The last argument 0 keeps a value that is already set, so a user's "0" survives.
    for (const char* name : {"ZUZAZE_D3D_PRESENT", "ZUZAZE_D3D11_GPUVS", "ZUZAZE_D3D11_GPUVS_ASYNC"})
        setenv(name, "1", 0);
    texpack_init();
    LOG_INFO(render, "registered GPU rasterizer; pipelined present readback + RT\u2192SRV copies");
    LOG_INFO(render, "render scale %dx MSAA %dx (F1/config; ZUZAZE_D3D11_SCALE / ZUZAZE_D3D11_MSAA)", g_scale,
                 g_msaa);
    LOG_INFO(render, "GPU VS default on (ZUZAZE_D3D11_GPUVS=%s, ASYNC=%s; set GPUVS=0 for CPU)",
                 env_or_unset("ZUZAZE_D3D11_GPUVS"), env_or_unset("ZUZAZE_D3D11_GPUVS_ASYNC"));
}

// Takes effect at the next d3d11_device_init that really creates a device; d3d11_backend_reset
// keeps it.
void d3d11_set_device_factory(D3d11DeviceFactory f) { g_factory = f; }

// The modules let go of their objects first, while the device and context still exist; those two
// are deleted last.
void d3d11_backend_reset() {
    tex_cache_reset();
    texpack_reset();
    gvs_backend_reset();
    rc_reset();
    rt_reset();
    d3d11_draw_reset();
    d3d11_frame_reset();
    gfx::safe_release(g_obj.vs);
    gfx::safe_release(g_obj.ps);
    gfx::safe_release(g_obj.layout);
    gfx::safe_release(g_obj.cb);
    delete g_obj.ctx;
    delete g_obj.dev;
    g_obj = D3d11Objects{};
    g_scale = g_msaa = g_hires = 1;
    g_aniso = 0;
    g_pending_scale = 0;
    g_pending_msaa = 0;
    g_pending_hires = -1;
}
