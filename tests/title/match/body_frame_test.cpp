// The player body step: the frame's motion against a host model of its arithmetic under both
// precision controls (gravity with the old height speed, landing, friction, the pitch clamp) and
// its edges; the turn towards the heading (the equal heading, the owner's rate, 50 Hz); the facing
// vector and its freeze; the step's order and the root-part compensation by the model's flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/match/match_fixture.h"
#include "title/math/trig_common.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(SqrtFast, 0x066EB0)

namespace guest {
void ObjTestFlags2();
void SqrtFast();
void Vec3Copy();
}  // namespace guest

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kFriction = 504, kOwnerRate = 508, kBody = 304;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr uint16_t kPcs[2] = {kPcDouble, kPcSingle};

// The motion's inputs and results.
struct Body {
    float x, y, z, vx, vy, vz, friction;
    uint32_t mode = 0;
};

class BodyFrameTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        for (const TitleConstant& k : kBodyConstants) guest_store<float>(k.va, k.value);
        fake_exact_roots(calls);
        if (fake_flow_getters) {
            calls.fake_f(gva::GetFrameStep, 0, [this](const GuestCall&) { return double(frame_step); });
            calls.fake(gva::GetVideoRefreshRate, 0, [this](const GuestCall&) { return refresh; });
        }
    }
    static float k(GuestVa va) { return guest_load<float>(va); }
    static void put(GuestVa r, const Body& b) {
        set_position(r, b.x, b.y, b.z);
        put_vec(r + kStep, b.vx, b.vy, b.vz);
        guest_store<float>(r + kFriction, b.friction);
        store32(r + kMode, b.mode);
    }
    static Body get(GuestVa r) {
        return {f(r + kPosX), f(r + kPosY), f(r + kPosZ), f(r + kStepX), f(r + kStepY), f(r + kStepZ), f(r + kFriction),
                load32(r + kMode)};
    }
    // The host's model of the motion, step by step as the routine rounds it.
    Body reference(Body b, const X87Model& m) const {
        const float g = k(0x231F94), half = k(0x23120C), step = frame_step;
        b.x = X87Model::f(m.add(b.x, b.vx));
        const float a = X87Model::f(m.mul(step, g));
        b.y = X87Model::f(m.add(m.add(m.mul(m.mul(step, a), half), b.vy), b.y));
        b.z = X87Model::f(m.add(b.z, b.vz));
        const float a2 = X87Model::f(m.mul(step, g));
        b.vy = X87Model::f(m.add(m.mul(step, a2), b.vy));
        if (b.y < 0.0f && b.vy <= 0.0f) b.y = b.vy = 0.0f;
        if (!(b.friction == 0.0f)) {
            const float s = std::sqrt(X87Model::f(m.add(m.mul(b.vx, b.vx), m.mul(b.vz, b.vz))));
            if (s < k(0x231268) || b.friction > s) {
                b.vx = b.vz = b.friction = 0.0f;
            } else {
                b.vx = X87Model::f(m.sub(b.vx, m.div(m.mul(b.friction, b.vx), s)));
                b.vz = X87Model::f(m.sub(b.vz, m.div(m.mul(b.friction, b.vz), s)));
            }
        }
        if (b.mode != 1) {
            if (b.vz < 0.0f && b.z <= k(0x232124)) b.z = -1080.0f;
            if (b.vz > 0.0f && b.z >= k(0x232098)) b.z = 1080.0f;
            if (b.vx < 0.0f && b.x <= k(0x2320BC)) b.x = -1800.0f;
            if (b.vx > 0.0f && b.x >= k(0x231FFC)) b.x = 1800.0f;
        }
        return b;
    }
    static void integrate(GuestVa r) { call_guest_v(gva::IntegratePlayerMotion, {r}); }

    float frame_step = 1.0f / 60.0f;
    uint32_t refresh = 60;
    // Off: the flow's own getters answer from their words, and the steps run in place of them.
    bool fake_flow_getters = true;
};

void expect_bits(const Body& got, const Body& want) {
    const float g[7] = {got.x, got.y, got.z, got.vx, got.vy, got.vz, got.friction};
    const float w[7] = {want.x, want.y, want.z, want.vx, want.vy, want.vz, want.friction};
    const char* names[7] = {"x", "y", "z", "vx", "vy", "vz", "friction"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f32_bits(g[i]), f32_bits(w[i])) << names[i] << ": " << g[i] << " vs " << w[i];
}

