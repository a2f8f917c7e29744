#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/math/geom_fixture.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(GeomSideTest, 0x02BD7A)
GUEST_EXTERN(HexahedronFromCorners, 0x06968C)
GUEST_EXTERN(LineProjectPoint, 0x06AF39)
GUEST_EXTERN(PlaneFromPoints, 0x06AEE0)
GUEST_EXTERN(PlaneFromTwoPoints, 0x06C094)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Scale, 0x06E672)

namespace guest {
void AbsF();
void Vec3Add();
void Vec3Sub();
}

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
// Unit lengths come from the fast inverse square root.
constexpr float kUnitTol = 1e-4f;
constexpr uint32_t kSentinel = 0x7FC0BEEFu;

const std::array<Vec3f, 8> kUnitCube = {
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};

class PlaneTest : public GeomTest {
protected:
    static void expect_vec_near(GuestVa va, const Vec3f& v, float tol, const char* what) {
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(f(va + 4 * i), v[i], tol) << what << " component " << i;
    }
    static void expect_vec_eq(GuestVa va, const Vec3f& v, const char* what) {
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(f(va + 4 * i), v[i]) << what << " component " << i;
    }
    // The fourth floats of the point and normal slots of a Plane record.
    static void mark_fourth_floats(GuestVa plane) {
        store32(plane + 12, kSentinel);
        store32(plane + 28, kSentinel);
    }
    static void expect_fourth_floats_kept(GuestVa plane) {
        EXPECT_EQ(bits(plane + 12), kSentinel);
        EXPECT_EQ(bits(plane + 28), kSentinel);
    }
};

TEST_F(PlaneTest, PlaneFromPointsNormalFollowsTheWinding) {
    struct Case {
        Vec3f b, c, normal;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}},
        {{1, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{2, 0, 0}, {5, 0, 0}, {0, 0, 0}},  // collinear: the normal stays zero
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_point(kRecA, {0, 0, 0});
            put_point(kRecB, c.b);
            put_point(kRecC, c.c);
            mark_fourth_floats(kRecOut);
            call_guest_v(gva::PlaneFromPoints, {kRecOut, kRecA, kRecB, kRecC});
            expect_vec_eq(kRecOut + kPlanePoint, {0, 0, 0}, "point");
            expect_vec_near(kRecOut + kPlaneNormal, c.normal, kUnitTol, "normal");
            expect_fourth_floats_kept(kRecOut);
        }
    }
    put_point(kRecB, {2, 0, 0});
    put_point(kRecC, {5, 0, 0});
    call_guest_v(gva::PlaneFromPoints, {kRecOut, kRecA, kRecB, kRecC});
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(bits(kRecOut + kPlaneNormal + 4 * i), 0u);
}

TEST_F(PlaneTest, PlaneProjectPointDropsPointsAlongTheStoredNormal) {
    struct Case {
        Vec3f normal, p, out;
        float distance;
    };
    const Case cases[] = {
        {{0, 0, 1}, {2, 3, -5}, {2, 3, 0}, 5},
        {{0, 0, 1}, {2, 3, 7}, {2, 3, 0}, 7},
        {{0, 0, 1}, {-4, 1, 0}, {-4, 1, 0}, 0},
        // A normal of length 2 doubles d and puts out 4 d away from p.
        {{0, 0, 2}, {2, 3, -5}, {2, 3, 15}, 10},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_plane(kRecB, {0, 0, 0}, c.normal);
            put_point(kRecA, c.p);
            store32(kRecOut + 12, kSentinel);
            EXPECT_EQ(call_guest_f(gva::PlaneProjectPoint, {kRecOut, kRecA, kRecB}), c.distance) << c.p[2];
            expect_vec_eq(kRecOut, c.out, "out");
            EXPECT_EQ(bits(kRecOut + 12), kSentinel);
            // out may be p.
            EXPECT_EQ(call_guest_f(gva::PlaneProjectPoint, {kRecA, kRecA, kRecB}), c.distance) << c.p[2];
            expect_vec_eq(kRecA, c.out, "out over p");
        }
    }
}

