// The ball task and its step: the task's order over three ticks on a fiber of its own, the switch
// by match phase through the title's tables, the ground point after every path, the free ball
// (its tick count, countdown, planned end, flight models and contact tests), the curled flight
// against a double-precision reference of its closed form, the held ball and the rolled ball.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;
using V3 = std::array<float, 3>;

constexpr GuestVa kVec0 = 0x33EF10, kVec1 = 0x33EF20, kVec2 = 0x33EF30, kVec4 = 0x33EF50, kVec5 = 0x33EF60,
                  kVec8 = 0x33EF90, kVec9 = 0x33EFA0, kVec11 = 0x33EFC0;
constexpr GuestVa kSteps = 0x33EFD4, kPlanned = 0x33EFD8, kDamping = 0x33EFE4, kSpinScale = 0x33EFE8,
                  kSideSpin = 0x33EFEC, kPushDistance = 0x33EFF0, kOwnerHeading = 0x33EFF4, kPhaseTicks = 0x33EFF8,
                  kFlags = 0x33F00C, kCountdown = 0x33F038;
constexpr float kGroundY = 4.0f - 0.75f;
constexpr uint32_t kOwner = 3;

class BallTaskTest : public BallFlightTest {
protected:
    void SetUp() override {
        BallFlightTest::SetUp();
        set_phase(2);
        set_mode(7);
        put_vec(kVec0, 100.0f, 500.0f, 50.0f, 2.0f);
        put_vec(kVec9, 3.0f, 0.0f, -2.0f, 2.0f);
        put_vec(kVec1, 9.0f, 9.0f, 9.0f, 9.0f);
    }
    static void advance() { call_guest_v(gva::AdvanceBall, {}); }
    static void expect_ground_point() {
        EXPECT_EQ(xyz(kVec1), (V3{f(kVec0), kGroundY, f(kVec0 + 8)}));
    }
};

TEST_F(BallTaskTest, TaskTicksInItsOrder) {
    std::vector<V3> seen;
    calls.fake(gva::AdvanceBall, 0, [&](const GuestCall&) {
        EXPECT_EQ(xyz(kVec5), xyz(kVec0));
        seen.push_back(xyz(kVec0));
        guest_store<float>(kVec0, f(kVec0) + 1.0f);
        return 0u;
    });
    set_slot(kTickSlot, 10);
    store32(kPhaseTicks, 20);
    {
        BallTaskRunner task(calls);
        for (uint32_t n = 0; n < 3; ++n) {
            task.tick();
            // The counts go on after the wait: a tick's own increments come at the next.
            EXPECT_EQ(slot(kTickSlot), 10 + n);
            EXPECT_EQ(load32(kPhaseTicks), 20 + n);
        }
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2][0], 102.0f);
    const std::vector<GuestVa> order = calls.order();
    const std::vector<GuestVa> tick = {gva::AdvanceBall, gva::UpdateBallSceneNodes, gva::TaskWait};
    ASSERT_EQ(order.size(), 9u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], tick[i % 3]) << i;
    for (const GuestCall& c : calls.of(gva::TaskWait)) EXPECT_EQ(c.word(0), 1u);
}

TEST_F(BallTaskTest, PhasesOutsideTheSwitchMoveNothing) {
    for (const uint32_t phase : {0u, 1u, 15u, 0xFFFFFFFFu}) {
        set_phase(phase);
        put_vec(kVec1, 9.0f, 9.0f, 9.0f, 9.0f);
        advance();
        EXPECT_EQ(xyz(kVec0), (V3{100.0f, 500.0f, 50.0f}));
        EXPECT_EQ(f(kSteps), 0.0f);
        expect_ground_point();
        EXPECT_EQ(f(kVec1 + 12), 9.0f);
    }
    // Phase 7 reaches the case that does nothing.
    set_phase(7);
    advance();
    EXPECT_EQ(xyz(kVec0), (V3{100.0f, 500.0f, 50.0f}));
    expect_ground_point();
}

