#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "tests/title/math/geom_fixture.h"
#include "tests/title/math/geom_model.h"

GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
constexpr GuestVa kZero = 0x2311D8, kTolerance = 0x231270;
constexpr GuestVa kT1 = kRecA, kT2 = kRecB;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
using Tri = std::array<Vec3f, 3>;

// Logs, in order, every call to a set of addresses and passes each on.
class CallOrder {
public:
    explicit CallOrder(std::initializer_list<GuestVa> vas) {
        for (GuestVa va : vas) {
            auto next = std::make_shared<GuestFn>(nullptr);
            fakes_.push_back(std::make_unique<ScopedFake>(va, [this, va, next] {
                log.push_back(va);
                (*next)();
            }));
            *next = fakes_.back()->previous();
        }
    }
    std::vector<GuestVa> log;

private:
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};

class TriangleTriangleTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        set_k(kTolerance, 1e-6f);
    }
    static void put(GuestVa va, const Tri& t) {
        for (unsigned k = 0; k < 3; ++k) put_point(va + 16 * k, t[k]);
    }
    static uint32_t run(GuestVa routine, const Tri& a, const Tri& b) {
        put(kT1, a);
        put(kT2, b);
        return answer(routine, {kT1, kT2});
    }
};

const Tri kFloor = {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}};  // in the plane z = 0, normal (0, 0, 16)

// Half 1 builds the floor's plane and measures tri2's corners; U0 alone enters both products.
TEST_F(TriangleTriangleTest, SnapAndRejectionOfTheFirstHalf) {
    set_k(kTolerance, 0.25f);  // distances are 16 z here: |16 z| < 0.25 snaps
    struct Case {
        const char* what;
        float z0;            // U0's height; U1, U2 above the floor
        bool rejected;
    };
    const Case cases[] = {
        {"U0 above", 1, true},
        {"U0 at the tolerance", 0.25f / 16, true},
        {"U0 within it", 0.125f / 16, false},
        {"U0 within it, below", -0.125f / 16, false},
        {"U0 NaN", kNaN, false},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            CallRecorder cross(gva::Vec3Cross, 3);
            const uint32_t answer = run(gva::TriangleTriangleIntersect, kFloor, {{{1, 1, c.z0}, {2, 1, 1}, {1, 2, 2}}});
            EXPECT_EQ(cross.count() == 1, c.rejected) << c.what;
            if (c.rejected) {
                EXPECT_EQ(answer, 0u) << c.what;
            }
        }
    }
    // Both products must be above the threshold: with a threshold of 16, du0 = 16 and du1 = 1
    // give a product equal to it, which goes on; du1 = 1.5 rejects.
    set_k(kTolerance, 0);
    set_k(kZero, 16);
    for (const float z1 : {1.0f / 16, 1.5f / 16}) {
        CallRecorder cross(gva::Vec3Cross, 3);
        run(gva::TriangleTriangleIntersect, kFloor, {{{1, 1, 1}, {2, 1, z1}, {1, 2, 2}}});
        EXPECT_EQ(cross.count() == 1, z1 > 1.0f / 16) << z1;
    }
}

TEST_F(TriangleTriangleTest, EachHalfMakesItsTenCallsInOrder) {
    CallOrder order({gva::Vec3Sub, gva::Vec3Cross, gva::Vec3Dot, gva::AbsF});
    const std::vector<GuestVa> half = {gva::Vec3Sub, gva::Vec3Sub, gva::Vec3Cross, gva::Vec3Dot, gva::Vec3Dot,
                                       gva::Vec3Dot, gva::Vec3Dot, gva::AbsF,    gva::AbsF,    gva::AbsF};
    // Rejected by half 1: half 2 never runs.
    EXPECT_EQ(run(gva::TriangleTriangleIntersect, kFloor, {{{1, 1, 1}, {2, 1, 1}, {1, 2, 2}}}), 0u);
    EXPECT_EQ(order.log, half);
    // Rejected by half 2: the floor lies wholly on one side of the plane x = 10.
    order.log.clear();
    EXPECT_EQ(run(gva::TriangleTriangleIntersect, kFloor, {{{10, 0, -1}, {10, 4, -1}, {10, 0, 1}}}), 0u);
    EXPECT_EQ(order.log.size(), 0u + 20u);
    // A crossing pair: both halves, then the line of the planes and its three magnitudes.
    order.log.clear();
    EXPECT_EQ(run(gva::TriangleTriangleIntersect, kFloor, {{{1, 1, -1}, {2, 1, -1}, {1, 1, 1}}}), 1u);
    std::vector<GuestVa> both = half;
    both.insert(both.end(), half.begin(), half.end());
    both.insert(both.end(), {gva::Vec3Cross, gva::AbsF, gva::AbsF, gva::AbsF});
    EXPECT_EQ(order.log, both);
}

