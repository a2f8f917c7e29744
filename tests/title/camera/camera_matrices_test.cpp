// The camera node matrices: the title camera's from the block's points (UpdateCameraMatrix) and a
// camera view's from its state (AimCameraView). Their fixed axes for zero-length vectors, the NaN
// fall-back, the world offset, the rows' fourth words, and agreement bit for bit with plain C++
// that rounds every product, sum and difference to single precision.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;

// The reference: float arithmetic, one rounding per operation (the build contracts nothing).
Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f add(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
// The operand order fixes the handedness: (0, 1, 0) x (0, 0, 1) gives (1, 0, 0), so up cross
// forward is right, and swapping the operands would negate the result.
Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The length is compared for equality, with no tolerance, so a nearly zero vector is still
// normalised. A NaN length equals nothing, so such a vector also goes on to the normalise and its
// NaN reaches the caller's row.
Vec3f unit_or(const Vec3f& v, float k0, const Vec3f& fixed) {
    return exact_length(v) == k0 ? fixed : exact_normalise(v);
}

// The first three words of each matrix row, in row order: right, up, forward, position. The fourth
// words are checked apart, in expect_rows.
struct Rows {
    Vec3f r, u, d, p;
};
// Right and up from a unit forward d and an up vector h.
Rows axes(const Vec3f& h, const Vec3f& d, const Vec3f& p, float k0) {
    // The up vector need not have unit length or stand at a right angle to d, since the product is
    // normalised here and the up row is derived afresh from d and r.
    const Vec3f r = unit_or(cross(h, d), k0, {1, 0, 0});
    // This uses r after its fall-back. With d = (0, 1, 0) and h along it, r is the fixed (1, 0, 0)
    // and up comes out as (0, 0, -1).
    const Vec3f u = unit_or(cross(d, r), k0, {0, 1, 0});
    return {r, u, d, p};
}
// The camera stands at a, looks towards b and takes c as its up vector. The offset goes into the
// position row alone, after the direction has been taken from the points without it.
Rows update_reference(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& offset, float k0) {
    const Vec3f d = unit_or(sub(b, a), k0, {0, 0, 1});
    Rows m = axes(c, d, add(a, offset), k0);
    // The test runs on the finished rows, so a NaN in the offset, which touches the position
    // alone, still replaces the three good axes with the identity's.
    for (const Vec3f* v : {&m.r, &m.u, &m.d, &m.p})
        if (std::isnan(v->x) || std::isnan(v->y) || std::isnan(v->z)) return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    return m;
}
// Differs from the title camera's reference in three ways: a look-at of length k0 is replaced by
// the point (0, 0, -1) before the eye is subtracted, the fixed forward points down -z instead of
// +z, and a NaN is left in the rows.
Rows aim_reference(const Vec3f& eye, const Vec3f& look, const Vec3f& up, const Vec3f& offset, float k0) {
    const Vec3f t = exact_length(look) == k0 ? Vec3f{0, 0, -1} : look;
    const Vec3f d = unit_or(sub(t, eye), k0, {0, 0, -1});
    return axes(up, d, add(eye, offset), k0);
}

class CameraMatricesTest : public CameraTest {
protected:
    // Put in the fourth word of each row before a call and expected there afterwards, which shows
    // that the routines write three words a row and not four.
    static constexpr uint32_t kKeep = 0xDEADBEEF;
    GuestVa camera = 0;

    void SetUp() override {
        CameraTest::SetUp();
        camera = make_title_camera();
        // Has to be a view other than 0, because in view 0 the update leaves the title camera's
        // matrix alone.
        store32(kView, kStartView);
        mark_fourth_words(camera);
    }
    static void mark_fourth_words(GuestVa view) {
        for (uint32_t r = 0; r < 4; ++r) store32(node_cell(view, r, 3), kKeep);
    }
    static void set_points(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
        store_vec(kPointA, a);
        store_vec(kPointB, b);
        store_vec(kPointC, c);
    }
    static Rows rows(GuestVa view) {
        const auto row = [view](uint32_t r) { return load_vec(node_cell(view, r, 0)); };
        return {row(0), row(1), row(2), row(3)};
    }
    // Compares bit patterns, not float values, so 0 and -0 count as different and a last-bit
    // rounding difference fails.
    static void expect_rows(GuestVa view, const Rows& want, const char* what) {
        const Rows got = rows(view);
        EXPECT_EQ(words(got.r), words(want.r)) << what << " right";
        EXPECT_EQ(words(got.u), words(want.u)) << what << " up";
        EXPECT_EQ(words(got.d), words(want.d)) << what << " forward";
        EXPECT_EQ(words(got.p), words(want.p)) << what << " position";
        for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(load32(node_cell(view, r, 3)), kKeep) << what << " row " << r;
    }
    void update() { call_guest_v(gva::UpdateCameraMatrix, {kBlock}); }
    void aim(GuestVa s) { call_guest_v(gva::AimCameraView, {s}); }
    // The matrix marked changed, then its node dirty, once each.
    void expect_marks(GuestVa view) {
        // Needs exactly one matrix write in the log: a second update or aim without a clear would
        // add another pair of calls and the order would no longer match. The assert also guards
        // the two [0] lookups below it.
        const GuestVa node = load32(view + kViewNode);
        ASSERT_EQ(order_of({gva::EngMatrixMarkChanged, gva::EngNodeMarkDirty}),
                  (std::vector<GuestVa>{gva::EngMatrixMarkChanged, gva::EngNodeMarkDirty}));
        EXPECT_EQ(log.calls_of(gva::EngMatrixMarkChanged)[0].arg[0], node + kNodeMatrix);
        EXPECT_EQ(log.calls_of(gva::EngNodeMarkDirty)[0].arg[0], node);
    }
};

TEST_F(CameraMatricesTest, TheFreeCameraOwnsTheMatrixInViewZero) {
    store32(kView, 0);
    set_points({1, 2, 3}, {4, 5, 6}, {0, 1, 0});
    const Rows before = rows(camera);
    update();
    expect_rows(camera, before, "view 0");
    EXPECT_EQ(log.count(gva::EngMatrixMarkChanged), 0u);
    EXPECT_EQ(log.count(gva::EngNodeMarkDirty), 0u);
}

TEST_F(CameraMatricesTest, ZeroLengthAxesOfTheTitleCamera) {
    // The length test is an exact compare with the title's constant, whatever it holds.
    storef32(kZero, 5.0f);
    // With the forward fixed at (0, 0, 1), the position still takes the offset: (1 + 10, 2 + 20, 3
    // + 30) = (11, 22, 33).
    store_vec(kWorld + kWorldOffset, {10, 20, 30});
    set_points({1, 2, 3}, {4, 6, 3}, {0, 1, 0});  // B - A has length 5 exactly
    update();
    expect_rows(camera, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {11, 22, 33}}, "zero forward");
    expect_marks(camera);

    // Back to a true zero, so the cases below reach the fixed axes through cross products of
    // parallel vectors.
    storef32(kZero, 0.0f);
    store_vec(kWorld + kWorldOffset, {0, 0, 0});
    // Up along the forward direction: no right; up from forward and right.
    set_points({0, 0, 0}, {0, 10, 0}, {0, 3, 0});
    update();
    expect_rows(camera, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}}, "zero right");
    // Forward along x as well: right and up are both fixed.
    set_points({0, 0, 0}, {7, 0, 0}, {5, 0, 0});
    // Up (5, 0, 0) cross forward (1, 0, 0) is zero, so right becomes (1, 0, 0). That again lies
    // along forward, so the second product is zero too and up becomes (0, 1, 0).
    update();
    expect_rows(camera, {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}}, "zero up");
}

