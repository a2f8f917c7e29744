// The zones near the attacked end, the forward run, the test beyond the defence, the meeting
// point of a chase, the run target toward goal and the velocity's scaling.
#include <cmath>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

GUEST_EXTERN(PlayerInEndBoxB, 0x0DC45A)

namespace {
class PitchZonesTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        fake_exact_roots(calls);
    }
    static uint32_t in(GuestVa routine, uint32_t i, float x, float z) {
        set_position(player(i), x, 0, z);
        return call_guest(routine, {player(i)});
    }
};

TEST_F(PitchZonesTest, ZonesAreStrictAndFollowTheEnds) {
    struct Row {
        GuestVa routine;
        float x, z;
        uint32_t expected;
    };
    const Row rows[] = {
        {gva::PlayerInWideEndZone, 1200.0f, 800.0f, 1},  {gva::PlayerInWideEndZone, 1170.0f, 800.0f, 0},
        {gva::PlayerInWideEndZone, 1200.0f, -750.0f, 0}, {gva::PlayerInWideEndZone, 1200.0f, -751.0f, 1},
        {gva::IsInPenaltyArea, 1300.0f, 647.0f, 1},      {gva::IsInPenaltyArea, 1300.0f, -648.0f, 0},
        {gva::IsInPenaltyArea, 1260.0f, 0.0f, 0},        {gva::PlayerInEndBoxB, 1300.0f, 648.0f, 0},
        {gva::PlayerInEndBoxB, 1261.0f, -600.0f, 1},     {gva::PlayerInEndZone, 1044.5f, 734.0f, 1},
        {gva::PlayerInEndZone, 1044.5f, 734.4f, 0},      {gva::PlayerInEndZone, 1044.0f, 0.0f, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.routine << std::dec << " " << r.x << " " << r.z);
        // Side 0 attacks +1800 before the ends swap, -1800 after; side 1 the other way.
        swapped = 0;
        EXPECT_EQ(in(r.routine, 3, r.x, r.z), r.expected);
        EXPECT_EQ(in(r.routine, 14, -r.x, r.z), r.expected);
        EXPECT_EQ(in(r.routine, 14, r.x, r.z), 0u);
        swapped = 1;
        EXPECT_EQ(in(r.routine, 3, r.x, r.z), 0u);
        EXPECT_EQ(in(r.routine, 3, -r.x, r.z), r.expected);
        for (const GuestVa record : {0u, kExtra, player(3) + 4}) EXPECT_EQ(call_guest(r.routine, {record}), 0u);
    }
}

TEST_F(PitchZonesTest, MovingForwardTowardTheAttackedEnd) {
    struct Row {
        uint32_t swapped, i;
        float vx;
        uint32_t expected;
    };
    const Row rows[] = {
        {0, 3, 0.0f, 1}, {0, 3, 1.0f, 1},  {0, 3, -1.0f, 0}, {0, 14, 0.0f, 1}, {0, 14, -1.0f, 1},
        {0, 14, 1.0f, 0}, {1, 3, -1.0f, 1}, {1, 3, 1.0f, 0},  {1, 14, 1.0f, 1},
    };
    for (const Row& r : rows) {
        swapped = r.swapped;
        guest_store<float>(player(r.i) + kStepX, r.vx);
        EXPECT_EQ(call_guest(gva::PlayerMovingForward, {player(r.i)}), r.expected) << r.swapped << " " << r.i << " " << r.vx;
    }
    EXPECT_EQ(call_guest(gva::PlayerMovingForward, {kExtra}), 0u);  // side -1
}

