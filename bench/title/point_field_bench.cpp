// PointFieldBuild over a synthetic area: 64 cells of 97 x 80 points (496,640), each point two
// random draws and one bilinear overlay sample, through the dispatch table with the real
// random generator, overlay and swizzle routines; the engine's surface, texture and view
// neighbours and the library's buffers are small host stand-ins. Against plain C++ doing the
// same arithmetic on host floats with a host Mersenne Twister and the same swizzled sampling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/dispatch.h"
#include "host/core/translated.h"
#include "host/gpu/nv2a_formats.h"
#include "title/setup/capture_names.h"

GUEST_EXTERN(PointFieldBuild, 0x06F9D0)
GUEST_EXTERN(PointFieldRelease, 0x06FC63)
GUEST_EXTERN(EngTextureRead, 0x1A6927)
GUEST_EXTERN(GetSceneBounds, 0x14F6B0)
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)
GUEST_EXTERN(EngSurfaceLock, 0x1AF809)
GUEST_EXTERN(EngSurfaceUnlock, 0x1AF382)
GUEST_EXTERN(GfxCreateVertexBuffer, 0x1EA280)
GUEST_EXTERN(GfxVertexBufferLock, 0x1EA2E0)
GUEST_EXTERN(GfxCreateVertexShader, 0x1EA940)
GUEST_EXTERN(GfxResourceRelease, 0x1EBED0)

