// The frustum update: view matrices, corners, planes and box for both projections.
#include <cmath>
#include <limits>
#include <random>

#include "tests/title/engine/view_fixture.h"

using namespace engine_test;
using namespace view_test;
using matrix_test::Rows;

GUEST_EXTERN(EngViewBuildPerspectiveFrustum, 0x1ACDD6)
GUEST_EXTERN(EngViewBuildParallelFrustum, 0x1ADB95)

namespace {
using V3 = std::array<float, 3>;
constexpr uint32_t kPattern = 0xA5A5A5A5;
constexpr double kTol = matrix_test::kEstimate;

// Projection 1 is perspective and 2 parallel. `world` holds the rows right, up, at and position; w
// and h are half extents of the window at distance 1, so w = 1 spans -1 to 1; ox and oy are the
// offset, n and f the near and far distances.
struct Params {
    int32_t projection;
    Rows world;
    float w, h, ox, oy, n, f;
};

class FrustumTest : public ViewTest {
protected:
    // A view on node A with these parameters; the words the builders must not write hold a
    // pattern.
    static GuestVa make_view(const Params& p) {
        // The node has to be rebuilt first, because make_node clears its list and attach then
        // links the new view to it.
        make_node(kNodeA, p.world);
        const GuestVa view = create_view();
        attach(view, kNodeA);
        store32(view + kProjection, static_cast<uint32_t>(p.projection));
        set_f(view + kWindow, p.w);
        set_f(view + kWindow + 4, p.h);
        set_f(view + kRecip, 1.0f / p.w);
        set_f(view + kRecip + 4, 1.0f / p.h);
        set_f(view + kOffset, p.ox);
        set_f(view + kOffset + 4, p.oy);
        set_f(view + kNear, p.n);
        set_f(view + kFar, p.f);
        // The offsets count from the start of the view: they are the fourth words of matrix rows 1
        // to 3, for example 32 + 16 + 12 = 60. Row 0's fourth word, at +44, is left out because
        // the update is expected to write flags there.
        for (uint32_t off : {60u, 76u, 92u}) store32(view + kMatrix + off - 32, kPattern);
        for (unsigned i = 0; i < 6; ++i) store8(view + kPlanes + 20 * i + 19, 0x5A);
        for (uint32_t off = 0; off < 24; off += 4) store32(view + kBBox + off, kPattern);
        return view;
    }
    // As the node update does: through the view's sync callback.
    static void update(GuestVa view) { EXPECT_EQ(call_guest(load32(view + kSync), {view}), view); }

    static void expect_untouched_words(GuestVa view) {
        for (uint32_t off : {60u, 76u, 92u}) EXPECT_EQ(load32(view + off), kPattern) << "matrix word +" << off;
        for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(load8(view + kPlanes + 20 * i + 19), 0x5A) << "plane " << i;
    }
    // Every flag byte is 1 exactly when the stored component's sign bit is clear.
    static void expect_flags_follow_signs(GuestVa view) {
        // The sign bit decides, so zeros count too: -0.0f is 0x80000000, whose top bit 1 xor 1
        // gives flag 0, while +0.0f gives 1. The same rule is applied to NaN components.
        for (unsigned i = 0; i < 6; ++i)
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_EQ(load8(view + kPlanes + 20 * i + 16 + c), (load32(view + kPlanes + 20 * i + 4 * c) >> 31) ^ 1u)
                    << "plane " << i << " component " << c;
    }
};

// Comparing bits tells -0.0f from 0.0f and lets a NaN match the same NaN, neither of which a float
// compare does.
void expect_bits(float actual, float expected, const char* what) {
    EXPECT_EQ(f32_bits(actual), f32_bits(expected)) << what << ": " << actual << " vs " << expected;
}

// Exact where the expected value is 0 (its sign included) or the plane is not a side plane,
// within the estimate's bound otherwise.
void expect_value(float actual, float expected, bool estimated, const char* what) {
    // A relative tolerance shrinks to nothing at 0 and would let either sign of zero pass, so
    // zeros are compared by bits; -0.0f == 0.0f sends both signs that way.
    if (!estimated || expected == 0.0f)
        expect_bits(actual, expected, what);
    else
        EXPECT_NEAR(actual, expected, kTol * std::fabs(expected)) << what;
}

struct PlaneExpect {
    V3 normal;
    float distance;
    std::array<uint8_t, 3> flags;
};

void expect_planes(GuestVa view, const PlaneExpect (&planes)[6]) {
    for (unsigned i = 0; i < 6; ++i) {
        SCOPED_TRACE("plane " + std::to_string(i));
        const Plane p = get_plane(view, i);
        // Planes 0 and 1, far and near, take the at row as it is; the sides from 2 on are
        // normalised with the estimate.
        const bool side = i >= 2;
        for (unsigned c = 0; c < 3; ++c) expect_value(p.normal[c], planes[i].normal[c], side, "normal");
        expect_value(p.distance, planes[i].distance, side, "distance");
        EXPECT_EQ(p.flags, planes[i].flags);
    }
}

// Corners 0 to 3 are the near ones and 4 to 7 the far ones, each group in the order right-top,
// left-top, left-bottom, right-bottom.
void expect_corners(GuestVa view, const V3 (&corners)[8]) {
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned c = 0; c < 3; ++c) expect_bits(get_corner(view, i)[c], corners[i][c], "corner");
}

