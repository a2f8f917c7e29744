#pragma once
// What the pixel stages share: a set-up triangle, the bound target with its raster state, the
// per-thread counters, and the colour and test arithmetic of single pixels.
#include <cstddef>
#include <cstdint>

#include "host/gpu/combiners.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/raster_shading.h"
#include "host/gpu/transformed_vertex.h"

// The host depth buffer has a fixed row stride so an index needs no per-surface pitch.
constexpr int32_t kDepthStride = 1280;
constexpr int32_t kDepthRows = 1024;

// One set-up triangle as the pixel pipeline reads it. Triangles are shaded from a bin much
// larger than the cache, so what every span reads first shares the first cache line, and what
// textured spans add the second.
struct alignas(64) TriangleSetup {
    const TransformedVertex* v[3];
    float* depth;
    int32_t x0, x1, y0, y1;  // pixel bounds, x1 and y1 exclusive
    float inv_area;
    int32_t combiners;
    int32_t textured;
    int32_t bpp;
    uint8_t* guest_base;
    float inv_w[3];
    float st_over_w[6];          // s0/w0, t0/w0, s1/w1, t1/w1, s2/w2, t2/w2 (texels)
    float fog[3];                // combiners only
    float fog_colour[3];         // combiners only
    float grad[6];               // d(weight i)/dx, d(weight i)/dy for i = 0, 1, 2
    float coords_over_w[3][16];  // combiners only
};

// One edge function along a row: l(x) = r - ((x + 0.5) - X) * d.
struct SpanEdge {
    float r, X, d;
};

// The three edge functions of row y of a set-up triangle, in the order of the coverage test.
inline void span_row_edges(const TriangleSetup& t, int32_t y, SpanEdge e[3]) {
    const float* P0 = t.v[0]->f;
    const float* P1 = t.v[1]->f;
    const float* P2 = t.v[2]->f;
    const float X0 = P0[0], Y0 = P0[1], X1 = P1[0], Y1 = P1[1], X2 = P2[0], Y2 = P2[1];
    const float cy = float(y) + 0.5f;
    e[0] = {(cy - Y1) * (X2 - X1), X1, Y2 - Y1};
    e[1] = {(cy - Y2) * (X0 - X2), X2, Y0 - Y2};
    e[2] = {(X1 - X0) * (cy - Y0), X0, Y1 - Y0};
}

// Per shading thread; merged after a flush.
struct RasterCounters {
    uint64_t depth_failed = 0;
    uint64_t written = 0;
    uint32_t zpass = 0;
    uint32_t brightest = 0;  // the written colour with the largest RGB part (as a 24-bit number)
    void add(const RasterCounters& o) {
        depth_failed += o.depth_failed;
        written += o.written;
        zpass += o.zpass;
        if ((o.brightest & 0xFFFFFF) > (brightest & 0xFFFFFF)) brightest = o.brightest;
    }
};

// The bound colour surface and the raster state of the pixels drawn into it, captured by
// raster_target_bind. Read-only while a flush runs.
struct PixelTarget {
    uint8_t* base = nullptr;  // host address of the surface's first byte
    int32_t bpp = 0;
    uint32_t pitch = 0;
    int32_t clip_x0 = 0, clip_x1 = 0, clip_y0 = 0, clip_y1 = 0;
    bool swizzled = false;
    int32_t sw_width = 0, sw_height = 0;
    MortonMasks masks;
    bool blend = false;
    uint32_t blend_src = 1, blend_dst = 0, blend_equation = 0x8006;
    float blend_constant[4] = {};
    uint32_t color_mask = 0x01010101;
    bool alpha_test = false;
    uint32_t alpha_func = 0x207, alpha_ref = 0;
    bool depth_test = false, depth_write = false;
    uint32_t depth_func = 0x207;
    bool zpass = false;
    // The vectorised spans reproduce this state (raster_span_simd.h); with stage 0 read directly
    // when stage0_direct is set.
    bool simd = false;
    bool stage0_direct = false;
    uint32_t combine_reads = 0x1F;  // RasterShading::combine_reads at the bind
    bool combine_simd = false;      // RasterShading::combine_simd_prepare answered 1 at the bind
    Stage0Direct stage0;
    // What the combine_simd spans run: the prepared program and its stages read directly.
    const RcSimdProgram* combine_program = nullptr;
    Stage0Direct combine_stage[4];
    // The state textured and combiner pixels read beside the target (RasterShading::capture),
    // when captured.
    bool shading_captured = false;
    RcShading shading;
    // The stencil test with its buffer (kDepthStride bytes a row) and the OpenGL-numbered
    // function and operations; off when the test is off or the zeta surface has no stencil.
    bool stencil_test = false;
    uint8_t* stencil = nullptr;
    uint32_t stencil_func = 0x207, stencil_ref = 0, stencil_func_mask = 0xFF, stencil_write_mask = 0xFF;
    uint32_t stencil_fail = 0x1E00, stencil_zfail = 0x1E00, stencil_zpass = 0x1E00;
};

