// The world quad and point builders of the effect drawing pass over one group of 3,000 particles
// (a tenth behind the near plane, a tenth off the frame, every third quad rotated), through the
// engine module's installed point transform, under single precision, against plain C++ doing the
// same placement, culling and packing on host floats. Each iteration seeds the work buffer as the
// pass does; both sides seed. Runs for every particle of every world-space effect every frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/effects/effects_names.h"

// Times two ways of turning particle positions into packed screen vertices: routines called in
// guest memory and plain loops over host floats. Both draw on one constant particle set and the
// same matrix, frame and scale constants, which the set-up also writes into guest memory. An
// iteration first puts the raw positions at the head of the particles' vertex runs, then
// transforms, culls and packs in that same buffer. Kept vertices close up towards the front,
// overwriting seeds, so the seeding has to be repeated inside the timed loop.
GUEST_EXTERN(EngTransformPointsDefault, 0x1AFBA1)

using namespace effects;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kView = 0x00480000, kSurface = 0x00480400, kTexRect = 0x00480600;
constexpr GuestVa kBuffer = 0x00600000, kTemplate = 0x00520000;
constexpr GuestVa kGlobals = 0x3F3120, kVectorOffset = 0x3BD868;
constexpr uint32_t kVectorPart = 0x220, kParticles = 3000;
constexpr float kWidth = 640, kHeight = 448, kNear = 10, kFar = 1000, kScale = 0.5f, kShift = 0.25f;
// kC0 is the numerator of the reciprocal depth, kLow the left and top frame edge, and kK the share
// of the half extents at which an unrotated quad's corners sit.
constexpr float kC0 = 1, kLow = 0, kK = 0.75f, kWorldFx = 320, kWorldFy = 224;
// A view looking down +z, turned a little about y.
constexpr float kMatrix[4][3] = {{0.96f, 0, -0.28f}, {0, 1, 0}, {0.28f, 0, 0.96f}, {0, 0, 0}};

struct Particle {
    float pos[3];
    int16_t angle;
    float size;
    uint8_t rgba[4];
};
std::vector<Particle> particles() {
    std::vector<Particle> ps(kParticles);
    for (uint32_t i = 0; i < kParticles; ++i) {
        // Depth 5 fails the near test at 10. The x of 1.7 z lands far right of the frame: the
        // turned view gives 1.912 z over 0.484 z, about 3.95 frame widths.
        const float z = i % 10 == 0 ? 5.0f : 20.0f + static_cast<float>(i % 97);
        const float fx = i % 10 == 5 ? 1.7f : 0.55f * static_cast<float>(i % 89) / 89.0f;
        // The angle wraps in 16 bits, so particle 888 gets 32856 - 65536 = -32680. The rotation is
        // unaffected, since a full turn is 2048 units and divides 65536. Particle 0 also gets
        // angle 0 and counts as unrotated.
        ps[i] = {{fx * z, static_cast<float>(i % 61) / 61.0f * z, z},
                 static_cast<int16_t>(i % 3 == 0 ? 37 * i : 0),
                 0.5f + static_cast<float>(i % 7) / 7.0f,
                 {static_cast<uint8_t>(i), 200, static_cast<uint8_t>(i >> 3), 128}};
    }
    return ps;
}
const std::vector<Particle> kParticleSet = particles();