TEST_F(CameraMatricesTest, ANaNGivesTheIdentityAtTheOrigin) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Where the NaN enters, and how many of the twelve values (R, U, D, E) are tested up to it.
    const struct {
        const char* what;
        Vec3f a, b, c, offset;
        // The routine stops at the first NaN. The nine axis values come before the position, so a
        // NaN in the offset's x is found by test 9 + 1 = 10 and one in its z by test 12.
        unsigned tests;
    } cases[] = {
        {"up vector", {0, 0, 0}, {0, 0, 10}, {nan, 1, 0}, {0, 0, 0}, 1},
        {"eye", {nan, 0, 0}, {0, 0, 10}, {0, 1, 0}, {0, 0, 0}, 1},
        {"world offset x", {0, 0, 0}, {0, 0, 10}, {0, 1, 0}, {nan, 0, 0}, 10},
        {"world offset z", {0, 0, 0}, {0, 0, 10}, {0, 1, 0}, {0, 0, nan}, 12},
        {"none", {1, 2, 3}, {0, 0, 10}, {0, 1, 0}, {0, 0, 0}, 12},
    };
    // The argument is a double passed as two 32-bit words, the low one first, so they are joined
    // again before the test.
    log.fake(gva::CrtIsNan, [](const CallLog::Call& call) {
        const uint64_t w = uint64_t{call.arg[1]} << 32 | call.arg[0];
        return std::isnan(std::bit_cast<double>(w)) ? 1u : 0u;
    });
    for (const auto& c : cases) {
        log.clear();
        set_points(c.a, c.b, c.c);
        store_vec(kWorld + kWorldOffset, c.offset);
        update();
        EXPECT_EQ(log.count(gva::CrtIsNan), c.tests) << c.what;
        expect_rows(camera, update_reference(c.a, c.b, c.c, c.offset, 0.0f), c.what);
        // Twelve tests happen both when the last value is the NaN and when there is none, so the
        // count alone can't pick out the identity cases; the offset's z settles it.
        if (c.tests < 12 || std::isnan(c.offset.z))
            expect_rows(camera, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, c.what);
    }
}

