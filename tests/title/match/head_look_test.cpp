// The head look: the fixed-pose exits, the in-line quaternion steps against a host reference,
// the three neck branches and their writes, the look-target choice and its branches, the yaw and
// the pitch with their smoothing and limits, and a call that chooses no target.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/head_look/quat_steps.h"

namespace {
using namespace match_test;
using namespace player_record;
namespace rig = player_model_rig;

constexpr uint32_t kYaw = 496, kPitch = 500, kCountdown = 552, kKind = 656, kFacingDirX = 348;
constexpr GuestVa kNeckFlag = 0x354F08, kHeadFlag = 0x354F04;
using Quat = std::array<float, 4>;

class HeadLookRoutineTest : public HeadLookTest {
protected:
    void SetUp() override {
        HeadLookTest::SetUp();
        fake_exact_roots(calls);
    }
    static std::array<uint32_t, 3> bits_xyz(float x, float y, float z) { return {f32_bits(x), f32_bits(y), f32_bits(z)}; }
    static GuestVa p() { return player(kLookPlayer); }
    void run(GuestVa record = player(kLookPlayer)) {
        writes.clear();
        turns.clear();
        calls.clear();
        call_guest_v(gva::UpdatePlayerHeadLook, {record});
    }
    static void identity_bones() {
        for (const uint32_t part : {0u, 1u, 2u, 11u, 12u}) set_bone(part, {0, 0, 0, 1}, {1.0f + part, 2.0f, 3.0f});
    }
    static std::array<uint32_t, 3> position_bits(uint32_t part) {
        const GuestVa b = rig::part_bone(part) + rig::kBonePosition;
        return {load32(b), load32(b + 4), load32(b + 8)};
    }
    static uint32_t kind() { return load32(p() + kKind); }
    static float yaw() { return f(p() + kYaw); }
    static float pitch() { return f(p() + kPitch); }
};

TEST_F(HeadLookRoutineTest, FixedPoseFlagsExitEarly) {
    CallSpy parts(gva::GetPartPoint, 4);
    struct Case {
        uint32_t neck, head;
        GuestVa only;  // 0: the main path
    };
    for (const Case c : {Case{1, 1, gva::SetParts11And12FixedPose}, Case{1, 0, gva::SetParts11And12FixedPose},
                         Case{0, 1, gva::SetPart12FixedPose}, Case{2, 2, 0}, Case{0xFFFFFFFF, 0xFFFFFFFF, 0},
                         Case{0, 0, 0}}) {
        store32(kNeckFlag, c.neck);
        store32(kHeadFlag, c.head);
        const size_t before = parts.calls().size();
        run();
        EXPECT_EQ(calls.count(gva::GetMatchSituation), 1u) << c.neck << " " << c.head;
        if (c.only != 0) {
            EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::GetMatchSituation, c.only}));
            EXPECT_EQ(calls.of(c.only)[0].word(0), p());
            EXPECT_EQ(parts.calls().size(), before);
        } else {
            EXPECT_EQ(parts.calls().size(), before + 5);
            EXPECT_EQ(calls.count(gva::SetPart12FixedPose) + calls.count(gva::SetParts11And12FixedPose), 0u);
        }
    }
    // The five parts read in order 0, 1, 2, 11, 12, each from the record's model.
    std::vector<uint32_t> order;
    for (size_t i = parts.calls().size() - 5; i < parts.calls().size(); ++i) {
        order.push_back(parts.calls()[i].word(3));
        EXPECT_EQ(parts.calls()[i].word(0), rig::kModel);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 11, 12}));
}