// The line's axis through a fake AbsF that answers its last three calls: the planes meet along
// x, where the cuts are apart, while along y and z both cuts are the point 0.
TEST_F(TriangleTriangleTest, AxisTiesKeepTheLowerAxis) {
    struct Case {
        std::array<float, 3> magnitudes;
        uint32_t expected;
    };
    const Case cases[] = {{{1, 1, 0.5f}, 0}, {{1, 1, 1}, 0},   {{0.5f, 1, 1}, 1},
                          {{0, 0, 0}, 0},    {{kNaN, 1, 1}, 0}, {{0.5f, 0.5f, 1}, 1}};
    for (const Case& c : cases) {
        unsigned calls = 0;
        ScopedFake abs(gva::AbsF, [&] {
            const float x = f32_from_bits(load32(cpu.esp + 4) & 0x7FFFFFFF);
            fld(calls < 6 ? x : c.magnitudes[calls - 6]);
            ++calls;
            ret();
        });
        EXPECT_EQ(run(gva::TriangleTriangleIntersect, {{{0, 0, -1}, {4, 0, -1}, {2, 0, 1}}},
                      {{{6, -1, 0}, {8, -1, 0}, {7, 1, 0}}}),
                  c.expected)
            << c.magnitudes[0] << " " << c.magnitudes[1] << " " << c.magnitudes[2];
    }
}

TEST_F(TriangleTriangleTest, IntervalCases) {
    struct Case {
        const char* what;
        Tri a, b;
        uint32_t expected;
    };
    const Case cases[] = {
        {"piercing", kFloor, {{{1, 1, -1}, {2, 1, -1}, {1, 1, 1}}}, 1},
        {"crossing the plane beside", kFloor, {{{5, 1, -1}, {6, 1, -1}, {5, 1, 1}}}, 0},
        // The cut of the second runs from x = 4 to 5 on y = 0, the floor's from 0 to 4.
        {"touching", kFloor, {{{4, 0, -1}, {6, 0, -1}, {4, 0, 1}}}, 1},
        // The second's cut comes out from x = 3.5 back to 2.5: unsorted it would miss [0, 3].
        {"reversed cut", kFloor, {{{4, 1, -1}, {2, 1, -1}, {3, 1, 1}}}, 1},
        {"reversed cut, apart", kFloor, {{{6, 1, -1}, {4, 1, -1}, {5, 1, 1}}}, 0},
        // An infinite coordinate in the floor's plane makes the ends NaN.
        {"NaN ends", {{{0, 0, 0}, {3e38f, 0, 0}, {0, 4, 0}}}, {{{50, 1, -1}, {51, 1, -1}, {50, 1, 1}}}, 1},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) EXPECT_EQ(run(gva::TriangleTriangleIntersect, c.a, c.b), c.expected) << c.what;
    }
}

// Distances all equal to the threshold hand over to the coplanar test with both pointers, from
// tri1's side before tri2's distances are looked at, or from tri2's after tri1's terms.
TEST_F(TriangleTriangleTest, CoplanarHandOver) {
    for (const uint32_t code : {0u, 1u}) {
        std::vector<std::array<uint32_t, 2>> args;
        ScopedFake coplanar(gva::CoplanarTriangleOverlap, [&] {
            args.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8)});
            answer_eax(code);
            ret();
        });
        // Both in the floor's plane.
        EXPECT_EQ(run(gva::TriangleTriangleIntersect, kFloor, {{{9, 9, 0}, {10, 9, 0}, {9, 10, 0}}}), code);
        // tri1's corners on a line: its normal is zero, so every du is zero, while the plane
        // x = 1 of tri2 cuts tri1 and gives it an apex first.
        EXPECT_EQ(run(gva::TriangleTriangleIntersect, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
                      {{{1, -1, -1}, {1, 1, -1}, {1, 0, 1}}}),
                  code);
        ASSERT_EQ(args.size(), 2u);
        for (const auto& a : args) EXPECT_EQ(a, (std::array<uint32_t, 2>{kT1, kT2}));
    }
    // Zero distances equal a threshold of the other sign.
    set_k(kZero, -0.0f);
    unsigned calls = 0;
    ScopedFake coplanar(gva::CoplanarTriangleOverlap, [&] {
        ++calls;
        answer_eax(1);
        ret();
    });
    EXPECT_EQ(run(gva::TriangleTriangleIntersect, kFloor, {{{9, 9, 0}, {9, 10, 0}, {10, 9, 0}}}), 1u);
    EXPECT_EQ(calls, 1u);
}

