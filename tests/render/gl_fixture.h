#pragma once
// The OpenGL back end under test, headless on the machine's EGL driver (llvmpipe here), with
// the executor, the software rasteriser and a guest window from the GPU fixtures.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/gpu/raster.h"
#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_draw.h"
#include "host/render/d3d11_targets.h"
#include "tests/gpu/raster_fixture.h"
#include "tests/support/log_capture.h"

class GlBackendTest : public RasterDrawTest {
protected:
    void SetUp() override {
        for (const char* v : {"ZUZAZE_D3D11", "ZUZAZE_D3D11_SCALE", "ZUZAZE_D3D11_MSAA", "ZUZAZE_D3D11_ADAPTER",
                              "ZUZAZE_SYNC_PIPELINE", "ZUZAZE_VB_RING", "ZUZAZE_RENDER_CSV", "TL_TRACE_TEX",
                              "ZUZAZE_D3D11_LOG", "ZUZAZE_SWIZZLED_RT"})
            unsetenv(v);
        RasterDrawTest::SetUp();
        d3d11_backend_reset();
    }
    void TearDown() override {
        d3d11_backend_reset();
        d3d11_set_device_factory(nullptr);
        gfx::set_adapter_source(nullptr);
        register_render_backend(nullptr, nullptr);
        RasterDrawTest::TearDown();
    }
    // Registers the back end (the switches as the test set them).
    static void gpu_on() { d3d11_backend_register(); }

    // A target state for direct calls of the back end's slots.
    static RenderTargetState target(uint32_t w, uint32_t h, uint32_t address = kColour) {
        RenderTargetState t;
        t.color_address = address;
        t.width = w;
        t.height = h;
        t.pitch = w * 4;
        t.bpp = 4;
        return t;
    }
    // Raster state as a title's plain draw leaves it: nothing enabled, every channel written.
    static RenderRasterState raster() {
        RenderRasterState r{};
        r.blend_src = 1;
        r.color_mask = 0x01010101;
        r.depth_func = 0x203;
        r.alpha_func = 0x207;
        r.front_face = 0x901;
        r.cull_face = 0x405;
        r.stencil_func = 0x207;
        r.stencil_func_mask = r.stencil_write_mask = 0xFF;
        r.stencil_fail = r.stencil_zfail = r.stencil_pass = 0x1E00;
        return r;
    }
    static BatchVertex vertex(float x, float y, float z, uint32_t argb) {
        BatchVertex v{};
        v.x = x;
        v.y = y;
        v.z = z;
        v.rhw = 1;
        v.diffuse = argb;
        return v;
    }
    // Draws the triangles (three vertices each) through the draw-batch slot, textured by the
    // stage-0 description when one is given.
    static void draw_batch(const RenderTargetState& t, const RenderRasterState& r, const std::vector<BatchVertex>& v,
                           const TextureStageDesc* stage0 = nullptr) {
        RenderBatch b{};
        b.vertices = v.data();
        b.count = static_cast<uint32_t>(v.size());
        b.raster = &r;
        b.stage0 = stage0;
        d3d11_draw_batch(t, b);
    }
    // Level 0 of a texture as 32-bit words, through a staging copy in `format`.
    static std::vector<uint32_t> texture_words(gfx::Texture2D* t, gfx::Format format) {
        gfx::Texture2DDesc d;
        d.width = t->desc.width;
        d.height = t->desc.height;
        d.format = format;
        d.usage = gfx::USAGE_STAGING;
        gfx::Texture2D* s = nullptr;
        EXPECT_EQ(d3d11_device()->CreateTexture2D(d, nullptr, &s), gfx::S_OK);
        d3d11_context()->CopyResource(s, t);
        gfx::MappedSubresource m;
        EXPECT_EQ(d3d11_context()->Map(s, gfx::MAP_READ, &m), gfx::S_OK);
        std::vector<uint32_t> out(size_t{d.width} * d.height);
        for (uint32_t y = 0; y < d.height; ++y)
            std::memcpy(&out[size_t{y} * d.width], static_cast<uint8_t*>(m.data) + size_t{y} * m.row_pitch, d.width * 4);
        d3d11_context()->Unmap(s);
        gfx::release(s);
        return out;
    }
    // Two triangles covering x0..x1, y0..y1.
    static std::vector<BatchVertex> quad(float x0, float y0, float x1, float y1, float z, uint32_t argb) {
        return {vertex(x0, y0, z, argb), vertex(x1, y0, z, argb), vertex(x0, y1, z, argb),
                vertex(x1, y0, z, argb), vertex(x1, y1, z, argb), vertex(x0, y1, z, argb)};
    }
    static uint32_t word(uint32_t x, uint32_t y, uint32_t w, uint32_t address = kColour) {
        return load32(address + (y * w + x) * 4);
    }
    static std::vector<uint32_t> words(uint32_t count, uint32_t address = kColour) {
        std::vector<uint32_t> out(count);
        for (uint32_t i = 0; i < count; ++i) out[i] = load32(address + 4 * i);
        return out;
    }
};

// What the log received over a scope: the texts of its lines (without time, level and channel).
class StderrCapture : public LogCapture {
public:
    std::string text() const { return texts(); }
};

// The pixels of two pictures `width` pixels wide that differ by more than `levels` in some
// channel; the first four are described in `where`.
inline uint32_t pixels_apart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t width,
                             uint32_t levels, std::string* where) {
    uint32_t off = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        uint32_t worst = 0;
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            const int x = (a[i] >> shift) & 0xFF, y = (b[i] >> shift) & 0xFF;
            worst = std::max<uint32_t>(worst, static_cast<uint32_t>(x > y ? x - y : y - x));
        }
        if (worst > levels && ++off <= 4) {
            char text[80];
            std::snprintf(text, sizeof text, " (%zu,%zu) %08X vs %08X", i % width, i / width, a[i], b[i]);
            *where += text;
        }
    }
    return off;
}

inline size_t count_of(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}