TEST_F(PitchZonesTest, BeyondTheDefence) {
    set_k(0x2323EC, 50.0f);
    for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), -500.0f, 0, 0);
    set_position(player(9), 0, 0, 0);
    set_position(player(2), 0, 0, 0);
    EXPECT_EQ(call_guest(gva::PlayerBeyondDefence, {player(9)}), 0u);  // slot 6 empty
    set_slot(6, 2);
    // On the centre line, level with the slot-6 player, an opponent exactly the margin behind;
    // an inactive and a busy opponent ahead do not count.
    set_position(player(15), -50.0f, 0, 0);
    set_position(player(16), 300.0f, 0, 0);
    set_active(16, 0);
    set_position(player(17), 300.0f, 0, 0);
    set_word(17, kBusy, 2);
    calls.clear();
    EXPECT_EQ(call_guest(gva::PlayerBeyondDefence, {player(9)}), 1u);
    EXPECT_EQ(calls.count(gva::PeriodSwapsEnds), 2u + 9u);
    set_position(player(15), -49.0f, 0, 0);
    EXPECT_EQ(call_guest(gva::PlayerBeyondDefence, {player(9)}), 0u);
    set_position(player(15), -50.0f, 0, 0);
    set_position(player(2), 1.0f, 0, 0);  // behind the slot-6 player
    EXPECT_EQ(call_guest(gva::PlayerBeyondDefence, {player(9)}), 0u);
    set_position(player(2), 0, 0, 0);
    set_position(player(9), -1.0f, 0, 0);  // in his own half
    EXPECT_EQ(call_guest(gva::PlayerBeyondDefence, {player(9)}), 0u);

    // After the swap side 0 attacks -1800.
    swapped = 1;
    for (uint32_t i = 11; i < kPlayerCount; ++i) set_position(player(i), 500.0f, 0, 0);
    set_position(player(9), -10.0f, 0, 0);
    set_position(player(12), 40.0f, 0, 0);  // exactly the margin behind
    EXPECT_EQ(call_guest(gva::PlayerBeyondDefence, {player(9)}), 1u);
    set_position(player(12), 39.0f, 0, 0);
    EXPECT_EQ(call_guest(gva::PlayerBeyondDefence, {player(9)}), 0u);
    for (const GuestVa record : {0u, kExtra}) EXPECT_EQ(call_guest(gva::PlayerBeyondDefence, {record}), 0u);
}

class InterceptTest : public PitchZonesTest {
protected:
    void SetUp() override {
        PitchZonesTest::SetUp();
        set_k(0x231F78, 5.0f);  // the running rate: the chaser covers 5 a frame at a step of 1
        set_k(0x232098, 1000.0f);
        set_k(0x232124, -1000.0f);
        set_k(0x231FFC, 1800.0f);
        set_k(0x2320BC, -1800.0f);
    }
    static void chase(uint32_t chaser, float cx, float cz, uint32_t target, float tx, float ty, float tz, float vx, float vz) {
        set_position(player(chaser), cx, 0, cz);
        set_position(player(target), tx, ty, tz);
        put_vec(player(target) + kStep, vx, 0.0f, vz);
    }
    static std::vector<float> out() { return {f(kOut), f(kOut + 4), f(kOut + 8)}; }
    static void predict(uint32_t chaser, uint32_t target, uint32_t mode) {
        call_guest_v(gva::PredictInterceptPoint, {kOut, player(chaser), player(target), mode});
    }
    static constexpr GuestVa kOut = kScratch + 0x300;
};