// The leaves run in place of their calls; a hook or fake at any one of them is still called,
// with the words the guest pushes, and the result comes out the same.
TEST_F(PlaneTest, PlaneProjectPointReachesEachLeafAtItsAddress) {
    put_plane(kRecB, {0, 0, 1}, {0, 0, 2});
    put_point(kRecA, {2, 3, -5});
    const double alone = call_guest_f(gva::PlaneProjectPoint, {kRecOut, kRecA, kRecB});
    EXPECT_EQ(alone, 12.0);
    // Each leaf with its argument words: d = (plane point - p) . n = 12, stored as a single and
    // pushed as its word.
    const uint32_t d = f32_bits(12.0f);
    struct Leaf {
        GuestVa va;
        std::vector<uint32_t> args;  // 0: a local of the frame, not checked
    };
    const Leaf leaves[] = {{gva::Vec3Sub, {0, kRecB + kPlanePoint, kRecA}},
                           {gva::Vec3Dot, {0, kRecB + kPlaneNormal}},
                           {gva::Vec3Scale, {0, kRecB + kPlaneNormal, d}},
                           {gva::Vec3Add, {kRecOut, 0, kRecA}},
                           {gva::AbsF, {d}}};
    for (const Leaf& leaf : leaves) {
        CallRecorder spy(leaf.va, static_cast<unsigned>(leaf.args.size()));
        put_vec(kRecOut, {0, 0, 0});
        EXPECT_EQ(call_guest_f(gva::PlaneProjectPoint, {kRecOut, kRecA, kRecB}), alone) << std::hex << leaf.va;
        expect_vec_eq(kRecOut, {2, 3, 19}, "out");
        ASSERT_EQ(spy.count(), 1u) << std::hex << leaf.va;
        const CallRecorder::Call& c = spy.calls()[0];
        EXPECT_EQ(c.return_va, gva::PlaneProjectPoint);
        for (size_t i = 0; i < leaf.args.size(); ++i) {
            if (leaf.args[i] != 0) {
                EXPECT_EQ(c.args[i], leaf.args[i]) << std::hex << leaf.va << " argument " << i;
            }
        }
    }
}

// An out laid over the argument slots of the routine's own call of Vec3Add (below the caller's
// stack): the first component written replaces Vec3Add's out slot, and the guest re-reads it, so
// the other two components go to the address it now holds. The same with Vec3Add called through
// the table.
TEST_F(PlaneTest, PlaneProjectPointOutOverItsAddsArgumentsFollowsTheSlot) {
    put_plane(kRecB, {0, 0, 1}, {0, 0, 2});
    put_point(kRecA, {2, 3, -5});
    // call_guest pushes three words and a return address; the routine's frame holds its saved ebp
    // and 36 bytes of locals; Vec3Add's out slot is 12 bytes below.
    const GuestVa out = cpu.esp - 16 - 40 - 12;
    const GuestVa moved = f32_bits(2.0f);  // where out's first component sends the other two
    for (int through_table = 0; through_table < 2; ++through_table) {
        SCOPED_TRACE(through_table ? "Vec3Add through the table" : "in place");
        test_guest_clear(moved, 16);
        std::unique_ptr<ScopedFake> add;
        if (through_table) add = std::make_unique<ScopedFake>(gva::Vec3Add, [] { pass_on(guest::Vec3Add); });
        EXPECT_EQ(call_guest_f(gva::PlaneProjectPoint, {out, kRecA, kRecB}), 12.0);
        EXPECT_EQ(bits(moved + 4), f32_bits(3.0f));
        EXPECT_EQ(bits(moved + 8), f32_bits(19.0f));
    }
}

