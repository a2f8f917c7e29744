#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/title/math/geom_fixture.h"
#include "tests/title/math/geom_model.h"

GUEST_EXTERN(Vec3Cross, 0x06E2EE)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
constexpr GuestVa kUpper = 0x231270, kLower = 0x23126C, kZeroDouble = 0x231278;
constexpr GuestVa kA = kRecA, kB = kRecB;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class OverlapTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        set_k(kUpper, 1e-3f);
        set_k(kLower, -1e-3f);
        set_kd(kZeroDouble, 0.0);
    }
    static uint32_t hits(GuestVa routine, std::initializer_list<Vec3f> a, std::initializer_list<Vec3f> b) {
        put_polygon(kA, a);
        put_polygon(kB, b);
        return answer(routine, {kA, kB});
    }
};

// A coplanar routine that answers `code` and logs its argument pairs.
struct CoplanarFake {
    CoplanarFake(GuestVa va, uint32_t code)
        : fake(va, [this, code] {
              args.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8)});
              answer_eax(code);
              ret();
          }) {}
    std::vector<std::array<uint32_t, 2>> args;
    ScopedFake fake;
};

// The first polygon in the plane y = 0, its corners at x = 0, 4, 6, 1 with heights z of the
// pattern's signs (magnitudes 1, 2, 3, 1.5, so no three corners line up), against a strip of
// B in the plane z = 0 across the x axis from c - 0.25 to c + 0.25. The line of the planes is
// the x axis; the first polygon's cut on it is found here from every edge that changes sides,
// and the verdict must follow it at both ends.
TEST_F(OverlapTest, CaseTablesGiveTheCutOfEachRowAndMirror) {
    const float xs[4] = {0, 4, 6, 1}, weights[4] = {1, 2, 3, 1.5f};
    const std::vector<std::vector<int>> quad_rows = {{1, -1, -1, -1}, {-1, 1, -1, -1}, {-1, -1, 1, -1},
                                                     {-1, -1, -1, 1}, {1, 1, -1, -1}, {-1, 1, 1, -1}};
    const std::vector<std::vector<int>> triangle_rows = {{1, 1, -1}, {1, -1, 1}, {-1, 1, 1}};
    const struct {
        GuestVa routine;
        const std::vector<std::vector<int>>& rows;
    } members[] = {{gva::QuadHitsQuad, quad_rows}, {gva::TriangleHitsQuad, triangle_rows}};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& m : members) {
            for (const auto& row : m.rows) {
                for (const int mirror : {1, -1}) {
                    const size_t n = row.size();
                    std::vector<Vec3f> first;
                    for (size_t k = 0; k < n; ++k) first.push_back({xs[k], 0, mirror * row[k] * weights[k]});
                    double lo = 1e30, hi = -1e30;
                    for (size_t k = 0; k < n; ++k) {
                        const Vec3f &s = first[k], &e = first[(k + 1) % n];
                        if ((s[2] > 0) == (e[2] > 0)) continue;
                        const double x = s[0] + (e[0] - s[0]) * s[2] / (s[2] - e[2]);
                        lo = std::min(lo, x), hi = std::max(hi, x);
                    }
                    const auto verdict = [&](double c) {
                        const float l = static_cast<float>(c - 0.25), r = static_cast<float>(c + 0.25);
                        for (size_t k = 0; k < n; ++k) put_point(kA + 16 * k, first[k]);
                        put_polygon(kB, {{l, -50, 0}, {r, -50, 0}, {r, 50, 0}, {l, 50, 0}});
                        return answer(m.routine, {kA, kB});
                    };
                    SCOPED_TRACE(testing::Message() << "row " << row[0] << row[1] << row[2] << " mirror " << mirror);
                    EXPECT_EQ(verdict(lo - 0.24), 1u);
                    EXPECT_EQ(verdict(lo - 0.26), 0u);
                    EXPECT_EQ(verdict(hi + 0.24), 1u);
                    EXPECT_EQ(verdict(hi + 0.26), 0u);
                    EXPECT_EQ(verdict((lo + hi) / 2), 1u);
                }
            }
        }
    }
}