TEST_F(BodyFrameTest, MotionMatchesTheHostModelUnderBothPrecisions) {
    struct Case {
        const char* name;
        Body b;
        float step;
    };
    const Case cases[] = {
        {"in the air, rising", {10.0f, 40.0f, -3.0f, 1.3f, 7.7f, -2.1f, 0.0f}, 1.0f / 60.0f},
        {"landing", {0.0f, 0.05f, 0.0f, 0.0f, -3.0f, 0.0f, 0.0f}, 1.0f / 60.0f},
        {"below ground, rising", {0.0f, -5.0f, 0.0f, 0.0f, 20.0f, 0.0f, 0.0f}, 1.0f / 60.0f},
        {"below ground, height speed 0", {0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
        {"friction proportional", {5.0f, 0.0f, 5.0f, 6.1f, 0.0f, 8.3f, 2.2f}, 1.0f / 60.0f},
        {"friction equal to the speed", {5.0f, 0.0f, 5.0f, 3.0f, 0.0f, 4.0f, 5.0f}, 1.0f / 50.0f},
        {"friction above the speed", {5.0f, 0.0f, 5.0f, 3.0f, 0.0f, 4.0f, 5.5f}, 1.0f / 50.0f},
        {"below the speed floor", {5.0f, 0.0f, 5.0f, 0.3f, 0.0f, 0.2f, 0.01f}, 1.0f / 50.0f},
        {"NaN friction", {5.0f, 0.0f, 5.0f, 3.0f, 0.0f, 4.0f, kNaN}, 1.0f / 50.0f},
        {"NaN speed", {5.0f, 0.0f, 5.0f, kNaN, 0.0f, 4.0f, 1.0f}, 1.0f / 50.0f},
        {"out past +x", {1789.0f, 0.0f, 0.0f, 2.5f, 0.0f, 0.0f, 0.0f}, 1.0f / 60.0f},
        {"out past -z onto the limit", {0.0f, 0.0f, -1068.0f, 0.0f, 0.0f, -2.0f, 0.0f}, 1.0f / 60.0f},
        {"out past -x and +z", {-1789.5f, 0.0f, 1069.5f, -1.0f, 0.0f, 1.0f, 0.0f}, 1.0f / 60.0f},
        {"inward from outside", {1850.0f, 0.0f, -1100.0f, -2.0f, 0.0f, 3.0f, 0.0f}, 1.0f / 60.0f},
        {"out in mode 1", {1789.0f, 0.0f, 1069.0f, 2.5f, 0.0f, 2.5f, 0.0f, 1}, 1.0f / 60.0f},
    };
    for (uint16_t pc : kPcs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (pc == kPcSingle ? ", single" : ", double"));
            frame_step = c.step;
            put(player(2), c.b);
            cpu.x87_control = pc;
            integrate(player(2));
            expect_bits(get(player(2)), reference(c.b, X87Model{pc == kPcSingle}));
        }
    }
}

TEST_F(BodyFrameTest, TheHeightMovesByTheOldHeightSpeedAndThePreviousPositionIsKept) {
    frame_step = 0.5f;
    put(player(4), {1.0f, 1000.0f, 2.0f, 0.0f, 4.0f, 0.0f, 0.0f});
    integrate(player(4));
    // a = 0.5 x -981 = -490.5; y = 1000 + (4 + 0.5 x (a x 0.5)); vy = 4 + a x 0.5.
    EXPECT_EQ(f(player(4) + kPosY), 1000.0f + (4.0f + 0.5f * (-490.5f * 0.5f)));
    EXPECT_EQ(f(player(4) + kStepY), 4.0f - 490.5f * 0.5f);
    EXPECT_EQ(words(player(4) + kVecB, 3), (std::vector<uint32_t>{fw(1.0f), fw(1000.0f), fw(2.0f)}));
}

