// The Direct3D object, device creation and release, presentation and the state accessors.
#include "host/movie/d3d8_device.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/movie/d3d8_modules.h"
#include "host/movie/d3d8_resources.h"
#include "host/movie/d3d8_states.h"
#include "host/movie/ffp.h"
#include "host/platform/gfx_movie.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// Keeps the state of the one device in a static record, and the accessors hand out pointers into
// it. create_device frees a live device, clears the fields, makes the context, back buffer and
// depth buffer, sets the defaults and only then starts the shader modules. Presenting reads the
// back buffer into memory for the sink, between gamma_apply and gamma_restore. The last release
// frees the graphics objects but leaves the record itself in place. No lock guards any of this.
D3D8DeviceState g_state;

D3D8PresentSink g_sink = nullptr;
void* g_sink_user = nullptr;

// Cut to 32 bits, so the value wraps after about 49.7 days; compare two readings by unsigned
// subtraction.
uint32_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}
uint32_t (*g_tick)() = monotonic_ms;

// The step through uint32_t stops sign extension where unsigned long has 64 bits: 0x80070057
// prints as itself, not as 0xFFFFFFFF80070057.
unsigned long hr_text(HRESULT hr) { return static_cast<unsigned long>(static_cast<uint32_t>(hr)); }

HRESULT object_query(D3D8Object*, const void*, void**) { return E_NOINTERFACE; }
uint32_t object_add_ref(D3D8Object* o) { return o->refs.fetch_add(1) + 1; }
// Only the count changes. The object is static, so nothing is freed at zero.
uint32_t object_release(D3D8Object* o) { return o->refs.fetch_sub(1) - 1; }

// Clears the state from its first field up to the in-scene flag.
void clear_device_fields(D3D8DeviceState& s) {
    // Pointers are dropped here, not released, so their objects must already be gone.
    s.device = nullptr;
    s.context = nullptr;
    s.back_buffer = nullptr;
    s.back_buffer_view = nullptr;
    s.depth_view = nullptr;
    s.depth_texture = nullptr;
    s.window = nullptr;
    s.width = s.height = 0;
    std::memset(s.render_states, 0, sizeof s.render_states);
    std::memset(s.stage_states, 0, sizeof s.stage_states);
    std::memset(s.transforms, 0, sizeof s.transforms);
    s.viewport = {};
    s.material = {};
    std::memset(s.lights, 0, sizeof s.lights);
    std::memset(s.light_enable, 0, sizeof s.light_enable);
    s.vertex_shader = s.pixel_shader = s.in_scene = 0;
}

// Releases the OpenGL objects of the device, in the order the modules were built backwards.
void release_device_objects(D3D8DeviceState& s) {
    // The ring lies outside the fields that creation clears, so its offset is reset here. The next
    // user-pointer draw then makes a new ring and fills it from 0.
    gfx::safe_release(s.ring);
    s.ring_offset = 0;
    gamma_shutdown();
    vsh_shutdown();
    combiner_shutdown();
    states_shutdown();
    ffp_shutdown();
    gfx::safe_release(s.depth_view);
    gfx::safe_release(s.depth_texture);
    gfx::safe_release(s.back_buffer_view);
    gpu_texture_release(s.back_buffer);
    s.back_buffer = nullptr;
    // The context and the device go last, after the objects made from them. Deleting null does
    // nothing, so this also serves a creation that failed halfway.
    delete s.context;
    s.context = nullptr;
    delete s.device;
    s.device = nullptr;
}

// Needs the context, the size and freshly cleared arrays: a render or stage state not listed here
// keeps the 0 it was cleared to.
void set_defaults(D3D8DeviceState& s) {
    uint32_t* rs = s.render_states;
    rs[7] = 1;
    rs[8] = 3;
    rs[9] = 2;
    rs[14] = 1;
    rs[15] = 0;
    rs[19] = 2;
    rs[20] = 1;
    rs[22] = 3;
    rs[23] = 4;
    rs[24] = 0;
    rs[25] = 8;
    rs[27] = 0;
    rs[28] = 0;
    rs[52] = 0;
    rs[168] = 0xF;
    // Entry 11 starts as the stage's own number, so stage 2 holds 2.
    for (uint32_t stage = 0; stage < 4; ++stage) s.stage_states[stage][11] = stage;
    // All 512 matrices become the identity, so one that is read before it is set leaves its input
    // unchanged.
    for (D3D8Matrix& m : s.transforms) {
        m = {};
        for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    }
    // The viewport is both recorded and set on the context. The record has to match, because the
    // gamma pass restores the viewport from it.
    s.viewport = {0, 0, s.width, s.height, 0.0f, 1.0f};
    s.context->RSSetViewport(0, 0, static_cast<float>(s.width), static_cast<float>(s.height), 0.0f, 1.0f);
    s.vertex_shader = s.pixel_shader = s.in_scene = 0;
}

