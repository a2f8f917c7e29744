#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "tests/title/math/geom_fixture.h"
#include "title/math/geom_flat.h"
#include "title/math/geometry.h"

GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
constexpr GuestVa kOut = kRecOut, kAux = kRecOut2, kSeg = kRecA, kFace = kRecB;
const Vec3f kUntouched = {99, 98, 97};

// (out, seg, plane) as a segment crosses a plane: d = S1 - S0, w = P - S0, t = (w.n) / (d.n),
// 4 for d.n = w.n = 0, 0 for d.n = 0 or t outside [0, 1], else out = S0 + d t and 1. Stands in
// while the table holds no routine at the address.
void segment_plane_stand_in() {
    const GuestVa out = load32(cpu.esp + 4), seg = load32(cpu.esp + 8), plane = load32(cpu.esp + 12);
    float d[3], w[3];
    for (unsigned i = 0; i < 3; ++i) {
        const float s0 = guest_load<float>(seg + 4 * i);
        d[i] = guest_load<float>(seg + 16 + 4 * i) - s0;
        w[i] = guest_load<float>(plane + 4 * i) - s0;
    }
    const auto dot = [&](const float* a) {
        double s = 0;
        for (unsigned i = 0; i < 3; ++i) s += a[i] * double(guest_load<float>(plane + 16 + 4 * i));
        return static_cast<float>(s);
    };
    const float num = dot(w), den = dot(d);
    if (den == 0) {
        cpu.eax = num == 0 ? 4 : 0;
    } else if (const float t = num / den; t < 0 || t > 1) {
        cpu.eax = 0;
    } else {
        for (unsigned i = 0; i < 3; ++i)
            guest_store<float>(out + 4 * i, guest_load<float>(seg + 4 * i) + d[i] * t);
        cpu.eax = 1;
    }
    ret();
}

Vec3f point(GuestVa va) { return {guest_load<float>(va), guest_load<float>(va + 4), guest_load<float>(va + 8)}; }

class SegmentFaceTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        plane_ = std::make_unique<ScopedFake>(gva::SegmentPlaneIntersect, segment_plane_stand_in);
        if (plane_->previous()) plane_.reset();  // the routine is built: let it answer
    }

    // Runs routine(out, aux, seg, face) with out and aux preset to kUntouched.
    static uint32_t run(GuestVa routine, const Vec3f& s0, const Vec3f& s1) {
        put_point(kOut, kUntouched);
        put_point(kAux, kUntouched);
        put_segment(kSeg, s0, s1);
        return answer(routine, {kOut, kAux, kSeg, kFace});
    }

    std::unique_ptr<ScopedFake> plane_;
};

// Which two coordinates the in-plane routines keep, seen through three points each strictly
// inside the face in one projection only; the normal comes from a fake cross product.
TEST_F(SegmentFaceTest, InPlaneProjectionTable) {
    // Face (0,0,0), (10,0,5), (0,10,5); the quad's V3 halfway along V2V0 keeps its outline.
    const Vec3f in_xy = {1, 1, 100}, in_xz = {1, 100, 4}, in_yz = {100, 1, 4};
    struct Case {
        Vec3f normal;
        const Vec3f* inside;
    };
    const Case cases[] = {
        {{3, 2, 1}, &in_yz},  {{-3, 1, 2}, &in_yz}, {{1, 3, 2}, &in_xz}, {{1, 2, -3}, &in_xy},
        {{2, -2, 1}, &in_xz}, {{2, 1, 2}, &in_xy},  {{1, 2, 2}, &in_xz}, {{2, 2, 2}, &in_xz},
        {{0, 0, 0}, &in_xz},
    };
    for (const GuestVa routine : {gva::SegmentTriangleInPlane, gva::SegmentQuadInPlane}) {
        for (const Case& c : cases) {
            ScopedFake cross(gva::Vec3Cross, [&] {
                put_point(load32(cpu.esp + 4), c.normal);
                ret();
            });
            put_polygon(kFace, {{0, 0, 0}, {10, 0, 5}, {0, 10, 5}, {0, 5, 2.5f}});
            for (const Vec3f* p : {&in_xy, &in_xz, &in_yz}) {
                EXPECT_EQ(run(routine, *p, *p), p == c.inside ? 4u : 0u)
                    << c.normal[0] << "," << c.normal[1] << "," << c.normal[2];
            }
        }
    }
}