TEST_F(BallTaskTest, SwitchFollowsTheTablesByLabel) {
    // Labels permuted: slot 0 holds the rolled ball's, slot 3 the free ball's; phase 2 to slot 3.
    write_jump_labels(kAdvanceLabelWords, {kAdvanceLabels[2], kAdvanceLabels[1], kAdvanceLabels[3], kAdvanceLabels[0]});
    write_jump_bytes(kAdvancePhaseBytes, {3, 0});
    advance();  // phase 2: the free ball
    EXPECT_EQ(f(kVec0), 103.0f);
    set_phase(3);  // the rolled ball: nobody owns it, so phase 2
    advance();
    EXPECT_EQ(load32(kMatchPhase), 2u);
    EXPECT_EQ(f(kVec0), 103.0f);
}

TEST_F(BallTaskTest, FreeBallCountsAndStraightStep) {
    store32(kCountdown, 2);
    advance();
    EXPECT_EQ(f(kSteps), 1.0f);
    EXPECT_EQ(load32(kCountdown), 1u);
    // next = vec0 + vec9 with Gp -0.25 on y; then vec9 y gains Gv -0.5.
    EXPECT_EQ(xyz(kVec0), (V3{103.0f, 499.75f, 48.0f}));
    EXPECT_EQ(f(kVec9 + 4), -0.5f);
    expect_ground_point();
    store32(kCountdown, 0);
    advance();
    EXPECT_EQ(load32(kCountdown), 0u);
    // Flag 0x40: the ball moves by vec9, vec9 y stays.
    store32(kFlags, 0x40);
    advance();
    EXPECT_EQ(f(kVec0 + 4), 499.0f - 1.0f - 0.25f);
    EXPECT_EQ(f(kVec9 + 4), -1.0f);
    // An advanced count equal to the zero constant: nothing moves, the countdown stays.
    guest_store<float>(kSteps, -1.0f);
    store32(kCountdown, 5);
    const V3 before = xyz(kVec0);
    advance();
    EXPECT_EQ(f(kSteps), 0.0f);
    EXPECT_EQ(load32(kCountdown), 5u);
    EXPECT_EQ(xyz(kVec0), before);
    expect_ground_point();
}

TEST_F(BallTaskTest, PlannedEndOfAPhaseFiveFlight) {
    struct Case {
        uint32_t mode;
        float steps;  // before the advance; the plan is 10 + 2
        bool curled;
    } cases[] = {
        {7, 11.0f, false},  // 12 is not beyond 12
        {7, 11.5f, false},  // beyond: phase 2, and mode 7 flies straight
        {14, 11.5f, true},  // phase 2 with mode 14: curled already this tick
        {8, 11.5f, true},
        {14, 10.5f, false}, // still phase 5: mode 14 flies straight there
        {5, 100.0f, true},  // modes 5, 6, 19 never end by the plan
        {19, 100.0f, true},
    };
    for (const Case& c : cases) {
        set_phase(5);
        set_mode(c.mode);
        guest_store<float>(kPlanned, 10.0f);
        guest_store<float>(kSteps, c.steps);
        put_vec(kVec0, 100.0f, 500.0f, 50.0f);
        put_vec(kVec9, 3.0f, 0.0f, -2.0f);
        put_vec(kVec2, 0.0f, 500.0f, 0.0f);
        put_vec(kVec8, 1.0f, 0.0f, 1.0f);
        guest_store<float>(kDamping, 0.1f);
        calls.clear();
        advance();
        const float n = c.steps + 1.0f;
        EXPECT_EQ(load32(kMatchPhase), n > 12.0f && c.mode != 5 && c.mode != 19 ? 2u : 5u) << c.mode << " " << n;
        EXPECT_EQ(calls.count(gva::ReleaseSlot3And4Players), n > 12.0f && c.mode != 5 && c.mode != 19 ? 1u : 0u);
        // The curled flight starts from vec2 and rewrites vec9's x and z; the straight one keeps them.
        if (c.curled) EXPECT_NE(f(kVec9), 3.0f) << c.mode;
        else EXPECT_EQ(xyz(kVec0), (V3{103.0f, 499.75f, 48.0f})) << c.mode;
    }
}