TEST_F(CameraMatricesTest, TheWorldOffsetMovesOnlyThePosition) {
    set_points({100, 50, -30}, {-20, 0, 40}, {0.1f, 1, 0.2f});
    store_vec(kWorld + kWorldOffset, {0, 0, 0});
    update();
    const Rows plain = rows(camera);
    store_vec(kWorld + kWorldOffset, {-250, 12.5f, 1000});
    update();
    const Rows moved = rows(camera);
    EXPECT_EQ(words(moved.r), words(plain.r));
    EXPECT_EQ(words(moved.u), words(plain.u));
    EXPECT_EQ(words(moved.d), words(plain.d));
    EXPECT_EQ(moved.p, (Vec3f{100 - 250, 50 + 12.5f, -30 + 1000}));
    // The block's points are read, never written.
    EXPECT_EQ(load_vec(kPointA), (Vec3f{100, 50, -30}));
    EXPECT_EQ(load_vec(kPointB), (Vec3f{-20, 0, 40}));
}

TEST_F(CameraMatricesTest, WithoutTitleCameraOrWorld) {
    // No world: the offset is (0, 0, 0).
    world = 0;
    set_points({3, 4, 5}, {3, 4, 50}, {0, 1, 0});
    update();
    expect_rows(camera, update_reference({3, 4, 5}, {3, 4, 50}, {0, 1, 0}, {0, 0, 0}, 0.0f), "no world");
    EXPECT_EQ(rows(camera).p, (Vec3f{3, 4, 5}));

    // No title camera: nothing is asked or written.
    store32(kTitleCamera, 0);
    // The update without a world has left its calls in the log; they must go before the log can be
    // expected to be empty.
    log.clear();
    update();
    EXPECT_TRUE(log.calls().empty());
}

TEST_F(CameraMatricesTest, RandomPointsAgreeWithTheReference) {
    // A fixed seed repeats the same points on each run, so a failing case can be reproduced.
    std::mt19937 rng(281);
    std::uniform_real_distribution<float> coord(-2000.0f, 2000.0f), unit(-1.0f, 1.0f);
    for (int n = 0; n < 300; ++n) {
        const Vec3f a{coord(rng), coord(rng), coord(rng)}, b{coord(rng), coord(rng), coord(rng)},
            c{unit(rng), unit(rng), unit(rng)}, offset{coord(rng), coord(rng), coord(rng)};
        set_points(a, b, c);
        store_vec(kWorld + kWorldOffset, offset);
        update();
        expect_rows(camera, update_reference(a, b, c, offset, 0.0f), "random");
        if (HasFailure()) break;
    }
}