struct Lerp {
    GuestVa target;
    float t;
    bool operator==(const Lerp&) const = default;
};

struct InPlaneCase {
    const char* what;
    Vec3f s0, s1;
    uint32_t code;
    std::optional<Vec3f> out, aux;  // none: left untouched
    std::vector<Lerp> lerps;        // the crossings interpolated, in order
};

class InPlaneTest : public SegmentFaceTest {
protected:
    // Runs one case on the face at kFace and checks code, outputs and the interpolations made.
    static void expect_in_plane(GuestVa routine, const InPlaneCase& c);
};

void InPlaneTest::expect_in_plane(GuestVa routine, const InPlaneCase& c) {
    SCOPED_TRACE(c.what);
    CallRecorder lerp(gva::Vec3Lerp, 4);
    put_point(kOut, kUntouched);
    put_point(kAux, kUntouched);
    put_segment(kSeg, c.s0, c.s1);
    call_guest_v(routine, {kOut, kAux, kSeg, kFace});
    EXPECT_EQ(cpu.eax, c.code);
    EXPECT_EQ(point(kOut), c.out.value_or(kUntouched));
    EXPECT_EQ(point(kAux), c.aux.value_or(kUntouched));
    std::vector<Lerp> lerps;
    for (const auto& call : lerp.calls()) {
        EXPECT_EQ(call.args[1], kSeg);
        EXPECT_EQ(call.args[2], kSeg + kSegmentEnd);
        lerps.push_back({call.args[0], f32_from_bits(call.args[3])});
    }
    EXPECT_EQ(lerps, c.lerps);
}