// Whether a pixel whose stencil byte is `s` passes: (ref & mask) compared with (s & mask).
inline bool stencil_test_pass(const PixelTarget& pt, uint8_t s) {
    const uint32_t r = pt.stencil_ref & pt.stencil_func_mask, v = s & pt.stencil_func_mask;
    switch (pt.stencil_func) {
    case 0x200: return false;
    case 0x201: return r < v;
    case 0x202: return r == v;
    case 0x203: return r <= v;
    case 0x204: return r > v;
    case 0x205: return r != v;
    case 0x206: return r >= v;
    default: return true;
    }
}

// The stencil byte after operation `op` (OpenGL numbering), through the write mask.
inline uint8_t stencil_apply(const PixelTarget& pt, uint32_t op, uint8_t s) {
    uint32_t v;
    switch (op) {
    case 0: v = 0; break;
    case 0x1E01: v = pt.stencil_ref; break;
    case 0x1E02: v = s < 255 ? s + 1u : 255u; break;
    case 0x1E03: v = s > 0 ? s - 1u : 0u; break;
    case 0x150A: v = ~uint32_t{s}; break;
    case 0x8507: v = s + 1u; break;
    case 0x8508: v = s - 1u; break;
    default: return s;  // 0x1E00 keep
    }
    const uint32_t m = pt.stencil_write_mask;
    return static_cast<uint8_t>((s & ~m) | (v & m));
}

// Asks for the cache line holding p. Written out because the optimiser drops loops whose only
// work is __builtin_prefetch.
inline void prefetch_line(const void* p) { asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p))); }
// The same for a line about to be written.
inline void prefetch_line_for_writing(const void* p) {
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
}

// Asks for the colour and depth of row y of triangle t ahead of shading it.
inline void span_prefetch_row(const PixelTarget& pt, const float* depth, int32_t y, const TriangleSetup& t) {
    if (y >= t.y1) return;
    const char* d = depth ? reinterpret_cast<const char*>(depth + size_t(y) * kDepthStride) : nullptr;
    const char* c = !pt.swizzled && pt.base ? reinterpret_cast<const char*>(pt.base) + size_t(y) * pt.pitch : nullptr;
    if (d && c && pt.bpp == 4) {  // the same bytes of both rows
        for (int32_t b = t.x0 * 4; b < t.x1 * 4; b += 64) {
            prefetch_line(d + b);
            prefetch_line(c + b);
        }
        prefetch_line(d + t.x1 * 4 - 1);
        prefetch_line(c + t.x1 * 4 - 1);
        return;
    }
    if (d) {
        for (int32_t b = t.x0 * 4; b < t.x1 * 4; b += 64) prefetch_line(d + b);
        prefetch_line(d + t.x1 * 4 - 1);
    }
    if (c) {
        for (int32_t b = t.x0 * pt.bpp; b < t.x1 * pt.bpp; b += 64) prefetch_line(c + b);
        prefetch_line(c + t.x1 * pt.bpp - 1);
    }
}

// Asks for what the spans of triangle t read first beyond its set-up's first line: the
// vertices' positions and colours, and the set-up's second line.
inline void span_prefetch_triangle(const TriangleSetup& t) {
    for (const TransformedVertex* v : t.v) prefetch_line(v->f);
    prefetch_line(reinterpret_cast<const char*>(&t) + 64);
}

// A colour float to a byte as pack_argb does it.
inline uint32_t colour_byte(float v) { return static_cast<uint32_t>(clamp01(v) * 255.0f + 0.5f); }

// Four floats (clamped to [0, 1], NaN as 0) -> ARGB, each channel (int)(v * 255 + 0.5).
inline uint32_t pack_argb(float r, float g, float b, float a) {
    return colour_byte(a) << 24 | colour_byte(r) << 16 | colour_byte(g) << 8 | colour_byte(b);
}

// byte / 255 for every byte value.
struct UnitFromByte {
    float v[256];
};
extern const UnitFromByte kUnitFromByte;
// ARGB -> R, G, B, A floats in 0..1.
inline void argb_to_floats(uint32_t c, float out[4]) {
    out[0] = kUnitFromByte.v[(c >> 16) & 0xFF];
    out[1] = kUnitFromByte.v[(c >> 8) & 0xFF];
    out[2] = kUnitFromByte.v[c & 0xFF];
    out[3] = kUnitFromByte.v[c >> 24];
}

inline int alpha_test_pass(uint32_t func, uint32_t ref, float alpha) {
    const int a = int(colour_byte(alpha)), r = int(ref & 0xFF);
    switch (func) {
    case 0x200: return 0;
    case 0x201: return a < r;
    case 0x202: return a == r;
    case 0x203: return a <= r;
    case 0x204: return a > r;
    case 0x205: return a != r;
    case 0x206: return a >= r;
    default: return 1;
    }
}

// OpenGL numbering; NaN depths fail every ordered comparison.
inline bool depth_test_pass(uint32_t func, float z, float d) {
    switch (func) {
    case 0x200: return false;
    case 0x201: return z < d;
    case 0x202: return z == d;
    case 0x203: return !(d < z);
    case 0x204: return z > d;
    case 0x205: return !(z == d);
    case 0x206: return !(z < d);
    default: return true;
    }
}