// The words the routine and its leaves leave below the caller's stack (the frames, the locals),
// the registers AbsF leaves, ebp's second copy and the x87 register under the result are the
// guest's whether the leaves run in place (with the table intact, or with a slot of some other
// routine replaced) or AbsF is called through the table, under either precision.
TEST_F(PlaneTest, PlaneProjectPointLeavesTheGuestsFramesBelowTheStack) {
    put_plane(kRecB, {1, -2, 0.5f}, {0, 0.6f, 0.8f});
    put_point(kRecA, {2, 3, 0.05f});
    constexpr unsigned kWords = 20;  // call_guest's four words, then the 60 bytes of frames
    auto frames_after_call = [&] {
        for (unsigned i = 0; i < kWords; ++i) store32(cpu.esp - 4 * (i + 1), kSentinel);
        cpu.ebp_frame = kSentinel;
        const double d = call_guest_f(gva::PlaneProjectPoint, {kRecOut, kRecA, kRecB});
        std::vector<uint32_t> words{static_cast<uint32_t>(f32_bits(static_cast<float>(d))), cpu.eax, cpu.ecx,
                                    cpu.ebp_frame};
        const uint64_t below = std::bit_cast<uint64_t>(st(1));
        words.push_back(static_cast<uint32_t>(below));
        words.push_back(static_cast<uint32_t>(below >> 32));
        for (unsigned i = 0; i < 3; ++i) words.push_back(bits(kRecOut + 4 * i));
        for (unsigned i = 0; i < kWords; ++i) words.push_back(bits(cpu.esp - 4 * (i + 1)));
        return words;
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        const std::vector<uint32_t> in_place = frames_after_call();
        EXPECT_EQ(in_place[3], cpu.ebp) << pc;
        {
            ScopedFake other(gva::GeomSideTest, [] {});
            EXPECT_EQ(frames_after_call(), in_place) << pc << " with another slot replaced";
        }
        ScopedFake abs(gva::AbsF, [] { pass_on(guest::AbsF); });
        EXPECT_EQ(frames_after_call(), in_place) << pc;
    }
}

// A point or plane record laid over the routine's own locals (below the caller's stack): the
// guest's stores of the difference w and the scaled normal s change what it reads back from the
// records later (point's first two floats become w's last two; a plane whose normal lies on w
// gives d = w . w, and s lands on the plane's point). With the leaves in place the answers, out
// and the records afterwards are those with Vec3Sub called through the table, under either
// precision, and differ from those of records apart.
TEST_F(PlaneTest, PlaneProjectPointRecordsOverItsLocalsAreReadWhereTheGuestReads) {
    // call_guest pushes three words and a return address; w lies 20 bytes below that, s 36.
    const GuestVa w = cpu.esp - 16 - 20, s = cpu.esp - 16 - 36;
    struct Case {
        const char* what;
        GuestVa point, plane;
    };
    const Case cases[] = {{"point over w", w + 4, kRecB}, {"plane over s and w", kRecA, s}};
    auto run = [&](GuestVa point, GuestVa plane) {
        put_plane(plane, {1, -2, 0.5f}, {0, 0.6f, 0.8f});
        put_point(point, {2, 3, 0.05f});
        put_vec(kRecOut, {0, 0, 0});
        const double d = call_guest_f(gva::PlaneProjectPoint, {kRecOut, point, plane});
        std::vector<uint32_t> words{static_cast<uint32_t>(std::bit_cast<uint64_t>(d)),
                                    static_cast<uint32_t>(std::bit_cast<uint64_t>(d) >> 32)};
        for (GuestVa va : {kRecOut, point, plane, plane + kPlaneNormal})
            for (unsigned i = 0; i < 3; ++i) words.push_back(bits(va + 4 * i));
        return words;
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        const std::vector<uint32_t> apart = run(kRecA, kRecB);
        for (const Case& c : cases) {
            const std::vector<uint32_t> in_place = run(c.point, c.plane);
            EXPECT_NE(std::vector<uint32_t>(in_place.begin(), in_place.begin() + 5),
                      std::vector<uint32_t>(apart.begin(), apart.begin() + 5))
                << c.what << " " << pc;
            ScopedFake sub(gva::Vec3Sub, [] { pass_on(guest::Vec3Sub); });
            EXPECT_EQ(run(c.point, c.plane), in_place) << c.what << " " << pc;
        }
    }
}

