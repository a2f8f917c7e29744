// The direction sectors over a scripted signed angle, with the nine bounds placed at test
// values, and what the routines hand the angle routine.
#include <cmath>
#include <limits>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(SinFast, 0x068240)

namespace {
// B1..B9 as the tests place them: the back sector beyond +-3, the middle between -0.5 and 0.5, the
// fine sectors' pairs round -1.5 and +1.5, B5 at 0 (the four-sector test moves it to -1, out of
// the middle, so that an angle equal to it shows).
constexpr GuestVa kBoundVa[9] = {0x232018, 0x2323F8, 0x2323F4, 0x2323F0, 0x23121C,
                                 0x232408, 0x232404, 0x232400, 0x2323FC};
// Indexed in step with kBoundVa, so entry i here is the value SetUp stores at address i there;
// reordering one array alone would move every sector.
constexpr float kBound[9] = {-3.0f, 3.0f, -0.5f, 0.5f, 0.0f, -2.0f, -1.0f, 1.0f, 2.0f};

// The sector tests set only the angle; the two points stay fixed, since the scripted angle alone
// decides the answer.
class HeadingSectorsTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        for (unsigned i = 0; i < 9; ++i) set_k(kBoundVa[i], kBound[i]);
        // Target minus origin is (6, -2, 15): three different components, so a swapped subtraction
        // or a dropped height shows in the last test.
        put_vec(kTarget1, 10.0f, 1.0f, 20.0f);
        put_vec(kOrigin, 4.0f, 3.0f, 5.0f);
    }
    // The angle must be set before the call, because the faked angle routine answers with it while
    // the sector routine runs.
    uint32_t sector(GuestVa routine, double t) {
        angle = t;
        return call_guest(routine, {player(3), kTarget1, kOrigin});
    }
    static constexpr GuestVa kTarget1 = kScratch + 0x100, kOrigin = kScratch + 0x120;
};

TEST_F(HeadingSectorsTest, FourSectorsByTheRuleOrder) {
    set_k(kBoundVa[4], -1.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each bound itself falls outside the sector it limits: -3 is not yet back (1), 3 is not
    // either (3), and +-0.5 are out of the middle (3). Past those two rules only an angle above B5
    // gives 3, so -0.75 gives 3, while -1.0 and NaN give 1.
    const std::pair<double, uint32_t> cases[] = {
        {-3.5, 0}, {3.5, 0},  {0.25, 2}, {-0.25, 2}, {-0.5, 3}, {0.5, 3},  {-1.0, 1},
        {-2.0, 1}, {-0.75, 3}, {2.9, 3},  {3.0, 3},   {-3.0, 1}, {nan, 1},
    };
    for (const GuestVa routine : {gva::TargetSectorByHeading, gva::TargetSectorByAltHeading})
        for (const auto& [t, expected] : cases) EXPECT_EQ(sector(routine, t), expected) << t;
}

TEST_F(HeadingSectorsTest, EightSectorsByTheRuleOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fine pairs are open at both ends: -1.5 gives 2, but -2.0 goes outward to 1 and -1.0
    // inward to 3. NaN ends in 5 here, not in 1 as with four sectors.
    const std::pair<double, uint32_t> cases[] = {
        {-3.5, 0}, {3.5, 0}, {0.1, 4},  {-1.5, 2}, {1.5, 6},  {-2.0, 1}, {-2.5, 1},
        {2.0, 7},  {2.5, 7}, {-0.75, 3}, {0.75, 5}, {-0.5, 3}, {0.5, 5},  {-1.0, 3}, {nan, 5},
    };
    for (const auto& [t, expected] : cases) EXPECT_EQ(sector(gva::TargetFineSectorByHeading, t), expected) << t;
}

TEST_F(HeadingSectorsTest, FacingAndDirectionHandedToTheAngle) {
    struct Seen {
        float d[3], f[3];
    };
    std::vector<Seen> seen;
    // The recorded words are only addresses, so the vectors are copied out during the call.
    calls.fake_f(gva::Vec3SignedAngle, 2, [&](const GuestCall& c) {
        Seen s;
        for (unsigned i = 0; i < 3; ++i) {
            s.d[i] = f(c.word(0) + 4 * i);
            s.f[i] = f(c.word(1) + 4 * i);
        }
        seen.push_back(s);
        return 0.0;
    });
    // The two headings differ so that a routine reading the wrong field is caught.
    guest_store<float>(player(3) + kHeading, 0.5f);
    guest_store<float>(player(3) + kAltHeading, -1.0f);
    const struct {
        GuestVa routine;
        float a;
    } rows[] = {{gva::TargetSectorByHeading, 0.5f}, {gva::TargetFineSectorByHeading, 0.5f}, {gva::TargetSectorByAltHeading, -1.0f}};
    for (const auto& row : rows) {
        calls.clear();
        seen.clear();
        calls.fake_f(gva::CosFast, 1, [](const GuestCall& c) { return std::cos(static_cast<double>(f32_from_bits(c.word(0)))); });
        calls.fake_f(gva::SinFast, 1, [](const GuestCall& c) { return std::sin(static_cast<double>(f32_from_bits(c.word(0)))); });
        call_guest(row.routine, {player(3), kTarget1, kOrigin});
        const auto order = calls.order();
        ASSERT_GE(order.size(), 2u);
        EXPECT_EQ(order[0], gva::CosFast);
        EXPECT_EQ(order[1], gva::SinFast);
        EXPECT_EQ(calls.of(gva::CosFast)[0].word(0), fw(row.a));
        EXPECT_EQ(calls.of(gva::SinFast)[0].word(0), fw(row.a));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].d[0], 6.0f);
        EXPECT_EQ(seen[0].d[1], -2.0f);
        EXPECT_EQ(seen[0].d[2], 15.0f);
        // The facing is (sin a, 0, cos a), so heading 0 points along +z; 0.5 gives about (0.479,
        // 0, 0.878).
        EXPECT_EQ(seen[0].f[0], static_cast<float>(std::sin(static_cast<double>(row.a))));
        EXPECT_EQ(seen[0].f[1], 0.0f);
        EXPECT_EQ(seen[0].f[2], static_cast<float>(std::cos(static_cast<double>(row.a))));
    }
}
}  // namespace