// The coplanar test's projection through a fake cross product: three corners each inside the
// second triangle in one projection only, a tiny first triangle at each.
TEST_F(TriangleTriangleTest, CoplanarProjectionTable) {
    const Vec3f in_xy = {1, 1, 100}, in_xz = {1, 100, 4}, in_yz = {100, 1, 4};
    const Tri face = {{{0, 0, 0}, {10, 0, 5}, {0, 10, 5}}};
    struct Case {
        Vec3f normal;
        const Vec3f* inside;
    };
    const float z = -0.0f;
    const Case cases[] = {
        {{-3, 2, 1}, &in_yz}, {{1, 1, 0}, &in_xz}, {{1, 0, 1}, &in_xy},       {{0, 1, 1}, &in_xz},
        {{1, 1, 1}, &in_xz},  {{0, 0, 0}, &in_xz}, {{z, z, z}, &in_xz},       {{5, kNaN, 1}, &in_xz},
        {{kNaN, 1, 2}, &in_xy}, {{kNaN, 2, 1}, &in_xz}, {{2, 1, kNaN}, &in_xy}, {{1, 2, kNaN}, &in_xz},
        {{kNaN, 1, kNaN}, &in_xz},
    };
    for (const Case& c : cases) {
        ScopedFake cross(gva::Vec3Cross, [&] {
            put_point(load32(cpu.esp + 4), c.normal);
            ret();
        });
        for (const Vec3f* p : {&in_xy, &in_xz, &in_yz}) {
            const Vec3f& q = *p;
            EXPECT_EQ(run(gva::CoplanarTriangleOverlap, {{q, {q[0] + 0.01f, q[1], q[2]}, {q[0], q[1] + 0.01f, q[2] + 0.01f}}},
                          face),
                      p == c.inside ? 1u : 0u)
                << c.normal[0] << "," << c.normal[1] << "," << c.normal[2];
        }
    }
}

TEST_F(TriangleTriangleTest, CoplanarCases) {
    struct Case {
        const char* what;
        Tri a, b;
        uint32_t expected;
    };
    const Case cases[] = {
        // The worked example: f = -8, d = -4, e = -4 crosses; moved away, d = -16 does not.
        {"crossing diagonals", {{{0, 0, 0}, {2, 2, 0}, {9, 0, 0}}}, {{{0, 2, 0}, {2, 0, 0}, {-9, 9, 0}}}, 1},
        {"moved apart", {{{0, 0, 0}, {2, 2, 0}, {1, -5, 0}}}, {{{3, 5, 0}, {5, 3, 0}, {9, 9, 0}}}, 0},
        {"touching at a corner", {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}}, {{{2, 0, 0}, {4, 0, 0}, {3, 2, 0}}}, 1},
        {"V0 inside", {{{1, 1, 0}, {1.5f, 1, 0}, {1, 1.5f, 0}}}, kFloor, 1},
        {"U0 inside", kFloor, {{{1, 1, 0}, {1.5f, 1, 0}, {1, 1.5f, 0}}}, 1},
        {"V0 on an edge line only", {{{6, -2, 0}, {7, -2, 0}, {6, -1, 0}}}, {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, 0},
        // Three negative side values pass as three positive ones: either winding.
        {"U0 inside, other winding", {{{0, 0, 0}, {0, 4, 0}, {4, 0, 0}}}, {{{1, 1, 0}, {1.5f, 1, 0}, {1, 1.5f, 0}}}, 1},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) EXPECT_EQ(run(gva::CoplanarTriangleOverlap, c.a, c.b), c.expected) << c.what;
    }
    // A NaN threshold makes every crossing and containment test fail.
    set_k(kZero, kNaN);
    EXPECT_EQ(run(gva::CoplanarTriangleOverlap, cases[0].a, cases[0].b), 0u);
    EXPECT_EQ(run(gva::CoplanarTriangleOverlap, cases[3].a, cases[3].b), 0u);
}