TEST_F(BallTaskTest, ContactTestsInOrderAndTheFirstPlacesTheBall) {
    CallSpy frame(gva::CollideBallWithGoalFrame, 3);
    CallSpy net(gva::CollideBallWithGoalNet, 3);
    CallSpy ground(gva::ResolveBallGroundContact, 4);
    CallSpy flags(gva::TestBallFlags, 1);
    // Into the post at (1800, 120): the frame's contact, no net test, no gravity, no flag test.
    put_vec(kVec0, 1800.0f, 30.0f, 100.0f);
    put_vec(kVec9, 0.0f, 0.25f, 15.0f);
    advance();
    EXPECT_EQ(frame.calls().size(), 1u);
    EXPECT_EQ(net.calls().size(), 0u);
    EXPECT_EQ(flags.calls().size(), 0u);
    EXPECT_NEAR(f(kVec0 + 8), 113.0f, 1e-4);
    EXPECT_EQ(load32(kBallMode), 9u);
    expect_ground_point();
    // A landing: frame, net and ground in that order, the ground's point.
    put_vec(kVec0, 100.0f, 10.0f, 50.0f);
    put_vec(kVec9, 1.0f, -5.75f, 0.0f);
    advance();
    EXPECT_EQ(frame.calls().size(), 2u);
    EXPECT_EQ(net.calls().size(), 1u);
    EXPECT_EQ(ground.calls().size(), 1u);
    EXPECT_EQ(ground.calls()[0].words[3], 0u);
    EXPECT_EQ(flags.calls().size(), 0u);
    EXPECT_EQ(f(kVec0 + 4), 4.0f);
    EXPECT_EQ(f(kVec9 + 4), -0.6f * -6.25f + 0.0f);  // bounced at t = 1, no gravity added after
    expect_ground_point();
}

// The curled flight's closed form in doubles, the values the routine stores rounded to single:
// e from the run-time exponential on the double n (-k), s and c from the title's sine and cosine
// (the routines the flight calls, so the reference sees their values).
struct CurlRef {
    float x, z, vx, vz;
};
CurlRef curl_reference(const X87Model& m, float n, float k, float w, V3 origin, V3 v8) {
    using X = X87Model;
    // The title's routines under the precision control the flight ran with.
    cpu.x87_control = m.single ? kPcSingle : kPcDouble;
    const double power = m.mul(-k, n);
    uint64_t bits;
    std::memcpy(&bits, &power, sizeof bits);
    const float e = X::f(call_guest_f(gva::CrtExp, {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)}));
    const float arg = X::f(m.mul(n, w));
    const float s = static_cast<float>(call_guest_f(gva::SinFast, {f32_bits(arg)}));
    const float c = static_cast<float>(call_guest_f(gva::CosFast, {f32_bits(arg)}));
    cpu.x87_control = kPcDouble;
    const float inv = X::f(m.div(1.0f, m.add(m.mul(k, k), m.mul(w, w))));
    const auto term = [&](float a, float b) { return m.mul(m.mul(m.mul(e, b), a), inv); };
    const float p = X::f(m.add(m.sub(term(s, w), term(c, k)), m.mul(inv, k)));
    const float q = X::f(m.add(m.sub(-term(s, k), term(c, w)), m.mul(inv, w)));
    CurlRef r;
    r.x = X::f(m.add(m.add(m.mul(v8[0], p), origin[0]), m.mul(v8[2], q)));
    r.z = X::f(m.add(m.sub(origin[2], m.mul(v8[0], q)), m.mul(v8[2], p)));
    r.vx = X::f(m.add(m.mul(m.mul(c, e), v8[0]), m.mul(m.mul(s, e), v8[2])));
    r.vz = X::f(m.add(m.mul(m.mul(-e, s), v8[0]), m.mul(m.mul(c, e), v8[2])));
    return r;
}