const Rows kIdentity = matrix_test::kIdentity;
// Length factor of a normal such as (-1, 0, -1): 1 / sqrt(2).
const float kS = static_cast<float>(M_SQRT1_2);

// The worked examples: identity node, window (1, 1), no offset, k = 1; parallel from 1 to 2,
// perspective from 1 to 10. The side planes' 1 and 0.7071 come from the estimate.
TEST_F(FrustumTest, WorkedExamples) {
    struct Example {
        Params params;
        V3 corners[8];
        PlaneExpect planes[6];
        V3 box_max, box_min;
        Rows matrix;  // x' = half + x (parallel), half z + x (perspective)
        uint32_t matrix_flags;
    };
    // A plane is n . x = distance with n pointing out of the volume. Perspective left: corner (-1,
    // 1, 1) gives kS - kS = 0, its distance, and the axis point (0, 0, 1) gives -kS, which is
    // inside. The signs of the zeros are part of the expectation, since they set the flag bytes.
    const Example examples[] = {
        {{2, kIdentity, 1, 1, 0, 0, 1, 2},
         {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 2}, {-1, 1, 2}, {-1, -1, 2}, {1, -1, 2}},
         {{{0, 0, 1}, 2, {1, 1, 1}},
          {{-0.0f, -0.0f, -1}, -1, {0, 0, 0}},
          {{-1, -0.0f, -0.0f}, 1, {0, 0, 0}},
          {{-0.0f, 1, 0}, 1, {0, 1, 1}},
          {{1, 0, 0}, 1, {1, 1, 1}},
          {{0, -1, -0.0f}, 1, {1, 0, 0}}},
         {1, 1, 2},
         {-1, -1, 1},
         {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.5f, -0.0f}}},
         3},
        {{1, kIdentity, 1, 1, 0, 0, 1, 10},
         {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {10, 10, 10}, {-10, 10, 10}, {-10, -10, 10}, {10, -10, 10}},
         {{{0, 0, 1}, 10, {1, 1, 1}},
          {{-0.0f, -0.0f, -1}, -1, {0, 0, 0}},
          {{-kS, -0.0f, -kS}, 0, {0, 0, 0}},
          {{0, kS, -kS}, 0, {1, 1, 0}},
          {{kS, 0, -kS}, 0, {1, 1, 0}},
          {{-0.0f, -kS, -kS}, 0, {0, 0, 0}}},
         {10, 10, 10},
         {-10, -10, 1},
         {{{1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}, {0, 0, -0.0f}}},
         0},
    };
    // Replaces the fixture's 0.25 so that k / w is 1 and the expected matrix holds plain ones.
    set_f(kScale, 1.0f);
    for (uint16_t control : {kPcDouble, kPcSingle}) {
        for (const Example& e : examples) {
            SCOPED_TRACE("projection " + std::to_string(e.params.projection) + " control " + std::to_string(control));
            cpu.x87_control = control;
            const GuestVa view = make_view(e.params);
            update(view);
            expect_corners(view, e.corners);
            expect_planes(view, e.planes);
            EXPECT_EQ(matrix_test::get_vec(view + kBBox), e.box_max);
            EXPECT_EQ(matrix_test::get_vec(view + kBBox + 12), e.box_min);
            const Rows m = matrix_test::get_rows(view + kMatrix);
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 3; ++c) expect_bits(m[r][c], e.matrix[r][c], "matrix");
            EXPECT_EQ(load32(view + kMatrix + 12), e.matrix_flags);
            expect_untouched_words(view);
        }
    }
}

