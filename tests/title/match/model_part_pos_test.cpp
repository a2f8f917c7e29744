// The model part position: the translation row of the part's bone matrix, copied word for word,
// the skeleton asked once per call for its matrices.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

namespace {
using namespace match_test;
using namespace player_record;

class ModelPartPosTest : public MatchTest {
protected:
    // A ModelInstance with a skeleton word and its part records (part p on bone kBoneOf[p]), and
    // the skeleton's bone matrices, each word distinct.
    static constexpr GuestVa kInstance = kScratch, kParts = kScratch + 0x100, kSkeleton = kScratch + 0x2000,
                             kMatrices = kScratch + 0x3000, kOut = kScratch + 0x8000;
    static constexpr uint32_t kBoneOf[] = {0, 4, 2, 5, 4, 1, 3};

    void SetUp() override {
        MatchTest::SetUp();
        store32(kInstance + 4, 7);
        store32(kInstance + 8, kSkeleton);
        store32(kInstance + 12, kParts);
        for (uint32_t p = 0; p < 7; ++p) store32(kParts + 120 * p + 44, kBoneOf[p]);
        fill_pattern(kMatrices, 6 * 64, 0x3F000000);
        calls.fake(gva::EngSkeletonGetMatrices, 1, kMatrices);
    }
    std::vector<uint32_t> part_pos(GuestVa object, uint32_t part) {
        fill_pattern(kOut, 16, 0x11110000);
        call_guest_v(gva::GetModelPartPos, {object, part, kOut});
        return words(kOut, 3);
    }
};

TEST_F(ModelPartPosTest, CopiesRowThreeOfThePartsBoneBitForBit) {
    const GuestVa r = player(9);
    store32(r + kModel, kInstance);
    // Bone 5's row 3: a negative zero, a signalling NaN pattern, a float.
    store32(kMatrices + 64 * 5 + 48, 0x80000000);
    store32(kMatrices + 64 * 5 + 52, 0x7FA00001);
    store32(kMatrices + 64 * 5 + 56, fw(-2.5f));
    EXPECT_EQ(part_pos(r, 3), (std::vector<uint32_t>{0x80000000, 0x7FA00001, fw(-2.5f)}));
    EXPECT_EQ(load32(kOut + 12), 0x1111000Cu);  // the fourth word of out is not written
    for (uint32_t p = 0; p < 7; ++p) EXPECT_EQ(part_pos(r, p), words(kMatrices + 64 * kBoneOf[p] + 48, 3)) << p;
    // Parts 1 and 4 share bone 4; part 0 reads the first matrix.
    EXPECT_EQ(part_pos(r, 1), part_pos(r, 4));
    EXPECT_EQ(part_pos(r, 0), words(kMatrices + 48, 3));
}

// One call of the skeleton routine per position, with the model's skeleton word; the argument is
// taken off by the caller (the stack comes back balanced with a callee that removes nothing).
TEST_F(ModelPartPosTest, AsksTheModelsSkeletonOnce) {
    store32(kExtra + kModel, kInstance);
    part_pos(kExtra, 2);
    part_pos(kExtra, 6);
    ASSERT_EQ(calls.count(gva::EngSkeletonGetMatrices), 2u);
    for (const GuestCall& c : calls.calls()) EXPECT_EQ(c.words, std::vector<uint32_t>{kSkeleton});
}
}  // namespace
