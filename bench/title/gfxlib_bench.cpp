// One frame of the graphics library as the title drives it: 10,000 state changes (render states
// pushed at once and deferred, texture-stage states) and 1,000 small draws from caller memory,
// against plain C++ storing the same push-buffer words. Two more report the push-buffer words a
// frame takes: the whole-host test's picture scene (four draws with their state changes), and
// 100 draws each after one state change.
//
// The device is laid out by hand over a plain guest window (ring, put position, DMA_GET), and
// the GPU is taken to have passed every word at the end of each frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "host/gpu/nv2a_aperture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

constexpr GuestVa kStackTop = 0x00300000, kVertices = 0x00400000;
constexpr GuestVa kDevice = 0x80010000, kRing = 0x80100000;
constexpr uint32_t kRingBytes = 0x200000;
constexpr uint32_t kStateChanges = 10000, kDraws = 1000;

void set_up() {
    static const bool done = [] {
        bench_guest_window();
        Device& d = device();
        d.object = kDevice;
        d.pb_block = kRing;
        d.pb_base = physical_of(kRing);
        d.pb_end = d.pb_base + kRingBytes;
        d.put = d.pb_base;
        d.pending = std::make_unique<Device::Pending[]>(16);
        d.pending_slots = 16;
        d.width = 640;
        d.height = 480;
        d.viewport = Viewport{0, 0, 640, 480, 0.0f, 1.0f};
        draw_state_reset();
        // The title's tables: method words of the simple states, the groups of the others.
        for (uint32_t n = 0; n < 83; ++n) store32(kGfxSimpleStateMethods + 4 * n, method_header(0x0300 + 4 * (n % 32), 1));
        for (uint32_t n = 83; n < 118; ++n) store32(kGfxDeferredStateDirtyBits + 4 * n, 0x10);
        for (uint32_t n = 13; n <= 21; ++n) store32(kGfxTextureStageDirtyBits + 4 * n, kDirtyCombiners);
        // A triangle of position and colour.
        for (uint32_t v = 0; v < 3; ++v) {
            storef32(kVertices + 16 * v + 0, 10.0f * v);
            storef32(kVertices + 16 * v + 4, 20.0f);
            storef32(kVertices + 16 * v + 8, 0.5f);
            store32(kVertices + 16 * v + 12, 0xFF808080);
        }
        cpu.esp = kStackTop;
        return true;
    }();
    (void)done;
}

void stdcall3(GuestVa fn, uint32_t a, uint32_t b, uint32_t c) {
    push32(c);
    push32(b);
    push32(a);
    call(fn, 0x1000);
}

void stdcall2(GuestVa fn, uint32_t a, uint32_t b) {
    push32(b);
    push32(a);
    call(fn, 0x1000);
}

// The walker has passed everything: the ring starts over.
void frame_passed() {
    Device& d = device();
    d.put = d.pb_base;
    d.pushed = d.passed = 0;
    nv2a_reg_store(nv2a::kUserDmaGet, d.pb_base);
}

// Ten state changes per draw: five render states pushed at once, three deferred, two of a
// texture stage, with values that change so the groups really go out before each draw.
void library_frame() {
    push32(0x042);  // position and colour
    call(gva::GfxSetVertexShader, 0x1000);
    static_assert(kStateChanges == 10 * kDraws);
    for (uint32_t i = 0; i < kDraws; ++i) {
        for (uint32_t k = 0; k < 5; ++k) stdcall2(gva::GfxSetRenderState, 57 + k, i + k);
        stdcall2(gva::GfxSetRenderState, 83, i & 1);
        stdcall2(gva::GfxSetRenderState, 85, f32_bits(10.0f));
        stdcall2(gva::GfxSetRenderState, 86, f32_bits(100.0f + static_cast<float>(i)));
        stdcall3(gva::GfxSetTextureStageState, 0, 12, 4);
        stdcall3(gva::GfxSetTextureStageState, 0, 0, 1 + (i & 1));
        push32(16);
        push32(kVertices);
        push32(3);
        push32(5);
        call(gva::GfxDrawVertices, 0x1000);
    }
}