TEST_F(OverlapTest, SameSideRejectionComesBeforeTheOtherPlane) {
    const std::initializer_list<Vec3f> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const GuestVa routine : {gva::QuadHitsQuad, gva::TriangleHitsQuad}) {
            // The first polygon wholly above the square's plane: one cross product only.
            {
                CallRecorder cross(gva::Vec3Cross, 3);
                put_polygon(kA, {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {0, 1, 1}});
                put_polygon(kB, square);
                EXPECT_EQ(answer(routine, {kA, kB}), 0u);
                EXPECT_EQ(cross.count(), 1u);
            }
            // It straddles the square's plane, the square lies wholly on one side of its plane.
            {
                CallRecorder cross(gva::Vec3Cross, 3);
                EXPECT_EQ(hits(routine, {{10, 0, -1}, {10, 4, -1}, {10, 4, 1}, {10, 0, 1}}, square), 0u);
                EXPECT_EQ(cross.count(), 2u);
            }
        }
    }
}

TEST_F(OverlapTest, IntervalsInSpace) {
    const std::initializer_list<Vec3f> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    struct Case {
        const char* what;
        GuestVa routine;
        std::initializer_list<Vec3f> first;
        uint32_t expected;
    };
    const Case cases[] = {
        {"piercing triangle", gva::TriangleHitsQuad, {{1, 2, -1}, {3, 2, -1}, {2, 2, 1}}, 1},
        {"triangle crossing the plane beside the square", gva::TriangleHitsQuad, {{5, 2, -1}, {7, 2, -1}, {6, 2, 1}},
         0},
        // Cut from x = 4 to 5 on the line y = 2, touching the square's interval at x = 4.
        {"triangle touching at one point", gva::TriangleHitsQuad, {{4, 2, -1}, {6, 2, -1}, {4, 2, 1}}, 1},
        {"quads crossing", gva::QuadHitsQuad, {{1, 2, -1}, {3, 2, -1}, {3, 2, 1}, {1, 2, 1}}, 1},
        {"quads apart along the line", gva::QuadHitsQuad, {{5, 2, -1}, {7, 2, -1}, {7, 2, 1}, {5, 2, 1}}, 0},
        // Corners 1 and 2 below: edges 1->0 and 2->3 give the cut from x = 5 back to 3.5.
        {"quad cut reversed", gva::QuadHitsQuad, {{5, 2, 1}, {5, 2, -1}, {3.5f, 2, -1}, {3.5f, 2, 1}}, 1},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) EXPECT_EQ(hits(c.routine, c.first, square), c.expected) << c.what;
    }
}