TEST_F(BallTaskTest, CurledFlightAgainstItsClosedForm) {
    const V3 origin = {-300.0f, 3000.0f, 40.0f}, v8 = {13.7f, 0.0f, -4.1f};
    const float k = 0.031f, scale = 0.7f, side = 0.045f;
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        const X87Model m{pc == kPcSingle};
        set_phase(6);
        set_mode(20);
        put_vec(kVec0, origin[0], origin[1], origin[2]);
        put_vec(kVec2, origin[0], origin[1], origin[2]);
        put_vec(kVec8, v8[0], v8[1], v8[2]);
        put_vec(kVec9, v8[0], 0.0f, v8[2]);
        guest_store<float>(kSteps, 0.0f);
        guest_store<float>(kDamping, k);
        guest_store<float>(kSpinScale, scale);
        guest_store<float>(kSideSpin, side);
        const float w = X87Model::f(m.mul(side, scale));
        float y = origin[1], vy = 0.0f;
        std::vector<float> velocities_seen;
        CallSpy frame(gva::CollideBallWithGoalFrame, 3);
        for (int tick = 1; tick <= 60; ++tick) {
            cpu.x87_control = pc;
            advance();
            cpu.x87_control = kPcDouble;
            y = X87Model::f(m.add(m.add(y, vy), -0.25));
            vy = X87Model::f(m.add(-0.5, vy));
            if (tick == 1 || tick == 10 || tick == 60) {
                const CurlRef r = curl_reference(m, static_cast<float>(tick), k, w, origin, v8);
                EXPECT_EQ(xyz(kVec0), (V3{r.x, y, r.z})) << tick << " pc " << pc;
                EXPECT_EQ(f(kVec9), r.vx) << tick;
                EXPECT_EQ(f(kVec9 + 8), r.vz) << tick;
                EXPECT_EQ(f(kVec9 + 4), vy) << tick;
            }
        }
        EXPECT_EQ(load32(kMatchPhase), 6u);
        EXPECT_EQ(frame.calls().size(), 60u);
    }
}

