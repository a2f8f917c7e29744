#include <cmath>
#include <cstdint>

#include "tests/title/engine/skeleton_fixture.h"
#include "title/engine/keyframe/keyframe_names.h"

using namespace skeleton_test;
using matrix_test::Rows;

namespace {
constexpr GuestVa kKey = engine_test::kScratch + 0x3000, kOut = engine_test::kScratch + 0x3100;

void put_key(Quat q, Vec pos) {
    store32(kKey + 0, 0x12345678);  // prevFrame and time play no part
    guest_store<float>(kKey + 4, 99.0f);
    const float words[] = {q.x, q.y, q.z, q.w, pos.x, pos.y, pos.z};
    for (unsigned w = 0; w < 7; ++w) guest_store<float>(kKey + 8 + 4 * w, words[w]);
}
Rows convert(Quat q, Vec pos = {0, 0, 0}) {
    put_key(q, pos);
    call_guest(gva::EngStdKeyFrameToMatrix, {kOut, kKey});
    return matrix_test::get_rows(kOut);
}
}  // namespace

using StdKeyFrameTest = SkeletonTest;

TEST_F(StdKeyFrameTest, ExactRotations) {
    struct Case {
        Quat q;
        Rows rows;
    };
    const Rows identity = matrix_test::kIdentity;
    const Case cases[] = {
        {{0, 0, 0, 1}, identity},
        {{0, 0, 0, -1}, identity},
        {{0, 0, 0, 2}, identity},  // not of unit length: used as it is
        {{1, 0, 0, 1}, {{{1, 0, 0}, {0, -1, 2}, {0, -2, -1}, {0, 0, 0}}}},
        {{0, 0, 1, 0}, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w);
        matrix_test::put_matrix(kOut, {}, 0xFFFFFFFF, 0x77777770);
        EXPECT_EQ(convert(c.q), c.rows);
        EXPECT_EQ(matrix_test::flags(kOut), 3u);
        for (unsigned r = 1; r < 4; ++r) EXPECT_EQ(load32(kOut + 16 * r + 12), 0x77777770u + r);
    }
}

// A general unit quaternion: rows 0 to 2 are the images of the axes under v -> q v q^-1,
// whatever the x87 precision control; the position is copied bit for bit.
TEST_F(StdKeyFrameTest, GeneralRotationAndPosition) {
    const double len = std::sqrt(0.1 * 0.1 + 0.7 * 0.7 + 0.3 * 0.3 + 0.6 * 0.6);
    const Quat q{float(0.1 / len), float(-0.7 / len), float(0.3 / len), float(0.6 / len)};
    const float nan = std::nanf("7");
    Rows first{};
    for (uint16_t control : {0x027F, 0x007F}) {
        cpu.x87_control = control;
        const Rows rows = convert(q, {1.5f, -2.25f, nan});
        if (control == 0x027F) first = rows;
        EXPECT_EQ(rows[0], first[0]);
        EXPECT_EQ(rows[1], first[1]);
        EXPECT_EQ(rows[2], first[2]);
        const double x = q.x, y = q.y, z = q.z, w = q.w;
        // q (axis) q^-1 for the three axes, in double precision.
        const double expect[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                                     {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                                     {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c) EXPECT_NEAR(rows[r][c], expect[r][c], 4e-7) << r << c;
        EXPECT_EQ(load32(kOut + 48), load32(kKey + 24));
        EXPECT_EQ(load32(kOut + 52), load32(kKey + 28));
        EXPECT_EQ(load32(kOut + 56), load32(kKey + 32));  // a NaN keeps its payload
    }
}