// Every pattern the tables leave goes to the coplanar routine with the caller's two pointers,
// whose answer comes back unchanged.
TEST_F(OverlapTest, PatternsOutsideTheTablesGoToTheCoplanarRoutine) {
    const std::initializer_list<Vec3f> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    struct Case {
        const char* what;
        GuestVa routine, coplanar;
        std::initializer_list<Vec3f> first;
    };
    const Case cases[] = {
        {"coplanar quads", gva::QuadHitsQuad, gva::CoplanarQuadOverlap, {{9, 9, 0}, {10, 9, 0}, {10, 10, 0}, {9, 10, 0}}},
        {"coplanar triangle", gva::TriangleHitsQuad, gva::CoplanarTriangleQuadOverlap, {{9, 9, 0}, {10, 9, 0}, {9, 10, 0}}},
        // A corner within the thresholds of the plane, though the polygons are not coplanar.
        {"quad corner near the plane", gva::QuadHitsQuad, gva::CoplanarQuadOverlap,
         {{1, 2, 0.00001f}, {3, 2, -1}, {3, 2, 1}, {1, 2, 1}}},
        {"triangle vertex near the plane", gva::TriangleHitsQuad, gva::CoplanarTriangleQuadOverlap,
         {{1, 2, 0.00001f}, {3, 2, -1}, {2, 2, 1}}},
        {"alternating quad", gva::QuadHitsQuad, gva::CoplanarQuadOverlap, {{1, 2, 1}, {2, 2, -1}, {3, 2, 1}, {2, 2.5f, -1}}},
        // The first polygon matches a row; its plane y = 0 holds two corners of the square.
        {"second polygon's pattern", gva::QuadHitsQuad, gva::CoplanarQuadOverlap,
         {{2, 0, -1}, {2, 0, 1}, {0, 0, 1}, {0, 0, -1}}},
        {"second polygon's pattern, triangle", gva::TriangleHitsQuad, gva::CoplanarTriangleQuadOverlap,
         {{2, 0, -1}, {2, 0, 1}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        for (const uint32_t code : {0u, 1u}) {
            CoplanarFake coplanar(c.coplanar, code);
            EXPECT_EQ(hits(c.routine, c.first, square), code) << c.what;
            ASSERT_EQ(coplanar.args.size(), 1u) << c.what;
            EXPECT_EQ(coplanar.args[0], (std::array<uint32_t, 2>{kA, kB}));
        }
    }
    // Uniform patterns: with thresholds that class every distance as positive.
    set_k(kUpper, -10);
    set_k(kLower, -20);
    CoplanarFake coplanar(gva::CoplanarQuadOverlap, 1);
    EXPECT_EQ(hits(gva::QuadHitsQuad, {{1, 2, -1}, {3, 2, -1}, {3, 2, 1}, {1, 2, 1}}, square), 1u);
    EXPECT_EQ(coplanar.args.size(), 1u);
}

// An interval end that comes out NaN (a corner so far out that its distance is infinite)
// fails both final comparisons: contact.
TEST_F(OverlapTest, NaNIntervalEndGivesContact) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        EXPECT_EQ(hits(gva::QuadHitsQuad, {{100, 2, -1}, {103, 2, -1}, {103, 2, -2}, {101, 2, 3e38f}},
                       {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}),
                  1u);
    }
}

// The projection axis of the planes' line, through a fake AbsF: the cut line runs along x, so
// only the x projection separates these two quads; equal magnitudes keep the lower axis.
TEST_F(OverlapTest, ProjectionAxisTiesKeepTheLowerAxis) {
    struct Case {
        Vec3f magnitudes;
        uint32_t expected;
    };
    const Case cases[] = {
        {{1, 1, 1}, 0}, {{1, 1, 0.5f}, 0}, {{1, 0.5f, 1}, 0}, {{0.5f, 1, 1}, 1}, {{0.5f, 0.5f, 1}, 1}, {{0.5f, 1, 0.5f}, 1},
    };
    for (const Case& c : cases) {
        unsigned next = 0;
        ScopedFake abs(gva::AbsF, [&] {
            fld(c.magnitudes[next++ % 3]);
            ret();
        });
        // The first quad cuts the x axis from 0 to 4, the second from 6 to 8.
        EXPECT_EQ(hits(gva::QuadHitsQuad, {{0, 0, -1}, {4, 0, -1}, {4, 0, 1}, {0, 0, 1}},
                       {{6, -1, 0}, {8, -1, 0}, {8, 1, 0}, {6, 1, 0}}),
                  c.expected)
            << c.magnitudes[0] << " " << c.magnitudes[1] << " " << c.magnitudes[2];
    }
}

// The triangle is measured against the plane of Q0, Q1, Q2; Q3 off that plane enters only the
// quad's own distances and cut.
TEST_F(OverlapTest, FourthQuadCornerOffItsPlane) {
    const std::initializer_list<Vec3f> lifted = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 5}};
    EXPECT_EQ(hits(gva::TriangleHitsQuad, {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}}, lifted), 0u);
    EXPECT_EQ(hits(gva::TriangleHitsQuad, {{1, 2, -1}, {3, 2, -1}, {2, 2, 1}}, lifted), 1u);
}