TEST_F(BodyFrameTest, LandingOnlyBelowTheGroundWithoutRising) {
    frame_step = 0.0f;  // no gravity: the height moves by the height speed alone
    struct Case {
        float y, vy;
        bool lands;
    };
    for (const Case& c : {Case{-1.0f, 0.0f, true}, Case{1.0f, -2.0f, true}, Case{-3.0f, 0.5f, false},
                          Case{2.0f, -2.0f, false}, Case{3.0f, -2.0f, false}, Case{kNaN, -2.0f, false}}) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.vy);
        put(player(1), {0.0f, c.y, 0.0f, 0.0f, c.vy, 0.0f, 0.0f});
        integrate(player(1));
        if (c.lands) {
            EXPECT_EQ(load32(player(1) + kPosY), 0u);
            EXPECT_EQ(load32(player(1) + kStepY), 0u);
        } else {
            EXPECT_EQ(load32(player(1) + kPosY), fw(c.y + c.vy));
            EXPECT_EQ(load32(player(1) + kStepY), fw(c.vy));
        }
    }
}

TEST_F(BodyFrameTest, FrictionStopsBrakesOrLeavesTheVelocity) {
    frame_step = 0.0f;
    struct Case {
        const char* name;
        float vx, vz, friction;
        float vx_after, vz_after, friction_after;
        unsigned roots;
    };
    const Case cases[] = {
        {"none", 3.0f, 4.0f, 0.0f, 3.0f, 4.0f, 0.0f, 0},
        {"equal to the speed", 3.0f, 4.0f, 5.0f, 0.0f, 0.0f, 5.0f, 1},
        {"half the speed", 3.0f, 4.0f, 2.5f, 1.5f, 2.0f, 2.5f, 1},
        {"above the speed", 3.0f, 4.0f, 5.5f, 0.0f, 0.0f, 0.0f, 1},
        {"below the floor", 0.3f, 0.2f, 0.01f, 0.0f, 0.0f, 0.0f, 1},
        {"negative friction below the floor", 0.3f, 0.2f, -4.0f, 0.0f, 0.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(player(6), {0.0f, 0.0f, 0.0f, c.vx, 0.0f, c.vz, c.friction});
        calls.clear();
        integrate(player(6));
        EXPECT_EQ(f(player(6) + kStepX), c.vx_after);
        EXPECT_EQ(f(player(6) + kStepZ), c.vz_after);
        EXPECT_EQ(f(player(6) + kFriction), c.friction_after);
        EXPECT_EQ(f(player(6) + kStepY), 0.0f);
        EXPECT_EQ(calls.count(gva::SqrtFast), c.roots);
    }
    put(player(6), {0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 4.0f, kNaN});
    calls.clear();
    integrate(player(6));
    EXPECT_EQ(calls.count(gva::SqrtFast), 1u);
    EXPECT_TRUE(std::isnan(f(player(6) + kStepX)));
    EXPECT_TRUE(std::isnan(f(player(6) + kFriction)));
}

TEST_F(BodyFrameTest, TheClampOnlyPushesBackOutwardMotionOutsideModeOne) {
    frame_step = 0.0f;
    struct Case {
        const char* name;
        float x, z, vx, vz;
        uint32_t mode;
        float x_after, z_after;
    };
    const Case cases[] = {
        {"+x on the limit", 1789.0f, 0.0f, 1.0f, 0.0f, 0, 1800.0f, 0.0f},
        {"-x past it", -1795.0f, 0.0f, -1.0f, 0.0f, 0, -1800.0f, 0.0f},
        {"+z on the limit", 0.0f, 1069.0f, 0.0f, 1.0f, 0, 0.0f, 1080.0f},
        {"-z past it", 0.0f, -2000.0f, 0.0f, -1.0f, 0, 0.0f, -1080.0f},
        {"+x inward", 1900.0f, 0.0f, -1.0f, 0.0f, 0, 1899.0f, 0.0f},
        {"-z inward", 0.0f, -1200.0f, 0.0f, 1.0f, 0, 0.0f, -1199.0f},
        {"+x standing", 1900.0f, 0.0f, 0.0f, 0.0f, 0, 1900.0f, 0.0f},
        {"mode 1", 1789.0f, -1069.0f, 1.0f, -1.0f, 1, 1790.0f, -1070.0f},
        {"just inside", 1788.0f, 1068.0f, 1.0f, 1.0f, 0, 1789.0f, 1069.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(player(8), {c.x, 0.0f, c.z, c.vx, 0.0f, c.vz, 0.0f, c.mode});
        integrate(player(8));
        EXPECT_EQ(f(player(8) + kPosX), c.x_after);
        EXPECT_EQ(f(player(8) + kPosZ), c.z_after);
        EXPECT_EQ(f(player(8) + kStepX), c.vx);
        EXPECT_EQ(f(player(8) + kStepZ), c.vz);
    }
    put(player(8), {1795.0f, 0.0f, 1075.0f, kNaN, 0.0f, kNaN, 0.0f});
    integrate(player(8));
    EXPECT_TRUE(std::isnan(f(player(8) + kPosX)));
}

// The turn towards the heading, on the title's WrapAngle.
class TurnTest : public BodyFrameTest {
protected:
    float wrap(float v, const X87Model& m) const {
        while (v > k(0x23121C)) v = X87Model::f(m.sub(v, k(0x231220)));
        while (v < k(0x231224)) v = X87Model::f(m.add(k(0x231220), v));
        return v;
    }
    float reference(float body, float heading, float rate, const X87Model& m) const {
        float d = X87Model::f(m.sub(heading, body));
        d = wrap(d, m);
        float turn = X87Model::f(m.mul(rate, d));
        if (refresh == 50) turn = X87Model::f(m.mul(turn, k(0x232368)));
        return wrap(X87Model::f(m.add(body, turn)), m);
    }
    void turn(GuestVa r) { call_guest_v(gva::TurnPlayerBodyToHeading, {r}); }
};

TEST_F(TurnTest, TheBodyTurnsAFractionOfTheShortestWay) {
    struct Case {
        float body, heading;
        bool owner;
        uint32_t hz;
    };
    const Case cases[] = {{0.25f, 1.0f, false, 60},   {0.25f, 1.0f, true, 60},  {0.25f, 1.0f, false, 50},
                          {0.25f, 1.0f, true, 50},    {-3.0f, 3.0f, false, 60}, {-3.13f, 3.0f, true, 60},
                          {3.1f, -3.1f, false, 50},   {1.0f, -0.5f, false, 60}};
    for (uint16_t pc : kPcs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.body << " to " << c.heading << (c.owner ? " owner " : " ") << c.hz
                                            << (pc == kPcSingle ? " single" : " double"));
            GuestVa r = player(5);
            guest_store<float>(r + kBody, c.body);
            guest_store<float>(r + kHeading, c.heading);
            guest_store<float>(r + kOwnerRate, 0.3f);
            set_slot(0, c.owner ? 5 : 7);
            refresh = c.hz;
            cpu.x87_control = pc;
            turn(r);
            const float rate = c.owner ? 0.3f : f32_from_bits(0x3E23D70A);
            EXPECT_EQ(load32(r + kBody), fw(reference(c.body, c.heading, rate, X87Model{pc == kPcSingle})));
            EXPECT_EQ(load32(r + kHeading), fw(c.heading));
        }
    }
}