TEST_F(BallTaskTest, HeldBallBetweenTheOwnersParts) {
    set_phase(13);
    set_slot(0, kNoPlayer);
    advance();
    EXPECT_EQ(xyz(kVec0), (V3{100.0f, 500.0f, 50.0f}));
    expect_ground_point();
    set_slot(0, kOwner);
    owner_flags = 0x8000;
    put_vec(kVec4, 5.0f, 5.0f, 5.0f, 5.0f);
    store32(player(kOwner) + 644, 2);
    store32(player(kOwner) + 648, 4);
    advance();
    // Half way between part 2 (20, 22, 60) and part 4 (40, 24, 120), lifted by 2.0 in phase 13.
    EXPECT_EQ(xyz(kVec0), (V3{30.0f, 25.0f, 90.0f}));
    EXPECT_EQ(xyz(kVec4), (V3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(f(kVec4 + 12), 1.0f);
    expect_ground_point();
    // In another phase that reaches the case: no lift; without the second part: the first, no lift.
    write_jump_bytes(kAdvancePhaseBytes + 5, {1});  // phase 7
    set_phase(7);
    advance();
    EXPECT_EQ(xyz(kVec0), (V3{30.0f, 23.0f, 90.0f}));
    set_phase(13);
    store32(player(kOwner) + 648, kNoPlayer);
    advance();
    EXPECT_EQ(xyz(kVec0), (V3{20.0f, 22.0f, 60.0f}));
    store32(player(kOwner) + 644, kNoPlayer);
    put_vec(kVec0, 1.0f, 2.0f, 3.0f);
    advance();
    EXPECT_EQ(xyz(kVec0), (V3{1.0f, 2.0f, 3.0f}));
    // Not held: drifts by vec9 with the height term, vec9 y never grows, only the ground test.
    CallSpy frame(gva::CollideBallWithGoalFrame, 3);
    CallSpy net(gva::CollideBallWithGoalNet, 3);
    owner_flags = 0;
    put_vec(kVec0, 100.0f, 500.0f, 50.0f);
    put_vec(kVec9, 3.0f, 1.0f, -2.0f);
    advance();
    advance();
    EXPECT_EQ(xyz(kVec0), (V3{106.0f, 501.5f, 46.0f}));
    EXPECT_EQ(f(kVec9 + 4), 1.0f);
    EXPECT_EQ(frame.calls().size() + net.calls().size(), 0u);
    EXPECT_EQ(f(kSteps), 0.0f);
}

class RolledBallTest : public BallTaskTest {
protected:
    void SetUp() override {
        BallTaskTest::SetUp();
        set_phase(4);
        set_slot(0, kOwner);
        owner_flags = 0x20;
        put_vec(kVec0, 100.0f, 30.0f, 50.0f);  // above the ground
        put_vec(kVec2, 100.0f, 30.0f, 50.0f);
        put_vec(kVec9, 0.0f, 0.0f, 0.0f);
        put_vec(kVec11, 1.0f, 0.0f, 0.0f);
        guest_store<float>(kPlanned, 10.0f);
        guest_store<float>(kPushDistance, 50.0f);
        set_position(player(kOwner), 90.0f, 0.0f, 50.0f);
        put_vec(player(kOwner) + kVecB, 90.0f, 0.0f, 50.0f);  // +252, the pivot
        put_vec(player(kOwner) + kStep, 1.0f, 0.0f, 0.0f);
        guest_store<float>(player(kOwner) + kSpeed, 2.0f);  // a = -0.2
        guest_store<float>(kOwnerHeading, static_cast<float>(call_guest_f(gva::Vec3AngleXZ, {player(kOwner) + kStep})));
    }
};

TEST_F(RolledBallTest, GatesOfTheOwner) {
    struct Case {
        uint32_t owner, flags;
        bool moves;
    } cases[] = {
        {kNoPlayer, 0x20, false}, {kOwner, 0xA0, false}, {kOwner, 0x0, false}, {kOwner, 0x200080, false},
        {kOwner, 0x20, true},     {kOwner, 0x200000, true},
    };
    for (const Case& c : cases) {
        set_phase(4);
        set_slot(0, c.owner);
        owner_flags = c.flags;
        guest_store<float>(kSteps, 0.0f);
        put_vec(kVec0, 100.0f, 30.0f, 50.0f);
        put_vec(kVec2, 100.0f, 30.0f, 50.0f);
        advance();
        EXPECT_EQ(f(kVec0) != 100.0f, c.moves) << c.owner << " " << std::hex << c.flags;
        EXPECT_EQ(f(kSteps), c.moves ? 1.0f : 0.0f);
        EXPECT_EQ(load32(kMatchPhase), c.owner == kNoPlayer ? 2u : 4u);
        expect_ground_point();
    }
}

TEST_F(RolledBallTest, RollsAheadSlowingDown) {
    // sp0 = 50 / 10 - 10 (-0.2 0.5) = 6; vec9.x = 6 + 1 (-0.2) = 5.8; next.x = 100 + 5.8 - 0.1.
    advance();
    EXPECT_FLOAT_EQ(f(kVec9), 5.8f);
    EXPECT_FLOAT_EQ(f(kVec0), 105.7f);
    EXPECT_EQ(xyz(kVec2), xyz(kVec0));
    // An owner standing exactly still: no deceleration, the speed 50 / 10.
    put_vec(player(kOwner) + kStep, 0.0f, 0.0f, 0.0f);
    owner_flags = 0x20 | 0x100;  // and no turn measured from a zero vector
    advance();
    EXPECT_EQ(f(kVec9), 5.0f);
    EXPECT_FLOAT_EQ(f(kVec0), 110.7f);
    EXPECT_EQ(xyz(kVec2), xyz(kVec0));
}

TEST_F(RolledBallTest, TurnsWithTheOwner) {
    const float heading = f(kOwnerHeading);
    // The owner turns to +z: the start point turns about (90, 0, 50) and vec11 with it.
    put_vec(player(kOwner) + kStep, 0.0f, 0.0f, 1.0f);
    owner_flags = 0x20 | 0x100;  // held heading: no turn yet, the old heading kept
    advance();
    EXPECT_EQ(f(kOwnerHeading), heading);
    EXPECT_EQ(xyz(kVec11), (V3{1.0f, 0.0f, 0.0f}));
    const float x_after_first = f(kVec0);
    owner_flags = 0x20;
    advance();
    const float turned = static_cast<float>(call_guest_f(gva::Vec3AngleXZ, {player(kOwner) + kStep}));
    EXPECT_EQ(f(kOwnerHeading), turned);  // measured from the old heading: the whole turn now
    // vec11 (1, 0, 0) turned by d: (cos d, 0, -sin d); the start point likewise about the pivot.
    const double d = static_cast<double>(turned) - heading;
    EXPECT_NEAR(f(kVec11), std::cos(d), 1e-3);
    EXPECT_NEAR(f(kVec11 + 8), -std::sin(d), 1e-3);
    // The start point (x_after_first, 50) turned about (90, 50) by the title's rotation; then the
    // step of tick 2 along the turned direction at 6 + 2 (-0.2) with the half deceleration -0.1.
    const GuestVa m = kScratch + 0x100, offset = kScratch + 0x140;
    call_guest_v(gva::Mat4RotationY, {m, fw(turned - heading)});
    put_vec(offset, x_after_first - 90.0f, 0.0f, 0.0f);
    call_guest_v(gva::MatMulVec, {offset, m, offset});
    const double speed = 6.0 - 0.4 - 0.1;
    EXPECT_NEAR(f(kVec0), 90.0 + f(offset) + f(kVec11) * speed, 1e-3);
    EXPECT_NEAR(f(kVec0 + 8), 50.0 + f(offset + 8) + f(kVec11 + 8) * speed, 1e-3);
    EXPECT_EQ(xyz(kVec2), xyz(kVec0));
}

TEST_F(RolledBallTest, NetThenGroundWithoutTheFrame) {
    CallSpy frame(gva::CollideBallWithGoalFrame, 3);
    CallSpy net(gva::CollideBallWithGoalNet, 3);
    CallSpy ground(gva::ResolveBallGroundContact, 4);
    CallSpy flags(gva::TestBallFlags, 1);
    store32(kFlags, 0x40);  // not consulted: the gravity is added
    put_vec(kVec0, 100.0f, 30.0f, 50.0f);
    put_vec(kVec2, 100.0f, 30.0f, 50.0f);
    advance();
    EXPECT_EQ(frame.calls().size(), 0u);
    EXPECT_EQ(net.calls().size(), 1u);
    EXPECT_EQ(ground.calls().size(), 1u);
    EXPECT_EQ(flags.calls().size(), 0u);
    EXPECT_EQ(f(kVec9 + 4), -0.5f);
    EXPECT_EQ(xyz(kVec2), xyz(kVec0));
    // Into the back net: its point, vec2 with it.
    put_vec(kVec0, 1890.0f, 30.0f, 0.0f);
    put_vec(kVec2, 1890.0f, 30.0f, 0.0f);
    guest_store<float>(kPushDistance, 150.0f);  // sp0 16, a step of 15.7
    guest_store<float>(kSteps, 0.0f);
    advance();
    EXPECT_EQ(f(kVec0), 1896.0f);
    EXPECT_EQ(xyz(kVec2), xyz(kVec0));
    EXPECT_EQ(ground.calls().size(), 1u);
}
}  // namespace