TEST_F(TriangleTriangleTest, CoplanarRestoresEsi) {
    cpu.esi = 0x5E5E5E5E;
    cpu.eax = 0xFFFFFFFF;
    EXPECT_EQ(run(gva::CoplanarTriangleOverlap, kFloor, {{{9, 9, 0}, {10, 9, 0}, {9, 10, 0}}}), 0u);
    EXPECT_EQ(cpu.esi, 0x5E5E5E5Eu);
}

// Both routines against a model of their steps written here.
struct Model : X87Model {
    float tolerance;

    uint32_t coplanar(const std::array<V, 3>& v, const std::array<V, 3>& u) const {
        const V n = cross(sub(v[1], v[0]), sub(v[2], v[0]));
        const float a0 = std::fabs(n[0]), a1 = std::fabs(n[1]), a2 = std::fabs(n[2]);
        int i0 = 0, i1 = 2;
        if (a0 > a1) {
            if (a0 > a2) i0 = 1, i1 = 2;
            else i0 = 0, i1 = 1;
        } else if (a2 > a1) {
            i0 = 0, i1 = 1;
        }
        const auto at = [&](const V& p) { return P2{p[i0], p[i1]}; };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (crosses(at(v[i]), at(v[(i + 1) % 3]), at(u[j]), at(u[(j + 1) % 3]))) return 1;
        const auto inside = [&](const V& q, const std::array<V, 3>& t) {
            float sv[3];
            for (int k = 0; k < 3; ++k) sv[k] = side(at(t[k]), at(t[(k + 1) % 3]), at(q));
            return r(double(sv[0]) * sv[1]) > zero && r(double(sv[0]) * sv[2]) > zero;
        };
        return inside(v[0], u) || inside(u[0], v) ? 1 : 0;
    }
    uint32_t intersect(const std::array<V, 3>& v, const std::array<V, 3>& u) const {
        struct Half {
            V n;
            float d[3], d01, d02;
        };
        const auto half = [&](const std::array<V, 3>& a, const std::array<V, 3>& b, Half& h) {
            h.n = cross(sub(a[1], a[0]), sub(a[2], a[0]));
            const float offset = s(-dot(h.n, a[0]));
            for (int k = 0; k < 3; ++k) h.d[k] = s(r(dot(h.n, b[k]) + offset));
            for (float& d : h.d)
                if (std::fabs(d) < tolerance) d = 0.0f;
            h.d01 = s(r(double(h.d[0]) * h.d[1]));
            h.d02 = s(r(double(h.d[0]) * h.d[2]));
            return h.d01 > zero && h.d02 > zero;
        };
        Half hu{}, hv{};
        if (half(v, u, hu) || half(u, v, hv)) return 0;
        const V line = cross(hu.n, hv.n);
        int axis = 0;
        float m = std::fabs(line[0]);
        if (std::fabs(line[1]) > m) m = std::fabs(line[1]), axis = 1;
        if (std::fabs(line[2]) > m) axis = 2;
        struct Terms {
            float apex, off0, off1, den0, den1;
        };
        const auto terms = [&](const Half& h, const std::array<V, 3>& t, Terms& out) {
            int k;
            if (h.d01 > zero) k = 2;
            else if (h.d02 > zero) k = 1;
            else if (r(double(h.d[1]) * h.d[2]) > zero) k = 0;
            else if (h.d[0] != zero) k = 0;
            else if (h.d[1] != zero) k = 1;
            else if (h.d[2] != zero) k = 2;
            else return false;
            const int i = k == 0 ? 1 : 0, j = k == 2 ? 1 : 2;
            const float pk = t[k][axis], pi = t[i][axis], pj = t[j][axis];
            out = {pk, s(r(r(double(pi) - pk) * h.d[k])), s(r(r(double(pj) - pk) * h.d[k])), s(r(double(h.d[k]) - h.d[i])),
                   s(r(double(h.d[k]) - h.d[j]))};
            return true;
        };
        Terms tv{}, tu{};
        if (!terms(hv, v, tv) || !terms(hu, u, tu)) return coplanar(v, u);
        const float vd = s(r(double(tv.den0) * tv.den1)), ud = s(r(double(tu.den0) * tu.den1));
        const float den = s(r(double(vd) * ud));
        float apex = s(r(double(tv.apex) * den));
        float vi[2] = {s(r(apex + r(r(double(tv.off0) * tv.den1) * ud))), s(r(apex + r(r(double(tv.off1) * tv.den0) * ud)))};
        apex = s(r(double(tu.apex) * den));
        float ui[2] = {s(r(apex + r(r(double(tu.off0) * vd) * tu.den1))), s(r(apex + r(r(double(tu.off1) * vd) * tu.den0)))};
        if (vi[0] > vi[1]) std::swap(vi[0], vi[1]);
        if (ui[0] > ui[1]) std::swap(ui[0], ui[1]);
        return (vi[1] < ui[0] || ui[1] < vi[0]) ? 0 : 1;
    }
};