TEST_F(TurnTest, AnEqualHeadingLeavesTheAngleExactlyWithoutWrapping) {
    CallSpy wraps(gva::WrapAngle, 1);
    for (float a : {0.5f, 7.0f, -12.0f}) {
        guest_store<float>(player(5) + kBody, a);
        guest_store<float>(player(5) + kHeading, a);
        calls.clear();
        turn(player(5));
        EXPECT_EQ(load32(player(5) + kBody), fw(a));
        EXPECT_EQ(calls.count(gva::GetVideoRefreshRate), 0u);
    }
    EXPECT_EQ(wraps.calls().size(), 0u);
    // A NaN difference counts as unequal: the turn runs.
    guest_store<float>(player(5) + kHeading, kNaN);
    turn(player(5));
    EXPECT_EQ(wraps.calls().size(), 2u);
}

// The flow's getters in the table: the motion and the turn run their steps in place of the calls,
// on the frame step and refresh rate words.
class FlowGetterTest : public TurnTest {
protected:
    FlowGetterTest() { fake_flow_getters = false; }
};

TEST_F(FlowGetterTest, TheStepsReadTheFlowsFrameStepAndRefreshRateWords) {
    constexpr GuestVa kFrameStepWord = 0x29425C, kRefreshRateWord = 0x3B3F58;
    const Body b{10.0f, 40.0f, -3.0f, 1.3f, 7.7f, -2.1f, 0.0f};
    for (uint16_t pc : kPcs) {
        for (const uint32_t hz : {50u, 60u}) {
            SCOPED_TRACE(testing::Message() << hz << (pc == kPcSingle ? " Hz, single" : " Hz, double"));
            frame_step = hz == 50 ? 1.0f / 50.0f : 1.0f / 60.0f;
            refresh = hz;
            guest_store<float>(kFrameStepWord, frame_step);
            store32(kRefreshRateWord, hz);
            cpu.x87_control = pc;
            const X87Model m{pc == kPcSingle};
            put(player(2), b);
            integrate(player(2));
            expect_bits(get(player(2)), BodyFrameTest::reference(b, m));

            guest_store<float>(player(5) + kBody, 0.25f);
            guest_store<float>(player(5) + kHeading, 3.0f);
            set_slot(0, 7);
            turn(player(5));
            EXPECT_EQ(load32(player(5) + kBody), fw(TurnTest::reference(0.25f, 3.0f, f32_from_bits(0x3E23D70A), m)));
        }
    }
    EXPECT_EQ(calls.count(gva::GetFrameStep) + calls.count(gva::GetVideoRefreshRate), 0u);
}