// The product and the inverse on guest buffers, as the routine takes them.
class QuatStepsTest : public MatchTest {
protected:
    static constexpr GuestVa kA = kScratch, kB = kScratch + 16, kR = kScratch + 32, kS = kScratch + 48;
    static void put(GuestVa va, const Quat& q) {
        for (uint32_t i = 0; i < 4; ++i) guest_store<float>(va + 4 * i, q[i]);
    }
    static Quat get(GuestVa va) { return {f(va), f(va + 4), f(va + 8), f(va + 12)}; }
    static std::array<uint32_t, 4> bits_of(const Quat& q) {
        return {f32_bits(q[0]), f32_bits(q[1]), f32_bits(q[2]), f32_bits(q[3])};
    }
    static Quat product(const Quat& a, const Quat& b) {
        put(kA, a);
        put(kB, b);
        guest::HostRoutine rt;
        guest::quat_steps::product(rt, kR, kA, kB);
        return get(kR);
    }
    static Quat inverse(const Quat& q) {
        put(kA, q);
        guest::HostRoutine rt;
        guest::quat_steps::inverse(rt, kA, kS);
        return get(kA);
    }
    // The steps in plain C++: each operation as the precision control rounds it, each stored
    // result rounded to a float.
    static Quat product_reference(const X87Model& m, const Quat& a, const Quat& b) {
        const auto st = [](double v) { return static_cast<float>(v); };
        Quat r{};
        r[3] = st(m.sub(m.mul(a[3], b[3]), m.add(m.add(m.mul(a[0], b[0]), m.mul(a[1], b[1])), m.mul(a[2], b[2]))));
        r[0] = st(m.sub(m.mul(a[1], b[2]), m.mul(a[2], b[1])));
        r[1] = st(m.sub(m.mul(a[2], b[0]), m.mul(a[0], b[2])));
        r[2] = st(m.sub(m.mul(a[0], b[1]), m.mul(a[1], b[0])));
        for (int c = 0; c < 3; ++c) r[c] = st(m.add(m.mul(b[c], a[3]), r[c]));
        for (int c = 0; c < 3; ++c) r[c] = st(m.add(m.mul(a[c], b[3]), r[c]));
        return r;
    }
    static Quat inverse_reference(const X87Model& m, Quat q) {
        const auto st = [](double v) { return static_cast<float>(v); };
        float s = st(m.add(m.add(m.add(m.mul(q[0], q[0]), m.mul(q[1], q[1])), m.mul(q[2], q[2])), m.mul(q[3], q[3])));
        if (!(s > 0.0f)) return q;
        s = st(m.div(1.0, s));
        q[3] = st(m.mul(q[3], s));
        s = -s;
        for (int c = 0; c < 3; ++c) q[c] = st(m.mul(q[c], s));
        return q;
    }
};

TEST_F(QuatStepsTest, TheCasesOfTheSteps) {
    const float nan = std::nanf("");
    EXPECT_EQ(bits_of(inverse({1, 0, 0, 1})), bits_of({-0.5f, -0.0f, -0.0f, 0.5f}));
    EXPECT_EQ(f(kS), -0.5f);
    EXPECT_EQ(bits_of(inverse({0, 0, 0, 2})), bits_of({-0.0f, -0.0f, -0.0f, 0.5f}));
    EXPECT_EQ(bits_of(inverse({0, 0, 0, 0})), bits_of({0, 0, 0, 0}));
    EXPECT_EQ(f(kS), 0.0f);
    const std::array<uint32_t, 4> with_nan = bits_of({1, nan, 0, 1});
    EXPECT_EQ(bits_of(inverse({1, nan, 0, 1})), with_nan);
    const Quat b{0.25f, -0.5f, 2.0f, 0.75f};
    EXPECT_EQ(product({0, 0, 0, 1}, b), b);
    EXPECT_EQ(product(b, {0, 0, 0, 1}), b);
    EXPECT_EQ(bits_of(product({0, 0, 1, 0}, {1, 0, 0, 0})), bits_of({0, 1, 0, 0}));
}

TEST_F(QuatStepsTest, RandomQuaternionsMatchTheReferenceBitForBit) {
    std::mt19937 gen(278);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    const auto random_quat = [&] {
        Quat q{d(gen), d(gen), d(gen), d(gen)};
        for (float& c : q)
            if (gen() % 8 == 0) c = (gen() % 2) ? 0.0f : -0.0f;  // zeros of both signs
        return q;
    };
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        const X87Model m{pc == kPcSingle};
        for (int i = 0; i < 2000; ++i) {
            const Quat a = random_quat(), b = random_quat();
            ASSERT_EQ(bits_of(product(a, b)), bits_of(product_reference(m, a, b))) << i;
            ASSERT_EQ(bits_of(inverse(a)), bits_of(inverse_reference(m, a))) << i;
        }
    }
}

