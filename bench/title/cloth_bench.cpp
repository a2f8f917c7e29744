// ClothSimulate on a 16 x 16 cloth hung by its first row, its springs from a table of distance-1,
// diagonal and distance-2 neighbours, four iterations a step under gravity; against plain C++
// taking the same step on host floats (every named value a float, the rest at the double
// precision control's working precision). The geometry's lock, bounding sphere and unlock are
// empty stand-ins on the guest side (they are the engine's). Both sides start from the same
// cloth, and the guest's first step is checked against the host's bit for bit before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/dispatch.h"
#include "host/core/translated.h"
#include "title/engine/world/geometry_names.h"
#include "title/match/cloth/cloth_names.h"

namespace {
using namespace guest::cloth;
// The regions must stay apart when sizes change: the spring arrays take 72 bytes a point, 18432
// for 256 points, and end at 0x424800, below kModel.
constexpr GuestVa kStackTop = 0x00300000, kNode = 0x00400000, kParams = 0x00400100, kTable = 0x00401000,
                  kPoints = 0x00410000, kArrays = 0x00420000, kModel = 0x00430000, kGeometry = 0x00430100,
                  kFrame = 0x00430200, kVertices = 0x00431000, kTemplatesVa = 0x00438000;
constexpr GuestVa kDrag = 0x232140, kNumerator = 0x2311C8, kSmallest = 0x232138;
constexpr int kSide = 16, kCount = kSide * kSide, kStepIterations = 4;
constexpr float kDragValue = -0.02f, kStepValue = 0.1f, kGravityY = -0.05f;
constexpr double kSmallestValue = 1e-6;

struct Template {
    int kind, column, row;
};
// Kind indexes kRest; column and row are offsets to the neighbour. No offset is the opposite of
// another, so a pair of points is joined by one spring only, and host_step applies its force to
// both ends.
constexpr Template kSpringTemplates[] = {{0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, -1, 1}, {2, 2, 0}, {2, 0, 2}};
constexpr int kT = 6;
constexpr float kRest[3] = {1.0f, 1.41421354f, 2.0f};

struct Point {
    float force[3], pos[3], step[3], vel[3];
    int movable;
};
struct HostCloth {
    Point points[kCount];
};

// A grid of spacing 1 with small offsets computed from the index, so the springs start off their
// rest lengths and both sides get the same cloth. Point 17 (column 1, row 1) lies at about (1.04,
// 0.94, 0.10). Row 0 is fixed.
Point start_point(int i) {
    Point p{};
    const int c = i % kSide, r = i / kSide;
    p.pos[0] = float(c) + 0.01f * float((i * 7) % 5);
    p.pos[1] = float(r) - 0.02f * float((i * 3) % 4);
    p.pos[2] = 0.05f * float((i * 11) % 7) - 0.15f;
    p.movable = r == 0 ? 0 : 1;
    return p;
}

// Returns its first argument in eax, so a caller that goes on with the result still has the same
// address.
void empty_first_arg() {
    cpu.eax = stack_arg32(0);
    ret();
}
// The geometry's lock, bounding sphere and unlock, inert.
constexpr BenchSlot kStandIns[] = {{gva::EngGeometryLock, empty_first_arg},
                                   {gva::EngGeometryCalcBoundingSphere, empty_first_arg},
                                   {gva::EngGeometryUnlock, empty_first_arg}};

// Builds a list of one cloth with id 1, the value the benchmarks pass to ClothSimulate. Writing it
// again also clears force, step and velocity, which undoes earlier steps.
void write_guest_cloth() {
    store32(kListHead, kNode);
    store32(kNode + kNodePoints, kTable);
    store32(kNode + kNodeParams, kParams);
    store32(kNode + kNodeNext, 0);
    store32(kParams + kColumns, kSide);
    store32(kParams + kRows, kSide);
    storef32(kParams + kTimeStep, kStepValue);
    store32(kParams + kId, 1);
    store32(kParams + kIntegration, 0);
    store32(kParams + kTemplates, kTemplatesVa);
    store32(kParams + kTemplateCount, kT);
    store32(kParams + kIterations, kStepIterations);
    storef32(kParams + kMass, 1.0f);
    storef32(kParams + kGravity, 0.0f);
    storef32(kParams + kGravity + 4, kGravityY);
    storef32(kParams + kGravity + 8, 0.0f);
    store32(kParams + kMode, 2);
    store32(kParams + kModel, kModel);
    // The vertices are reached by a chain of pointers: model + 24, geometry + 104, frame + 20.
    store32(kModel + 24, kGeometry);
    store32(kGeometry + 104, kFrame);
    store32(kFrame + 20, kVertices);
    for (int t = 0; t < kT; ++t) {
        store32(kTemplatesVa + 12 * t, uint32_t(kSpringTemplates[t].kind));
        store32(kTemplatesVa + 12 * t + 4, uint32_t(kSpringTemplates[t].column));
        store32(kTemplatesVa + 12 * t + 8, uint32_t(kSpringTemplates[t].row));
    }
    for (int i = 0; i < kCount; ++i) {
        // Each point owns three runs of six floats, one float per template: damping at +0,
        // stiffness at +24, rest length at +48. Point 1's runs start at 0x420048.
        const GuestVa p = kPoints + kPointBytes * uint32_t(i), arrays = kArrays + 3 * 4 * kT * uint32_t(i);
        store32(kTable + 4 * uint32_t(i), p);
        const Point s = start_point(i);
        for (uint32_t c = 0; c < 3; ++c) {
            storef32(p + kForce + 4 * c, 0);
            storef32(p + kPosition + 4 * c, s.pos[c]);
            storef32(p + kStep + 4 * c, 0);
            storef32(p + kVelocity + 4 * c, 0);
        }
        store32(p + kMovable, uint32_t(s.movable));
        store32(p + kDamping, arrays);
        store32(p + kStiffness, arrays + 4 * kT);
        store32(p + kRestLength, arrays + 8 * kT);
        for (int t = 0; t < kT; ++t) {
            // Damping 0.2 and stiffness 6 are written as literals in host_step too, and must
            // change in both places.
            storef32(arrays + 4 * t, 0.2f);
            storef32(arrays + 4 * kT + 4 * t, 6.0f);
            storef32(arrays + 8 * kT + 4 * t, kRest[kSpringTemplates[t].kind]);
        }
    }
}

void set_up_guest() {
    static const bool done = [] {
        bench_guest_window();
        storef32(kDrag, kDragValue);
        storef32(kNumerator, 1.0f);
        // This threshold is a double, so its eight bytes are stored as they are; the host compares
        // in double as well.
        store64(kSmallest, [] {
            uint64_t w;
            std::memcpy(&w, &kSmallestValue, 8);
            return w;
        }());
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
}

// ---------------------------------------------------------------------------------------
// The same step on host floats: doubles where the x87 works, floats where a value is stored.
HOST_PARTNER void host_step(HostCloth& k) {
    // Column first, then row: at(3, 2) is point 35.
    const auto at = [&](int c, int r) -> Point& { return k.points[r * kSide + c]; };
    for (int it = 0; it < kStepIterations; ++it) {
        for (Point& p : k.points) {
            p.force[0] = p.force[1] = p.force[2] = 0;
            // Fixed points get no gravity. The factor 1.0f stands for the mass written to the
            // guest.
            if (p.movable == 1) p.force[1] = kGravityY * 1.0f;
        }
        // The nesting order decides the order in which forces are rounded into each float, so
        // changing it would break the bit-for-bit check. Row 15 is not visited as p: its points
        // receive force only as the far end q of a spring.
        for (int t = 0; t < kT; ++t)
            for (int c = 0; c < kSide; ++c)
                for (int r = 0; r < kSide - 1; ++r) {
                    const int nc = kSpringTemplates[t].column + c, nr = kSpringTemplates[t].row + r;
                    Point& p = at(c, r);
                    // Drag comes before the neighbour test, so a visited point gets it once per
                    // template, six times an iteration, even where the spring would leave the
                    // cloth.
                    for (int i = 0; i < 3; ++i) p.force[i] = float(double(kDragValue) * p.vel[i] + p.force[i]);
                    // At column 0, for example, the template with column -1 has no neighbour.
                    if (nc < 0 || nc >= kSide || nr < 0 || nr >= kSide) continue;
                    Point& q = at(nc, nr);
                    float d[3], w[3];
                    for (int i = 0; i < 3; ++i) d[i] = float(double(p.pos[i]) - q.pos[i]);
                    for (int i = 0; i < 3; ++i) w[i] = float(double(p.vel[i]) - q.vel[i]);
                    const float len = float(std::sqrt((double(d[0]) * d[0] + double(d[1]) * d[1]) + double(d[2]) * d[2]));
                    const float s = float((double(d[0]) * w[0] + double(d[1]) * w[1]) + double(d[2]) * w[2]);
                    const float e = float((double(len) - kRest[kSpringTemplates[t].kind]) * 6.0f);
                    const float v = float(double(0.2f) * s / len);
                    // Dividing by the length here lets the product with d below act along the unit
                    // direction. Two resting points 1.1 apart on x with rest length 1 give e = 0.6
                    // and f = -0.545, so p is pulled towards q with a force of 0.6.
                    float f = float(-(double(e) + v) / len);
                    if (std::fabs(double(f)) < kSmallestValue) f = 0;
                    float force[3];
                    for (int i = 0; i < 3; ++i) force[i] = float(double(f) * d[i]);
                    for (int i = 0; i < 3; ++i) p.force[i] = float(double(p.force[i]) + force[i]);
                    // The opposite force on the other end. Fixed points collect it too, but the
                    // next loop passes over them.
                    for (int i = 0; i < 3; ++i) q.force[i] = float(double(q.force[i]) - force[i]);
                }
        // Runs after all springs, so they all see the positions and velocities of the same
        // iteration. The new velocity gives the step: a force of -0.05 makes velocity -0.005 and
        // step -0.0005. With mass 1 the force is used as the acceleration.
        for (Point& p : k.points) {
            if (p.movable != 1) continue;
            for (int i = 0; i < 3; ++i) p.vel[i] = float(double(p.force[i]) * kStepValue + p.vel[i]);
            for (int i = 0; i < 3; ++i) p.step[i] = float(double(p.vel[i]) * kStepValue);
        }
        // Fixed points can be included, as their step stays 0.
        for (Point& p : k.points)
            for (int i = 0; i < 3; ++i) p.pos[i] = float(double(p.pos[i]) + p.step[i]);
    }
}

HostCloth start_cloth() {
    HostCloth k;
    for (int i = 0; i < kCount; ++i) k.points[i] = start_point(i);
    return k;
}

bool same_first_step(benchmark::State& state) {
    write_guest_cloth();
    bench_call(gva::ClothSimulate, {1});
    HostCloth k = start_cloth();
    host_step(k);
    for (int i = 0; i < kCount; ++i)
        for (uint32_t c = 0; c < 3; ++c) {
            const float g = guest_load<float>(kPoints + kPointBytes * uint32_t(i) + kPosition + 4 * c);
            if (std::memcmp(&g, &k.points[i].pos[c], 4) != 0) {
                char msg[128];
                std::snprintf(msg, sizeof msg, "point %d: guest %.9g differs from host %.9g", i, g, k.points[i].pos[c]);
                state.SkipWithError(msg);
                return false;
            }
        }
    return true;
}

void BM_ClothSimulate_Guest(benchmark::State& state) {
    // Lives until the function returns, so the early return after a failed check puts the real
    // routines back as well.
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    if (!same_first_step(state)) return;
    // Takes the guest back to the start after the check; from there each pass continues the same
    // cloth, as on the host side.
    write_guest_cloth();
    for (auto _ : state) bench_call(gva::ClothSimulate, {1});
    benchmark::DoNotOptimize(load32(kPoints + kPosition));
    state.SetItemsProcessed(state.iterations() * kCount * kStepIterations);
}

void BM_ClothSimulate_Host(benchmark::State& state) {
    static HostCloth k;
    // Assigned on each entry because the library may run the function several times and k is
    // static. No guest set-up is needed: host_step reads only its cloth and the constants.
    k = start_cloth();
    for (auto _ : state) {
        host_step(k);
        benchmark::DoNotOptimize(k.points);
    }
    // An item is one point in one iteration, so a step counts 256 * 4 = 1024.
    state.SetItemsProcessed(state.iterations() * kCount * kStepIterations);
}
}  // namespace

BENCHMARK(BM_ClothSimulate_Guest);
BENCHMARK(BM_ClothSimulate_Host);
BENCH_MAIN();