TEST_F(FrustumTest, ParallelOffsetShearsAboutUnitDistance) {
    // A corner at depth z moves by -ox * (1 - z): nothing at z = 1, +1 at z = 2, so x runs from 0
    // to 2 on the far face.
    const GuestVa view = make_view({2, kIdentity, 1, 1, 1, 0, 1, 2});
    update(view);
    expect_corners(view, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {2, 1, 2}, {0, 1, 2}, {0, -1, 2}, {2, -1, 2}});
    EXPECT_EQ(matrix_test::get_vec(view + kBBox), (V3{2, 1, 2}));
    EXPECT_EQ(matrix_test::get_vec(view + kBBox + 12), (V3{-1, -1, 1}));
    // The side planes lean with the shear: normals (-1, 0, 1) and (1, 0, -1) scaled.
    expect_value(get_plane(view, 2).normal[0], -kS, true, "left x");
    expect_value(get_plane(view, 2).normal[2], kS, true, "left z");
    expect_value(get_plane(view, 4).normal[0], kS, true, "right x");
    expect_value(get_plane(view, 4).normal[2], -kS, true, "right z");
    expect_flags_follow_signs(view);
}

TEST_F(FrustumTest, PerspectiveOffsetMovesTheEyeNotTheWindow) {
    // The eye goes to x = -1 while the window at distance 1 stays. The ray to its right edge moves
    // 1 - (-1) = 2 per unit of depth, so at 10 it reaches -1 + 20 = 19; the ray to its left edge
    // keeps x = -1, which makes the left plane upright.
    const GuestVa view = make_view({1, kIdentity, 1, 1, 1, 0, 1, 10});
    update(view);
    expect_corners(view, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1},
                          {19, 10, 10}, {-1, 10, 10}, {-1, -10, 10}, {19, -10, 10}});
    const Plane left = get_plane(view, 2);
    expect_value(left.normal[0], -1, true, "left x");
    expect_bits(left.normal[1], -0.0f, "left y");
    expect_bits(left.normal[2], 0.0f, "left z");
    expect_value(left.distance, 1, true, "left distance");
    expect_flags_follow_signs(view);
}