TEST_F(HeadLookRoutineTest, TheThreeNeckBranches) {
    identity_bones();
    store32(p() + kCountdown, 3);  // no look choice, so the branch's kind stays
    const std::array<uint32_t, 4> identity = bits({0, 0, 0, 1}), counter = bits({-0.0f, -0.0f, -0.0f, 1});
    const auto expect_neck = [&](std::array<uint32_t, 4> rotation) {
        const std::vector<PartWrite> neck = writes_of(11);
        ASSERT_EQ(neck.size(), 2u);
        EXPECT_EQ(neck[0], (PartWrite{gva::ModelSetBoneTransform, 11, rotation, position_bits(11)}));
        EXPECT_EQ(neck[1], (PartWrite{gva::ModelSetPartPose, 11, rotation, position_bits(11)}));
    };
    // Flag 8: the identity, kind 5, whatever the situation.
    for (const uint32_t sit : {1u, 5u}) {
        situation = sit;
        store32(p() + kFlags2, 0x8 | 0x10);
        store32(p() + kKind, 0);
        store32(p() + kCountdown, 3);
        run();
        expect_neck(identity);
        EXPECT_EQ(kind(), 5u);
        EXPECT_EQ(writes.size(), 4u);  // the neck, then the head
        EXPECT_EQ(writes[2].part, 12u);
    }
    // Situation 1 or 19: the counter-rotation, kind 5.
    store32(p() + kFlags2, 0x1 | 0x10);
    for (const uint32_t sit : {1u, 19u}) {
        situation = sit;
        store32(p() + kKind, 0);
        store32(p() + kCountdown, 3);
        run();
        expect_neck(counter);
        EXPECT_EQ(kind(), 5u);
        EXPECT_EQ(writes.size(), 4u);
    }
    // Otherwise: part 2 as read, then the neck recomputed without its own bone; the kind kept.
    situation = 5;
    store32(p() + kKind, 3);
    store32(p() + kCountdown, 3);
    set_bone(2, {0, 0, 0, 2}, {7, 8, 9});
    set_bone(11, {0.5f, 0.5f, 0.5f, 0.5f});
    run();
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[0], (PartWrite{gva::ModelSetBoneTransform, 2, bits({0, 0, 0, 2}), bits_xyz(7, 8, 9)}));
    EXPECT_EQ(writes[1], (PartWrite{gva::ModelSetPartPose, 2, bits({0, 0, 0, 2}), bits_xyz(7, 8, 9)}));
    EXPECT_EQ(writes[2].part, 11u);
    EXPECT_EQ(writes[2].rotation, bits({-0.0f, -0.0f, -0.0f, 0.5f}));
    EXPECT_EQ(writes[4].part, 12u);
    EXPECT_EQ(kind(), 3u);
    const std::array<uint32_t, 4> first = writes[2].rotation;
    set_bone(11, {0.1f, -0.7f, 0.2f, 0.6f});
    store32(p() + kCountdown, 3);
    run();
    EXPECT_EQ(writes_of(11)[0].rotation, first);  // the neck's own bone plays no part
    EXPECT_TRUE(writes_of(0).empty());
    EXPECT_TRUE(writes_of(1).empty());
}

TEST_F(HeadLookRoutineTest, LookTargetKindByPhaseDistanceStateAndPeriod) {
    identity_bones();
    set_position(p(), 0, 0, 0);
    set_position(player(14), 250, 0, 0);
    struct Case {
        uint32_t phase;
        uint32_t owner;     // the ball owner's index
        GuestVa opponent;
        float ball_x;
        uint32_t state, period;
        uint32_t kind;
    };
    const uint32_t me = kLookPlayer;
    const Case cases[] = {
        {4, me, player(14), 0, 7, 1, 2},
        {4, me, 0, 0, 7, 1, 5},                  // no opponent: (1000, 0, 1000) away
        {4, 9, 0, 300.0f, 7, 1, 0},              // exactly at the limit
        {4, 9, 0, 300.5f, 7, 1, 5},
        {0, 9, 0, 0, 7, 1, 5},  {1, 9, 0, 0, 7, 1, 5},
        {3, 9, 0, 0, 7, 1, 0},  {7, 9, 0, 0, 7, 1, 0},  {0xFFFFFFFF, 9, 0, 0, 7, 1, 0},
        {3, 9, 0, 0, 8, 1, 5},                   // game state 8
        {4, me, player(14), 0, 8, 4, 5},
    };
    for (const Case& c : cases) {
        phase = c.phase;
        owner_index = c.owner;
        opponent = c.opponent;
        game_state = c.state;
        period = c.period;
        put_vec(kBallState, c.ball_x, 0, 0);
        store32(p() + kCountdown, 0);
        run();
        EXPECT_EQ(kind(), c.kind) << c.phase << " " << c.owner << " " << c.ball_x;
        EXPECT_EQ(load32(p() + kCountdown), 0u);
    }
    set_position(player(14), 350, 0, 0);
    phase = 4;
    owner_index = me;
    opponent = player(14);
    game_state = 7;
    run();
    EXPECT_EQ(kind(), 5u);

    // The last period: players 10 and 21 owning the ball look ahead; GetBallOwner asked anew.
    for (const auto& [index, owner, expect] : {std::tuple{10u, 10u, 5u}, {10u, 21u, 0u}, {21u, 21u, 5u}, {21u, 10u, 0u}}) {
        rig::build(player(index));
        identity_bones();
        phase = 3;
        period = 4;
        owner_index = owner;
        store32(player(index) + kCountdown, 0);
        run(player(index));
        EXPECT_EQ(load32(player(index) + kKind), expect) << index << " " << owner;
        EXPECT_EQ(calls.count(gva::GetBallOwner), 2u);
    }
    // A countdown of 3 becomes 2 and chooses nothing.
    store32(p() + kCountdown, 3);
    store32(p() + kKind, 4);
    run();
    EXPECT_EQ(load32(p() + kCountdown), 2u);
    EXPECT_EQ(kind(), 4u);
    EXPECT_EQ(calls.count(gva::GetMatchPhase), 0u);
}

