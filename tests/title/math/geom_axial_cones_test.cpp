#include <cmath>
#include <optional>

#include "tests/title/math/axial_fixture.h"
#include "tests/title/math/geom_model.h"
#include "title/math/geom_axial.h"
#include "title/math/math_names.h"

GUEST_EXTERN(LineTaperedSegmentIntersect, 0x02878E)
GUEST_EXTERN(RayPlaneIntersect, 0x03CB4E)
GUEST_EXTERN(RayTruncatedConeIntersect, 0x0308C4)
GUEST_EXTERN(SegmentTruncatedConeIntersect, 0x03135A)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};

class ConeTest : public AxialTest {
protected:
    // The cone of most cases: P0 at the origin, P1 (0, 0, 4), radius 2 shrinking to 1, so the
    // apex is at (0, 0, 8) and D = P1 - apex = (0, 0, -4) lies along z (no frame).
    static void standard_cone() { put_cone(kShape, {0, 0, 0}, {0, 0, 4}, 2, 1); }
    struct Expect {
        uint32_t code;
        std::optional<Vec3f> first, second;  // none: not checked
    };
    static void check(GuestVa routine, const Vec3f& a, const Vec3f& b, const Expect& e, const std::string& what) {
        EXPECT_EQ(edge_test(routine, a, b), e.code) << what;
        if (e.first) expect_near(kOut1, *e.first, what + " first");
        if (e.second) expect_near(kOut2, *e.second, what + " second");
    }
};

TEST_F(ConeTest, ApexWhereTheRadiusReachesZero) {
    const GuestVa w = 0x00500000, len = w + 16, k = w + 20, apex = w + 32;
    struct Case {
        float r0, r1;
        Vec3f apex;
    };
    const Case cases[] = {{2, 1, {0, 0, 8}}, {1, 2, {0, 0, -4}}, {0, 2, {0, 0, 0}}, {3, 1, {0, 0, 6}}};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        const X87Model x{pc == kPcSingle, 0.0f};
        for (const Case& c : cases) {
            put_cone(kShape, {0, 0, 0}, {0, 0, 4}, c.r0, c.r1);
            {
                guest::HostRoutine rt;
                guest::axial::apex(rt, kTestReturn, kShape, w, len, k, apex);
            }
            // (r0 (-len)) / (r0 - r1) on the stored length.
            EXPECT_EQ(f(k), X87Model::s(x.r(x.r(-double(f(len)) * c.r0) / x.r(double(c.r0) - c.r1)))) << c.r0;
            expect_near(apex, c.apex, "apex", 0.02f);
        }
    }
}

TEST_F(ConeTest, SegmentCases) {
    struct Case {
        const char* what;
        Vec3f a, b;
        Expect e;
    };
    const Case cases[] = {
        {"two side crossings", {-3, 0, 2}, {3, 0, 2}, {1, Vec3f{-1.5f, 0, 2}, Vec3f{1.5f, 0, 2}}},
        {"only the second a crossing within the edge", {0, 0, 2}, {3, 0, 2}, {2, Vec3f{1.5f, 0, 2}, Vec3f{1.5f, 0, 2}}},
        {"only the first", {-3, 0, 2}, {0, 0, 2}, {2, Vec3f{-1.5f, 0, 2}, Vec3f{-1.5f, 0, 2}}},
        {"pointing away", {2, 0, 2}, {3, 0, 2}, {0, {}, {}}},
        // The end cap crossing (-0.75, 0, 4): D . X = -16, refused, so the first point twice.
        {"leaving through the end cap above the origin", {-3, 0, 1}, {0, 0, 5}, {2, Vec3f{-1.125f, 0, 3.5f}, Vec3f{-1.125f, 0, 3.5f}}},
        {"missing", {-3, 5, 2}, {3, 5, 2}, {0, {}, {}}},
    };
    for (float k : {0.0f, 0.01f}) {
        set_k(kEndPlaneK, k);
        for (uint16_t pc : kPrecisions) {
            cpu.x87_control = pc;
            for (const Case& c : cases) {
                standard_cone();
                check(gva::SegmentTruncatedConeIntersect, c.a, c.b, c.e, c.what);
                EXPECT_EQ(f(kShape + kTaperedRadiusStart), 0.0f) << c.what;
            }
            standard_cone();
            EXPECT_EQ(edge_test(gva::SegmentTruncatedConeIntersect, {-0.5f, 0, 1}, {0.5f, 0, 1}), 4u);
            EXPECT_TRUE(untouched(kOut1) && untouched(kOut2));
            EXPECT_EQ(f(kShape + kTaperedRadiusStart), 2.0f) << "the pre-tests come before the start radius is cleared";
            // The same cone below the origin: X = (-0.75, 0, -6) has D . X = 24 > 0.
            put_cone(kShape, {0, 0, -10}, {0, 0, -6}, 2, 1);
            check(gva::SegmentTruncatedConeIntersect, {-3, 0, -9}, {0, 0, -5},
                  {1, Vec3f{-1.125f, 0, -6.5f}, Vec3f{-0.75f, 0, -6}}, "leaving through the end cap below the origin");
        }
    }
}