TEST_F(FrustumTest, PerspectiveDegenerateInputsGiveNonFinitePlanesThatRejectNothing) {
    struct Case {
        const char* name;
        float w, h, n, f;
        // True when the whole plane, distance included, must be NaN. With w = 0 the top and bottom
        // planes lose an edge and so their direction; h = 0 does this to left and right, and n = f
        // to the four sides.
        std::array<bool, 6> nan_plane;
    } cases[] = {
        {"w = 0", 0, 1, 1, 10, {false, false, false, true, false, true}},
        {"h = 0", 1, 0, 1, 10, {false, false, true, false, true, false}},
        {"n = f", 1, 1, 4, 4, {false, false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GuestVa view = make_view({1, kIdentity, c.w, c.h, 0, 0, c.n, c.f});
        store32(view + kRecip, 0x3F800000);  // the builders do not read the reciprocals
        store32(view + kRecip + 4, 0x3F800000);
        call_guest_v(gva::EngViewBuildPerspectiveFrustum, {view});
        for (unsigned i = 0; i < 6; ++i) {
            const Plane p = get_plane(view, i);
            EXPECT_EQ(std::isnan(p.normal[0]) && std::isnan(p.normal[1]) && std::isnan(p.normal[2]) &&
                          std::isnan(p.distance),
                      c.nan_plane[i])
                << "plane " << i;
            for (unsigned k = 0; k < 3; ++k) EXPECT_FALSE(std::isinf(p.normal[k]));
        }
        expect_flags_follow_signs(view);
        // The NaN planes reject nothing: a point on the view axis between the planes stays.
        set_f(kScratch + 0x7400, 0);
        set_f(kScratch + 0x7404, 0);
        // The midpoint depth is 5.5 for 1 to 10 and 4 for n = f, where it lies on both planes;
        // with radius 0 a distance of 0 is still not rejected.
        set_f(kScratch + 0x7408, 0.5f * (c.n + c.f));
        set_f(kScratch + 0x740C, 0);
        EXPECT_NE(call_guest(gva::EngViewTestSphere, {view, kScratch + 0x7400}), 0u);
    }
    // w = 0: the left and right planes pass through the eye.
    const GuestVa view = make_view({1, kIdentity, 0, 1, 0, 0, 1, 10});
    call_guest_v(gva::EngViewBuildPerspectiveFrustum, {view});
    // These two planes stay finite since their edges run along up and depth, neither of which has
    // shrunk; each passes through the eye, here the origin, hence distance 0.
    expect_value(get_plane(view, 2).normal[0], -1, true, "left");
    expect_value(get_plane(view, 4).normal[0], 1, true, "right");
    expect_bits(get_plane(view, 2).distance, 0, "left distance");
    expect_bits(get_plane(view, 4).distance, 0, "right distance");
    // n = f: far and near coincide with opposite normals.
    const GuestVa flat = make_view({1, kIdentity, 1, 1, 0, 0, 4, 4});
    call_guest_v(gva::EngViewBuildPerspectiveFrustum, {flat});
    EXPECT_EQ(get_plane(flat, 0).distance, 4.0f);
    EXPECT_EQ(get_plane(flat, 1).distance, -4.0f);
}

TEST_F(FrustumTest, PerspectiveNearZeroPutsTheNearCornersAtTheEye) {
    // Position (2, 3, 5) with ox = 1 puts the eye at x = 2 - 1 = 1; near 0 multiplies each corner
    // ray by 0, so what is left is the eye itself.
    const GuestVa view = make_view({1, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 3, 5}}}, 1, 1, 1, 0, 0, 10});
    update(view);
    const V3 eye{1, 3, 5};
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(get_corner(view, k), eye) << k;
    EXPECT_EQ(get_plane(view, 1).distance, -5.0f) << "(-A) . E";
    for (unsigned i = 2; i < 6; ++i) {
        const Plane p = get_plane(view, i);
        const double through_eye = (double(p.normal[0]) * eye[0] + double(p.normal[1]) * eye[1]) + double(p.normal[2]) * eye[2];
        EXPECT_NEAR(through_eye, p.distance, 1e-5) << "plane " << i;
    }
}

TEST_F(FrustumTest, PerspectiveScaledAtRowIsCarriedByTheFarAndNearPlanesOnly) {
    // Doubling the at row puts the corners at z = 2 and 20, and the far and near normals keep its
    // length: 2 * 20 = 40 and -2 * 2 = -4. The side planes are normalised and come out at length
    // 1.
    const GuestVa view = make_view({1, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0, 0, 0}}}, 1, 1, 0, 0, 1, 10});
    update(view);
    EXPECT_EQ(get_plane(view, 0).normal, (V3{0, 0, 2}));
    EXPECT_EQ(get_plane(view, 0).distance, 40.0f);
    EXPECT_EQ(get_plane(view, 1).normal, (V3{-0.0f, -0.0f, -2}));
    EXPECT_EQ(get_plane(view, 1).distance, -4.0f);
    for (unsigned i = 2; i < 6; ++i) {
        const V3 n = get_plane(view, i).normal;
        EXPECT_NEAR(std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]), 1.0, 2 * kTol) << i;
    }
}

TEST_F(FrustumTest, PerspectiveBuilderLeavesTheBoxAndTheMatrixAlone) {
    const GuestVa view = make_view({1, kIdentity, 1, 1, 0, 0, 1, 10});
    for (uint32_t off = kMatrix; off < kFrameBuffer; off += 4) store32(view + off, kPattern);
    // ebx gets a value of its own, so a builder that used it without restoring it would be seen.
    cpu.ebx = 0x13579BDF;
    call_guest_v(gva::EngViewBuildPerspectiveFrustum, {view});
    EXPECT_EQ(cpu.ebx, 0x13579BDFu) << "ebx restored by the aligned frame";
    for (uint32_t off = 0; off < 24; off += 4) EXPECT_EQ(load32(view + kBBox + off), kPattern);
    for (uint32_t off = kMatrix; off < kFrameBuffer; off += 4) EXPECT_EQ(load32(view + off), kPattern);
    expect_untouched_words(view);
}