// The motion with its own callees in place (no fake) takes the player word from the argument
// slot once only while the record's stored fields stay clear of the slot. A record laid over the
// stack so that the slot is its friction word, or shares that word's last byte, has the friction
// stop (a zero speed) write the slot: the steps then go on with the word as the guest reads it
// back, as when Vec3Copy is called through the table; a record just clear of the slot keeps it.
TEST_F(FlowGetterTest, MotionOverItsOwnArgumentSlotReadsTheSlotBack) {
    dispatch_replace(gva::SqrtFast, guest::SqrtFast);
    guest_store<float>(0x29425C, 1.0f / 60.0f);
    const GuestVa slot = cpu.esp - 4;  // where the call pushes the argument
    for (const uint32_t at : {kFriction, kFriction + 3, kFriction + 4}) {
        SCOPED_TRACE(testing::Message() << "slot at record + " << at);
        const GuestVa r = slot - at;
        std::vector<uint32_t> results[2];
        for (int through_table = 0; through_table < 2; ++through_table) {
            // At 0, where a zeroed slot points, a record moving out past -z; r itself in mode 1.
            test_guest_clear(0, 0x400);
            put(0, {0.0f, 0.0f, -1075.0f, 0.0f, 0.0f, -1.0f, 0.0f, 4});
            put(r, {5.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1});
            if (through_table) {
                ScopedFake copy(gva::Vec3Copy, [] { pass_on(guest::Vec3Copy); });
                integrate(r);
            } else {
                integrate(r);
            }
            results[through_table] = words(0, 0x100);
            const std::vector<uint32_t> record = words(r, 0x100);
            results[through_table].insert(results[through_table].end(), record.begin(), record.end());
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(load32(kPosZ) == 0xC4870000u, at == kFriction) << "the clamp of the record at 0";
    }
}

// The facing vector, with SinFast and CosFast answering the host's sine and cosine.
TEST_F(BodyFrameTest, TheFacingVectorFollowsTheBodyAngleUnlessFrozen) {
    calls.fake_f(gva::SinFast, 1, [](const GuestCall& c) { return double(std::sin(f32_from_bits(c.word(0)))); });
    calls.fake_f(gva::CosFast, 1, [](const GuestCall& c) { return double(std::cos(f32_from_bits(c.word(0)))); });
    const GuestVa r = player(9);
    put_vec(r + kVecG, 7.0f, 8.0f, 9.0f, 2.0f);
    put_vec(r + kDirH, 0.25f, 0.5f, 0.75f, 3.0f);
    guest_store<float>(r + kBody, 0.75f);
    store32(r + kFlags2, 0x8 | 0x1000);
    call_guest_v(gva::UpdatePlayerFacingVector, {r});
    EXPECT_EQ(words(r + kVecG, 4), (std::vector<uint32_t>{fw(7.0f), fw(8.0f), fw(9.0f), fw(2.0f)}));
    EXPECT_EQ(words(r + kDirH, 4), (std::vector<uint32_t>{fw(0.25f), fw(0.5f), fw(0.75f), fw(3.0f)}));
    EXPECT_EQ(calls.count(gva::SinFast) + calls.count(gva::CosFast), 0u);

    store32(r + kFlags2, 0x1000);
    call_guest_v(gva::UpdatePlayerFacingVector, {r});
    EXPECT_EQ(words(r + kVecG, 4), (std::vector<uint32_t>{fw(0.25f), fw(0.5f), fw(0.75f), fw(2.0f)}));
    EXPECT_EQ(words(r + kDirH, 4),
              (std::vector<uint32_t>{fw(std::sin(0.75f)), fw(0.0f), fw(std::cos(0.75f)), fw(3.0f)}));
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::SinFast, gva::CosFast}));
    EXPECT_EQ(calls.of(gva::SinFast)[0].word(0), fw(0.75f));
}