// On success `out` receives the address of the object inside the static state, so each creation
// yields the same pointer. On failure `out` is not written.
HRESULT create_device(D3D8Object*, uint32_t, uint32_t, void* focus, uint32_t, D3D8PresentParameters* params,
                      D3D8Device** out) {
    if (!params || !out) return E_INVALIDARG;
    D3D8DeviceState& s = g_state;
    // A device still live is replaced: its objects go first, so nothing leaks.
    if (s.device) release_device_objects(s);
    clear_device_fields(s);
    // The count starts again at 1, whatever references a replaced device still had.
    s.refs = 1;
    // The focus window is written back into the caller's parameters as well as used here.
    if (!params->window) params->window = focus;
    HRESULT hr = gfx::create_device(-1, &s.device, &s.context, nullptr);
    if (hr < 0) {
        LOG_ERROR(movie, "D3D8: Failed to create the render device: 0x%08lX", hr_text(hr));
        s.device = nullptr;
        s.context = nullptr;
        return hr;
    }
    s.window = params->window;
    s.width = params->width ? params->width : 640;
    s.height = params->height ? params->height : 480;
    gfx::TextureDesc bb;
    bb.width = s.width;
    bb.height = s.height;
    bb.format = gfx::FORMAT_R8G8B8A8_UNORM;
    bb.bind = gfx::BIND_RENDER_TARGET | gfx::BIND_SHADER_RESOURCE;
    // Copied from the back buffer's description so that the colour and depth targets share one
    // size.
    gfx::TextureDesc depth = bb;
    depth.format = gfx::FORMAT_D24_UNORM_S8_UINT;
    depth.bind = gfx::BIND_DEPTH_STENCIL;
    gfx::Texture2D* back_buffer = nullptr;
    hr = gfx::create_texture(s.device, bb, &back_buffer);
    s.back_buffer = gpu_texture_adopt(back_buffer);
    // The chain stops at the first failing step and leaves that step's code in hr, so one branch
    // can log it, free what was made and return it.
    if (hr < 0 || (hr = s.device->CreateRenderTargetView(back_buffer, &s.back_buffer_view)) < 0 ||
        (hr = gfx::create_texture(s.device, depth, &s.depth_texture)) < 0 ||
        (hr = s.device->CreateDepthStencilView(s.depth_texture, &s.depth_view)) < 0) {
        LOG_ERROR(movie, "D3D8: Failed to create the render device: 0x%08lX", hr_text(hr));
        release_device_objects(s);
        return hr;
    }
    s.context->OMSetRenderTargets(s.back_buffer_view, s.depth_view);
    set_defaults(s);
    if ((hr = ffp_init()) < 0) {
        LOG_ERROR(movie, "D3D8: Shader init failed: 0x%08lX", hr_text(hr));
        release_device_objects(s);
        return hr;
    }
    // Unlike a failure of ffp_init, a failure here is only logged, and creation still returns
    // S_OK.
    if ((hr = combiner_init()) < 0) LOG_ERROR(movie, "D3D8: Combiner init failed: 0x%08lX", hr_text(hr));
    if ((hr = vsh_init()) < 0) LOG_ERROR(movie, "D3D8: VSH init failed: 0x%08lX", hr_text(hr));
    // Set after the last step that can make creation fail; d3d8_current_device hands out the
    // device only while this holds.
    s.live = true;
    s.object.table = d3d8_device_table();
    *out = &s.object;
    LOG_INFO(movie, "D3D8: Device created (%ux%u)", s.width, s.height);
    return S_OK;
}

const D3D8ObjectTable kObjectTable = {object_query, object_add_ref, object_release, create_device};
D3D8Object g_object{&kObjectTable, {0}};

}  // namespace

D3D8DeviceState& d3d8_state() { return g_state; }

// A further call returns the same object and sets its count back to 1 instead of adding to it.
D3D8Object* Direct3DCreate8(uint32_t) {
    g_object.refs = 1;
    g_object.table = &kObjectTable;
    return &g_object;
}

// With a count of 2 this returns 1 and touches nothing; with a count of 1 it frees the objects and
// returns 0. The device pointer still points at static storage afterwards.
uint32_t d3d8_device_release(D3D8Device*) {
    D3D8DeviceState& s = g_state;
    const uint32_t n = s.refs.fetch_sub(1) - 1;
    // Counted as signed: a Release past zero runs the clean-up again, which finds nothing.
    if (static_cast<int32_t>(n) > 0) return n;
    release_device_objects(s);
    s.live = false;
    return n;
}