// The coplanar routines' projection, through a fake cross product and three points each inside
// the quad in one projection only; a tiny triangle at the point crosses no quad edge.
TEST_F(OverlapTest, CoplanarProjectionTable) {
    const Vec3f in_xy = {1, 1, 100}, in_xz = {1, 100, 4}, in_yz = {100, 1, 4};
    const std::initializer_list<Vec3f> face = {{0, 0, 0}, {10, 0, 5}, {0, 10, 5}, {0, 5, 2.5f}};
    struct Case {
        Vec3f normal;
        const Vec3f* inside;
    };
    const Case cases[] = {
        {{3, 2, 1}, &in_yz}, {{1, 3, 2}, &in_xz}, {{1, 2, 3}, &in_xy}, {{2, 2, 1}, &in_xz},
        {{2, 1, 2}, &in_xy}, {{1, 2, 2}, &in_xz}, {{0, 0, 0}, &in_xz}, {{-1, 1, -3}, &in_xy},
    };
    for (const Case& c : cases) {
        ScopedFake cross(gva::Vec3Cross, [&] {
            put_point(load32(cpu.esp + 4), c.normal);
            ret();
        });
        for (const Vec3f* p : {&in_xy, &in_xz, &in_yz}) {
            const Vec3f& q = *p;
            const std::initializer_list<Vec3f> tri = {q, {q[0] + 0.01f, q[1], q[2]}, {q[0], q[1] + 0.01f, q[2] + 0.01f}};
            EXPECT_EQ(hits(gva::CoplanarTriangleQuadOverlap, tri, face), p == c.inside ? 1u : 0u)
                << c.normal[0] << "," << c.normal[1] << "," << c.normal[2];
            // As quad A of the quad test: its first corner inside the face.
            EXPECT_EQ(hits(gva::CoplanarQuadOverlap, {q, {q[0] + 0.01f, q[1], q[2]}, {q[0], q[1] + 0.01f, q[2] + 0.01f},
                                                      {q[0], q[1] + 0.005f, q[2] + 0.005f}},
                           face),
                      p == c.inside ? 1u : 0u);
        }
    }
}

TEST_F(OverlapTest, CoplanarTriangleQuadCases) {
    struct Case {
        const char* what;
        std::initializer_list<Vec3f> tri, quad;
        uint32_t expected;
    };
    const std::initializer_list<Vec3f> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const Case cases[] = {
        {"edges crossing", {{-1, 1, 0}, {2, 1, 0}, {-1, 2, 0}}, square, 1},
        {"meeting at a vertex", {{4, 4, 0}, {6, 4, 0}, {5, 6, 0}}, square, 1},
        {"meeting at an edge's interior", {{2, 4, 0}, {3, 6, 0}, {1, 6, 0}}, square, 1},
        {"apart", {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}}, square, 0},
        {"triangle inside the quad", {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}}, square, 1},
        {"quad inside the triangle", {{-10, -10, 0}, {20, -10, 0}, {-10, 20, 0}}, square, 1},
        // V0 outside a dart whose outline holds the rest: only V0 is tested.
        {"dart: V0 beyond an edge line", {{0.2f, 2, 0}, {0.3f, 2, 0}, {0.2f, 2.1f, 0}},
         {{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {0, 4, 0}}, 0},
        {"NaN in the quad's first corner", {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}},
         {{kNaN, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, 0},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            EXPECT_EQ(hits(gva::CoplanarTriangleQuadOverlap, c.tri, c.quad), c.expected) << c.what;
            // Either winding of either polygon.
            std::vector<Vec3f> tri(c.tri), quad(c.quad);
            std::reverse(tri.begin() + 1, tri.end());
            std::reverse(quad.begin() + 1, quad.end());
            for (size_t k = 0; k < tri.size(); ++k) put_point(kA + 16 * k, tri[k]);
            for (size_t k = 0; k < quad.size(); ++k) put_point(kB + 16 * k, quad[k]);
            EXPECT_EQ(answer(gva::CoplanarTriangleQuadOverlap, {kA, kB}), c.expected) << c.what << " (reversed)";
        }
    }
}