// The picture scene of the whole-host test, as the title sends it (without its clear and
// present): a coloured square and triangle, a textured triangle behind, one blended in front.
constexpr GuestVa kTextureA = 0x00500000, kTextureB = 0x00500100;
void picture_states(GuestVa texture) {
    stdcall2(gva::GfxSetTexture, 0, texture);
    const uint32_t arg = texture ? 2 : 0;
    stdcall3(gva::GfxSetTextureStageState, 0, 12, 2);
    stdcall3(gva::GfxSetTextureStageState, 0, 14, arg);
    stdcall3(gva::GfxSetTextureStageState, 0, 16, 2);
    stdcall3(gva::GfxSetTextureStageState, 0, 18, arg);
    stdcall3(gva::GfxSetTextureStageState, 1, 12, 1);
    stdcall3(gva::GfxSetTextureStageState, 1, 16, 1);
}
void picture_draw(uint32_t vertices, uint32_t stride) {
    push32(stride);
    push32(kVertices);
    push32(vertices);
    push32(5);
    call(gva::GfxDrawVertices, 0x1000);
}
void picture_frame() {
    stdcall2(gva::GfxSetRenderState, 59, 0);
    picture_states(0);
    push32(0x044);
    call(gva::GfxSetVertexShader, 0x1000);
    picture_draw(6, 20);
    picture_draw(3, 20);
    picture_states(kTextureB);
    push32(0x104);
    call(gva::GfxSetVertexShader, 0x1000);
    picture_draw(3, 24);
    stdcall2(gva::GfxSetRenderState, 59, 1);
    picture_states(kTextureA);
    picture_draw(3, 24);
}

// 100 draws of one triangle, each after one state change: a render state pushed at once, a
// deferred one, a texture-stage operation, a texture, by turns.
void one_change_frame() {
    push32(0x042);
    call(gva::GfxSetVertexShader, 0x1000);
    for (uint32_t i = 0; i < 100; ++i) {
        switch (i % 4) {
        case 0: stdcall2(gva::GfxSetRenderState, 59, i & 4 ? 1 : 0); break;
        case 1: stdcall2(gva::GfxSetRenderState, 83, i & 4 ? 1 : 0); break;
        case 2: stdcall3(gva::GfxSetTextureStageState, 0, 12, i & 4 ? 2 : 4); break;
        default: stdcall2(gva::GfxSetTexture, 0, i & 4 ? kTextureA : 0); break;
        }
        push32(16);
        push32(kVertices);
        push32(3);
        push32(5);
        call(gva::GfxDrawVertices, 0x1000);
    }
}

void words_per_frame(benchmark::State& state, void (*frame)()) {
    set_up();
    static const bool headers = [] {
        const uint32_t a[] = {64, 64, 1, 0, 0x06, 0, kTextureA, 0x00600000, 0};  // swizzled A8R8G8B8
        const uint32_t b[] = {64, 64, 1, 0, 0x0C, 0, kTextureB, 0x00610000, 0};  // DXT1
        for (const uint32_t* args : {a, b}) {
            for (int k = 8; k >= 0; --k) push32(args[k]);
            call(gva::GfxTextureSetHeader, 0x1000);
        }
        return true;
    }();
    (void)headers;
    // Two frames first: what the device start left dirty is sent, the frame's own changes stay.
    frame_passed();
    frame();
    frame();
    uint64_t words = 0;
    for (auto _ : state) {
        frame_passed();
        const uint64_t before = device().pushed;
        frame();
        words = (device().pushed - before) / 4;
    }
    state.counters["words_per_frame"] = static_cast<double>(words);
}
void BM_PictureSceneWords(benchmark::State& state) { words_per_frame(state, picture_frame); }
BENCHMARK(BM_PictureSceneWords)->Unit(benchmark::kMicrosecond);
void BM_OneChangePerDrawWords(benchmark::State& state) { words_per_frame(state, one_change_frame); }
BENCHMARK(BM_OneChangePerDrawWords)->Unit(benchmark::kMicrosecond);

std::vector<uint32_t> g_frame_words;

void BM_LibraryFrame(benchmark::State& state) {
    set_up();
    for (auto _ : state) {
        frame_passed();
        library_frame();
    }
    const uint32_t words = static_cast<uint32_t>((device().put - device().pb_base) / 4);
    state.counters["words"] = words;
    g_frame_words.assign(words, 0);
    for (uint32_t i = 0; i < words; ++i) g_frame_words[i] = load32(kRing + 4 * i);
}
BENCHMARK(BM_LibraryFrame)->Unit(benchmark::kMicrosecond);

// The same words stored one by one into the ring by plain C++.
void BM_PlainWordsFrame(benchmark::State& state) {
    set_up();
    if (g_frame_words.empty()) {
        frame_passed();
        library_frame();
        const uint32_t words = static_cast<uint32_t>((device().put - device().pb_base) / 4);
        for (uint32_t i = 0; i < words; ++i) g_frame_words.push_back(load32(kRing + 4 * i));
    }
    for (auto _ : state) {
        GuestVa at = kRing;
        for (uint32_t w : g_frame_words) {
            store32(at, w);
            at += 4;
        }
        benchmark::DoNotOptimize(at);
    }
    state.counters["words"] = static_cast<double>(g_frame_words.size());
}
BENCHMARK(BM_PlainWordsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCH_MAIN();
