#pragma once
// Small synthetic colour surfaces for the rasteriser and pixel-pipeline tests.
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/gpu/clip.h"
#include "host/gpu/gpu_vs_batch.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/pixel_pipeline.h"
#include "host/gpu/raster.h"
#include "host/gpu/raster_shading.h"
#include "tests/gpu/gpu_fixture.h"

// A transformed vertex at (x, y, z, w) with diffuse colour (r, g, b, a).
inline TransformedVertex make_vertex(float x, float y, float z, float w, float r = 1, float g = 1, float b = 1,
                                     float a = 1) {
    TransformedVertex v{};
    v.f[0] = x;
    v.f[1] = y;
    v.f[2] = z;
    v.f[3] = w;
    v.f[4] = r;
    v.f[5] = g;
    v.f[6] = b;
    v.f[7] = a;
    return v;
}

class RasterTest : public GpuTest {
protected:
    static constexpr uint32_t kColour = 0x00100000;  // guest RAM
    static constexpr uint32_t kZeta = 0x00800000;
    static constexpr uint32_t kArgb = 8, kR5G6B5 = 3;

    void SetUp() override {
        GpuTest::SetUp();
        raster_reset();
        raster_set_thread_count(1);
        raster_set_shading(RasterShading{});
        test_guest_clear(kColour, 0x00400000);
    }
    static void m(uint32_t method, uint32_t p) { nv2a_exec_method(0, method, p); }
    static uint32_t log2u(uint32_t v) {
        uint32_t l = 0;
        while ((1u << l) < v) ++l;
        return l;
    }
    // A linear (type 1) or swizzled (type 2) surface of w x h pixels.
    void surface(uint32_t w, uint32_t h, uint32_t format = kArgb, uint32_t pitch = 0, uint32_t type = 1) {
        const uint32_t bpp = format == kR5G6B5 ? 2 : 4;
        m(0x0200, w << 16);
        m(0x0204, h << 16);
        m(0x0208, format | type << 8 | log2u(w) << 16 | log2u(h) << 24);
        m(0x020C, pitch ? pitch : w * bpp);
        m(0x0210, kColour);
        m(0x0214, kZeta);
        width_ = w;
        bpp_ = bpp;
        pitch_ = pitch ? pitch : w * bpp;
    }
    uint32_t px(uint32_t x, uint32_t y) const {
        const GuestVa va = kColour + y * pitch_ + x * bpp_;
        return bpp_ == 4 ? load32(va) : load16(va);
    }
    // One character per pixel: '.' for 0, '#' for anything else.
    std::string picture(uint32_t w, uint32_t h) const {
        std::string out;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) out += px(x, y) ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    // Source-alpha blending with depth test LEQUAL and depth writes, as a title draws.
    static void blend_alpha_depth_lequal() {
        m(0x0304, 1);
        m(0x0344, 0x302);
        m(0x0348, 0x303);
        m(0x030C, 1);
        m(0x0354, 0x203);
        m(0x035C, 1);
    }
    static TransformedVertex vtx(float x, float y, float z = 0.5f, float w = 1.0f, float r = 1, float g = 1, float b = 1,
                                 float a = 1) {
        return make_vertex(x, y, z, w, r, g, b, a);
    }
    static void tri(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c) {
        raster_setup_triangle(a, b, c);
        raster_flush();
    }
    // What a drawing left: the w x h linear 32-bit surface, the depth buffer's rows under it and
    // the counts.
    struct Drawn {
        std::vector<uint8_t> colour;
        std::vector<float> depth;
        uint64_t written, failed;
        uint32_t zpass, brightest;
    };
    static Drawn drawn(uint32_t w, uint32_t h) {
        Drawn r;
        r.colour.assign(guest_ptr(kColour), guest_ptr(kColour) + w * h * 4);
        const float* d = depth_buffer_get(0);
        for (uint32_t y = 0; y < h; ++y) r.depth.insert(r.depth.end(), d + y * kDepthStride, d + y * kDepthStride + w);
        r.written = raster_stats().pixels_written;
        r.failed = raster_stats().pixels_depth_failed;
        r.zpass = nv2a_state().report_value;
        r.brightest = raster_stats().brightest;
        return r;
    }
    uint32_t width_ = 0, bpp_ = 4, pitch_ = 0;
};

// Draws through the method executor with the rasteriser installed.
class RasterDrawTest : public RasterTest {
protected:
    static constexpr uint32_t kVertices = 0x00200000;
    void SetUp() override {
        RasterTest::SetUp();
        raster_install();
    }
    void TearDown() override {
        nv2a_draw_hold(false);
        nv2a_set_draw_flush(nullptr);
        nv2a_set_draw_state_change(nullptr);
        nv2a_set_draw_dispatch(nullptr);
        nv2a_set_depth_buffer_source(nullptr);
        raster_set_gpu_program_draw(nullptr);
        gvs_set_hooks(GvsHooks{});
        raster_set_shading(RasterShading{});
        RasterTest::TearDown();
    }
    // Float positions (x, y, z, w) at kVertices, attribute 0.
    void positions(std::initializer_list<std::array<float, 4>> pts) {
        uint32_t va = kVertices;
        for (const auto& p : pts)
            for (float f : p) {
                storef32(va, f);
                va += 4;
            }
        m(0x1720, kVertices);
        m(0x1760, 2 | 4 << 4 | 16 << 8);
    }
    void draw(uint32_t prim, uint32_t n) {
        m(0x17FC, prim);
        for (uint32_t i = 0; i < n; ++i) m(0x1808, i);
        m(0x17FC, 0);
    }
    // Loads and selects the program "mov o0 (position) = v0 ; mov o3 (diffuse) = v3", final.
    void position_colour_program() {
        const uint32_t prog[8] = {0, 0x0020001B, 0x08000000, 0x0000F800, 0, 0x0020061B, 0x08000000, 0x0000F819};
        m(0x1E9C, 0);
        for (uint32_t i = 0; i < 8; ++i) m(0x0B00 + 4 * (i & 3), prog[i]);
        m(0x1EA0, 0);
        m(0x1E94, 2);
    }
    void identity_transform() {
        for (uint32_t i = 0; i < 16; ++i) m(0x0680 + 4 * i, (i % 5 == 0) ? 0x3F800000u : 0u);
        for (uint32_t i = 0; i < 4; ++i) m(0x0A20 + 4 * i, 0);
    }
};