// The group, its particles (the chain in the order of kParticleSet), the view and the pass's state.
GuestVa set_up_guest() {
    // The static initialiser builds the group once per process, and later calls return the same
    // group. The stack pointer and x87 state below it are set again on each call.
    static GuestVa group = [] {
        bench_guest_window();
        cpu.esp = kStackTop;
        storef32(0x2311C8, kC0);
        storef32(0x2311D8, kLow);
        storef32(0x2313E0, kK);
        // Samples sit at the middle of their steps over a quarter turn, so the cosine for entry k
        // is the sine at the mirrored entry, kSineEntries - 1 - k.
        for (uint32_t i = 0; i < kSineEntries; ++i)
            storef32(kSineTable + 4 * i, static_cast<float>(std::sin((i + 0.5) * 1.5707963267948966 / kSineEntries)));
        store32(kVectorOffset, kVectorPart);
        store32(kGlobals + kVectorPart + 8, gva::EngTransformPointsDefault);
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 3; ++c) storef32(kView + 32 + 16 * r + 4 * c, kMatrix[r][c]);
        storef32(kView + 128, kNear);
        storef32(kView + 132, kFar);
        storef32(kView + 140, kScale);
        storef32(kView + 144, kShift);
        store32(kDrawView, kView);
        store32(kDrawViewMatrix, kView + 32);
        store32(kDrawSurface, kSurface);
        storef32(kDrawFrameWidth, kWidth);
        storef32(kDrawFrameHeight, kHeight);
        storef32(kDrawWorldWidthFactor, kWorldFx);
        storef32(kDrawWorldHeightFactor, kWorldFy);
        storef32(kTexRect + kTexLeft, 0.125f);
        storef32(kTexRect + kTexRight, 0.875f);
        storef32(kTexRect + kTexTop, 0.25f);
        storef32(kTexRect + kTexBottom, 0.75f);
        store32(kChildFreeHead, kChildRecords);
        store32(kGroupFreeHead, kGroupRecords);
        bench_call(gva::InitEffectSystem, {});
        const GuestVa g = bench_call(gva::TakeGroupObject, {kGroupBytes});
        // The current group must be stored before the particles are taken, as TakePoolObject is
        // not passed a group.
        store32(kCurrentGroup, g);
        for (uint32_t i = 0; i < kParticles; ++i) bench_call(gva::TakePoolObject, {kTemplate, 0});
        uint32_t i = 0;
        // Filling by walking the chain, not in the order of taking, makes the i-th link hold
        // particle i whichever end the pool call links at.
        for (GuestVa c = load32(g + kGroupFirst); c != 0; c = load32(c + kChildNext), ++i) {
            const Particle& p = kParticleSet[i];
            for (uint32_t k = 0; k < 3; ++k) storef32(c + kChildPos + 4 * k, p.pos[k]);
            store16(c + kChildAngle, static_cast<uint16_t>(p.angle));
            storef32(c + kChildSize, p.size);
            for (uint32_t k = 0; k < 4; ++k) store8(c + kChildColour + k, p.rgba[k]);
            store32(c + kChildFrame, kTexRect);
        }
        return g;
    }();
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x007F;
    return group;
}

// The seeding of FillEffectPositions, on the host.
void seed(GuestVa g, uint32_t n) {
    // One position goes to the first vertex of each run of n; the other vertices of the run are
    // left as they were.
    GuestVa run = kBuffer;
    for (GuestVa c = load32(g + kGroupFirst); c != 0; c = load32(c + kChildNext), run += kVertexBytes * n)
        for (uint32_t k = 0; k < 12; k += 4) store32(run + k, load32(c + k));
}

void guest_builder(benchmark::State& state, GuestVa builder, uint32_t n) {
    const GuestVa g = set_up_guest();
    uint32_t written = 0;
    for (auto _ : state) {
        seed(g, n);
        written = bench_call(builder, {g, kBuffer});
    }
    state.counters["records"] = written;
    // Culled particles count as processed too, so the rate is per particle submitted, not per one
    // drawn.
    state.SetItemsProcessed(state.iterations() * kParticles);
}
void BM_EffectQuads_Guest(benchmark::State& state) { guest_builder(state, gva::DrawEffectQuads, 6); }
void BM_EffectPoints_Guest(benchmark::State& state) { guest_builder(state, gva::DrawEffectPoints, 1); }

// The same on host floats: the records in a buffer of runs of n, seeded from the particles.
struct Vertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
struct Placed {
    float x, y, z, rhw;
};
// Multiplies the position as a row vector, with the last matrix row as translation. The depth test
// comes before the division, so the divisor is at least 10; on false, out is left unwritten.
// Position (0, 0, 50) becomes (14, 0, 48), giving x = 640 * 14 / 48 = 186.7 and z = 0.5 / 48 +
// 0.25 = 0.26.
inline bool place(const float* p, Placed& out) {
    float q[3];
    for (int c = 0; c < 3; ++c) q[c] = p[0] * kMatrix[0][c] + p[1] * kMatrix[1][c] + p[2] * kMatrix[2][c] + kMatrix[3][c];
    if (q[2] < kNear || q[2] > kFar) return false;
    const float rhw = kC0 / q[2];
    out = {kWidth * (q[0] * rhw), kHeight * (q[1] * rhw), rhw * kScale + kShift, rhw};
    return true;
}
// Alpha goes in the top byte, then red, green and blue: bytes {1, 200, 0, 128} give 0x8001C800.
inline uint32_t colour(const Particle& p) {
    return uint32_t{p.rgba[3]} << 24 | uint32_t{p.rgba[0]} << 16 | uint32_t{p.rgba[1]} << 8 | p.rgba[2];
}

