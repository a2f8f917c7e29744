// The texture cache on llvmpipe: decode and upload throughput per path (swizzled 32-bit,
// 8-bit palette, DXT1 through the decoder, linear 32-bit uploaded directly) in texels per
// second, each iteration a 256 x 256 texture with one changed byte; the cost of looking up a
// texture whose bytes did not change; and the texture pack's key in bytes per second beside
// zlib's CRC-32 plus Adler-32 over the same bytes (vs_zlib: the key's rate over zlib's).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/nv2a_exec.h"
#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_textures.h"
#include "host/render/texpack.h"
// The benchmark links only the host library; it borrows the tests' plain guest window.
#include "tests/support/guest_window.cpp"

namespace {
constexpr uint32_t kTexture = 0x00400000, kPalette = 0x00600000, kSide = 256;
double g_zlib_rate = 0;

void setup() {
    test_guest_window();
    nv2a_state_reset();
    d3d11_backend_reset();
    d3d11_device_init();
    std::mt19937 rng(1);
    for (uint32_t i = 0; i < kSide * kSide * 4; i += 4) store32(kTexture + i, rng());
    for (uint32_t i = 0; i < 1024; i += 4) store32(kPalette + i, rng());
}

TextureStageDesc desc_of(int path) {
    switch (path) {
    case 0: return {kTexture, kSide, kSide, 0, 6, 1, 1, 1, 0x01010000u, 0};
    case 1: return {kTexture, kSide, kSide, 0, 11, 1, 1, 1, 0x01010000u, kPalette};
    case 2: return {kTexture, kSide, kSide, 0, 12, 1, 1, 1, 0x01010000u, 0};
    default: return {kTexture, kSide, kSide, kSide * 4, 18, 3, 3, 1, 0x01010000u, 0};
    }
}

void BM_DecodeAndUpload(benchmark::State& state) {
    setup();
    d3d11_set_hires_textures(0);  // the pack's key is timed on its own
    d3d11_apply_pending();
    const TextureStageDesc d = desc_of(static_cast<int>(state.range(0)));
    uint32_t n = 0;
    for (auto _ : state) {
        store32(kTexture, ++n);
        benchmark::DoNotOptimize(tex_lookup(d));
        d3d11_wait_idle(5000);
    }
    state.counters["texels/s"] = benchmark::Counter(double(kSide) * kSide * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_UnchangedLookup(benchmark::State& state) {
    setup();
    const TextureStageDesc d = desc_of(0);
    tex_lookup(d);
    for (auto _ : state) benchmark::DoNotOptimize(tex_lookup(d));
}

std::vector<uint32_t> random_texels() {
    std::vector<uint32_t> t(size_t{kSide} * kSide);
    std::mt19937 rng(2);
    for (uint32_t& v : t) v = rng();
    return t;
}

void BM_ZlibCrcAdler(benchmark::State& state) {
    const std::vector<uint32_t> t = random_texels();
    const auto* bytes = reinterpret_cast<const Bytef*>(t.data());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0, bytes, static_cast<uInt>(t.size() * 4)));
        benchmark::DoNotOptimize(adler32(1, bytes, static_cast<uInt>(t.size() * 4)));
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_zlib_rate = double(t.size() * 4) * double(state.iterations()) / secs;
    state.counters["bytes/s"] = benchmark::Counter(double(t.size() * 4) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TexpackHash(benchmark::State& state) {
    const std::vector<uint32_t> t = random_texels();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(texpack_hash(kSide, kSide, t.data()));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = double(t.size() * 4) * double(state.iterations()) / secs;
    state.counters["bytes/s"] = benchmark::Counter(double(t.size() * 4) * double(state.iterations()), benchmark::Counter::kIsRate);
    if (g_zlib_rate > 0) state.counters["vs_zlib"] = rate / g_zlib_rate;
}

}  // namespace

BENCHMARK(BM_DecodeAndUpload)->DenseRange(0, 3)->ArgName("path")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UnchangedLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibCrcAdler)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TexpackHash)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
