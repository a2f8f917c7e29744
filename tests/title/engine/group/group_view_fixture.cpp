/*
 * Builds a small guest scene for the group view tests and stands in for the engine's node, matrix
 * and vector services with host arithmetic. SetUp writes the constants, a view with its camera
 * node and planes, and a group whose members each have a node at the origin and a unit sphere; the
 * helpers below let a test change that scene afterwards. The fakes take addresses from the guest
 * stack and write results back to guest memory. Matrices are rows of 16 bytes with the position in
 * the fourth row, a layout that place and the fakes must share.
 */
#include "tests/title/engine/group/group_view_fixture.h"

#include <cmath>



GUEST_EXTERN(EngNodeGetWorldMatrix, 0x1AEE82)
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngMatrixInvert, 0x1A519B)
GUEST_EXTERN(EngTransformPoints, 0x1B014B)
GUEST_EXTERN(EngTransformVectors, 0x1B016F)
GUEST_EXTERN(EngVec3Normalize, 0x1AFE34)
GUEST_EXTERN(EngVec3Length, 0x1AFF4C)

using namespace engine_test;
using namespace group_view_test;
using namespace eng_group_view;

namespace {
// Zero-based argument of the faked call, skipping the return address. It is valid only before
// ret(), which moves esp.
uint32_t arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }
double length(GuestVa v) {
    const double x = loadf32(v), y = loadf32(v + 4), z = loadf32(v + 8);
    return std::sqrt(x * x + y * y + z * z);
}
// Multiplies row vectors by the matrix; only points add the fourth row. With scale 2 and position
// (10, 0, 0), the input (1, 2, 3) becomes (12, 4, 6) as a point and (2, 4, 6) as a vector. The
// arguments are output, input, count and matrix, and a count of 0 writes nothing.
void transform(bool points) {
    const GuestVa out = arg(0), in = arg(1), m = arg(3);
    for (uint32_t n = 0; n < arg(2); ++n) {
        const double x = loadf32(in + 12 * n), y = loadf32(in + 12 * n + 4), z = loadf32(in + 12 * n + 8);
        // The whole result is held here before any component is stored, so output and input may be
        // the same array.
        float r[3];
        for (int c = 0; c < 3; ++c)
            r[c] = float(x * loadf32(m + 4 * c) + y * loadf32(m + 16 + 4 * c) + z * loadf32(m + 32 + 4 * c) +
                         (points ? loadf32(m + 48 + 4 * c) : 0.0));
        for (int c = 0; c < 3; ++c) storef32(out + 12 * n + 4 * c, r[c]);
    }
    answer_eax(out);
    ret();
}
}  // namespace