TEST_F(OverlapTest, CoplanarQuadCases) {
    struct Case {
        const char* what;
        std::initializer_list<Vec3f> a, b;
        uint32_t expected;
    };
    const std::initializer_list<Vec3f> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const Case cases[] = {
        {"identical", square, square, 1},
        {"sharing only a vertex", square, {{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}}, 1},
        {"apart", square, {{5, 5, 0}, {6, 5, 0}, {6, 6, 0}, {5, 6, 0}}, 0},
        {"A inside B", {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}, square, 1},
        {"B inside A", square, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}, 1},
        // A's first three corners on a line: a zero normal projects onto x and z.
        {"zero normal, overlapping in x and z", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {2, 0, 3}},
         {{1, 50, 1}, {1.5f, 50, 1}, {1.5f, 50, 1.5f}, {1, 50, 1.5f}}, 1},
        {"all NaN", {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}},
         {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}}, 0},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) EXPECT_EQ(hits(gva::CoplanarQuadOverlap, c.a, c.b), c.expected) << c.what;
    }
}

// The containment steps' thresholds: A0 in B (quad test) and U0 in the triangle read the double
// zero, the other step the float zero.
TEST_F(OverlapTest, ContainmentThresholds) {
    const std::initializer_list<Vec3f> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const std::initializer_list<Vec3f> small_quad = {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
    const std::initializer_list<Vec3f> small_tri = {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}};
    const std::initializer_list<Vec3f> big_tri = {{-10, -10, 0}, {20, -10, 0}, {-10, 20, 0}};
    for (const double dzero : {0.0, 1e30}) {
        set_kd(kZeroDouble, dzero);
        const uint32_t wide = dzero == 0 ? 1 : 0;
        EXPECT_EQ(hits(gva::CoplanarQuadOverlap, small_quad, square), wide);
        EXPECT_EQ(hits(gva::CoplanarQuadOverlap, square, small_quad), 1u);
        EXPECT_EQ(hits(gva::CoplanarTriangleQuadOverlap, small_tri, square), 1u);
        EXPECT_EQ(hits(gva::CoplanarTriangleQuadOverlap, big_tri, square), wide);
    }
}

TEST_F(OverlapTest, CoplanarQuadCallsReturnToTheirSites) {
    CallRecorder sub(gva::Vec3Sub, 3), cross(gva::Vec3Cross, 3), abs(gva::AbsF, 1);
    cpu.esi = 0x5E5E5E5E;
    cpu.eax = 0xFFFFFFFF;
    EXPECT_EQ(hits(gva::CoplanarQuadOverlap, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
                   {{5, 5, 0}, {6, 5, 0}, {6, 6, 0}, {5, 6, 0}}),
              0u);
    std::vector<GuestVa> sites;
    for (const CallRecorder* r : {&sub, &cross, &abs})
        for (const auto& c : r->calls()) sites.push_back(c.return_va);
    EXPECT_EQ(cpu.esi, 0x5E5E5E5Eu);
    EXPECT_EQ(sites, (std::vector<GuestVa>{0x038B32, 0x038B49, 0x038B60, 0x038B6C, 0x038B7B, 0x038B8A}));
}

// Every routine against a model of its steps written here: single-precision stores, each
// operation rounded to single under single precision control.
struct Model : X87Model {
    float upper, lower;
    double dzero;

