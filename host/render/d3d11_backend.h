#pragma once
// The GPU back end of the renderer: the NV2A emulation's batches drawn through the graphics
// device (host/platform/gfx_device.h) at the render scale and multisampling the settings ask
// for, with the pictures written back into guest memory. Registration, the device, the fatal
// rule, the idle wait and the run-time setters.
#include <cstdint>

#include "host/platform/gfx_device.h"

struct RenderTargetState;
struct RenderRasterState;
struct ClearRect;
struct RenderBatch;
struct GpuVertexBatch;

// Chooses the renderer (ZUZAZE_D3D11 = "0" keeps the software rasteriser), reads the scale
// and MSAA switches, registers the back end with the GPU emulation and puts its switch
// defaults. Called once by the start-up environment set-up, after the settings import.
void d3d11_backend_register();

// Creates the device, its context (current on the calling thread: the executor's) and the
// screen-space objects when there is no device yet.
void d3d11_device_init();

// Writes "[TL DX11] FATAL <call>: HRESULT <hr>" and ends the process with exit code 3.
[[noreturn]] void d3d11_fatal(const char* call, gfx::HRESULT hr);
// Ends the process through d3d11_fatal when hr is a failure.
inline void d3d11_check(gfx::HRESULT hr, const char* call) {
    if (gfx::failed(hr)) d3d11_fatal(call, hr);
}

// Waits until the GPU has finished the work so far, at most about `timeout_ms`.
void d3d11_wait_idle(uint32_t timeout_ms);

// Run-time setters (the settings import, the F1 overlay on the game window thread). They
// record the value; the executor's thread applies it before its next operation, so a change
// always falls between two operations.
void d3d11_set_render_scale(int n);
void d3d11_set_msaa(int n);
void d3d11_set_anisotropy(int n);
void d3d11_set_hires_textures(int on);
// Applies what the setters recorded (the executor's thread, at the start of every operation).
void d3d11_apply_pending();

int d3d11_render_scale();
int d3d11_msaa();
int d3d11_anisotropy_override();  // 0 while unset
int d3d11_hires_textures();

// Loads the texture-pack index if needed; 1 when it holds at least one replacement, else 0
// (the F1 overlay greys out its texture items then).
int texpack_available();

// RendererOps slots and the flip hook.
// A clear of the rectangle (null: the whole target).
int d3d11_clear(const RenderTargetState& t, const RenderRasterState& r, uint32_t mask, uint32_t colour, uint32_t zeta,
                const ClearRect* rect = nullptr);
void d3d11_draw_batch(const RenderTargetState& t, const RenderBatch& b);
void d3d11_end_frame();
int d3d11_gpu_vertex_probe(const GpuVertexBatch& b);
// The flip hook: at a flip (or a scan-out) the targets are read back, or with the pipelined
// readback (the default) copied for reading; when the frame is shown (kFlipHookShow) the copies
// are written into guest memory.
void d3d11_flip_readback(int moment);

// The device and its immediate context (null before the first operation).
gfx::Device* d3d11_device();
gfx::Context* d3d11_context();

// Picks the adapter `ZUZAZE_D3D11_ADAPTER` names among the device layer's adapters, logging
// each: a leading digit selects by index, anything else by a case-blind substring of the
// description; -1 when the switch is unset, empty or matches nothing.
int d3d11_pick_adapter(const char* wanted);

// Tests: replaces device creation (null restores the layer's), and forgets the device, the
// settings and every cache so the next operation starts afresh.
using D3d11DeviceFactory = gfx::HRESULT (*)(int adapter, gfx::Device**, gfx::Context**, uint32_t*);
void d3d11_set_device_factory(D3d11DeviceFactory f);
void d3d11_backend_reset();