// The rounding points of the matrix, the corners and the far and near planes, against the
// steps written out in plain C++ under both precision controls.
class Reference {
public:
    explicit Reference(bool single) : single_(single) {}
    // Wraps one arithmetic step: under single precision control each result is rounded to float,
    // otherwise it stays a double. A float() around a step marks a store to a 32-bit word and
    // rounds in both modes, so regrouping or merging steps can change the expected bits.
    double r(double v) const { return single_ ? double(float(v)) : v; }
    float dot(const V3& a, const V3& b) const {
        return float(r(r(r(double(a[0]) * b[0]) + r(double(a[1]) * b[1])) + r(double(a[2]) * b[2])));
    }
    // View matrix words +32..+92 as floats (pads reported as 0).
    std::array<float, 16> matrix(const Params& p, float k, float half) const {
        const auto& [R, U, A, P] = p.world;
        const bool persp = p.projection == 1;
        const float sx = float(r(double(k) * (1.0f / p.w))), sy = float(r(double(k) * (1.0f / p.h)));
        const double sx_ox = r(double(sx) * p.ox), sy_oy = r(double(sy) * p.oy);
        // Perspective adds `half` to the at row, because the division by depth later turns half *
        // z back into half; parallel has no such division and takes half in the translation alone.
        const float ax = float(persp ? r(half - sx_ox) : -sx_ox), ay = float(persp ? r(half + sy_oy) : sy_oy);
        V3 mx, my;
        for (unsigned c = 0; c < 3; ++c) {
            mx[c] = float(r(r(double(sx) * R[c]) + r(double(ax) * A[c])));
            my[c] = float(r(r(double(sy) * U[c]) + r(double(ay) * A[c])));
        }
        // Slots 3, 7, 11 and 15 stay 0; slot 3 is where the view holds its flag word, so callers
        // compare the first three columns.
        std::array<float, 16> m{};
        for (unsigned c = 0; c < 3; ++c) {
            m[4 * c + 0] = mx[c];
            m[4 * c + 1] = my[c];
            m[4 * c + 2] = A[c];
        }
        // With perspective and P = 0 this leaves sx * ox. For k = 0.25, half = 0.5, w = ox = 1 and
        // the corner x = 19, z = 10: 4.75 + 0.25 * 10 + 0.25 = 7.5, and 7.5 / 10 = 0.75 = half +
        // k.
        m[12] = float(r(half - r(ax + dot_wide(mx, P))));
        m[13] = float(r(half - r(ay + dot_wide(my, P))));
        m[14] = float(-dot_wide(A, P));
        return m;
    }
    void perspective_corners(const Params& p, V3 (&out)[8]) const {
        const auto& [R, U, A, P] = p.world;
        V3 o, ww, hh, w2, h2, c[4];
        for (unsigned i = 0; i < 3; ++i) {
            // The eye relative to the node's position: -ox along right, +oy along up.
            o[i] = float(r(r(double(R[i]) * -p.ox) + r(double(p.oy) * U[i])));
            ww[i] = float(r(double(p.w) * R[i]));
            hh[i] = float(r(double(p.h) * U[i]));
            w2[i] = float(r(double(ww[i]) + ww[i]));
            h2[i] = float(r(double(hh[i]) + hh[i]));
        }
        for (unsigned i = 0; i < 3; ++i) {
            // Walks round the window at distance 1, each corner from the one before, so rounding
            // carries over; computing the four independently could differ in the last bit.
            c[0][i] = float(r(r(double(ww[i]) + A[i]) + hh[i]));
            c[1][i] = float(r(double(c[0][i]) - w2[i]));
            c[2][i] = float(r(double(c[1][i]) - h2[i]));
            c[3][i] = float(r(double(w2[i]) + c[2][i]));
        }
        for (unsigned k = 0; k < 4; ++k)
            for (unsigned i = 0; i < 3; ++i) {
                // Ray from the eye to the window corner, stored as a float; scaling it by n or f
                // gives the near or far corner.
                const float d = float(r(double(c[k][i]) - o[i]));
                out[k][i] = float(r(r(double(o[i]) + P[i]) + r(double(d) * p.n)));
                out[4 + k][i] = float(r(r(double(o[i]) + P[i]) + r(double(d) * p.f)));
            }
    }
    // View-space corners, then the vector module's point transform with float partial sums.
    void parallel_corners(const Params& p, float one, V3 (&out)[8]) const {
        const auto& [R, U, A, P] = p.world;
        const float xn = float(r(double(-p.ox) * r(double(one) - p.n))), yn = float(r(double(p.oy) * r(double(one) - p.n)));
        const float xf = float(r(double(-p.ox) * r(double(one) - p.f))), yf = float(r(double(p.oy) * r(double(one) - p.f)));
        const int sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
        for (unsigned k = 0; k < 8; ++k) {
            const bool far = k >= 4;
            const V3 v{float(r(double(far ? xf : xn) + sx[k % 4] * double(p.w))),
                       float(r(double(far ? yf : yn) + sy[k % 4] * double(p.h))), far ? p.f : p.n};
            for (unsigned i = 0; i < 3; ++i) {
                // The running sum is stored as a float after each term and the position is added
                // last, unlike the wide sums of dot_wide; this order decides the last bits.
                float a = float(r(double(v[0]) * R[i]));
                a = float(r(r(double(v[1]) * U[i]) + a));
                a = float(r(r(double(v[2]) * A[i]) + a));
                out[k][i] = float(r(double(P[i]) + a));
            }
        }
    }

private:
    double dot_wide(const V3& a, const V3& b) const {
        return r(r(r(double(a[0]) * b[0]) + r(double(a[1]) * b[1])) + r(double(a[2]) * b[2]));
    }
    bool single_;
};