TEST_F(HeadLookRoutineTest, EachBranchTakesItsTarget) {
    identity_bones();
    set_position(p(), 1, 0, 2);
    set_position(player(14), 5, 0, 6);
    set_position(player(15), 7, 0, 8);
    CallSpy copies(gva::Vec3Copy, 2);
    // Kind 0 (phase 3) through a table whose entry 0 names each branch in turn.
    struct Case {
        GuestVa branch, owner;
        GuestVa source;  // 1: the player's copied position
    };
    const Case cases[] = {{0x0DF3DC, 0, kBallState},      {0x0DF3F3, 0, 1}, {0x0DF40B, 0, 1}, {0x0DF441, 0, 1},
                          {0x0DF456, player(15), player(15) + kPosition}, {0x0DF456, 0, 1}, {0x0DF49A, 0, 1},
                          {0x0DF4AF, 0, 1}};
    phase = 3;
    for (const Case& c : cases) {
        write_jump_labels(kLookTargetTable, {c.branch});
        owner_record = c.owner;
        store32(p() + kCountdown, 0);
        const size_t before = copies.calls().size();
        run();
        ASSERT_EQ(copies.calls().size(), before + 2);
        const GuestCall& position = copies.calls()[before];
        const GuestCall& target = copies.calls()[before + 1];
        EXPECT_EQ(position.word(1), p() + kPosition);
        EXPECT_EQ(target.word(1), c.source == 1 ? position.word(0) : c.source) << std::hex << c.branch;
        EXPECT_EQ(calls.count(gva::GetBallOwnerPlayer), c.branch == 0x0DF456 ? 1u : 0u);
    }
    // Kind 2 with this call's opponent: branch 0x0DF40B of the title's order takes its place.
    write_jump_labels(kLookTargetTable, std::vector<GuestVa>(std::begin(kLookBranches), std::end(kLookBranches)));
    phase = 4;
    owner_index = kLookPlayer;
    opponent = player(14);
    store32(p() + kCountdown, 0);
    run();
    EXPECT_EQ(kind(), 2u);
    EXPECT_EQ(copies.calls().back().word(1), player(14) + kPosition);
}

