// Per-pixel costs of the software rasteriser's texturing and combiners: DXT fetches through
// the block cache against swizzled 32-bit fetches, the integer and float bilinear samplers,
// and one combiner evaluation of a typical two-stage set-up.
#include <benchmark/benchmark.h>

#include "host/core/guest_memory.h"
#include "host/gpu/combiners.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/texture.h"
// The benchmark links only the host library; it borrows the tests' plain guest window.
#include "tests/support/guest_window.cpp"

namespace {
constexpr GuestVa kTex = 0x00400000;

void texture(uint32_t format, uint32_t size) {
    test_guest_window();
    for (uint32_t i = 0; i < size * size; ++i) store32(kTex + 4 * i, i * 2654435761u);
    TextureStageState& t = nv2a_state().tex[0];
    t = TextureStageState{};
    t.address = kTex;
    t.format = format;
    t.width = t.height = size;
    t.wrap_u = t.wrap_v = 1;
    t.valid = 1;
}

// Walks a 256 x 256 texture row by row, one texel per iteration.
void fetch_walk(benchmark::State& state, uint32_t format) {
    texture(format, 256);
    uint32_t x = 0, sum = 0;
    for (auto _ : state) {
        uint32_t v = 0;
        texel_fetch(0, 0, static_cast<int>(x & 255), static_cast<int>((x >> 8) & 255), &v);
        sum += v;
        ++x;
    }
    benchmark::DoNotOptimize(sum);
}
void BM_FetchDxt5(benchmark::State& state) { fetch_walk(state, 0x0F); }
BENCHMARK(BM_FetchDxt5);
void BM_FetchSwizzled32(benchmark::State& state) { fetch_walk(state, 0x06); }
BENCHMARK(BM_FetchSwizzled32);

void BM_BilinearU8(benchmark::State& state) {
    texture(0x06, 256);
    float s = 0.3f;
    for (auto _ : state) {
        uint32_t acc[4] = {};
        benchmark::DoNotOptimize(texel_bilinear_u8(s, s * 0.5f, acc));
        benchmark::DoNotOptimize(acc);
        s += 0.37f;
        if (s > 250) s = 0.3f;
    }
}
BENCHMARK(BM_BilinearU8);

void BM_BilinearF32(benchmark::State& state) {
    texture(0x06, 256);
    float s = 0.3f;
    for (auto _ : state) {
        float out[4];
        texel_bilinear_f32(0, 0, s, s * 0.5f, out);
        benchmark::DoNotOptimize(out);
        s += 0.37f;
        if (s > 250) s = 0.3f;
    }
}
BENCHMARK(BM_BilinearF32);

CombinerState two_stages() {
    CombinerState cs;
    cs.w[52] = 2;
    cs.w[53] = 1;
    cs.w[0] = 0x04080000;        // diffuse x texture 0
    cs.w[16] = 0x000000C0;       // AB -> spare 0
    cs.w[1] = 0x0C200120;        // spare 0 x 1 + constant 0 x 1
    cs.w[17] = 0x00000C00;
    cs.w[32] = 0x80402010;
    cs.w[48] = 0x0000000C;
    cs.w[49] = 0x00001C00;
    return cs;
}

// One pixel of a typical two-stage set-up through `eval`.
template <typename Eval>
void combiner_pixels(benchmark::State& state, Eval eval) {
    const float diffuse[4] = {0.5f, 0.6f, 0.7f, 0.8f}, specular[4] = {}, fog[4] = {};
    float tex[16] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (auto _ : state) {
        float out[4];
        eval(diffuse, specular, fog, tex, out);
        benchmark::DoNotOptimize(out);
        tex[0] += 1e-6f;
    }
}

// Decoding the words and running them for every pixel ...
void BM_CombinerTwoStages(benchmark::State& state) {
    const CombinerState cs = two_stages();
    combiner_pixels(state, [&](const float* d, const float* s, const float* f, const float* t, float* out) {
        nv2a_rc_eval(cs, d, s, f, t, out);
    });
}
BENCHMARK(BM_CombinerTwoStages);

// ... and running the program compiled once, as every pixel of a draw does.
void BM_CombinerTwoStagesCompiled(benchmark::State& state) {
    RcProgram program;
    rc_compile(two_stages(), &program);
    combiner_pixels(state, [&](const float* d, const float* s, const float* f, const float* t, float* out) {
        rc_run(program, d, s, f, t, out);
    });
}
BENCHMARK(BM_CombinerTwoStagesCompiled);
}  // namespace

BENCHMARK_MAIN();