void GroupViewTest::SetUp() {
    EngineTest::SetUp();
    storef32(kOne, 1.0f);
    storef32(kZero, 0.0f);
    storef32(kLevelNumerator, 100.0f);
    const uint32_t own[3] = {0, 0x10, 0x20}, shadow[3] = {0, 1, 3};
    tables(own, shadow);
    store32(kGlobals, kView);  // the current view
    store32(kView + kViewNode, kCamera);
    place(kCamera, 0, 0, 0);
    // A point p is inside a plane when normal · p <= distance. Plane 0 has normal (0, 0, -1) and
    // distance 10, so -z <= 10, which keeps z >= -10.
    set_plane(0, 0, 0, -1, 10);
    set_plane(1, 0, 0, 1, 10);
    set_plane(2, 1, 0, 0, 10);
    set_plane(3, -1, 0, 0, 10);
    set_plane(4, 0, 1, 0, 10);
    set_plane(5, 0, -1, 0, 10);
    store32(kTestGroup + kMemberCount, group_view_test::kCount);
    store32(kTestGroup + kMembers, group_view_test::kMemberArray);
    store32(kTestGroup + kLevelCallback, kLevelFn);
    store32(kTestGroup + kFadeCallback, kFadeFn);
    for (uint32_t i = 0; i < kCount; ++i) {
        store32(member(i) + eng_group_view::kGroup, kTestGroup);
        store32(member(i) + kNode, member_node(i));
        place(member_node(i), 0, 0, 0);
        sphere(i, 0, 0, 0, 1);
    }
    on(gva::EngNodeGetWorldMatrix, [] {
        // The world matrix lies inside the node record at +80, where place writes it.
        answer_eax(arg(0) + 80);
        ret();
    });
    on(gva::EngMatrixOrthoNormalize, [] {
        const GuestVa out = arg(0), in = arg(1);
        for (uint32_t r = 0; r < 3; ++r) {
            // Each row is only divided by its length, which is enough for matrices from place,
            // whose rows are already perpendicular. The length is taken before the row is written,
            // so the call also works in place. Rows must not be zero.
            const double l = length(in + 16 * r);
            for (uint32_t c = 0; c < 3; ++c) storef32(out + 16 * r + 4 * c, float(loadf32(in + 16 * r + 4 * c) / l));
        }
        for (uint32_t c = 0; c < 3; ++c) store32(out + 48 + 4 * c, load32(in + 48 + 4 * c));
        answer_eax(out);
        ret();
    });
    on(gva::EngMatrixInvert, [] {
        const GuestVa out = arg(0), in = arg(1);
        double m[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[3 * r + c] = loadf32(in + 16 * r + 4 * c);
        // The determinant must not be zero. A matrix from place with scale 2 has determinant 8,
        // and each diagonal cofactor of 4 gives 4 / 8 = 0.5 in the inverse.
        const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                           m[2] * (m[3] * m[7] - m[4] * m[6]);
        const double inv[9] = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                               (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                               (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                               (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                               (m[0] * m[4] - m[1] * m[3]) / det};
        // The position is read before the first store, so that output and input may be the same
        // matrix.
        const double p[3] = {loadf32(in + 48), loadf32(in + 52), loadf32(in + 56)};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) storef32(out + 16 * r + 4 * c, float(inv[3 * r + c]));
        // The inverse's position is the negated old position times the inverted 3x3 part: x = 4
        // under scale 2 gives -(4 * 0.5) = -2.
        for (int c = 0; c < 3; ++c)
            storef32(out + 48 + 4 * c, float(-(p[0] * inv[c] + p[1] * inv[3 + c] + p[2] * inv[6 + c])));
        answer_eax(out);
        ret();
    });
    on(gva::EngTransformPoints, [] { transform(true); });
    on(gva::EngTransformVectors, [] { transform(false); });
    on(gva::EngVec3Normalize, [] {
        const double l = length(arg(1));
        for (uint32_t c = 0; c < 12; c += 4) storef32(arg(0) + c, float(loadf32(arg(1) + c) / l));
        // The length from before the division is left on the x87 stack as the return value.
        fld(l);
        ret();
    });
    on(gva::EngVec3Length, [] {
        fld(length(arg(0)));
        ret();
    });
}

void GroupViewTest::TearDown() {
    fakes_.clear();
    EngineTest::TearDown();
}

// Offsets 0, 20 and 40 are the diagonal of a matrix with 16-byte rows. The fourth column stays 0
// throughout, the last element included; the fakes here do not read it.
void GroupViewTest::place(GuestVa node, float x, float y, float z, float scale) {
    const GuestVa w = node + 80;
    for (uint32_t k = 0; k < 16; ++k) storef32(w + 4 * k, 0.0f);
    storef32(w + 0, scale);
    storef32(w + 20, scale);
    storef32(w + 40, scale);
    storef32(w + 48, x);
    storef32(w + 52, y);
    storef32(w + 56, z);
}

void GroupViewTest::set_plane(uint32_t i, float nx, float ny, float nz, float distance) {
    const GuestVa p = kView + kViewPlanes + kPlaneSize * i;
    storef32(p + 0, nx);
    storef32(p + 4, ny);
    storef32(p + 8, nz);
    storef32(p + 12, distance);
}

void GroupViewTest::sphere(uint32_t i, float x, float y, float z, float r) {
    storef32(member(i) + kCentre + 0, x);
    storef32(member(i) + kCentre + 4, y);
    storef32(member(i) + kCentre + 8, z);
    storef32(member(i) + kRadius, r);
}

// The count word takes the full number of lights, while node pointers, words and positions are
// written for at most four. Five lights thus give a count of 5 with four entries filled. The words
// 0x7000 + j tell the lights apart.
void GroupViewTest::shadow_set(std::vector<std::array<float, 3>> lights) {
    store32(kTestGroup + kShadowSet, kSet);
    store32(kSet + kSetGround, kGround);
    place(kGround, 0, 0, 0);
    store32(kSet + kSetLightCount, static_cast<uint32_t>(lights.size()));
    for (uint32_t j = 0; j < lights.size() && j < 4; ++j) {
        store32(kSet + kSetLights + 4 * j, light_node(j));
        store32(kSet + kSetLightWords + 4 * j, 0x7000 + j);
        place(light_node(j), lights[j][0], lights[j][1], lights[j][2]);
    }
}

void GroupViewTest::tables(const uint32_t own[3], const uint32_t shadow[3]) {
    for (uint32_t k = 0; k < 3; ++k) {
        store32(kOwnCodes + 4 * k, own[k]);
        store32(kShadowCodes + 4 * k, shadow[k]);
    }
}
