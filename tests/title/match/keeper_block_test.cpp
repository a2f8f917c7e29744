/*
 * Runs the keeper's block decision against an opposing ball owner and checks its answer, the state
 * word it leaves and the point it writes as the target. The fixture first lays down an accepted
 * phase, an owner and a target with known values; the tests then vary the zone answers, the
 * button, the team-mate or the owner's place and ask again. The state word carries over from one
 * call to the next, so it is set again wherever the starting state matters. Expected targets are
 * worked out in double from the owner's projected position.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

namespace {
constexpr uint32_t kKeeper = 5, kMate = 2, kOwner = 16;  // period 0: the keeper's goal at x = -1800
// The state is -1 seen as unsigned. Only this exact value counts as under way: the rules table
// also starts from -2, which is handled like no block at all.
constexpr uint32_t kBlocking = 0xFFFFFFFF;
constexpr double kGoalX = -1800.0;

struct Point {
    double x, y, z;
};
// The second argument is a distance, not a fraction: (-1485, 0, 100) lies 330.5 from the goal, so
// 50 gives about (-1532.7, 0, 84.9). The point must not be the goal centre itself, where the
// length is zero.
Point lerp_towards_goal(Point p, double by) {
    const double dx = kGoalX - p.x, dy = -p.y, dz = -p.z, len = std::sqrt(dx * dx + dy * dy + dz * dz);
    return {p.x + dx * by / len, p.y + dy * by / len, p.z + dz * by / len};
}
Point held_in(Point t, double reach) {
    const double dx = t.x - kGoalX, len = std::sqrt(dx * dx + t.y * t.y + t.z * t.z);
    return {kGoalX + dx * reach / len, t.y * reach / len, t.z * reach / len};
}
}  // namespace

class KeeperBlock : public KeeperTest {
protected:
    void SetUp() override {
        KeeperTest::SetUp();
        store32(kMatchPhase, 3);
        set_slot(0, kOwner);
        // The owner runs towards the keeper's goal: his expected position 85 further on.
        place_owner(-1400.0f, 100.0f);
        // Four distinct values show whether a decision wrote the target, and which components.
        set_target(keeper(), 11.0f, 12.0f, 13.0f, 14.0f);
    }
    static GuestVa keeper() { return player(kKeeper); }
    static void place_owner(float x, float z) {
        set_position(player(kOwner), x, 0.0f, z);
        put_vec(player(kOwner) + kDirH, -1.0f, 0.0f, 0.0f);
    }
    // Holds only for the direction (-1, 0, 0) that place_owner sets, since the 85 is taken off x
    // alone.
    static Point projected() { return {f(player(kOwner) + kPosX) - 85.0, 0.0, f(player(kOwner) + kPosZ)}; }
    uint32_t decide() { return ask(gva::DecideBlockOut, {keeper()}); }
    static uint32_t state() { return load32(keeper() + kBlockState); }
    static void set_state(uint32_t s) { store32(keeper() + kBlockState, s); }
    void expect_target(Point want, const char* what) {
        EXPECT_NEAR(target(keeper(), 0), want.x, 0.01) << what;
        EXPECT_NEAR(target(keeper(), 1), want.y, 0.01) << what;
        EXPECT_NEAR(target(keeper(), 2), want.z, 0.01) << what;
    }
};

// Each row sets every input afresh, so rows don't depend on each other. Where several rules could
// apply, the expected state shows which comes first: the button wins over the corner zone, and the
// corner zone over a zone block.
TEST_F(KeeperBlock, TheRulesInOrder) {
    struct Case {
        uint32_t before;
        bool has_mate;
        uint32_t held, wing, outer, box, mates;
        float owner_z;  // 100: well inside the cone's angle; 400: outside
        uint32_t after, result;
        const char* what;
    } cases[] = {
        {kBlocking, true, 0, 1, 0, 0, 0, 100, kBlocking, 1, "under way: goes on, even in the corner zone"},
        {0, true, 1, 1, 0, 0, 5, 400, 2, 1, "the button calls a block"},
        {kBlocking, true, 1, 0, 0, 0, 0, 100, kBlocking, 1, "under way before the button"},
        {2, true, 0, 1, 0, 0, 0, 100, 0, 1, "released: one more frame"},
        {2, false, 1, 0, 0, 0, 0, 100, 2, 0, "no team-mate: no button, a called block stays but stops"},
        {0, false, 0, 1, 0, 1, 0, 100, 0, 0, "the corner zone"},
        {1, false, 0, 1, 1, 1, 0, 100, 0, 0, "the corner zone ends a zone block"},
        {1, true, 0, 0, 1, 0, 5, 400, 1, 1, "a zone block lasts in the outer box"},
        {1, true, 0, 0, 0, 1, 0, 100, 0, 0, "and ends outside it"},
        {0, true, 0, 0, 0, 1, 1, 100, 1, 1, "a new zone block"},
        {static_cast<uint32_t>(-2), true, 0, 0, 0, 1, 1, 100, 1, 1, "from another negative state"},
        {0, true, 0, 0, 0, 1, static_cast<uint32_t>(-1), 100, 1, 1, "no count (no owner to the cone)"},
        {0, true, 0, 0, 0, 0, 1, 100, 0, 0, "not in the box"},
        {0, true, 0, 0, 0, 1, 2, 100, 0, 0, "two team-mates in the cone"},
        {0, true, 0, 0, 0, 1, 1, 400, 0, 0, "off the goal axis"},
        {5, true, 0, 0, 1, 1, 0, 100, 5, 0, "any other state"},
    };
    for (const Case& c : cases) {
        calls.clear();
        mate = c.has_mate ? player(kMate) : 0;
        button = c.held;
        zone_wing = c.wing;
        zone_outer = c.outer;
        zone_box = c.box;
        mates = c.mates;
        // Projected to x = -1485, the owner is about 18 degrees off the goal axis at z = 100 and
        // about 52 degrees at z = 400, seen from the goal centre.
        place_owner(-1400.0f, c.owner_z);
        set_state(c.before);
        EXPECT_EQ(decide(), c.result) << c.what;
        EXPECT_EQ(state(), c.after) << c.what;
        const auto asked = calls.of(gva::PlayerButtonTestB);
        // A block under way is settled before the button is read, and without a team-mate there is
        // nobody to read it for; in all other rows it is read exactly once, for the team-mate.
        if (c.has_mate && c.before != kBlocking) {
            ASSERT_EQ(asked.size(), 1u) << c.what;
            EXPECT_EQ(asked[0].words, (std::vector<uint32_t>{player(kMate), kBlockButtonCode})) << c.what;
        } else {
            EXPECT_TRUE(asked.empty()) << c.what;
        }
    }
}

// The button is held and a team-mate is present, so a call would be possible; the owner's side
// still overrides it and the target stays as laid down.
TEST_F(KeeperBlock, OwnerOnTheKeepersSideClearsEveryCall) {
    set_slot(0, 7);
    set_position(player(7), -1400.0f, 0.0f, 0.0f);
    button = 1;
    mate = player(kMate);
    for (uint32_t before : {kBlocking, 2u, 1u}) {
        set_state(before);
        EXPECT_EQ(decide(), 0u);
        EXPECT_EQ(state(), 0u);
    }
    EXPECT_EQ(target(keeper(), 0), 11.0f);
}

// The state is set once, at the start. That it is still under way after the final accepted call
// shows that the refusals before it left it alone, unlike an owner on the keeper's side, who
// clears it.
TEST_F(KeeperBlock, NothingWithoutAnOwnerInTheRightPhaseAndHalf) {
    set_state(kBlocking);
    set_slot(0, kNoPlayer);
    EXPECT_EQ(decide(), 0u);
    set_slot(0, kOwner);
    zone_half = 1;
    EXPECT_EQ(decide(), 0u);
    zone_half = 0;
    for (uint32_t phase : {2u, 5u}) {
        store32(kMatchPhase, phase);
        EXPECT_EQ(decide(), 0u);
    }
    store32(kMatchPhase, 4);
    EXPECT_EQ(decide(), 1u);
    EXPECT_EQ(state(), kBlocking);
}

TEST_F(KeeperBlock, FarProjectionDropsTheStateFirst) {
    // |P.x| truncated: 1700.9 stays within the limit 1700, 1701.2 is beyond it.
    set_state(kBlocking);
    // -1615.9 - 85 = -1700.9, which truncates to 1700; the -1616.2 below gives -1701.2 and so
    // 1701.
    place_owner(-1615.9f, 0.0f);
    EXPECT_EQ(decide(), 1u);
    EXPECT_EQ(state(), kBlocking);
    place_owner(-1616.2f, 0.0f);
    EXPECT_EQ(decide(), 0u);
    EXPECT_EQ(state(), 0u);
    // A called block survives only while the button is held.
    mate = player(kMate);
    set_state(2);
    button = 1;
    EXPECT_EQ(decide(), 1u);
    EXPECT_EQ(state(), 2u);
    button = 0;
    EXPECT_EQ(decide(), 0u);
    EXPECT_EQ(state(), 0u);
}

// The distance is measured after the step in front of P. With the owner at (-1250, 250), P is
// 527.9 from the goal but the stepped point 477.9, so a called block's 510 leaves it alone while
// the 390 of a released one pulls it in.
TEST_F(KeeperBlock, TargetOnOrInFrontOfTheProjectionHeldIn) {
    mate = player(kMate);
    struct Case {
        uint32_t before, held, outer;
        float owner_x, owner_z;
        double reach;  // 0: not held in
        bool straight;  // aims at P itself
        const char* what;
    } cases[] = {
        {kBlocking, 0, 0, -1400.0f, 100.0f, 0.0, true, "under way, near: at P"},
        {kBlocking, 0, 0, -1100.0f, 300.0f, 390.0, true, "under way, far: held in to 390"},
        {0, 1, 0, -1400.0f, 100.0f, 0.0, false, "called, near: the block distance in front of P"},
        {0, 1, 0, -1250.0f, 250.0f, 0.0, false, "called, between the limits: not held in"},
        {0, 1, 0, -1100.0f, 300.0f, 510.0, false, "called, far: held in to 510"},
        {2, 0, 0, -1250.0f, 250.0f, 390.0, false, "released: held in to 390"},
        {1, 0, 1, -1100.0f, 300.0f, 390.0, false, "zone block, far: held in to 390"},
    };
    for (const Case& c : cases) {
        place_owner(c.owner_x, c.owner_z);
        set_state(c.before);
        button = c.held;
        zone_outer = c.outer;
        ASSERT_EQ(decide(), 1u) << c.what;
        Point want = c.straight ? projected() : lerp_towards_goal(projected(), 50.0);
        if (c.reach != 0.0) want = held_in(want, c.reach);
        expect_target(want, c.what);
        // Only x, y and z are written; the fourth component keeps its value from SetUp.
        EXPECT_EQ(target(keeper(), 3), 14.0f) << c.what;
    }
}