TEST_F(TriangleTriangleTest, AgreesWithAModelOfTheSteps) {
    std::mt19937 rng(175);
    std::uniform_real_distribution<float> coord(-2, 2);
    std::uniform_int_distribution<int> lattice(-4, 4), kind(0, 3), pick(0, 2);
    unsigned answers[2] = {};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        const Model model{{pc == kPcSingle, 0.0f}, 1e-6f};
        for (int i = 0; i < 4000; ++i) {
            // 0: anywhere; 1: both in one lattice plane; 2: sharing an edge; 3: a corner of one on
            // the other's plane, so that the apex tests on zero distances run.
            const int k = kind(rng);
            const Vec3f u = {float(lattice(rng)), float(lattice(rng)), float(lattice(rng))};
            const Vec3f w = {float(lattice(rng)), float(lattice(rng)), float(lattice(rng))};
            const auto on_plane = [&]() -> Model::V {
                const float a = float(lattice(rng)) / 2, b = float(lattice(rng)) / 2;
                return {a * u[0] + b * w[0], a * u[1] + b * w[1], a * u[2] + b * w[2]};
            };
            const auto anywhere = [&]() -> Model::V { return {coord(rng), coord(rng), coord(rng)}; };
            std::array<Model::V, 3> t1, t2;
            for (auto& p : t1) p = k == 0 ? anywhere() : on_plane();
            for (auto& p : t2) p = k == 0 || k == 2 || k == 3 ? anywhere() : on_plane();
            if (k == 2) t2[0] = t1[0], t2[1] = t1[1];
            if (k == 3) t2[pick(rng)] = t1[pick(rng)];
            put(kT1, {{{t1[0][0], t1[0][1], t1[0][2]}, {t1[1][0], t1[1][1], t1[1][2]}, {t1[2][0], t1[2][1], t1[2][2]}}});
            put(kT2, {{{t2[0][0], t2[0][1], t2[0][2]}, {t2[1][0], t2[1][1], t2[1][2]}, {t2[2][0], t2[2][1], t2[2][2]}}});
            const uint32_t expected = model.intersect(t1, t2);
            ASSERT_EQ(answer(gva::TriangleTriangleIntersect, {kT1, kT2}), expected) << i;
            ASSERT_EQ(answer(gva::CoplanarTriangleOverlap, {kT1, kT2}), model.coplanar(t1, t2)) << i;
            ++answers[expected];

            // Exchanging the triangles gives the same rejection decision.
            CallRecorder cross(gva::Vec3Cross, 3);
            answer(gva::TriangleTriangleIntersect, {kT2, kT1});
            const bool rejected_swapped = cross.count() < 3;
            CallRecorder cross2(gva::Vec3Cross, 3);
            answer(gva::TriangleTriangleIntersect, {kT1, kT2});
            ASSERT_EQ(cross2.count() < 3, rejected_swapped) << i;
        }
    }
    EXPECT_GT(answers[0], 500u);
    EXPECT_GT(answers[1], 500u);
}

}  // namespace
