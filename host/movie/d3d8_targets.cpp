// Render targets and depth-stencil surfaces of the device: creation with the sample-count
// fall-back, binding, the back buffer's surface, and clears.
#include <cstdio>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_formats.h"
#include "host/movie/d3d8_methods.h"
#include "host/movie/d3d8_resources.h"
#include "host/platform/gfx_movie.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// Each nibble counts as a factor and zero counts as 1, so the result is at least 1. Type 17 (0x11)
// gives 1 * 1 = 1 sample and type 0x22 gives 2 * 2 = 4.
uint32_t sample_count(uint32_t multisample_type) {
    const uint32_t a = multisample_type & 15, b = multisample_type >> 4 & 15;
    return (a ? a : 1) * (b ? b : 1);
}

// Both tests are needed: a successful query may still report zero quality levels, which means the
// count cannot be used with this format.
bool samples_pass(uint32_t dxgi, uint32_t samples) {
    uint32_t levels = 0;
    return gfx::multisample_levels(dxgi, samples, &levels) >= 0 && levels > 0;
}

// The sample count taken for a request: the request when supported, else the first of 9, 8,
// 4, 2, 1 below it that is; the request itself when none is.
uint32_t choose_samples(uint32_t dxgi, uint32_t requested, const char* fallback_line) {
    if (requested <= 1 || samples_pass(dxgi, requested)) return requested;
    // Counts must stay in descending order so that the best one below the request wins. A request
    // of 6 skips 9 and 8, then tries 4, 2 and 1.
    for (uint32_t count : {9u, 8u, 4u, 2u, 1u}) {
        if (count >= requested || !samples_pass(dxgi, count)) continue;
        // A drop to a single sample is taken without a log line.
        if (count > 1) LOG_INFO(movie, fallback_line, static_cast<unsigned long>(requested), static_cast<unsigned long>(count));
        return count;
    }
    // Nothing passed, so the request goes through unchanged and texture creation gives the final
    // verdict.
    LOG_INFO(movie, fallback_line, static_cast<unsigned long>(requested), static_cast<unsigned long>(requested));
    return requested;
}

// `create_result` holds the outcome of the GPU texture alone, while the return value also covers
// the surface wrapper. The callers need the two apart because they log only a failed texture
// creation.
HRESULT create_target(uint32_t width, uint32_t height, uint32_t format, uint32_t dxgi, uint32_t multisample_type,
                      uint32_t bind, uint32_t kind, const char* fallback_line, HRESULT* create_result, D3D8Surface** out) {
    gfx::TextureDesc d;
    d.width = width;
    d.height = height;
    d.format = static_cast<gfx::Format>(dxgi);
    d.samples = choose_samples(dxgi, sample_count(multisample_type), fallback_line);
    d.bind = bind;
    gfx::Texture2D* texture = nullptr;
    if ((*create_result = gfx::create_texture(d3d8_d3d11_device(), d, &texture)) < 0) return *create_result;
    GpuTexture* gpu = gpu_texture_adopt(texture);
    *out = surface_wrap(gpu, 0, 0, width, height, format, 0, kind, multisample_type, nullptr, 0);
    // Gives up the count of 1 that gpu_texture_adopt set, whether or not the wrap succeeded. If
    // nobody else holds a reference by now, the texture is freed here.
    gpu_texture_release(gpu);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Going through uint32_t stops sign extension where unsigned long has 64 bits: 0x80004005 prints
// as eight digits, not with a run of leading Fs.
unsigned long hr_text(HRESULT hr) { return static_cast<unsigned long>(static_cast<uint32_t>(hr)); }

// A bound surface wins over the back buffer's view. The result can be null, so d3d8_clear tests it
// before use.
gfx::View* colour_target() {
    D3D8DeviceState& s = d3d8_state();
    return s.render_target ? s.render_target->rtv : s.back_buffer_view;
}
gfx::View* depth_target() {
    D3D8DeviceState& s = d3d8_state();
    return s.depth_stencil ? s.depth_stencil->dsv : s.depth_view;
}

}  // namespace

