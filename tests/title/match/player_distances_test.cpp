// The per-frame distance table: every element written, symmetric with a zero diagonal, each the
// title's length of the difference of the two positions, height included, with the records read
// directly rather than through GetPlayer; a hook at a callee of the steps run in place is called
// for every pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/title/match/match_fixture.h"
#include "title/math/math_names.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
// The routine the hook below hands on to.
namespace guest {
void SqrtFast();
}  // namespace guest

namespace {
using namespace match_test;
using namespace player_record;

class PlayerDistancesTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            set_position(player(i), -1700.0f + 151.25f * i, 3.0f * (i % 4), 900.0f - 83.5f * (i * 7 % 22));
        // Players 3 and 7 stand on one ground spot, 40 apart in height.
        set_position(player(7), -1700.0f + 151.25f * 3, 40.0f, 900.0f - 83.5f * 21);
        fill_pattern(kDistances, kDistanceRowBytes * kPlayerCount);
    }
    static float distance(uint32_t i, uint32_t j) { return guest_load<float>(distance_at(i, j)); }
    // The title's own length of pos(i) - pos(j): the difference rounded to floats, Vec3Length.
    static float title_length(uint32_t i, uint32_t j) {
        const GuestVa diff = kScratch;
        for (uint32_t c = 0; c < 3; ++c)
            guest_store<float>(diff + 4 * c, static_cast<float>(double(f(player(i) + kPosition + 4 * c)) -
                                                                 f(player(j) + kPosition + 4 * c)));
        return static_cast<float>(call_guest_f(gva::Vec3Length, {diff}));
    }
};

TEST_F(PlayerDistancesTest, TableIsSymmetricWithZeroDiagonalAndTheTitlesLengths) {
    calls.forbid(gva::GetPlayer, "GetPlayer");
    call_guest_v(gva::BuildPlayerDistanceTable, {});
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        EXPECT_EQ(load32(distance_at(i, i)), 0u) << i;
        for (uint32_t j = i + 1; j < kPlayerCount; ++j) {
            EXPECT_EQ(load32(distance_at(i, j)), load32(distance_at(j, i))) << i << " " << j;
            EXPECT_EQ(fw(distance(i, j)), fw(title_length(i, j))) << i << " " << j;
        }
    }
    // Element (3, 7) is the full three-dimensional length: the height difference alone here, where
    // the ground distance is 0; element (0, 5) counts its height difference too.
    EXPECT_NEAR(distance(3, 7), 40.0 - 3.0 * 3, 1e-3);
    const double dx = 151.25 * 5, dy = 3.0 * (5 % 4), dz = 83.5 * (5 * 7 % 22);
    EXPECT_NEAR(distance(0, 5), std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3);
    EXPECT_GT(distance(0, 5), std::sqrt(dx * dx + dz * dz) + 1e-3);
}

// With a hook at the length's square root, a callee of the steps the routine runs in place, the
// routine reaches it through the table for each of the 231 pairs and writes the same table as
// the steps held in place, under the double and the single precision (the held form is
// compiled once for each).
TEST_F(PlayerDistancesTest, AHookAtTheSquareRootIsCalledForEveryPair) {
    const uint16_t control = cpu.x87_control;
    for (const uint16_t pc : {uint16_t{0x027F}, uint16_t{0x007F}}) {
        SCOPED_TRACE(pc);
        cpu.x87_control = pc;
        fill_pattern(kDistances, kDistanceRowBytes * kPlayerCount);
        call_guest_v(gva::BuildPlayerDistanceTable, {});
        const auto table = words(kDistances, kDistanceRowBytes * kPlayerCount / 4);
        fill_pattern(kDistances, kDistanceRowBytes * kPlayerCount);
        unsigned roots = 0;
        {
            ScopedFake hook(gva::SqrtFast, [&] {
                ++roots;
                guest::SqrtFast();
            });
            call_guest_v(gva::BuildPlayerDistanceTable, {});
        }
        cpu.x87_control = control;
        EXPECT_EQ(roots, 231u);
        EXPECT_EQ(words(kDistances, kDistanceRowBytes * kPlayerCount / 4), table);
    }
}
}  // namespace