// A stack whose frames would wrap below address 0, or an out, point or plane record that wraps at
// 4 GB (its last float, or the plane's normal, at address 0), gives the same results under either
// precision.
TEST_F(PlaneTest, PlaneProjectPointWithFramesOrRecordsThatWrap) {
    struct Case {
        const char* what;
        uint32_t esp;  // 0: the fixture's
        GuestVa out, point, plane;
    };
    const Case cases[] = {
        {"stack", 0x40, kRecOut, kRecA, kRecB},
        {"out", 0, 0xFFFFFFF8u, kRecA, kRecB},
        {"point", 0, kRecOut, 0xFFFFFFF8u, kRecB},
        {"plane", 0, kRecOut, kRecA, 0xFFFFFFF0u},
    };
    const uint32_t esp = cpu.esp;
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_plane(c.plane, {0, 0, 1}, {0, 0, 2});
            put_point(c.point, {2, 3, -5});
            put_vec(c.out, {0, 0, 0});
            if (c.esp != 0) cpu.esp = c.esp;
            EXPECT_EQ(call_guest_f(gva::PlaneProjectPoint, {c.out, c.point, c.plane}), 12.0) << c.what << " " << pc;
            cpu.esp = esp;
            expect_vec_eq(c.out, {2, 3, 19}, c.what);
        }
    }
}

TEST_F(PlaneTest, LineProjectPointFindsTheFootOnTheUnboundedLine) {
    struct Case {
        Vec3f a, b, p, out;
        float distance;
        bool exact;  // on the line: out is p and the distance the zero constant
    };
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {3, 4, 0}, {3, 0, 0}, 4, false},
        {{0, 0, 0}, {10, 0, 0}, {-2, 1, 0}, {-2, 0, 0}, 1, false},  // the foot lies before A
        {{0, 0, 0}, {10, 0, 0}, {14, 0, -2}, {14, 0, 0}, 2, false},  // and beyond B
        {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 0, 0}, 0, true},
        {{1, 2, 3}, {1, 2, 3}, {4, -5, 6}, {4, -5, 6}, 0, true},  // A = B: every point is on it
        {{1, 2, 3}, {1, 2, 3}, {-70, 8, 0}, {-70, 8, 0}, 0, true},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_segment(kRecB, c.a, c.b);
            put_point(kRecA, c.p);
            store32(kRecOut + 12, kSentinel);
            const double d = call_guest_f(gva::LineProjectPoint, {kRecOut, kRecA, kRecB, tol(1e-5f)});
            if (c.exact) {
                EXPECT_EQ(d, 0.0) << c.p[0];
                expect_vec_eq(kRecOut, c.out, "out");
            } else {
                EXPECT_NEAR(d, c.distance, 1e-3) << c.p[0];
                expect_vec_near(kRecOut, c.out, 1e-3f, "out");
            }
            EXPECT_EQ(bits(kRecOut + 12), kSentinel);
        }
    }
    // The on-line test measures |B - A| times the distance: 0.05 from a line of length 10 is on
    // it with tol 1.
    put_segment(kRecB, {0, 0, 0}, {10, 0, 0});
    put_point(kRecA, {3, 0.05f, 0});
    EXPECT_EQ(call_guest_f(gva::LineProjectPoint, {kRecOut, kRecA, kRecB, tol(1.0f)}), 0.0);
    expect_vec_eq(kRecOut, {3, 0.05f, 0}, "out");
}