TEST_F(HeadLookRoutineTest, YawTowardTheTargetSmoothedAndLimited) {
    identity_bones();
    store32(p() + kFacingDirX, f32_bits(1.0f));
    store32(p() + kFacingDirX + 8, 0);
    set_position(p(), 0, 0, 0);
    phase = 3;  // kind 0: the ball
    const auto look_at = [&](float x, float y, float z, float yaw0) {
        put_vec(kBallState, x, y, z);
        guest_store<float>(p() + kYaw, yaw0);
        store32(p() + kCountdown, 0);
        run();
        return yaw();
    };
    // At the player's own place or straight above it: toward 0 by the smoothing factor 0.25.
    EXPECT_EQ(look_at(0, 0, 0, 8.0f), 6.0f);
    EXPECT_EQ(look_at(0, 100, 0, -8.0f), -6.0f);
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].q, turns[1].q);
    EXPECT_EQ(turns[0].axis, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(turns[0].angle, -6.0f);
    EXPECT_EQ(turns[0].mode, 0u);
    // Exactly to the side: the factor -1 on either side; ahead on the negative side +1.
    const float right = look_at(0, 0, 100, 0), left = look_at(0, 0, -100, 0);
    EXPECT_EQ(right, left);
    EXPECT_LT(right, 0.0f);
    EXPECT_GT(look_at(100, 0, -100, 0), 0.0f);
    EXPECT_LT(look_at(100, 0, 100, 0), 0.0f);
    // The limit after the step: a goal near +-40 from 40 and -50 ends at the limit.
    guest_store<float>(0x231F90, static_cast<float>(40.0 / M_PI));
    EXPECT_EQ(look_at(-100, 0, -0.01f, 40.0f), 35.0f);
    EXPECT_EQ(look_at(-100, 0, 0, -50.0f), -35.0f);
}

TEST_F(HeadLookRoutineTest, PitchDecaysOrAimsByHeightThenTheHeadIsWrittenOnce) {
    identity_bones();
    set_bone(12, {0, 0, 0, 1}, {4, 5, 6});
    set_position(p(), 0, 0, 0);
    const auto step = [&](uint32_t phase_now, float height, float pitch0) {
        phase = phase_now;
        put_vec(kBallState, 50, height, 0);
        guest_store<float>(p() + kPitch, pitch0);
        store32(p() + kCountdown, 0);
        run();
        return pitch();
    };
    // Kind 5 (phase 0): 0.75 of a positive pitch, 0.5 of the others, half the way.
    EXPECT_EQ(step(0, 0, 10.0f), 8.75f);
    EXPECT_EQ(step(0, 0, -10.0f), -7.5f);
    EXPECT_EQ(step(0, 0, 0.0f), 0.0f);
    // Other kinds (phase 3, the ball): 20 - |y / 20 x 20|; 60 is first set to 45.
    EXPECT_EQ(step(3, 0, 0.0f), 10.0f);
    EXPECT_EQ(calls.count(gva::AbsF), 0u);  // AbsF is the math core's own, not faked
    EXPECT_EQ(step(3, 0, 60.0f), 32.5f);
    EXPECT_EQ(step(3, -50, 20.0f), -5.0f);
    // A goal of -40 leaves -30 below the limit by one step; the next call brings it back first.
    EXPECT_EQ(step(3, 60, -30.0f), -35.0f);
    phase = 3;
    store32(p() + kCountdown, 0);
    run();
    EXPECT_EQ(pitch(), -35.0f);
    // The tilt on the yaw's turn, then the head once: bone record, then part record.
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[1].q, turns[0].q);
    EXPECT_EQ(turns[1].axis, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(turns[1].angle, -35.0f);
    EXPECT_EQ(turns[1].mode, 1u);
    const std::vector<PartWrite> head = writes_of(12);
    ASSERT_EQ(head.size(), 2u);
    const std::array<uint32_t, 4> rotation = bits({-35.0f, 0, yaw(), 1});
    EXPECT_EQ(head[0], (PartWrite{gva::ModelSetBoneTransform, 12, rotation, bits_xyz(4, 5, 6)}));
    EXPECT_EQ(head[1], (PartWrite{gva::ModelSetPartPose, 12, rotation, bits_xyz(4, 5, 6)}));
}

TEST_F(HeadLookRoutineTest, ACallThatChoosesNoTargetLooksAtTheOwnPlace) {
    identity_bones();
    store32(p() + kFacingDirX, f32_bits(1.0f));
    set_position(p(), 10, 0, 10);
    // Words left below the stack by earlier code.
    for (GuestVa va = kStackTop - 0x1000; va < kStackTop; va += 4) store32(va, f32_bits(777.0f));
    store32(p() + kCountdown, 3);
    store32(p() + kKind, 0);
    guest_store<float>(p() + kYaw, 8.0f);
    guest_store<float>(p() + kPitch, 0.0f);
    run();
    EXPECT_EQ(yaw(), 6.0f);     // toward 0: the look direction falls back to the facing
    EXPECT_EQ(pitch(), 10.0f);  // the height of the own place: goal 20
}
}  // namespace