void BM_EffectPoints_Plain(benchmark::State& state) {
    std::vector<Vertex> buffer(kParticles);
    uint32_t written = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            const float* p = kParticleSet[i].pos;
            buffer[i].x = p[0], buffer[i].y = p[1], buffer[i].z = p[2];
        }
        Vertex* w = buffer.data();
        for (uint32_t i = 0; i < kParticles; ++i) {
            // The position is copied out before anything is written. At most one vertex is written
            // per particle read, so w never passes entry i and unread seeds survive.
            const float p[3] = {buffer[i].x, buffer[i].y, buffer[i].z};
            Placed h;
            if (!place(p, h) || h.x < kLow || h.x > kWidth || h.y < kLow || h.y > kHeight) continue;
            *w++ = {h.x, h.y, h.z, h.rhw, colour(kParticleSet[i]), 0, 0};
        }
        written = static_cast<uint32_t>(w - buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["records"] = written;
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_EffectQuads_Plain(benchmark::State& state) {
    // Sized for the case where nothing is culled, six vertices per particle.
    std::vector<Vertex> buffer(6 * kParticles);
    float table[kSineEntries];
    for (uint32_t i = 0; i < kSineEntries; ++i) table[i] = guest_load<float>(kSineTable + 4 * i);
    set_up_guest();
    uint32_t written = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            const float* p = kParticleSet[i].pos;
            buffer[6 * i].x = p[0], buffer[6 * i].y = p[1], buffer[6 * i].z = p[2];
        }
        Vertex* w = buffer.data();
        for (uint32_t i = 0; i < kParticles; ++i) {
            const Particle& pt = kParticleSet[i];
            const float p[3] = {buffer[6 * i].x, buffer[6 * i].y, buffer[6 * i].z};
            Placed h;
            if (!place(p, h)) continue;
            const float s = pt.size * h.rhw, hx = s * kWorldFx, hy = s * kWorldFy;
            // Culls on the full half extents. Corner offsets never exceed them, rotated or not, so
            // a quad with a corner inside the frame is kept. Size 0.5 at depth 48 gives hx = 3.33
            // and hy = 2.33.
            if (h.x + hx < kLow || h.x - hx > kWidth || h.y + hy < kLow || h.y - hy > kHeight) continue;
            float a = hx * kK, b = a, c = hy * kK, d = c;
            if (pt.angle != 0) {
                // Bits 2 to 8 pick the table entry, bit 9 adds a quarter turn and bit 10 a half
                // turn. Angle 111 gives -114, hence k = 99 with both bits set: 270 degrees plus
                // about 70, which is the -20 degrees that -114 units stand for.
                const uint32_t angle = static_cast<uint32_t>(pt.angle - 225), k = (angle & 0x1FC) >> 2;
                float sn = table[k], cs = table[kSineEntries - 1 - k];
                if (angle & 0x200) {
                    const float t = sn;
                    // A quarter turn on, the sine becomes the cosine and the cosine the negated
                    // sine, so the old sine has to be saved first.
                    sn = cs, cs = -t;
                }
                if (angle & 0x400) sn = -sn, cs = -cs;
                a = hx * cs, b = hx * sn, c = hy * cs, d = hy * sn;
            }
            const uint32_t col = colour(pt);
            // Corners 0 and 3 mirror each other about the centre, as do 1 and 2, so four offsets
            // describe the whole quad.
            const Vertex corner[4] = {{h.x - a, h.y - d, h.z, h.rhw, col, 0.125f, 0.25f},
                                      {h.x + b, h.y - c, h.z, h.rhw, col, 0.875f, 0.25f},
                                      {h.x - b, h.y + c, h.z, h.rhw, col, 0.125f, 0.75f},
                                      {h.x + a, h.y + d, h.z, h.rhw, col, 0.875f, 0.75f}};
            // Two triangles, 0-1-2 and 2-1-3, share the edge between corners 1 and 2.
            w[0] = corner[0], w[1] = corner[1], w[2] = corner[2], w[3] = corner[2], w[4] = corner[1], w[5] = corner[3];
            w += 6;
        }
        written = static_cast<uint32_t>(w - buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["records"] = written;
    state.SetItemsProcessed(state.iterations() * kParticles);
}
}  // namespace

BENCHMARK(BM_EffectQuads_Guest);
BENCHMARK(BM_EffectQuads_Plain);
BENCHMARK(BM_EffectPoints_Guest);
BENCHMARK(BM_EffectPoints_Plain);

BENCHMARK_MAIN();