TEST_F(ConeTest, SecondPointTableForBothFirstMissingValues) {
    // The plane tests answered by the test: X below the origin passes both side tests (D . X > 0
    // at the end cap, nD . X < 0 at the start cap), above it fails them.
    const Vec3f low{0.1f, 0, -1}, high{0.1f, 0, 1};
    const Vec3f f0_end_a{-3, 0, 1}, f0_end_b{0, 0, 5};        // first between, s1 in [0, 1]
    const Vec3f f1_end_a{-6, 0, -3}, f1_end_b{-3, 0, 1};      // first between, s1 beyond the edge
    const Vec3f f0_start_a{-3, 0, 3}, f0_start_b{0, 0, -1};
    const Vec3f f1_start_a{-6, 0, 7}, f1_start_b{-3, 0, 3};
    struct Case {
        const char* what;
        Vec3f a, b;
        std::vector<Answer> planes;
        uint32_t code;
        bool second_is_x;
    };
    const Case cases[] = {
        {"end, crossed, side holds, fm 0", f0_end_a, f0_end_b, {{1, low}}, 1, true},
        {"end, crossed, side fails, fm 0", f0_end_a, f0_end_b, {{1, high}}, 2, false},
        {"end, not crossed, fm 0", f0_end_a, f0_end_b, {{0, {}}}, 0, false},
        {"end, in the plane, fm 0", f0_end_a, f0_end_b, {{4, {}}}, 0, false},
        {"start, crossed, side holds, fm 0", f0_start_a, f0_start_b, {{1, low}}, 1, true},
        {"start, crossed, side fails, fm 0", f0_start_a, f0_start_b, {{1, high}}, 2, false},
        {"start, not crossed, fm 0", f0_start_a, f0_start_b, {{0, {}}}, 0, false},
        {"end, crossed, side holds, fm 1", f1_end_a, f1_end_b, {{1, low}}, 1, true},
        {"end, crossed, side fails, fm 1", f1_end_a, f1_end_b, {{1, high}}, 4, false},
        {"end, not crossed, fm 1", f1_end_a, f1_end_b, {{0, {}}}, 4, false},
        {"start, crossed, side holds, fm 1", f1_start_a, f1_start_b, {{1, low}}, 1, true},
        {"start, crossed, side fails, fm 1", f1_start_a, f1_start_b, {{1, high}}, 4, false},
        {"start, not crossed, fm 1", f1_start_a, f1_start_b, {{0, {}}}, 4, false},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            standard_cone();
            fake_answers(gva::SegmentPlaneIntersect, c.planes);
            const uint32_t code = edge_test(gva::SegmentTruncatedConeIntersect, c.a, c.b);
            EXPECT_EQ(code, c.code) << c.what;
            EXPECT_EQ(answered(), c.planes.size()) << c.what;
            if (c.second_is_x) expect_near(kOut2, c.planes[0].first.value(), c.what);
            if (code == 2) { EXPECT_EQ(vec(kOut1), vec(kOut2)) << c.what; }
        }
        // Beyond both planes: with the threshold at 10 no point of this cone lies between them.
        set_k(kEndPlaneK, 10);
        standard_cone();
        fake_answers(gva::SegmentPlaneIntersect, {});
        EXPECT_EQ(edge_test(gva::SegmentTruncatedConeIntersect, {-3, 0, 2}, {3, 0, 2}), 0u);
        // The first point beyond the end by that threshold (z > 2.5), accepted at the cap; the
        // second beyond both (1.5 < z < 2.5).
        standard_cone();
        fake_answers(gva::SegmentPlaneIntersect, {{1, low}});
        EXPECT_EQ(edge_test(gva::SegmentTruncatedConeIntersect, {-3, 0, 3.2f}, {3, 0, 1.8f}), 0u);
        EXPECT_EQ(answered(), 1u);
        expect_near(kOut1, low, "first at the cap");
        set_k(kEndPlaneK, 0);
    }
}