// The camera views.
class AimCameraViewTest : public CameraMatricesTest {
protected:
    GuestVa s = 0, view = 0;
    void SetUp() override {
        CameraMatricesTest::SetUp();
        make_view_states();
        store_vec(kWorld + kWorldOffset, {0, 0, 0});
    }
    // View state i with the points given, its camera's fourth words marked.
    GuestVa view_state(uint32_t i, const Vec3f& eye, const Vec3f& look, const Vec3f& up) {
        // Sets the members s and view as well as returning the state. The view is kept here, so a
        // test may clear the state's camera word afterwards and still know which view it had.
        s = state(i);
        view = load32(s + kStateCamera);
        mark_fourth_words(view);
        store_vec(s + kStateEye, eye);
        store_vec(s + kStateLookAt, look);
        store_vec(s + kStateUp, up);
        return s;
    }
};

TEST_F(AimCameraViewTest, ViewsPlacedAcrossThePitch) {
    const Vec3f eye{10, 200, 30}, look{-5, 0, 7};
    // Gives the new z of the eye and of the look-at point. The look-at trails the eye by the z of
    // the definition's own eye, so both move together and the z distance between them stays fixed.
    const auto across = [](float f, float scale, float offset_z) {
        const float z = f * scale;
        return std::pair{z, z - offset_z};
    };
    // View 9 takes 1.3 in place of 1.72 in situation 26, while view 17 keeps 1.28 there, so the
    // situation alone does not change a factor. Views 7, 20 and 0 keep the eye and look-at they
    // were given.
    const struct {
        uint32_t id, situation;
        float factor, scale;
        bool placed;
    } cases[] = {
        {17, 0, 1.28f, kFactorAScaleValue, true},   {18, 0, 1.3f, kFactorAScaleValue, true},
        {19, 0, -0.38f, kFactorBScaleValue, true},  {9, 0, 1.72f, kFactorAScaleValue, true},
        {9, 26, 1.3f, kFactorAScaleValue, true},    {17, 26, 1.28f, kFactorAScaleValue, true},
        {7, 26, 0, 0, false},                       {20, 0, 0, 0, false},
        {0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        store32(kMatchSituation, c.situation);
        view_state(c.id, eye, look, {0, 1, 0});
        aim(s);
        Vec3f e = eye, t = look;
        if (c.placed) {
            const auto [ez, tz] = across(c.factor, c.scale, loadf32(def(c.id) + kDefEye + 8));
            e.z = ez;
            t.z = tz;
        }
        // The placed z is written back into the state, while x and y must come through unchanged.
        // The matrix check below then uses these placed points, so placing has to come before
        // aiming.
        EXPECT_EQ(words(load_vec(s + kStateEye)), words(e)) << c.id << " in " << c.situation;
        EXPECT_EQ(words(load_vec(s + kStateLookAt)), words(t)) << c.id << " in " << c.situation;
        expect_rows(view, aim_reference(e, t, {0, 1, 0}, {0, 0, 0}, 0.0f), "placed");
    }
}

TEST_F(AimCameraViewTest, ZeroLengthVectorsOfAView) {
    // A look-at point of the constant's length counts as (0, 0, -1).
    storef32(kZero, 13.0f);
    // View 7 is not placed across the pitch, so the points given here reach the matrix as they
    // are. The look-at (3, 4, 12) has length 13, and forward becomes (0, 0, -1) - (1, 2, 3) = (-1,
    // -2, -4), normalised.
    view_state(7, {1, 2, 3}, {3, 4, 12}, {0, 1, 0});
    aim(s);
    expect_rows(view, aim_reference({1, 2, 3}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}, 13.0f), "zero look-at");
    EXPECT_EQ(rows(view).d, exact_normalise({-1, -2, -4}));
    expect_marks(view);

    // No direction: forward (0, 0, -1), right (-1, 0, 0), up (0, 1, 0).
    storef32(kZero, 0.0f);
    view_state(7, {5, 6, 7}, {5, 6, 7}, {0, 1, 0});
    aim(s);
    expect_rows(view, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {5, 6, 7}}, "zero direction");

    // Up along the direction: right (1, 0, 0), up from forward and right.
    view_state(7, {0, 0, 0}, {0, 0, -8}, {0, 0, 2});
    aim(s);
    expect_rows(view, {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}}, "zero right");
}