namespace {
// The areas must not overlap: the texels take 256 x 256 x 4 = 0x40000 bytes and end at 0x00450000,
// and 64 buffers of 93,120 bytes end at 0x015AF000.
constexpr GuestVa kStackTop = 0x00300000, kBounds = 0x00400000, kSurface = 0x00400100, kTexels = 0x00410000,
                  kBuffers = 0x01000000;
constexpr uint32_t kSize = 256, kCellBytes = 97 * 80 * 12;
// The upper corner comes first and the lower corner second, so index n + 3 is the minimum that
// belongs to the maximum at n.
const float kP[6] = {60.0f, 5.0f, 40.0f, -60.0f, -5.0f, -40.0f};
const float kC0 = 1.0f, kC1 = 0.5f, kC2 = 0.125f, kC3 = 100.0f, kC4 = 255.0f, kC5 = 2.0f, kK = 1.0f / 255,
            kB = 1.0f / 255, kO = 255.0f, kH = 0.5f;
uint32_t g_next_buffer = 0;

uint32_t texel_at(uint32_t n) { return n * 2654435761u; }

// The texture, the scene's bounds, the screen effect's view and surface and the graphics device's
// buffers and shaders, each answering as the build needs.
constexpr BenchSlot kStandIns[] = {
    {gva::EngTextureRead, [] { cpu.eax = 0x00400200; ret(); }},
    {gva::GetSceneBounds, [] { cpu.eax = kBounds; ret(); }},
    {gva::RenderScreenEffectView, [] { ret(); }},
    {gva::ScreenEffectGetWord18, [] { cpu.eax = kSurface; ret(); }},
    {gva::EngSurfaceLock, [] { cpu.eax = kTexels; ret(); }},
    {gva::EngSurfaceUnlock, [] { ret(); }},
    // (point, unit out): the point over the bounds' x and z, clamped to 0..1.
    {gva::WorldToBoundsUnit, [] {
         const GuestVa p = load32(cpu.esp + 4), out = load32(cpu.esp + 8);
         const float u = std::clamp((float(loadf32(p)) - kP[3]) / (kP[0] - kP[3]), 0.0f, 1.0f);
         const float v = std::clamp((float(loadf32(p + 8)) - kP[5]) / (kP[2] - kP[5]), 0.0f, 1.0f);
         storef32(out, u);
         storef32(out + 4, v);
         ret();
     }},
    {gva::GfxCreateVertexBuffer, [] {
         // The fifth argument says where the new buffer's address goes. Counting modulo 64 hands
         // out the same 64 areas again, so guest memory does not run out however many passes are
         // timed.
         store32(load32(cpu.esp + 20), kBuffers + kCellBytes * (g_next_buffer++ % 64));
         cpu.eax = 0;
         ret(20);
     }},
    {gva::GfxVertexBufferLock, [] {
         // The buffer's handle is already the address of its memory, so the lock passes the first
         // argument on through the pointer in the fourth. ret(20) drops five arguments.
         store32(load32(cpu.esp + 16), load32(cpu.esp + 4));
         cpu.eax = 0;
         ret(20);
     }},
    {gva::GfxCreateVertexShader, [] { store32(load32(cpu.esp + 12), 1); cpu.eax = 0; ret(16); }},
    {gva::GfxResourceRelease, [] { cpu.eax = 0; ret(4); }},
};

void set_up_guest() {
    static bool done = [] {
        bench_guest_window();
        for (unsigned n = 0; n < 6; ++n) storef32(kBounds + 4 * n, kP[n]);
        store32(kSurface + 12, kSize);
        store32(kSurface + 16, kSize);
        for (uint32_t n = 0; n < kSize * kSize; ++n) store32(kTexels + 4 * n, texel_at(n));
        storef32(0x2311C8, kC0);
        storef32(0x23120C, kC1);
        storef32(0x2313B8, kC2);
        storef32(0x2313B4, kC3);
        storef32(0x2313B0, kC4);
        storef32(0x2311DC, kC5);
        storef32(0x2313BC, kK);
        storef32(0x231248, 1000.0f);
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
    store32(0x339B30, 0);
}

void guest_call(GuestVa fn) {
    // The pushed word takes the place of a return address, which the routine's own ret pops;
    // without it esp would climb by four bytes a call.
    push32(0x00DEAD00);
    dispatch_lookup(fn)();
}

void BM_PointFieldBuild_Guest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    for (auto _ : state) {
        guest_call(gva::PointFieldBuild);
        benchmark::DoNotOptimize(cpu.eax);
        guest_call(gva::PointFieldRelease);
    }
    state.SetItemsProcessed(state.iterations() * 64 * 97 * 80);
}

// ---------------------------------------------------------------------------------------
struct HostField {
    std::vector<uint32_t> texels;
    MortonMasks masks;
    // Seeded once, at construction, so a later build goes on with the sequence and does not start
    // it again.
    std::mt19937 random{4357};
    std::vector<uint8_t> out;
    HostField() : texels(kSize * kSize), masks(morton_masks(kSize, kSize)), out(64 * size_t{kCellBytes}) {
        for (uint32_t n = 0; n < kSize * kSize; ++n) texels[n] = texel_at(n);
    }
    int below(uint32_t n) { return static_cast<int>(random() % n); }
    uint32_t sample(float x, float y) {
        const float px = float(double(kSize) * x), py = float(double(kSize) * y);
        const int ix = int(px), iy = int(py);
        const float fx = float(px - ix), fy = float(py - iy);
        // Weights of the four neighbours, x stepping with bit 0 of i and y with bit 1. At px =
        // 10.25 and py = 20.5 they are 0.375, 0.125, 0.375 and 0.125, which add up to 1.
        const float w[4] = {float((1.0 - fx) * (1.0 - fy)), float(fx * (1.0 - fy)), float((1.0 - fx) * fy), float(double(fx) * fy)};
        float sum[4] = {};
        for (unsigned i = 0; i < 4; ++i) {
            // At x = 1 the texel index is 256 and its neighbour 257, both past the last column, so
            // the result is capped at the last texel to stay inside the vector.
            const uint32_t k = std::min(morton_index(ix + (i & 1), iy + (i >> 1), masks), kSize * kSize - 1);
            for (unsigned j = 0; j < 4; ++j) sum[j] = float(double(w[i]) * float(((texels[k] >> (8 * j)) & 0xFF) * double(kB)) + sum[j]);
        }
        uint32_t out = 0;
        for (unsigned j = 0; j < 4; ++j) out |= (uint32_t(int64_t(double(sum[j]) * kO + kH)) & 0xFF) << (8 * j);
        return out;
    }
    float jitter(float origin, float step, int n, float max, float min) {
        // The draw of 0 to 99 shifts the point by -0.5 to +0.49 of a step. A point beyond an edge
        // is put one unit inside it, not on it: with a step of 0.1546 and a draw of 0, the first x
        // is -60.077 and becomes -59.
        float v = float((double(n) * step + origin) + double(below(100) - 50) * step / kC3);
        if (v > max) v = max - kC0;
        if (v < min) v = kC0 + min;
        return v;
    }
    void build() {
        uint8_t* v = out.data();
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) {
                const float w = float(double(kC2) * (kP[0] - kP[3])), x0 = float(double(i) * w + kP[3]), dx = float(w / 97.0);
                const float d = float(double(kC2) * (kP[2] - kP[5])), z0 = float(double(j) * d + kP[5]), dz = float(d / 80.0);
                for (int r = 0; r < 97; ++r) {
                    for (int c = 0; c < 80; ++c, v += 12) {
                        const float x = jitter(x0, dx, r, kP[0], kP[3]);
                        const float z = jitter(z0, dz, c, kP[2], kP[5]);
                        const float u = std::clamp((x - kP[3]) / (kP[0] - kP[3]), 0.0f, 1.0f);
                        const float t = std::clamp((z - kP[5]) / (kP[2] - kP[5]), 0.0f, 1.0f);
                        const uint32_t b = sample(u, t);
                        uint32_t colour = 0xFF000000;
                        for (unsigned k = 0; k < 3; ++k) {
                            const float s = float(double((b >> (8 * k)) & 0xFF) * kK);
                            // Bytes 0 and 2 change places and the top byte is FF: a sample of
                            // 0x00112233 becomes 0xFF332211. Adding kC1 = 0.5 before the cut to an
                            // integer rounds to nearest.
                            colour |= (uint32_t(int64_t(double(s) * kC4 + kC1)) & 0xFF) << (8 * (2 - k));
                        }
                        std::memcpy(v, &x, 4);
                        std::memcpy(v + 4, &z, 4);
                        std::memcpy(v + 8, &colour, 4);
                    }
                }
            }
        }
    }
};

void BM_PointFieldBuild_Host(benchmark::State& state) {
    HostField field;
    for (auto _ : state) {
        field.build();
        benchmark::DoNotOptimize(field.out.data());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 97 * 80);
}

BENCHMARK(BM_PointFieldBuild_Guest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointFieldBuild_Host)->Unit(benchmark::kMillisecond);
}  // namespace

BENCH_MAIN();