void d3d8_set_present_sink(D3D8PresentSink sink, void* user) {
    g_sink = sink;
    g_sink_user = user;
}
void d3d8_set_tick_source(uint32_t (*tick)()) { g_tick = tick ? tick : monotonic_ms; }

HRESULT d3d8_present_frame() {
    D3D8DeviceState& s = g_state;
    // gamma_apply returns 1 when the ramp is the identity, so only negative results count as
    // failures.
    if (const HRESULT hr = gamma_apply(); hr < 0) {
        LOG_ERROR(movie, "D3D8: Gamma presentation failed: 0x%08lX", hr_text(hr));
        return hr;
    }
    // With an identity ramp gamma_apply returns before it looks at the device, so this test is
    // what catches a released one.
    if (!s.back_buffer) return E_FAIL;
    if (g_sink) {
        // One word per pixel, 307200 of them at 640 x 480. The vector dies with this block, so a
        // sink that needs the picture later must copy it.
        std::vector<uint32_t> pixels(size_t{s.width} * s.height);
        gfx::read_texture_bgra(s.back_buffer->texture, pixels.data());
        g_sink(g_sink_user, pixels.data(), s.width, s.height, 1);
    }
    // Needed even without a sink: while a gamma pass is pending, the next gamma_apply refuses to
    // run.
    gamma_restore();
    return S_OK;
}

HRESULT d3d8_present(D3D8Device*, const void*, const void*, void*, const void*) {
    D3D8DeviceState& s = g_state;
    ++s.stats.present;
    const uint32_t now = g_tick();
    if (!s.stats_started) {
        s.stats_started = true;
        s.stats_start = now;
    }
    // Unsigned subtraction survives the wrap of the tick: from 0xFFFFFF00 to 0x00000700 gives
    // 0x800, or 2048 ms.
    const uint32_t elapsed = now - s.stats_start;
    if (elapsed >= 2000) {
        const D3D8Stats& c = s.stats;
        // Rates use the time really elapsed: 120 presents in 2000 ms give 60.0 fps. `c` refers to
        // the live counters, so the line must be logged before they are reset.
        LOG_INFO(movie, "[D3D] %.1fs: %u present (%.1f fps), %u begin, %u end, %u clear, %u draw, %u xform, %u rs, %u tex",
                     elapsed / 1000.0, c.present, c.present * 1000.0 / elapsed, c.begin, c.end, c.clear, c.draw,
                     c.transform, c.render_state, c.texture);
        s.stats = {};
        s.stats_start = now;
    }
    // The movie thread has no message queue of its own: there is nothing to dispatch here.
    return d3d8_present_frame();
}

// Presents without touching the present count or the statistics period.
HRESULT d3d8_present_quiet(D3D8Device*) { return d3d8_present_frame(); }

uint32_t d3d8_backbuffer_width() { return g_state.width; }
uint32_t d3d8_backbuffer_height() { return g_state.height; }
gfx::Device* d3d8_d3d11_device() { return g_state.device; }
gfx::Context* d3d8_context() { return g_state.context; }
// Never null, even with no device created; d3d8_current_device is the one that tells whether a
// device is live.
D3D8Device* d3d8_device() { return &g_state.object; }
D3D8Device* d3d8_current_device() { return g_state.live ? &g_state.object : nullptr; }
uint32_t* d3d8_render_states() { return g_state.render_states; }
// An index past the array gives null here and in the accessors below, or 0 for the light flag, so
// callers must test the result.
uint32_t* d3d8_stage_states(uint32_t stage) { return stage < 4 ? g_state.stage_states[stage] : nullptr; }
D3D8Matrix* d3d8_transform(uint32_t state) { return state < 512 ? &g_state.transforms[state] : nullptr; }
D3D8Light* d3d8_light(uint32_t index) { return index < 8 ? &g_state.lights[index] : nullptr; }
uint32_t d3d8_light_enabled(uint32_t index) { return index < 8 ? g_state.light_enable[index] : 0; }
D3D8Material* d3d8_material() { return &g_state.material; }
D3D8Texture* d3d8_texture_at(uint32_t stage) { return stage < 4 ? g_state.textures[stage] : nullptr; }
uint32_t d3d8_stream_fvf() { return g_state.stream ? g_state.stream->format : 0; }

void d3d8_init_palettes() {
    if (g_state.palettes_made) return;
    // Each palette starts as an opaque grey ramp: entry 128 is 0xFF808080.
    for (auto& palette : g_state.palettes)
        for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010101u | 0xFF000000u;
    g_state.palettes_made = true;
}

// Fills the palettes on first use, so no earlier call is needed. An index of 4 or more falls back
// to palette 0.
const uint32_t* d3d8_palette(uint32_t index) {
    d3d8_init_palettes();
    return g_state.palettes[index < 4 ? index : 0];
}

}  // namespace movie
