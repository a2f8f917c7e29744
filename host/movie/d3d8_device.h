#pragma once
// The movie thread's Direct3D 8-style device: the one Direct3D object, the one device and its
// state, creation, release and presentation, and the accessors through which the resources and
// the shader and state modules read that state. Only the movie thread calls in.
//
// The swap chain is an off-screen 640 x 480 (or the size asked for) render target of the
// device's own EGL context; `Present` hands its picture to the presentation sink.
#include <atomic>
#include <cstdint>

#include "host/movie/d3d8_types.h"
#include "host/platform/gfx_device.h"

namespace movie {

struct D3D8Surface;
struct GpuTexture;

struct D3D8Stats {
    uint32_t begin, end, clear, draw, transform, render_state, texture, present;
};

struct D3D8DeviceState {
    gfx::Device* device;
    gfx::Context* context;
    GpuTexture* back_buffer;  // the swap chain's one buffer
    gfx::View* back_buffer_view;
    gfx::View* depth_view;
    gfx::Texture2D* depth_texture;
    void* window;
    uint32_t width, height;
    uint32_t render_states[256];
    uint32_t stage_states[4][32];
    D3D8Matrix transforms[512];
    D3D8Viewport viewport;
    D3D8Material material;
    D3D8Light lights[8];
    uint32_t light_enable[8];
    uint32_t vertex_shader, pixel_shader, in_scene;
    // Creation clears everything above; what follows keeps its value across devices.
    std::atomic<uint32_t> refs;
    D3D8Device object;
    bool live;
    uint32_t stream_stride;
    D3D8Buffer* stream;
    D3D8Buffer* indices;
    uint32_t base_vertex;
    D3D8Texture* textures[4];
    D3D8Surface* render_target;
    D3D8Surface* depth_stencil;
    D3D8Stats stats;
    uint32_t stats_start;
    bool stats_started;
    uint32_t palettes[4][256];
    bool palettes_made;
    gfx::Buffer* ring;
    uint32_t ring_offset;
};

D3D8DeviceState& d3d8_state();

// The Direct3D object (count 1, its table installed).
D3D8Object* Direct3DCreate8(uint32_t sdk_version);

// Presentation: the back buffer as 0xAARRGGBB words, row 0 first; sync interval 1 means the
// sink paces presentation. With no sink set `Present` draws nothing anywhere.
using D3D8PresentSink = void (*)(void* user, const uint32_t* pixels, uint32_t width, uint32_t height,
                                 uint32_t sync_interval);
void d3d8_set_present_sink(D3D8PresentSink sink, void* user);
// Milliseconds for the statistics line; null restores the monotonic clock.
void d3d8_set_tick_source(uint32_t (*tick)());

HRESULT d3d8_present_frame();

// Accessors.
uint32_t d3d8_backbuffer_width();
uint32_t d3d8_backbuffer_height();
gfx::Device* d3d8_d3d11_device();
gfx::Context* d3d8_context();
D3D8Device* d3d8_device();
D3D8Device* d3d8_current_device();
uint32_t* d3d8_render_states();
uint32_t* d3d8_stage_states(uint32_t stage);
D3D8Matrix* d3d8_transform(uint32_t state);
D3D8Light* d3d8_light(uint32_t index);
uint32_t d3d8_light_enabled(uint32_t index);
constexpr uint32_t d3d8_light_count() { return 8; }
D3D8Material* d3d8_material();
D3D8Texture* d3d8_texture_at(uint32_t stage);
uint32_t d3d8_stream_fvf();
const uint32_t* d3d8_palette(uint32_t index);
void d3d8_init_palettes();

// The device's method table (slot order) and its presentation slots.
const D3D8DeviceTable* d3d8_device_table();

}  // namespace movie