    bool inside(const std::vector<P2>& poly, P2 q, double threshold) const {
        std::vector<float> d;
        for (size_t k = 0; k < poly.size(); ++k) d.push_back(side(poly[k], poly[(k + 1) % poly.size()], q));
        for (size_t k = 1; k < d.size(); ++k)
            if (!(r(d[0] * double(d[k])) > threshold)) return false;
        return true;
    }
    uint32_t coplanar(const std::vector<V>& a, const std::vector<V>& b) const {
        const V n = cross(sub(a[1], a[0]), sub(a[2], a[0]));
        const float x = std::fabs(n[0]), y = std::fabs(n[1]), z = std::fabs(n[2]);
        int i0 = 0, i1 = 2;
        if (x > y) {
            if (x > z) i0 = 1, i1 = 2;
            else i0 = 0, i1 = 1;
        } else if (z > y) {
            i0 = 0, i1 = 1;
        }
        std::vector<P2> pa, pb;
        for (const V& p : a) pa.push_back({p[i0], p[i1]});
        for (const V& p : b) pb.push_back({p[i0], p[i1]});
        for (size_t i = 0; i < pa.size(); ++i)
            for (size_t j = 0; j < pb.size(); ++j)
                if (crosses(pa[i], pa[(i + 1) % pa.size()], pb[j], pb[(j + 1) % pb.size()])) return 1;
        // Triangle-quad: V0 in the quad (float zero), then U0 in the triangle (double zero);
        // quad-quad: A0 in B (double zero), then B0 in A (float zero).
        const bool tri = a.size() == 3;
        if (inside(pb, pa[0], tri ? zero : dzero)) return 1;
        return inside(pa, pb[0], tri ? dzero : zero) ? 1 : 0;
    }
    uint32_t hits(const std::vector<V>& a, const std::vector<V>& b) const {
        struct Poly {
            const std::vector<V>& v;
            V n{};
            float offset = 0;
            std::vector<float> d, p;
        } pa{a, {}, 0, {}, {}}, pb{b, {}, 0, {}, {}};
        const auto plane = [&](Poly& q) {
            q.n = cross(sub(q.v[1], q.v[0]), sub(q.v[2], q.v[0]));
            q.offset = s(-dot(q.n, q.v[0]));
        };
        const auto one_side = [&](Poly& q, const Poly& other) {
            for (const V& v : q.v) q.d.push_back(s(r(dot(other.n, v) + other.offset)));
            for (size_t k = 1; k < q.d.size(); ++k)
                if (!(s(r(q.d[k] * double(q.d[0]))) > zero)) return false;
            return true;
        };
        plane(pb);
        if (one_side(pa, pb)) return 0;
        plane(pa);
        if (one_side(pb, pa)) return 0;
        const V line = cross(pa.n, pb.n);
        int axis = 0;
        float m = std::fabs(line[0]);
        if (std::fabs(line[1]) > m) m = std::fabs(line[1]), axis = 1;
        if (std::fabs(line[2]) > m) axis = 2;
        for (const V& v : a) pa.p.push_back(v[axis]);
        for (const V& v : b) pb.p.push_back(v[axis]);
        const auto interval = [&](const Poly& q, float& t0, float& t1) {
            // Every row has exactly two edges changing sides; the lone-side vertex starts both.
            std::vector<int> cls;
            for (float d : q.d) cls.push_back(d > upper ? 1 : d < lower ? -1 : 0);
            const size_t n = cls.size();
            int plus = 0;
            for (int c : cls) {
                if (c == 0) return false;
                plus += c > 0;
            }
            if (plus == 0 || plus == int(n)) return false;
            std::vector<std::array<size_t, 2>> edges;
            if (plus == 1 || plus == int(n) - 1) {
                const int lone = plus == 1 ? 1 : -1;
                size_t k = 0;
                while (cls[k] != lone) ++k;
                const std::array<size_t, 2> before{k, (k + n - 1) % n}, after{k, (k + 1) % n};
                // Triangle rows: the edges run to the lone vertex from the other two.
                if (n == 3) {
                    edges = {{(k + 1) % 3, k}, {(k + 2) % 3, k}};
                    std::sort(edges.begin(), edges.end());
                } else {
                    edges = {before, after};
                }
            } else {
                if (cls[0] != cls[1] || cls[2] != cls[3]) {
                    if (cls[1] != cls[2] || cls[3] != cls[0]) return false;
                    edges = {{1, 0}, {2, 3}};  // corners 1, 2 against 3, 0
                } else {
                    edges = {{3, 0}, {2, 1}};  // corners 0, 1 against 2, 3
                }
            }
            const auto value = [&](const std::array<size_t, 2>& e) {
                const float ps = q.p[e[0]], pe = q.p[e[1]], ds = q.d[e[0]], de = q.d[e[1]];
                return s(r(r(r(r(double(pe) - ps) * ds) / r(double(ds) - de)) + ps));
            };
            t0 = value(edges[0]);
            t1 = value(edges[1]);
            return true;
        };
        float a0, a1, b0, b1;
        if (!interval(pa, a0, a1) || !interval(pb, b0, b1)) return coplanar(a, b);
        if (a0 > a1) std::swap(a0, a1);
        if (b0 > b1) std::swap(b0, b1);
        return (a1 < b0 || b1 < a0) ? 0 : 1;
    }
};