// The facing with the title's SinFast and CosFast in the table: their steps run in place of the
// calls and give the bits the routines give through the table, where spies at the sine, the
// cosine or the NaN test their steps make see every call.
TEST_F(BodyFrameTest, TheFacingRunsTheSineAndCosineInPlaceAsThroughTheTable) {
    using namespace guest::trig;
    const struct {
        GuestVa va;
        double v;
    } trig[] = {{kC0, 1.0},        {kZ, 0.0},           {kQp, M_PI / 2},        {kQn, -M_PI / 2},
                {kH, M_PI},         {kT, 2 * M_PI},      {kHn, -M_PI},           {kLo, -1.0e5},
                {kHi, 1.0e5},       {kCosCoef[0], -0.5}, {kCosCoef[1], 1.0 / 24}, {kCosCoef[2], -1.0 / 720},
                {kSinCoef[0], -1.0 / 6}, {kSinCoef[1], 1.0 / 120}, {kSinCoef[2], -1.0 / 5040}};
    for (const auto& t : trig) guest_store<float>(t.va, static_cast<float>(t.v));
    const GuestVa r = player(9);
    store32(r + kFlags2, 0);
    for (float a : {0.75f, -0.5f, 2.5f, -2.9f, 7.0f, -9.5f, 2.0e5f, kNaN}) {
        SCOPED_TRACE(a);
        guest_store<float>(r + kBody, a);
        call_guest_v(gva::UpdatePlayerFacingVector, {r});
        const std::vector<uint32_t> in_place = words(r + kDirH, 3);
        if (std::fabs(a) < 10.0f) {
            EXPECT_NEAR(f(r + kDirH), std::sin(a), 1e-3);
            EXPECT_NEAR(f(r + kDirH + 8), std::cos(a), 1e-3);
        }
        for (const GuestVa spied : {gva::SinFast, gva::CosFast, gva::CrtIsNan}) {
            SCOPED_TRACE(spied);
            CallSpy spy(spied, 1);
            put_vec(r + kDirH, 9.0f, 9.0f, 9.0f);
            call_guest_v(gva::UpdatePlayerFacingVector, {r});
            EXPECT_EQ(words(r + kDirH, 3), in_place);
            ASSERT_EQ(spy.calls().size(), spied == gva::CrtIsNan ? 2u : 1u);
            if (spied != gva::CrtIsNan) {
                EXPECT_EQ(spy.calls()[0].word(0), fw(a));
                EXPECT_EQ(spy.calls()[0].return_va, gva::UpdatePlayerFacingVector);
            }
        }
    }
}

