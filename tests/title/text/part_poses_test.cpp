// Model part poses: the bone record read and written back, the fixed poses of parts 11 and 12,
// matrices copied out of the skeleton, and the ball's second coordinate.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/text/match_helpers_fixture.h"

namespace {
constexpr GuestVa kRot = 0x00510000, kPos = 0x00510020, kOut = 0x00510040;

TEST_F(MatchHelpersTest, PartPointReadsWhatTheBoneTransformWrites) {
    // Twelve words are the whole 48-byte bone record. Part 7 sits on bone 20 - 7 = 13, so using
    // the part number as a bone index would read another record.
    const std::vector<uint32_t> before = words(bone(bone_of(7)), 12);
    call_guest_v(gva::GetPartPoint, {kModel, kRot, kPos, 7});
    EXPECT_EQ(words(kRot, 4), words(bone(bone_of(7)) + 8, 4));
    EXPECT_EQ(words(kPos, 3), words(bone(bone_of(7)) + 24, 3));
    call_guest_v(gva::ModelSetBoneTransform, {kModel, kRot, kPos, 7});
    // The faked writer stores the rotation and position just read, so an unchanged record shows
    // that reading and writing use the same layout.
    EXPECT_EQ(words(bone(bone_of(7)), 12), before);
}

TEST_F(MatchHelpersTest, FixedPosesOfParts11And12) {
    const std::vector<uint32_t> position12 = words(bone(bone_of(12)) + 24, 3);
    call_guest_v(gva::SetParts11And12FixedPose, {player(3)});
    // As floats these are 0, 0.25, 0, -7 and 0, 0.5, 0, 1.5, and the position is 8, 0, 14.
    const std::vector<uint32_t> rotation11 = {0, 0x3E800000, 0, 0xC0E00000};
    const std::vector<uint32_t> rotation12 = {0, 0x3F000000, 0, 0x3FC00000};
    const std::vector<uint32_t> position11 = {0x41000000, 0, 0x41600000};
    EXPECT_EQ(words(bone(bone_of(11)) + 8, 4), rotation11);
    EXPECT_EQ(words(bone(bone_of(11)) + 24, 3), position11);
    EXPECT_EQ(words(kParts + 120 * 11, 4), rotation11);
    EXPECT_EQ(words(kParts + 120 * 11 + 16, 3), position11);
    EXPECT_EQ(words(bone(bone_of(12)) + 8, 4), rotation12);
    EXPECT_EQ(words(bone(bone_of(12)) + 24, 3), position12);
    // The rig puts no position in the part record, so this value can only have been carried over
    // from the bone: part 12 gets a new rotation and keeps its place.
    EXPECT_EQ(words(kParts + 120 * 12 + 16, 3), position12);

    const std::vector<uint32_t> position = words(bone(bone_of(12)) + 24, 3);
    call_guest_v(gva::SetPart12FixedPose, {player(3)});
    EXPECT_EQ(words(bone(bone_of(12)) + 8, 4), (std::vector<uint32_t>{0x3F19999A, 0, 0, 0}));
    EXPECT_EQ(words(bone(bone_of(12)) + 24, 3), position);
    EXPECT_EQ(words(kParts + 120 * 12, 4), (std::vector<uint32_t>{0x3F19999A, 0, 0, 0}));
    EXPECT_EQ(words(bone(bone_of(11)) + 24, 3), position11);   // part 11 untouched
}

TEST_F(MatchHelpersTest, MatricesComeFromThePartsBone) {
    call_guest_v(gva::CopyPart12Matrix, {player(3)});
    EXPECT_EQ(words(player(3) + 80, 16), words(kMatrices + 64 * bone_of(12), 16));
    EXPECT_EQ(calls.calls_of(gva::EngSkeletonGetMatrices).at(0).arg[0], kSkeleton);
    call_guest_v(gva::GetPartMatrixPos, {kModel, kOut, 5});
    EXPECT_EQ(words(kOut, 3), words(kMatrices + 64 * bone_of(5) + 48, 3));
    // The position is matrix words 12 to 14. The rig's matrix words are nonzero, so a fourth word
    // copied by mistake would show here.
    EXPECT_EQ(load32(kOut + 12), 0u);
}

TEST_F(MatchHelpersTest, RunObjectModelAndBallY) {
    call_guest_v(gva::RunObjectModel, {0});
    EXPECT_TRUE(calls.calls().empty());
    call_guest_v(gva::RunObjectModel, {kModel});
    ASSERT_EQ(calls.calls().size(), 1u);
    EXPECT_EQ(calls.calls()[0].arg[0], kSkeleton);

    for (uint32_t bits : {0x7FC00001u, 0x80000000u, 0x3F800000u}) {   // a signalling-free NaN, -0, 1
        store32(0x33EF14, bits);
        // The value comes back as a double, and narrowing it must give back the stored bits, sign
        // and NaN payload included.
        const double y = call_guest_f(gva::GetBallY, {});
        EXPECT_EQ(f32_bits(static_cast<float>(y)), bits);
    }
}
}  // namespace