// The index and type arguments are ignored: there is one back buffer, and each call wraps it in a
// surface again. Multisample type 17 stands for one sample, as sample_count works it out.
HRESULT d3d8_get_back_buffer(D3D8Device*, uint32_t, uint32_t, D3D8Surface** out) {
    if (!out) return E_INVALIDARG;
    D3D8DeviceState& s = d3d8_state();
    if (!s.back_buffer) return E_FAIL;
    *out = surface_wrap(s.back_buffer, 0, 0, s.width, s.height, 7, 0, 0, 17, nullptr, 0);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT d3d8_create_render_target(D3D8Device*, uint32_t width, uint32_t height, uint32_t format,
                                  uint32_t multisample_type, uint32_t, D3D8Surface** out) {
    if (width == 0 || height == 0 || !out) return E_INVALIDARG;
    *out = nullptr;
    if (!d3d8_d3d11_device()) return E_FAIL;
    // Starts as success so that the log test below fires only when create_target has stored a real
    // creation failure.
    HRESULT created = S_OK;
    const HRESULT hr = create_target(width, height, format, format_to_dxgi(format), multisample_type,
                                     gfx::BIND_RENDER_TARGET | gfx::BIND_SHADER_RESOURCE, 1,
                                     "D3D8: MSAA %lu unsupported, falling back to %lu samples\n", &created, out);
    if (created < 0)
        LOG_ERROR(movie, "D3D8: CreateRenderTarget failed: 0x%08lX (fmt=0x%X %ux%u)", hr_text(created), format,
                     width, height);
    return hr;
}

HRESULT d3d8_create_depth_stencil_surface(D3D8Device*, uint32_t width, uint32_t height, uint32_t format,
                                          uint32_t multisample_type, D3D8Surface** out) {
    if (width == 0 || height == 0 || !out) return E_INVALIDARG;
    *out = nullptr;
    if (!d3d8_d3d11_device()) return E_FAIL;
    uint32_t code = format, dxgi = format_to_dxgi(format);
    // The surface code and the DXGI format are replaced together, so the format recorded in the
    // surface matches the texture really created.
    if (dxgi == 54) {
        LOG_INFO(movie, "D3D8: F16 depth surface falling back to D16");
        code = 44;
        dxgi = 55;
    }
    HRESULT created = S_OK;
    const HRESULT hr = create_target(width, height, code, dxgi, multisample_type, gfx::BIND_DEPTH_STENCIL, 2,
                                     "D3D8: depth MSAA %lu unsupported, fallback %lu samples\n", &created, out);
    // Logs the format the caller asked for, not the substitute that may have been used.
    if (created < 0)
        LOG_ERROR(movie, "D3D8: CreateDepthStencilSurface failed: 0x%08lX (fmt=0x%X)", hr_text(created), format);
    return hr;
}

// A null target selects the back buffer and a null depth selects the device's own depth view. The
// state keeps one reference on each bound surface until a later call replaces it.
HRESULT d3d8_set_render_target(D3D8Device*, D3D8Surface* target, D3D8Surface* depth) {
    D3D8DeviceState& s = d3d8_state();
    if (s.render_target) s.render_target->table->base.Release(s.render_target);
    if (s.depth_stencil) s.depth_stencil->table->base.Release(s.depth_stencil);
    s.render_target = s.depth_stencil = nullptr;
    gfx::View* rtv = s.back_buffer_view;
    if (target) {
        if (!target->rtv) {
            LOG_INFO(movie, "D3D8: SetRenderTarget on non-renderable surface");
            return E_INVALIDARG;
        }
        target->refs.fetch_add(1);
        s.render_target = target;
        rtv = target->rtv;
    }
    gfx::View* dsv = s.depth_view;
    if (depth) {
        // A depth surface without a depth view does not fail the call: it is logged and the
        // default depth view is bound, whereas a target without a render view returns
        // E_INVALIDARG.
        if (depth->dsv) {
            depth->refs.fetch_add(1);
            s.depth_stencil = depth;
            dsv = depth->dsv;
        } else {
            LOG_INFO(movie, "D3D8: SetRenderTarget with non-depth stencil surface");
        }
    }
    if (s.context) s.context->OMSetRenderTargets(rtv, dsv);
    return S_OK;
}

// Gives null with S_OK while the back buffer is the target. A surface handed out carries a new
// reference that the caller must release.
HRESULT d3d8_get_render_target(D3D8Device*, D3D8Surface** out) {
    if (!out) return E_INVALIDARG;
    *out = d3d8_state().render_target;
    if (*out) (*out)->refs.fetch_add(1);
    return S_OK;
}

HRESULT d3d8_get_depth_stencil_surface(D3D8Device*, D3D8Surface** out) {
    if (!out) return E_INVALIDARG;
    *out = d3d8_state().depth_stencil;
    if (*out) (*out)->refs.fetch_add(1);
    return S_OK;
}

// Clears whole views; the rectangle count and list play no part. Flag 1 selects colour, 2 depth
// and 4 stencil, and a selected part with no view bound is skipped.
HRESULT d3d8_clear(D3D8Device*, uint32_t, const D3D8Rect*, uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    D3D8DeviceState& s = d3d8_state();
    ++s.stats.clear;
    if (!s.context) return S_OK;
    if ((flags & 1) && colour_target()) {
        // The colour is packed as 0xAARRGGBB and the view wants R, G, B, A: 0x80FF0000 becomes 1,
        // 0, 0 and about 0.5.
        const float rgba[4] = {(colour >> 16 & 255) / 255.0f, (colour >> 8 & 255) / 255.0f, (colour & 255) / 255.0f,
                               (colour >> 24) / 255.0f};
        s.context->ClearRenderTargetView(colour_target(), rgba);
    }
    if ((flags & 6) && depth_target()) {
        // Depth and stencil go in one call, so clearing one leaves the other untouched when its
        // flag is absent.
        const uint32_t which = (flags & 2 ? uint32_t{gfx::CLEAR_DEPTH} : 0u) | (flags & 4 ? uint32_t{gfx::CLEAR_STENCIL} : 0u);
        s.context->ClearDepthStencilView(depth_target(), which, z, static_cast<uint8_t>(stencil));
    }
    return S_OK;
}

}  // namespace movie