// The facing with its callees in place takes the player word from the argument slot once only
// while the facing words it stores stay clear of the slot. A record laid over the stack so that
// the slot is a word of the previous facing, or shares two bytes with its first word, has the copy
// write the slot: the steps go on with the word as the guest reads it back (a second record,
// where the facing words point), as when the flag test is called through the table; a record
// just clear of the slot keeps it.
TEST_F(BodyFrameTest, FacingOverItsOwnArgumentSlotReadsTheSlotBack) {
    const GuestVa slot = cpu.esp - 4;  // where the call pushes the argument
    constexpr GuestVa kOther = kScratch + 0x1000;
    const struct {
        int32_t at;     // the slot's offset in the record
        bool written;   // whether the copy writes the slot
    } cases[] = {{kVecG, true}, {kVecG + 4, true}, {kVecG - 2, true}, {-4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot at record + " << c.at);
        const GuestVa r = slot - c.at;
        // Where the slot points after the copy: the second record, or for the two shared bytes
        // the record's low half under the second record's low half.
        const GuestVa moved = c.at == kVecG - 2 ? (r & 0xFFFF) | (kOther << 16) : c.written ? kOther : r;
        std::vector<uint32_t> results[2];
        for (int through_table = 0; through_table < 2; ++through_table) {
            for (const GuestVa rec : {kOther, moved, r}) test_guest_clear(rec, 0x400);
            for (const GuestVa rec : {r, kOther}) {
                for (uint32_t i = 0; i < 12; i += 4) store32(rec + kDirH + i, kOther);
                guest_store<float>(rec + kBody, rec == r ? 0.5f : -1.25f);
            }
            if (through_table) {
                ScopedFake test(gva::ObjTestFlags2, [] { pass_on(guest::ObjTestFlags2); });
                call_guest_v(gva::UpdatePlayerFacingVector, {r});
            } else {
                call_guest_v(gva::UpdatePlayerFacingVector, {r});
            }
            for (const GuestVa rec : {kOther, moved, r}) {
                const std::vector<uint32_t> w = words(rec, 0x100);
                results[through_table].insert(results[through_table].end(), w.begin(), w.end());
            }
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(load32(moved + kDirH + 4), 0u) << "the facing stored where the slot points";
        EXPECT_EQ(load32(r + kDirH + 4) == 0, !c.written) << "the facing stored in the record";
    }
}

// The step's order with every routine it calls logged; the model's before and after root
// positions differ by (1, 2, 3), the fake integration moves x by 100.
class BodyStepTest : public BodyFrameTest {
protected:
    void SetUp() override {
        BodyFrameTest::SetUp();
        store32(player(2) + kModel, kModel_);
        calls.fake(gva::GetPartMatrixPos, 3, [this](const GuestCall& c) {
            const float n = static_cast<float>(reads++);
            const float v[3] = {10.0f + n, 20.0f + 2 * n, 30.0f + 3 * n};
            for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(1) + 4 * i, v[i]);
            return 0u;
        });
        calls.fake(gva::IntegratePlayerMotion, 1, [](const GuestCall& c) {
            guest_store<float>(c.word(0) + kPosX, guest_load<float>(c.word(0) + kPosX) + 100.0f);
            return 0u;
        });
        for (GuestVa va : {gva::PlaceObjectNode, gva::RunObjectModel, gva::UpdatePlayerBodyPoints,
                           gva::TurnPlayerBodyToHeading, gva::UpdatePlayerFacingVector, gva::CopyPart12Matrix})
            calls.fake(va, 1);
        calls.fake(gva::GetModelPartPos, 3);
    }
    static constexpr GuestVa kModel_ = kScratch + 0x100;
    uint32_t reads = 0;
};

TEST_F(BodyStepTest, RootCompensationByTheModelFlagsThenTheStepsInOrder) {
    struct Case {
        uint32_t flags;
        float dx, dy, dz;
    };
    const std::vector<GuestVa> tail = {gva::IntegratePlayerMotion, gva::GetModelPartPos, gva::UpdatePlayerBodyPoints,
                                       gva::TurnPlayerBodyToHeading, gva::UpdatePlayerFacingVector,
                                       gva::CopyPart12Matrix, gva::PlaceObjectNode};
    for (const Case& c : {Case{0x0, 0, 0, 0}, Case{0x1, 1, 0, 3}, Case{0x2, 0, 2, 0}, Case{0x3, 1, 2, 3},
                          Case{0x4, 0, 0, 0}, Case{0x7, 1, 2, 3}}) {
        SCOPED_TRACE(c.flags);
        store32(kModel_ + 28, 0xF0 | c.flags);
        set_position(player(2), 500.0f, 50.0f, -500.0f);
        reads = 0;
        calls.clear();
        call_guest_v(gva::StepPlayerBodyFrame, {player(2)});
        std::vector<GuestVa> want;
        if (c.flags & 3) want = {gva::GetPartMatrixPos, gva::PlaceObjectNode, gva::RunObjectModel, gva::GetPartMatrixPos};
        want.insert(want.end(), tail.begin(), tail.end());
        EXPECT_EQ(calls.order(), want);
        EXPECT_EQ(load32(kModel_ + 28), 0xF0 | (c.flags & ~3u));
        EXPECT_EQ(f(player(2) + kPosX), 600.0f - c.dx);
        EXPECT_EQ(f(player(2) + kPosY), 50.0f - c.dy);
        EXPECT_EQ(f(player(2) + kPosZ), -500.0f - c.dz);
        if (c.flags & 3) {
            const auto reads_of = calls.of(gva::GetPartMatrixPos);
            for (const GuestCall& g : reads_of) {
                EXPECT_EQ(g.word(0), kModel_);
                EXPECT_EQ(g.word(2), 0u);
            }
            EXPECT_NE(reads_of[0].word(1), reads_of[1].word(1));
            EXPECT_EQ(calls.of(gva::RunObjectModel)[0].word(0), kModel_);
        }
        const GuestCall root = calls.of(gva::GetModelPartPos)[0];
        EXPECT_EQ(root.word(0), player(2));
        EXPECT_EQ(root.word(1), 0u);
        EXPECT_EQ(root.word(2), player(2) + kVecA);
        for (const GuestCall& g : calls.calls()) {
            if (g.va != gva::GetPartMatrixPos && g.va != gva::RunObjectModel) {
                EXPECT_EQ(g.word(0), player(2));
            }
        }
    }
    // The next step finds the bits cleared: no second compensation.
    calls.clear();
    call_guest_v(gva::StepPlayerBodyFrame, {player(2)});
    EXPECT_EQ(calls.count(gva::GetPartMatrixPos), 0u);
}

// With the motion, the turn and the facing in the table, the step runs their steps in place of
// its calls: the record ends as when the three are called through the table one after another,
// the step's other callees still called between them and the stack left as it was. (With fakes
// at the three, BodyStepTest shows each still called, in order, with its argument.)
class BodyStepInPlaceTest : public BodyFrameTest {
protected:
    void SetUp() override {
        BodyFrameTest::SetUp();
        store32(kModel_ + 28, 0xF0);  // no root compensation
        for (GuestVa va : {gva::UpdatePlayerBodyPoints, gva::CopyPart12Matrix, gva::PlaceObjectNode}) calls.fake(va, 1);
        calls.fake(gva::GetModelPartPos, 3);
    }
    static constexpr GuestVa kModel_ = kScratch + 0x100;
};

TEST_F(BodyStepInPlaceTest, TheMotionTurnAndFacingRunInPlaceAsThroughTheTable) {
    frame_step = 0.02f;
    const GuestVa stepped = player(2), called = player(3);
    for (GuestVa r : {stepped, called}) {
        store32(r + kModel, kModel_);
        put(r, {500.0f, 20.0f, -500.0f, 3.0f, 1.0f, 4.0f, 2.5f, 4});
        guest_store<float>(r + kHeading, 1.0f);
        guest_store<float>(r + kBody, -0.5f);
        store32(r + kFlags2, 0);
    }
    const uint32_t esp = cpu.esp, ebp = cpu.ebp;
    call_guest_v(gva::StepPlayerBodyFrame, {stepped});
    EXPECT_EQ(cpu.esp, esp);
    EXPECT_EQ(cpu.ebp, ebp);
    EXPECT_EQ(calls.count(gva::GetModelPartPos) + calls.count(gva::UpdatePlayerBodyPoints) +
                  calls.count(gva::CopyPart12Matrix) + calls.count(gva::PlaceObjectNode),
              4u);
    for (GuestVa va : {gva::IntegratePlayerMotion, gva::TurnPlayerBodyToHeading, gva::UpdatePlayerFacingVector})
        call_guest_v(va, {called});
    for (uint32_t field : {kPosition, kStep, kVecB, kVecG, kDirH}) EXPECT_EQ(words(stepped + field, 3), words(called + field, 3)) << field;
    for (uint32_t field : {kFriction, kBody}) EXPECT_EQ(load32(stepped + field), load32(called + field)) << field;
    EXPECT_NE(load32(stepped + kBody), fw(-0.5f));  // the body did turn
}
}  // namespace