TEST_F(ConeTest, SideValuesChangeSignWithTheApex) {
    // r0 < r1 puts the apex behind P0 and D along P0 -> P1: between the planes both values are
    // negative, so with a threshold of 0 nothing lies between them.
    put_cone(kShape, {0, 0, 0}, {0, 0, 4}, 1, 2);
    EXPECT_EQ(edge_test(gva::SegmentTruncatedConeIntersect, {-3, 0, 2}, {3, 0, 2}), 0u);
    set_k(kEndPlaneK, -100);
    put_cone(kShape, {0, 0, 0}, {0, 0, 4}, 1, 2);
    EXPECT_EQ(edge_test(gva::SegmentTruncatedConeIntersect, {-3, 0, 2}, {3, 0, 2}), 1u);
    expect_near(kOut1, {-1.5f, 0, 2}, "first");
    expect_near(kOut2, {1.5f, 0, 2}, "second");
}

TEST_F(ConeTest, OneRecordKeepsItsClearedStartRadius) {
    // A quad's edges through one record, as the chain drivers pass it, against the same edges
    // through a record written with r0 = 0.0 from the start.
    const Vec3f quad[4] = {{-3, -0.5f, 2}, {3, -0.5f, 2}, {3, 0.5f, 3.5f}, {-3, 0.5f, 3.5f}};
    set_k(kEndPlaneK, -100);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        std::vector<std::vector<uint32_t>> shared, fresh;
        standard_cone();
        for (unsigned i = 0; i < 4; ++i) {
            const uint32_t code = edge_test(gva::SegmentTruncatedConeIntersect, quad[i], quad[(i + 1) % 4]);
            EXPECT_EQ(f(kShape + kTaperedRadiusStart), 0.0f);
            std::vector<uint32_t> r = words(kOut1, 3);
            const std::vector<uint32_t> second = words(kOut2, 3);
            r.insert(r.end(), second.begin(), second.end());
            r.push_back(code);
            shared.push_back(r);
        }
        for (unsigned i = 1; i < 4; ++i) {
            put_cone(kShape, {0, 0, 0}, {0, 0, 4}, 0, 1);
            const uint32_t code = edge_test(gva::SegmentTruncatedConeIntersect, quad[i], quad[(i + 1) % 4]);
            std::vector<uint32_t> r = words(kOut1, 3);
            const std::vector<uint32_t> second = words(kOut2, 3);
            r.insert(r.end(), second.begin(), second.end());
            r.push_back(code);
            EXPECT_EQ(shared[i], r) << "edge " << i;
        }
        // The first edge answered for the cone the record described: 1.5 at z = 2.
        EXPECT_EQ(shared[0][6], 1u);
        EXPECT_NEAR(f32_from_bits(shared[0][0]), -std::sqrt(2.0f), 2e-3f);
    }
}