TEST_F(InPlaneTest, TriangleInPlaneCases) {
    const InPlaneCase cases[] = {
        {"wholly outside", {5, 5, 0}, {6, 6, 0}, 0, {}, {}, {}},
        {"outside to inside, out in three coordinates", {-1, 1, 2}, {1, 1, 4}, 1, Vec3f{0, 1, 3}, {}, {{kOut, 0.5f}}},
        {"inside to outside", {1, 1, 0}, {1, -1, 0}, 4, Vec3f{1, 0, 0}, {}, {{kOut, 0.5f}}},
        {"wholly inside", {1, 1, 0}, {1.5f, 1, 0}, 4, {}, {}, {}},
        // out takes the earlier edge, not the nearer crossing.
        {"enters V2V0, leaves V0V1", {-1, 3, 0}, {3, -1, 0}, 1, Vec3f{2, 0, 0}, Vec3f{0, 2, 0},
         {{kOut, 0.75f}, {kAux, 0.25f}}},
        {"through V1, across V2V0", {6, -1, 0}, {-2, 3, 0}, 1, Vec3f{4, 0, 0}, Vec3f{0, 2, 0},
         {{kOut, 0.25f}, {kAux, 0.25f}, {kAux, 0.75f}}},
        {"through V0, across V1V2", {-1, -1, 0}, {3, 3, 0}, 1, Vec3f{0, 0, 0}, Vec3f{0, 0, 0},
         {{kOut, 0.25f}, {kAux, 0.75f}, {kAux, 0.25f}}},
        {"ends on an edge", {1, -1, 0}, {1, 0, 0}, 1, Vec3f{1, 0, 0}, {}, {{kOut, 1.0f}}},
        {"starts on an edge", {1, 0, 0}, {1, 1, 0}, 1, Vec3f{1, 0, 0}, {}, {{kOut, 0.0f}}},
        {"collinear with V0V1, beyond both ends", {-2, 0, 0}, {6, 0, 0}, 1, Vec3f{4, 0, 0}, Vec3f{0, 0, 0},
         {{kOut, 0.75f}, {kAux, 0.25f}}},
        {"collinear with V0V1, within it", {1, 0, 0}, {2, 0, 0}, 0, {}, {}, {}},
        {"zero length inside", {1, 1, 0}, {1, 1, 0}, 4, {}, {}, {}},
        {"zero length on an edge", {1, 0, 0}, {1, 0, 0}, 0, {}, {}, {}},
        {"zero length outside", {5, 5, 0}, {5, 5, 0}, 0, {}, {}, {}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const InPlaneCase& c : cases) {
            put_polygon(kFace, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
            expect_in_plane(gva::SegmentTriangleInPlane, c);
            // The other winding gives the same code.
            put_polygon(kFace, {{0, 0, 0}, {0, 4, 0}, {4, 0, 0}});
            EXPECT_EQ(run(gva::SegmentTriangleInPlane, c.s0, c.s1), c.code) << c.what << " (reversed)";
        }
    }
}

TEST_F(InPlaneTest, QuadInPlaneCases) {
    const InPlaneCase cases[] = {
        {"enters V2V3, leaves V0V1", {1, 6, 0}, {1, -2, 0}, 1, Vec3f{1, 0, 0}, Vec3f{1, 4, 0},
         {{kOut, 0.75f}, {kAux, 0.25f}}},
        {"through V0", {-1, 1, 0}, {1, -1, 0}, 1, Vec3f{0, 0, 0}, Vec3f{0, 0, 0}, {{kOut, 0.5f}, {kAux, 0.5f}}},
        // aux holds the V2 crossings of edges 1 and 2 before edge 3 gives V0 again.
        {"through V0 and V2, beyond both", {-2, -2, 0}, {6, 6, 0}, 1, Vec3f{0, 0, 0}, Vec3f{0, 0, 0},
         {{kOut, 0.25f}, {kAux, 0.75f}, {kAux, 0.75f}, {kAux, 0.25f}}},
        {"inside to outside", {1, 1, 0}, {5, 1, 0}, 4, Vec3f{4, 1, 0}, {}, {{kOut, 0.75f}}},
        {"wholly inside", {1, 1, 0}, {2, 3, 0}, 4, {}, {}, {}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const InPlaneCase& c : cases) {
            put_polygon(kFace, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
            expect_in_plane(gva::SegmentQuadInPlane, c);
            put_polygon(kFace, {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}});
            EXPECT_EQ(run(gva::SegmentQuadInPlane, c.s0, c.s1), c.code) << c.what << " (reversed)";
        }

        // A dart, concave at V2: a start inside the outline but beyond the line of V1V2 is not
        // inside; one on the inner side of every edge line is.
        put_polygon(kFace, {{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {0, 4, 0}});
        EXPECT_EQ(run(gva::SegmentQuadInPlane, {0.2f, 2, 0}, {0.2f, 2, 0}), 0u);
        EXPECT_EQ(run(gva::SegmentQuadInPlane, {0.4f, 0.3f, 0}, {0.4f, 0.3f, 0}), 4u);

        // V3 off the plane of V0, V1, V2 enters only through its projected coordinates.
        for (const float z : {0.0f, 7.0f}) {
            put_polygon(kFace, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, z}});
            EXPECT_EQ(run(gva::SegmentQuadInPlane, {1, 3, 0}, {1, 5, 0}), 4u);
            EXPECT_EQ(point(kOut), (Vec3f{1, 4, 0}));
        }

        // V0, V1, V2 on one line: a zero normal, so the projection keeps x and z.
        put_polygon(kFace, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {2, 5, 3}});
        EXPECT_EQ(run(gva::SegmentQuadInPlane, {2, 100, 1}, {2, 100, 1}), 4u);
        EXPECT_EQ(run(gva::SegmentQuadInPlane, {2, 1, 100}, {2, 1, 100}), 0u);
    }
}

// The plane handed to SegmentPlaneIntersect: normal first, then V0, the normal (V1 - V0) x
// (V2 - V0) left unnormalised.
TEST_F(SegmentFaceTest, FaceTestsBuildTheirPlaneNormalFirst) {
    struct Copy {
        GuestVa dst;
        Vec3f value;
    };
    for (const GuestVa routine : {gva::SegmentHitsQuad, gva::SegmentHitsTriangle}) {
        std::vector<Copy> copies;
        ScopedFake copy(gva::Vec3Copy, [&] {
            const GuestVa dst = load32(cpu.esp + 4), src = load32(cpu.esp + 8);
            copies.push_back({dst, point(src)});
            put_point(dst, point(src));
            answer_eax(dst);
            ret();
        });
        Vec3f plane_point{}, plane_normal{};
        ScopedFake plane(gva::SegmentPlaneIntersect, [&] {
            const GuestVa p = load32(cpu.esp + 12);
            plane_point = point(p + kPlanePoint);
            plane_normal = point(p + kPlaneNormal);
            answer_eax(0);
            ret();
        });
        put_polygon(kFace, {{1, 1, 1}, {3, 1, 1}, {1, 4, 1}, {0, 3, 1}});
        EXPECT_EQ(run(routine, {2, 2, 2}, {2, 2, 0}), 0u);
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(copies[0].dst + kPlanePoint, copies[1].dst + kPlaneNormal);
        EXPECT_EQ(copies[0].value, (Vec3f{0, 0, 6}));
        EXPECT_EQ(copies[1].value, (Vec3f{1, 1, 1}));
        EXPECT_EQ(plane_normal, (Vec3f{0, 0, 6}));
        EXPECT_EQ(plane_point, (Vec3f{1, 1, 1}));
        EXPECT_EQ(point(kOut), kUntouched);
    }
}