TEST_F(AimCameraViewTest, TheWorldOffsetMovesOnlyThePosition) {
    view_state(12, {300, 225, 525}, {0, 35, 0}, {0, 1, 0});
    aim(s);
    const Rows plain = rows(view);
    store_vec(kWorld + kWorldOffset, {40, -5, 2000});
    aim(s);
    const Rows moved = rows(view);
    EXPECT_EQ(words(moved.r), words(plain.r));
    EXPECT_EQ(words(moved.u), words(plain.u));
    EXPECT_EQ(words(moved.d), words(plain.d));
    EXPECT_EQ(moved.p, (Vec3f{340, 220, 2525}));
    EXPECT_EQ(load_vec(s + kStateEye), (Vec3f{300, 225, 525}));

    // Without a world the offset is (0, 0, 0).
    world = 0;
    // The world's offset words still hold (40, -5, 2000) from above, so a position equal to the
    // eye shows that they were not read.
    aim(s);
    EXPECT_EQ(words(rows(view).p), words({300, 225, 525}));
}

TEST_F(AimCameraViewTest, AViewWithoutACameraIsPlacedButNotAimed) {
    view_state(17, {0, 0, 0}, {0, 0, 10}, {0, 1, 0});
    store32(s + kStateCamera, 0);
    log.clear();
    aim(s);
    // Placing happens before the camera is looked at, so the state's eye still moves. The zero
    // counts below show that the routine then leaves before any length is taken or any node
    // marked.
    EXPECT_EQ(loadf32(s + kStateEye + 8), 1.28f * kFactorAScaleValue);
    EXPECT_EQ(log.count(gva::EngVec3Length), 0u);
    EXPECT_EQ(log.count(gva::EngMatrixMarkChanged), 0u);
    EXPECT_EQ(log.count(gva::EngNodeMarkDirty), 0u);
}

TEST_F(AimCameraViewTest, RandomViewsAgreeWithTheReference) {
    std::mt19937 rng(2281);
    std::uniform_real_distribution<float> coord(-2000.0f, 2000.0f), unit(-1.0f, 1.0f);
    // Situations 25 to 27 surround 26, the one that changes view 9's factor, so the draws cover
    // both sides of that rule.
    std::uniform_int_distribution<uint32_t> pick(0, kViews - 1), situation(25, 27);
    for (int n = 0; n < 300; ++n) {
        const uint32_t id = pick(rng);
        store32(kMatchSituation, situation(rng));
        Vec3f eye{coord(rng), coord(rng), coord(rng)}, look{coord(rng), coord(rng), coord(rng)};
        const Vec3f up{unit(rng), unit(rng), unit(rng)}, offset{coord(rng), coord(rng), coord(rng)};
        store_vec(kWorld + kWorldOffset, offset);
        view_state(id, eye, look, up);
        aim(s);
        // A factor of 0 stands for a view that is not placed.
        float f = 0, scale = kFactorAScaleValue;
        if (id == 17 || id == 18 || id == 9) f = loadf32(def(id) + kDefFactorA);
        // Has to follow the line above, which has just loaded view 9's ordinary factor from its
        // definition.
        if (id == 9 && load32(kMatchSituation) == 26) f = 1.3f;
        if (id == 19) f = loadf32(def(id) + kDefFactorB), scale = kFactorBScaleValue;
        if (f != 0) {
            eye.z = f * scale;
            // Reads the eye's z after it was replaced, not the random one; the other order would
            // put the look-at point in the wrong place.
            look.z = eye.z - loadf32(def(id) + kDefEye + 8);
        }
        expect_rows(view, aim_reference(eye, look, up, offset, 0.0f), "random");
        if (HasFailure()) break;
    }
}
}  // namespace