// ---------------------------------------------------------------------------------------
TEST_F(ConeTest, RayApexCaseClipsBothPointsWhateverTheClipsAnswer) {
    // Along the axis from above: a double root at the apex (0, 0, 8).
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        standard_cone();
        check(gva::RayTruncatedConeIntersect, {0, 0, 12}, {0, 0, 11}, {1, Vec3f{0, 0, 0}, Vec3f{0, 0, 4}}, "clipped");
    }
    fake_answers(gva::RayPlaneIntersect, {{0, {}}, {0, {}}});
    standard_cone();
    check(gva::RayTruncatedConeIntersect, {0, 0, 12}, {0, 0, 11}, {1, Vec3f{0, 0, 8}, Vec3f{0, 0, 8}}, "refused");
    ASSERT_EQ(answered(), 2u);
}

TEST_F(ConeTest, RayCases) {
    struct Case {
        const char* what;
        Vec3f a, b;
        Expect e;
    };
    const Case cases[] = {
        {"both beyond the end plane", {-3, 0, 5}, {3, 0, 5}, {0, Vec3f{-0.75f, 0, 5}, Vec3f{0.75f, 0, 5}}},
        {"s1 < E4 <= s2: both the crossing at s2", {0, 0, 2}, {3, 0, 2}, {1, Vec3f{1.5f, 0, 2}, Vec3f{1.5f, 0, 2}}},
        {"between, in order", {-3, 0, 2}, {3, 0, 2}, {1, Vec3f{-1.5f, 0, 2}, Vec3f{1.5f, 0, 2}}},
        {"out1 beyond B, its plane behind the start", {2.45f, 0, 1}, {3.4f, 0, 0}, {1, Vec3f{-0.875f, 0, 4.5f}, Vec3f{1.5f, 0, 2}}},
        {"out1 beyond B, out2 beyond A, from between", {0.75f, 0, 2}, {1.25f, 0, 1}, {2, Vec3f{1.75f, 0, 0}, Vec3f{1.75f, 0, 0}}},
        {"out1 clipped onto B", {-1.5f, 0, 6}, {-0.75f, 0, 5}, {1, Vec3f{0, 0, 4}, Vec3f{1.5f, 0, 2}}},
        {"out1 clipped onto A", {-3.5f, 0, -2}, {-2.25f, 0, -1}, {1, Vec3f{-1, 0, 0}, Vec3f{1.5f, 0, 2}}},
    };
    set_k(kParamK, 0);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            standard_cone();
            check(gva::RayTruncatedConeIntersect, c.a, c.b, c.e, c.what);
            EXPECT_EQ(f(kShape + kTaperedRadiusStart), 0.0f) << c.what;
        }
        standard_cone();
        EXPECT_EQ(edge_test(gva::RayTruncatedConeIntersect, {-3, 5, 2}, {3, 5, 2}), 0u);
        EXPECT_TRUE(untouched(kOut1) && untouched(kOut2));
    }
}

TEST_F(ConeTest, RayClippingTableRowByRow) {
    // The clips answered by the test without moving the points: the copies show the path.
    // Steep rays through the whole cone: downwards out1 lies beyond B and out2 beyond A (steps
    // 10a and 10d), upwards out1 beyond A and out2 beyond B (10b and 10c).
    struct Case {
        const char* what;
        Vec3f a, b;
        std::vector<Answer> clips;
        uint32_t code;
        int same;  // 0 both kept, 1 out2 = out1, 2 out1 = out2
    };
    const Case cases[] = {
        {"10a and 10d succeed", {-1.2f, 0, 9.5f}, {-0.9f, 0, 8.5f}, {{1, {}}, {1, {}}}, 1, 0},
        {"10a succeeds, 10d fails", {-1.2f, 0, 9.5f}, {-0.9f, 0, 8.5f}, {{1, {}}, {0, {}}}, 2, 1},
        {"10a in the plane, 10d fails", {-1.2f, 0, 9.5f}, {-0.9f, 0, 8.5f}, {{4, {}}, {0, {}}}, 2, 1},
        {"10a fails, 10d", {-1.2f, 0, 9.5f}, {-0.9f, 0, 8.5f}, {{0, {}}, {1, {}}}, 2, 2},
        {"10b and 10c succeed", {-4.4f, 0, -5}, {-3.9f, 0, -4}, {{1, {}}, {1, {}}}, 1, 0},
        {"10b succeeds, 10c fails", {-4.4f, 0, -5}, {-3.9f, 0, -4}, {{1, {}}, {0, {}}}, 2, 1},
        {"10b fails, 10c", {-4.4f, 0, -5}, {-3.9f, 0, -4}, {{0, {}}, {1, {}}}, 2, 2},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            standard_cone();
            fake_answers(gva::RayPlaneIntersect, c.clips);
            const uint32_t code = edge_test(gva::RayTruncatedConeIntersect, c.a, c.b);
            EXPECT_EQ(code, c.code) << c.what;
            EXPECT_EQ(answered(), c.clips.size()) << c.what;
            if (c.same == 0) { EXPECT_NE(vec(kOut1), vec(kOut2)) << c.what; }
            if (c.same != 0) { EXPECT_EQ(vec(kOut1), vec(kOut2)) << c.what; }
        }
    }
}