TEST_F(OverlapTest, AgreesWithAModelOfTheSteps) {
    std::mt19937 rng(174);
    std::uniform_real_distribution<float> coord(-2, 2), tilt(-1, 1), nudge(-3e-3f, 3e-3f);
    std::uniform_int_distribution<int> lattice(-4, 4), kind(0, 2);
    unsigned counts[3] = {};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        const Model model{{pc == kPcSingle, 0.0f}, 1e-3f, -1e-3f, 0.0};
        for (int i = 0; i < 3000; ++i) {
            const int k = kind(rng);
            // 0: both in one lattice plane (exactly coplanar); 1: that, nudged off it; 2: anywhere.
            const Model::V u = {float(lattice(rng)), float(lattice(rng)), float(lattice(rng))};
            const Model::V v = {float(lattice(rng)), float(lattice(rng)), float(lattice(rng))};
            const auto corner = [&]() -> Model::V {
                if (k == 2) return {coord(rng), coord(rng), coord(rng)};
                const float s = float(lattice(rng)) / 2, t = float(lattice(rng)) / 2;
                Model::V p = {s * u[0] + t * v[0], s * u[1] + t * v[1], s * u[2] + t * v[2]};
                if (k == 1) p[2] += nudge(rng), p[0] += tilt(rng) * 1e-3f;
                return p;
            };
            std::vector<Model::V> tri(3), qa(4), qb(4);
            for (auto* poly : {&tri, &qa, &qb})
                for (auto& p : *poly) p = corner();
            const auto put = [](GuestVa va, const std::vector<Model::V>& poly) {
                for (size_t j = 0; j < poly.size(); ++j) put_point(va + 16 * j, {poly[j][0], poly[j][1], poly[j][2]});
            };
            put(kA, qa);
            put(kB, qb);
            ASSERT_EQ(answer(gva::QuadHitsQuad, {kA, kB}), model.hits(qa, qb)) << i;
            ASSERT_EQ(answer(gva::CoplanarQuadOverlap, {kA, kB}), model.coplanar(qa, qb)) << i;
            put(kA, tri);
            ASSERT_EQ(answer(gva::TriangleHitsQuad, {kA, kB}), model.hits(tri, qb)) << i;
            ASSERT_EQ(answer(gva::CoplanarTriangleQuadOverlap, {kA, kB}), model.coplanar(tri, qb)) << i;
            counts[model.hits(tri, qb)]++;
        }
    }
    EXPECT_GT(counts[0], 100u);
    EXPECT_GT(counts[1], 100u);
}

}  // namespace