TEST_F(PlaneTest, PlaneFromTwoPointsPassesThroughTheSecond) {
    struct Case {
        Vec3f a, b, normal;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 2}, {0, 0, 1}},
        {{3, 1, 0}, {0, 5, 0}, {-0.6f, 0.8f, 0}},
        {{1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        put_point(kRecA, c.a);
        put_point(kRecB, c.b);
        mark_fourth_floats(kRecOut);
        call_guest_v(gva::PlaneFromTwoPoints, {kRecOut, kRecA, kRecB});
        expect_vec_eq(kRecOut + kPlanePoint, c.b, "point");
        expect_vec_near(kRecOut + kPlaneNormal, c.normal, kUnitTol, "normal");
        expect_fourth_floats_kept(kRecOut);
    }
}

class HexBuilderTest : public PlaneTest {
protected:
    static void put_corners(GuestVa va, const std::array<Vec3f, 8>& corners) {
        for (unsigned k = 0; k < 8; ++k) put_point(va + kHexCornerStride * k, corners[k]);
    }
    static void expect_normals(GuestVa box, const Vec3f (&normals)[6]) {
        const uint32_t slots[6] = {128, 144, 160, 176, 192, 208};
        for (unsigned i = 0; i < 6; ++i) expect_vec_near(box + slots[i], normals[i], kUnitTol, "normal");
    }
    static constexpr GuestVa kCorners = kRecA, kBox = kRecC;
};

TEST_F(HexBuilderTest, UnitCubeAndItsMirrorGiveInwardAndOutwardNormals) {
    const Vec3f inward[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};
    const Vec3f outward[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    std::array<Vec3f, 8> mirror = kUnitCube;
    std::swap(mirror[1], mirror[3]);
    std::swap(mirror[5], mirror[7]);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        put_corners(kCorners, kUnitCube);
        call_guest_v(gva::HexahedronFromCorners, {kCorners, kBox});
        for (unsigned k = 0; k < 8; ++k) expect_vec_eq(kBox + 16 * k, kUnitCube[k], "corner");
        expect_normals(kBox, inward);
        put_point(kRecD, {0.5f, 0.5f, 0.5f});
        EXPECT_EQ(answer(gva::GeomSideTest, {kRecD, kBox}), 1u);
        put_point(kRecD, {1.1f, 0.5f, 0.5f});
        EXPECT_EQ(answer(gva::GeomSideTest, {kRecD, kBox}), 0u);

        put_corners(kCorners, mirror);
        call_guest_v(gva::HexahedronFromCorners, {kCorners, kBox});
        expect_normals(kBox, outward);
    }
}

TEST_F(HexBuilderTest, BuildsInPlaceAsApartAndCopiesInTheTitlesOrder) {
    // A slanted box, so every normal has several non-zero components.
    const std::array<Vec3f, 8> box = {
        {{0, 0, 0}, {2, 0.5f, 0}, {2.5f, 2, 0.25f}, {0.25f, 1.5f, 0}, {0.1f, 0.2f, 1}, {2.1f, 0.6f, 1.2f},
         {2.6f, 2.2f, 1.3f}, {0.3f, 1.7f, 1.1f}}};
    put_corners(kCorners, box);
    {
        CallRecorder copies(gva::Vec3Copy, 2);
        call_guest_v(gva::HexahedronFromCorners, {kCorners, kBox});
        const unsigned order[8] = {0, 1, 3, 2, 4, 5, 7, 6};
        ASSERT_EQ(copies.count(), 8u);
        for (unsigned i = 0; i < 8; ++i) {
            EXPECT_EQ(copies.calls()[i].args[0], kBox + 16 * order[i]) << i;
            EXPECT_EQ(copies.calls()[i].args[1], kCorners + 16 * order[i]) << i;
        }
    }
    const std::vector<uint32_t> apart = words(kBox, kHexahedronSize / 4);
    call_guest_v(gva::HexahedronFromCorners, {kCorners, kCorners});
    EXPECT_EQ(words(kCorners, kHexahedronSize / 4), apart);
}
}  // namespace