TEST_F(SegmentFaceTest, FaceTestsByPath) {
    // The square (0,0)-(4,4) and the triangle (0,0), (4,0), (0,4) at z = 0.
    const std::initializer_list<Vec3f> quad = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const std::initializer_list<Vec3f> tri = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    struct Case {
        const char* what;
        Vec3f s0, s1;
        uint32_t code;
        std::optional<Vec3f> out;
    };
    const Case cases[] = {
        {"crossing inside", {1, 1, 2}, {1, 1, -2}, 1, Vec3f{1, 1, 0}},
        {"crossing outside, the point kept", {5, 1, 2}, {5, 1, -2}, 0, Vec3f{5, 1, 0}},
        {"parallel, off the plane", {1, 1, 2}, {2, 1, 2}, 0, {}},
        {"stopping short", {1, 1, 2}, {1, 1, 1}, 0, {}},
        {"zero length off the plane", {1, 1, 2}, {1, 1, 2}, 0, {}},
        // In the plane, starting strictly inside and crossing an edge.
        {"in the plane from inside", {1, 1, 0}, {1, -1, 0}, 4, Vec3f{1, 0, 0}},
        {"in the plane from outside", {-1, 1, 0}, {1, 1, 0}, 1, Vec3f{0, 1, 0}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            for (const GuestVa routine : {gva::SegmentHitsQuad, gva::SegmentHitsTriangle}) {
                put_polygon(kFace, routine == gva::SegmentHitsQuad ? quad : tri);
                EXPECT_EQ(run(routine, c.s0, c.s1), c.code) << c.what;
                EXPECT_EQ(point(kOut), c.out.value_or(kUntouched)) << c.what;
                EXPECT_EQ(point(kAux), kUntouched) << c.what;
            }
        }
    }
}

// A zero normal sends every segment to the in-plane routine, which gets the caller's four
// arguments and whose code comes back as it stands.
TEST_F(SegmentFaceTest, ZeroNormalHandsTheCaseToTheInPlaneRoutine) {
    const struct {
        GuestVa routine, in_plane;
    } members[] = {{gva::SegmentHitsQuad, gva::SegmentQuadInPlane},
                   {gva::SegmentHitsTriangle, gva::SegmentTriangleInPlane}};
    for (const auto& m : members) {
        for (const uint32_t code : {0u, 1u, 4u, 0x55u}) {
            std::vector<uint32_t> args;
            ScopedFake in_plane(m.in_plane, [&] {
                for (unsigned i = 0; i < 4; ++i) args.push_back(load32(cpu.esp + 4 + 4 * i));
                answer_eax(code);
                ret();
            });
            put_polygon(kFace, {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {5, 5, 5}});
            EXPECT_EQ(run(m.routine, {7, 1, 3}, {-3, 8, 1}), code);
            EXPECT_EQ(args, (std::vector<uint32_t>{kOut, kAux, kSeg, kFace}));
        }
    }
}

// The quad accepts a crossing 0.001 beside its face, the triangle 1e-5 times twice its area.
TEST_F(SegmentFaceTest, ContainmentTolerances) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        put_polygon(kFace, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
        EXPECT_EQ(run(gva::SegmentHitsQuad, {4.0005f, 1, 1}, {4.0005f, 1, -1}), 1u);
        EXPECT_EQ(run(gva::SegmentHitsQuad, {4.002f, 1, 1}, {4.002f, 1, -1}), 0u);
        put_polygon(kFace, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        EXPECT_EQ(run(gva::SegmentHitsTriangle, {0.5f, -0.0005f, 1}, {0.5f, -0.0005f, -1}), 0u);
        EXPECT_EQ(run(gva::SegmentHitsTriangle, {0.5f, -0.000005f, 1}, {0.5f, -0.000005f, -1}), 1u);
    }
}