TEST_F(FrustumTest, RoundingFollowsTheStepsUnderBothPrecisions) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // Decimal fractions and a turned, slightly skewed node give sums that do not fit a float
    // exactly, so a step rounded in the wrong place can show.
    const Rows world{{{c, 0.3f * s, s}, {0.1f, 0.97f, -0.2f}, {-s, 0.05f, c}, {10.3f, -2.7f, 0.9f}}};
    set_f(kScale, 0.37f);
    set_f(kHalf, 0.51f);
    for (uint16_t control : {kPcDouble, kPcSingle}) {
        for (int32_t projection : {1, 2}) {
            SCOPED_TRACE("control " + std::to_string(control) + " projection " + std::to_string(projection));
            cpu.x87_control = control;
            const Params p{projection, world, 0.7f, 0.45f, 0.3f, -0.23f, 0.13f, 77.7f};
            const GuestVa view = make_view(p);
            update(view);
            const Reference ref(control == kPcSingle);
            // The two numbers repeat the kScale and kHalf values set above and must change with
            // them.
            const std::array<float, 16> m = ref.matrix(p, 0.37f, 0.51f);
            for (unsigned row = 0; row < 4; ++row)
                for (unsigned col = 0; col < 3; ++col)
                    expect_bits(f(view + kMatrix + 16 * row + 4 * col), m[4 * row + col], "matrix");
            V3 corners[8];
            if (projection == 1)
                ref.perspective_corners(p, corners);
            else
                ref.parallel_corners(p, 1.0f, corners);
            expect_corners(view, corners);
            const Plane far = get_plane(view, 0), near = get_plane(view, 1);
            EXPECT_EQ(far.normal, world[2]);
            // Each distance is taken from one corner: the first far one for far, the first near
            // one for near.
            expect_bits(far.distance, ref.dot(world[2], corners[4]), "far distance");
            const V3 minus_a{-world[2][0], -world[2][1], -world[2][2]};
            EXPECT_EQ(near.normal, minus_a);
            expect_bits(near.distance, ref.dot(minus_a, corners[0]), "near distance");
            expect_flags_follow_signs(view);
        }
    }
}

// A unit quaternion's rotation as rows (right-handed: right x up = at).
Rows random_pose(std::mt19937& rng) {
    std::normal_distribution<double> g;
    double q[4];
    double len = 0;
    for (double& x : q) {
        x = g(rng);
        len += x * x;
    }
    len = std::sqrt(len);
    for (double& x : q) x /= len;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    std::uniform_real_distribution<float> pos(-10, 10);
    // Braces refuse an implicit narrowing from double to float, hence the explicit cast.
    auto fl = [](double v) { return static_cast<float>(v); };
    return {{{fl(1 - 2 * (y * y + z * z)), fl(2 * (x * y + w * z)), fl(2 * (x * z - w * y))},
             {fl(2 * (x * y - w * z)), fl(1 - 2 * (x * x + z * z)), fl(2 * (y * z + w * x))},
             {fl(2 * (x * z + w * y)), fl(2 * (y * z - w * x)), fl(1 - 2 * (x * x + y * y))},
             {pos(rng), pos(rng), pos(rng)}}};
}