// ---------------------------------------------------------------------------------------
class TaperTest : public ConeTest {
protected:
    void SetUp() override {
        ConeTest::SetUp();
        put_cone(kShape, {0, 0, 1}, {0, 0, 2}, 1, 2);  // apex at the origin: x^2 + y^2 = z^2
    }
    void line(const Vec3f& a, const Vec3f& b, const Expect& e, const std::string& what, bool writes = true) {
        const auto record = words(kShape, 10);
        check(gva::LineTaperedSegmentIntersect, a, b, e, what);
        if (!writes) { EXPECT_TRUE(untouched(kOut1) && untouched(kOut2)) << what; }
        EXPECT_EQ(words(kShape, 10), record) << what;
    }
};

TEST_F(TaperTest, LineCases) {
    for (float k : {0.0f, 0.3f}) {
        set_k(kEndPlaneK, k);
        for (uint16_t pc : kPrecisions) {
            cpu.x87_control = pc;
            put_cone(kShape, {0, 0, 1}, {0, 0, 2}, 1, 2);
            line({-3, 0, 1.5f}, {3, 0, 1.5f}, {1, Vec3f{1.5f, 0, 1.5f}, Vec3f{-1.5f, 0, 1.5f}}, "across");
            line({-5, 0, 3}, {5, 0, 3}, {0, Vec3f{3, 0, 3}, Vec3f{-3, 0, 3}}, "above the end cap");
            line({-1, 0, 0.5f}, {1, 0, 0.5f}, {0, {}, {}}, "below the start cap");
            line({-3, 5, 1.5f}, {3, 5, 1.5f}, {0, {}, {}}, "missing", false);
            line({0, 0, -1}, {0, 0, 3}, {1, Vec3f{0, 0, 1}, Vec3f{0, 0, 0}}, "through the apex");
            line({5, 0, -1}, {5, 0, 3}, {1, Vec3f{5, 0, -5}, Vec3f{5, 0, 5}}, "on both nappes");
            line({-3, 0, 0}, {-2, 0, 1}, {1, Vec3f{-1.5f, 0, 1.5f}, Vec3f{-1.5f, 0, 1.5f}}, "along a generator: one root");
            // Turned to lie along y and along x.
            put_cone(kShape, {0, 1, 0}, {0, 2, 0}, 1, 2);
            line({-3, 1.5f, 0}, {3, 1.5f, 0}, {1, Vec3f{1.5f, 1.5f, 0}, Vec3f{-1.5f, 1.5f, 0}}, "along y");
            line({-5, 3, 0}, {5, 3, 0}, {0, {}, {}}, "along y, above the end cap");
            put_cone(kShape, {1, 0, 0}, {2, 0, 0}, 1, 2);
            line({1.5f, -3, 0}, {1.5f, 3, 0}, {1, Vec3f{1.5f, 1.5f, 0}, Vec3f{1.5f, -1.5f, 0}}, "along x");
        }
    }
}

TEST_F(TaperTest, ZeroStartRadiusKeepsTheApexInOut1) {
    put_cone(kShape, {0, 0, 2}, {0, 0, 3}, 0, 1);  // the apex is S0
    line({0, 0, -1}, {0, 0, 3}, {1, Vec3f{0, 0, 2}, Vec3f{0, 0, 2}}, "through the apex at S0");
}
}  // namespace