// The flat helpers against the x87 steps they stand for, value by value.
class FlatStepsTest : public MathTest {};

TEST_F(FlatStepsTest, EqualTheInlineX87Sequence) {
    std::mt19937 rng(173);
    std::uniform_real_distribution<float> coord(-8, 8);
    std::uniform_int_distribution<int> scale(-40, 40);
    const auto draw = [&] { return std::ldexp(coord(rng), scale(rng) / 8); };
    // Inputs at 0x500000 (a, b, s, t as x, y pairs), named values from 0x500100 on.
    constexpr GuestVa in = 0x500000, v = 0x500100;
    const auto sub = [](GuestVa out, GuestVa x, GuestVa y) {
        fld_f32(x);
        fsub(loadf32(y));
        fstp_f32(out);
    };
    const auto diff_of_products = [](GuestVa out, GuestVa a, GuestVa b, GuestVa c, GuestVa d) {
        fld_f32(a);
        fmul(loadf32(b));
        fld_f32(c);
        fmul(loadf32(d));
        fsubp(1);
        fstp_f32(out);
    };
    enum : GuestVa { Ax = v, Ay = v + 4, Bx = v + 8, By = v + 12, Cx = v + 16, Cy = v + 20, F = v + 24, D = v + 28,
                     E = v + 32, P = v + 36, R = v + 40, C = v + 44, S = v + 48 };
    const GuestVa ax_ = in, ay_ = in + 4, bx_ = in + 8, by_ = in + 12, sx = in + 16, sy = in + 20, tx = in + 24,
                  ty = in + 28;
    unsigned crossings = 0;
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (int i = 0; i < 20000; ++i) {
            for (unsigned k = 0; k < 8; ++k) guest_store<float>(in + 4 * k, i % 4 == 0 ? std::round(coord(rng)) : draw());
            const guest::flat::Point a{f(ax_), f(ay_)}, b{f(bx_), f(by_)}, s{f(sx), f(sy)}, t{f(tx), f(ty)};

            sub(Ax, bx_, ax_);
            sub(Ay, by_, ay_);
            sub(Bx, sx, tx);
            sub(By, sy, ty);
            sub(Cx, ax_, sx);
            sub(Cy, ay_, sy);
            diff_of_products(F, Ay, Bx, Ax, By);
            diff_of_products(D, By, Cx, Bx, Cy);
            diff_of_products(E, Ax, Cy, Ay, Cx);
            const float fv = f(F), dv = f(D), ev = f(E);
            const bool crosses = ((fv > 0 && dv >= 0 && dv <= fv) || (fv < 0 && dv <= 0 && dv >= fv)) &&
                                 (fv > 0 ? (ev >= 0 && ev <= fv) : (ev <= 0 && ev >= fv));
            const guest::flat::EdgeCrossing got = guest::flat::edge_crossing(a, b, s, t);
            ASSERT_EQ(got.crosses, crosses) << i;
            ASSERT_EQ(f32_bits(got.f), bits(F)) << i;
            if (crosses) {
                ++crossings;
                ASSERT_EQ(f32_bits(got.e), bits(E)) << i;
            }

            // p = b.y - a.y; r = -(b.x - a.x); c = (-p) a.x - r a.y; (p s.x + r s.y) + c.
            sub(P, by_, ay_);
            fld_f32(bx_);
            fsub(loadf32(ax_));
            fchs();
            fstp_f32(R);
            fld_f32(P);
            fchs();
            fmul(loadf32(ax_));
            fld_f32(R);
            fmul(loadf32(ay_));
            fsubp(1);
            fstp_f32(C);
            fld_f32(P);
            fmul(loadf32(sx));
            fld_f32(R);
            fmul(loadf32(sy));
            faddp(1);
            fadd(loadf32(C));
            fstp_f32(S);
            ASSERT_EQ(f32_bits(guest::flat::side_value(a, b, s)), bits(S)) << i;
        }
    }
    EXPECT_GT(crossings, 1000u);  // the crossing branch was exercised
}

}  // namespace