TEST_F(FrustumTest, EveryCornerLiesOnOrInsideAllPlanesAndProjectsOntoTheWindowEdges) {
    std::mt19937 rng(61);
    // A near of at least 0.5 and a far at least twice that keep the volume from collapsing, so
    // each normal is well defined.
    std::uniform_real_distribution<float> window(0.3f, 1.5f), offset(-0.5f, 0.5f), near(0.5f, 2), ratio(2, 20);
    // Copies of the fixture's default kScale and kHalf, which this test leaves in place.
    const float k = 0.25f, half = 0.5f;
    for (uint16_t control : {kPcDouble, kPcSingle}) {
        cpu.x87_control = control;
        for (int round = 0; round < 100; ++round) {
            const int32_t projection = 1 + round % 2;
            // Drawn ahead of the rest because far is n times a ratio. The braces of p evaluate
            // left to right, so the order of draws is fixed; a new draw changes the rounds after
            // it.
            const float n = near(rng);
            const Params p{projection, random_pose(rng), window(rng), window(rng), offset(rng), offset(rng), n, n * ratio(rng)};
            SCOPED_TRACE("round " + std::to_string(round));
            const GuestVa view = make_view(p);
            update(view);
            // Float error grows with the coordinates, so the bounds are multiplied by the largest
            // one, but by no less than 1.
            double scale = 1, centroid[3] = {0, 0, 0};
            for (unsigned i = 0; i < 8; ++i)
                for (unsigned c = 0; c < 3; ++c) {
                    scale = std::max(scale, double(std::fabs(get_corner(view, i)[c])));
                    centroid[c] += get_corner(view, i)[c] / 8.0;
                }
            for (unsigned i = 0; i < 6; ++i) {
                const Plane pl = get_plane(view, i);
                for (unsigned j = 0; j < 8; ++j) {
                    const V3 x = get_corner(view, j);
                    const double d = double(pl.normal[0]) * x[0] + double(pl.normal[1]) * x[1] + double(pl.normal[2]) * x[2];
                    // Four corners lie on each plane and come out near 0 with either sign, hence
                    // the slack.
                    EXPECT_LE(d - pl.distance, 2e-5 * scale) << "plane " << i << " corner " << j;
                }
            }
            // The window's edges at every depth project to half +- k.
            for (unsigned j = 0; j < 8; ++j) {
                const V3 x = get_corner(view, j);
                double out[3];
                for (unsigned c = 0; c < 3; ++c)
                    out[c] = double(x[0]) * f(view + kMatrix + 4 * c) + double(x[1]) * f(view + kMatrix + 16 + 4 * c) +
                             double(x[2]) * f(view + kMatrix + 32 + 4 * c) + f(view + kMatrix + 48 + 4 * c);
                // The at row has length 1 and depth is measured from the node's position, so view
                // z is the corner's near or far distance; perspective divides by it, parallel does
                // not.
                const double depth = j < 4 ? p.n : p.f, div = projection == 1 ? out[2] : 1.0;
                EXPECT_NEAR(out[2], depth, 1e-5 * scale) << "corner " << j;
                EXPECT_NEAR(out[0] / div, half + ((j % 4 == 0 || j % 4 == 3) ? k : -k), 1e-4 * scale) << "corner " << j;
                EXPECT_NEAR(out[1] / div, half + (j % 4 < 2 ? k : -k), 1e-4 * scale) << "corner " << j;
            }
            const GuestVa sphere = kScratch + 0x7400;
            for (unsigned c = 0; c < 3; ++c) set_f(sphere + 4 * c, static_cast<float>(centroid[c]));
            set_f(sphere + 12, 0);
            // The mean of the corners lies inside a convex volume, so with radius 0 no plane is
            // even crossed.
            EXPECT_EQ(call_guest(gva::EngViewTestSphere, {view, sphere}), 2u);
            // Gives the view back before the next round creates one and rebuilds the node.
            call_guest(gva::EngViewDestroy, {view});
        }
    }
}
}  // namespace