TEST_F(InterceptTest, MeetingPointsByTheRootChoice) {
    struct Case {
        const char* what;
        float tx, tz, vx, vz;
        std::vector<float> expected;
    };
    const Case cases[] = {
        // Roots -25 and 25: the larger; n = 26.
        {"opposite signs", 100.0f, 0.0f, 0.0f, 3.0f, {100.0f, 0.0f, 78.0f}},
        // Roots 20 and 6.67 (the target faster, coming at the chaser): the smaller; n = 7.
        {"same signs", 100.0f, 0.0f, -10.0f, 0.0f, {30.0f, 0.0f, 0.0f}},
        // A still target: its own place on the ground.
        {"still", 100.0f, 40.0f, 0.0f, 0.0f, {100.0f, 0.0f, 40.0f}},
        // As fast as the chaser: no finite root, the frame count 0.
        {"equal speed", 100.0f, 0.0f, 0.0f, 5.0f, {100.0f, 0.0f, 0.0f}},
        {"equal speed", 100.0f, 0.0f, 3.0f, -4.0f, {100.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        chase(2, 0, 0, 14, c.tx, 9.0f, c.tz, c.vx, c.vz);
        predict(2, 14, 3);
        EXPECT_EQ(out(), c.expected) << c.what;
    }
    EXPECT_EQ(calls.count(gva::GetFrameStep), 2u * 5u);
    // Modes 5, 6, 19 and 4: the target's position with its height.
    for (const uint32_t mode : {5u, 6u, 19u, 4u}) {
        calls.clear();
        chase(2, 0, 0, 14, 100.0f, 9.0f, 20.0f, 0.0f, 3.0f);
        predict(2, 14, mode);
        EXPECT_EQ(out(), (std::vector<float>{100.0f, 9.0f, 20.0f})) << mode;
        EXPECT_EQ(calls.count(gva::GetFrameStep), 0u);
    }
}

TEST_F(InterceptTest, MeetPointOutOfTheRectangle) {
    struct Case {
        uint32_t chaser, target;
        float tx, tz, vx, vz;
        uint32_t expected;
    };
    const Case cases[] = {
        // Still targets: the point is their place; a point on a bound is inside.
        {2, 14, 1800.0f, 0.0f, 0.0f, 0.0f, 0}, {2, 14, 1800.5f, 0.0f, 0.0f, 0.0f, 1},
        {2, 14, -1800.5f, 0.0f, 0.0f, 0.0f, 1}, {2, 14, 0.0f, 1000.0f, 0.0f, 0.0f, 0},
        {2, 14, 0.0f, 1000.5f, 0.0f, 0.0f, 1}, {2, 14, 0.0f, -1000.5f, 0.0f, 0.0f, 1},
        {2, 14, 0.0f, -1000.0f, 0.0f, 0.0f, 0},
        // As fast as the chaser (no frames): one frame on only when the chaser's index is lower.
        {2, 14, 1799.5f, 0.0f, 5.0f, 0.0f, 1}, {14, 2, 1799.5f, 0.0f, 5.0f, 0.0f, 0},
        {2, 14, 1795.0f, 0.0f, 5.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        chase(c.chaser, -500.0f, 0, c.target, c.tx, 0, c.tz, c.vx, c.vz);
        EXPECT_EQ(call_guest(gva::MeetPointOutOfBounds, {player(c.chaser), player(c.target)}), c.expected)
            << c.chaser << " " << c.tx << " " << c.tz;
    }
}

TEST_F(InterceptTest, RunTargetTowardTheAttackedGoal) {
    set_k(0x23122C, 100.0f);
    set_k(0x23205C, 0.5f);
    set_k(0x2323E8, 0.25f);
    CallSpy rotation(gva::Mat4RotationY, 2);
    CallSpy modes(gva::GetBallMode, 0);
    const auto run = [&](uint32_t i, uint32_t ball_mode, uint32_t draw) {
        store32(kBallMode, ball_mode);
        random.queue({draw});
        call_guest_v(gva::SetRunTargetTowardGoal, {player(i)});
        return std::vector<float>{f(player(i) + kRunTarget), f(player(i) + kRunTarget + 4), f(player(i) + kRunTarget + 8)};
    };
    const auto near = [](const std::vector<float>& a, std::vector<float> b) {
        for (unsigned k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-3f) << k;
    };
    put_vec(player(3) + kTarget, 1500.0f, 30.0f, 400.0f);
    near(run(3, 3, 100), {1680.0f, 30.0f, 160.0f});  // r = 0: straight at the goal centre, 300
    near(run(3, 14, 100), {1752.0f, 30.0f, 64.0f});  // 420 in ball mode 14
    near(run(3, 8, 100), {1752.0f, 30.0f, 64.0f});
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{200, 200, 200}));
    EXPECT_EQ(modes.calls().size(), 4u + 2u + 4u);  // 14 tested first, the mode read again for the length
    // The spread: r / 100 times 0.5, or 0.25 in modes 14 and 8 off the attacking side.
    const auto angle_of = [&](size_t k) { return f32_from_bits(rotation.calls().at(k).word(1)); };
    run(3, 3, 150);
    EXPECT_EQ(angle_of(3), 0.25f);
    attacking_side = 1;
    run(3, 14, 0);
    EXPECT_EQ(angle_of(4), -0.25f);
    attacking_side = 0;
    run(3, 8, 0);
    EXPECT_EQ(angle_of(5), -0.5f);
    run(3, 8, 199);
    EXPECT_EQ(angle_of(6), 0.495f);
    // The swapped ends, and +268 on the goal centre.
    swapped = 1;
    put_vec(player(3) + kTarget, -1500.0f, 30.0f, 400.0f);
    near(run(3, 3, 100), {-1680.0f, 30.0f, 160.0f});
    put_vec(player(3) + kTarget, -1800.0f, 30.0f, 0.0f);
    EXPECT_EQ(run(3, 3, 100), (std::vector<float>{-1800.0f, 30.0f, 0.0f}));
}

TEST_F(InterceptTest, VelocityScaling) {
    put_vec(player(5) + kStep, 2.0f, -3.0f, 0.5f);
    call_guest_v(gva::ScalePlayerVec284, {player(5), fw(1.0f), fw(1.0f), fw(1.0f)});
    EXPECT_EQ(words(player(5) + kStep, 4), (std::vector<uint32_t>{fw(2.0f), fw(-3.0f), fw(0.5f), fw(1.0f)}));
    call_guest_v(gva::ScalePlayerVec284, {player(5), fw(2.0f), fw(3.0f), fw(-4.0f)});
    EXPECT_EQ(words(player(5) + kStep, 3), (std::vector<uint32_t>{fw(4.0f), fw(-9.0f), fw(-2.0f)}));
    call_guest_v(gva::ScalePlayerVec284, {player(5), 0, 0, 0});
    for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(std::fabs(f(player(5) + kStep + 4 * k)), 0.0f);
}
}  // namespace
