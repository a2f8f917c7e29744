// The screen sprite pass over 64 shown items of two chained styles (128 quads, 512 vertices), as
// a menu screen draws them every frame, against plain C++ placing the same vertices in the same
// order of roundings. The engine's render-state calls and its 2D draw are inert fakes, so the
// figure is the pass's own cost: the item and style reads, the x87 steps of each edge stored as
// a float, and per quad one state call and the submit through the table. On the development
// machine (shared, under load) the pass took about 2.1 to 2.3 times as long as the plain
// placement (3.5 us against 1.6 us per pass, means of three runs, two sessions).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_d_names.h"

namespace {
using namespace screens;

constexpr GuestVa kStackTop = 0x00300000, kItems = 0x00400000, kStyles = 0x00410000, kTexture = 0x00420000;
constexpr uint32_t kItemCount = 64, kStylesPerItem = 2;

struct Item {
    float x, y, sx, sy;
};
struct Style {
    float x, y, w, h, ul, ur, vt, vb;
};
Item item_of(uint32_t i) {
    // Every placement case on one axis or the other: unscaled, scaled and mirrored.
    const float scales[3] = {1.0f, 1.5f, -1.0f};
    return {20.0f + 9.5f * i, 30.0f + 3.25f * i, scales[i % 3], scales[(i / 3) % 3]};
}
Style style_of(uint32_t k) {
    return {2.0f * k, 1.0f + k, 32.0f + k, 16.0f, 0.0f, 0.5f + 0.25f * k, 0.125f, 0.625f};
}

// The engine's render-state calls and its 2D draw, inert.
void inert() { ret(); }
constexpr BenchSlot kStandIns[] = {
    {gva::EngGetRenderState, inert}, {gva::EngSetRenderState, inert}, {gva::EngDraw2DIndexedPrimitive, inert}};

void set_up_guest() {
    static const bool ready = [] {
        bench_guest_window();
        storef32(kMirroredBelow, 0.0f);
        storef32(kUnscaledAt, 1.0f);
        store32(kTexture, 0x1234);
        for (uint32_t k = 0; k < kStylesPerItem; ++k) {
            const Style s = style_of(k);
            const GuestVa va = kStyles + kStyleBytes * k;
            store32(va + kStyleTexture, kTexture);
            const float f[8] = {s.x, s.y, s.w, s.h, s.ul, s.ur, s.vt, s.vb};
            for (uint32_t j = 0; j < 8; ++j) storef32(va + kStyleX + 4 * j, f[j]);
            store32(va + kStyleNext, k + 1 < kStylesPerItem ? k + 1 : 0xFFFFFFFF);
        }
        for (uint32_t i = 0; i < kItemCount; ++i) {
            const Item it = item_of(i);
            const GuestVa va = kItems + kItemBytes * i;
            store32(va + kItemFlags, kShown);
            store32(va + kItemStyle, 0);
            storef32(va + kItemX, it.x);
            storef32(va + kItemY, it.y);
            storef32(va + kItemScaleX, it.sx);
            storef32(va + kItemScaleY, it.sy);
        }
        store32(kItems + kItemBytes * kItemCount + kItemStyle, 0xFFFFFFFF);
        store32(kCurrentItems, kItems);
        store32(kCurrentStyles, kStyles);
        return true;
    }();
    (void)ready;
    cpu.esp = kStackTop;
}

// One axis as the pass places it: (near edge, far edge, near texture, far texture).
struct Edges {
    float a, b, ta, tb;
};
Edges axis(float pos, float off, float size, float scale, float t0, float t1, bool horizontal) {
    constexpr float bias = 1.0f / 512.0f, c1 = 0.0f, c2 = 1.0f;
    volatile float e;  // each edge stored as a float, as the pass stores it
    if (scale < c1) {
        e = horizontal ? pos - off : pos + off;
        e = horizontal ? e + c2 : e - c2;
        return horizontal ? Edges{e - size, e, t1 - bias, t0 - bias} : Edges{e, e + size, t1 - bias, t0 - bias};
    }
    if (scale == c2) {
        e = pos + off;
        return {e, e + size, t0 + bias, t1 + bias};
    }
    const float w = size * scale;
    e = off * scale;
    e = pos + e;
    return {e, e + w, t0 + bias, t1};
}

struct Vertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
};

HOST_PARTNER void plain_pass(const std::vector<Item>& items, const Style (&styles)[kStylesPerItem],
                             std::vector<Vertex>& out) {
    Vertex* v = out.data();
    for (const Item& it : items)
        for (const Style& s : styles) {
            const Edges x = axis(it.x, s.x, s.w, it.sx, s.ul, s.ur, true);
            const Edges y = axis(it.y, s.y, s.h, it.sy, s.vt, s.vb, false);
            v[0].x = x.a, v[1].x = x.b, v[2].x = x.a, v[3].x = x.b;
            v[0].u = x.ta, v[1].u = x.tb, v[2].u = x.ta, v[3].u = x.tb;
            v[0].y = y.a, v[1].y = y.a, v[2].y = y.b, v[3].y = y.b;
            v[0].v = y.ta, v[1].v = y.ta, v[2].v = y.tb, v[3].v = y.tb;
            v += 4;
        }
}

struct PlainScene {
    std::vector<Item> items = std::vector<Item>(kItemCount);
    Style styles[kStylesPerItem] = {style_of(0), style_of(1)};
    PlainScene() {
        for (uint32_t i = 0; i < kItemCount; ++i) items[i] = item_of(i);
    }
};

// The x, y, u and v words of every vertex the pass submits, in order, while the check runs.
std::vector<uint32_t> g_submitted;
void capture_draw() {
    const GuestVa v = stack_arg32(1);
    for (uint32_t k = 0; k < stack_arg32(2); ++k)
        for (uint32_t field : {kVertexX, kVertexY, kVertexU, kVertexV}) g_submitted.push_back(load32(v + kVertexBytes * k + field));
    ret();
}

void BM_ScreenSpritePass_Guest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    {
        const PlainScene scene;
        std::vector<Vertex> out(kItemCount * kStylesPerItem * 4);
        plain_pass(scene.items, scene.styles, out);
        std::vector<float> plain;
        for (const Vertex& v : out)
            for (float f : {v.x, v.y, v.u, v.v}) plain.push_back(f);
        g_submitted.clear();
        const BenchStandIn capture(gva::EngDraw2DIndexedPrimitive, capture_draw);
        bench_call(gva::DrawScreenSprites, {});
        if (g_submitted.size() != plain.size()) {
            state.SkipWithError("the pass submits another number of vertices than the plain side places");
            return;
        }
        for (size_t i = 0; i < plain.size(); ++i) {
            if (g_submitted[i] == f32_bits(plain[i])) continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "vertex %zu field %zu: guest %08x differs from host %08x", i / 4, i % 4,
                          g_submitted[i], f32_bits(plain[i]));
            state.SkipWithError(msg);
            return;
        }
    }
    for (auto _ : state) bench_call(gva::DrawScreenSprites, {});
    state.SetItemsProcessed(state.iterations() * kItemCount * kStylesPerItem * 4);
}

void BM_ScreenSpritePass_Plain(benchmark::State& state) {
    const PlainScene scene;
    std::vector<Vertex> out(kItemCount * kStylesPerItem * 4);
    for (auto _ : state) {
        plain_pass(scene.items, scene.styles, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kItemCount * kStylesPerItem * 4);
}
}  // namespace

BENCHMARK(BM_ScreenSpritePass_Guest);
BENCHMARK(BM_ScreenSpritePass_Plain);

BENCH_MAIN();
