// The ball predictions: the position some steps ahead by its two models (the curled closed form
// and the hopping parabola, with its way out of a hop loop that would not end), the interception
// search (its cap, the reach and time tests, the height, the jump-ahead, the curled and rolled
// rules) and the plane crossing (the first crossing only, the middle of its step). Every test
// compares the whole match block before and after the call: the searches put back what a bounce
// changed.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
namespace guest {
void GetFrameStep();
void SqrtFast();
}  // namespace guest

namespace {
using match_test::ball_vector;
using match_test::fw;
using match_test::GuestCall;
using namespace match_test;

constexpr GuestVa kOut = kScratch, kTime = kScratch + 0x40, kPlane = kScratch + 0x80;

// The closed form of a curled flight T steps after its launch: the launch point moved by the
// launch velocity turned by w u about the vertical and damped by e^(-k u), integrated over [0, T].
struct Curl {
    double x, z;
};
Curl curl_at(double T, double k, double w, double v2x, double v2z, double v8x, double v8z) {
    const double e = std::exp(-k * T), q = 1.0 / (k * k + w * w);
    const double ic = (e * (w * std::sin(w * T) - k * std::cos(w * T)) + k) * q;
    const double is = (w - e * (k * std::sin(w * T) + w * std::cos(w * T))) * q;
    return {v2x + ic * v8x + is * v8z, v2z - is * v8x + ic * v8z};
}

class BallPositionTest : public BallPredictionTest {
protected:
    // Predicts into kOut; the block is kept and the x87 stack balanced.
    void predict(float steps) {
        keep_block();
        fill_pattern(kOut, 16);
        call_balanced(gva::PredictBallPosition, {kOut, fw(steps)});
        expect_block_kept();
    }
    static void expect_out(float x, float y, float z) {
        EXPECT_FLOAT_EQ(f(kOut + 0), x);
        EXPECT_FLOAT_EQ(f(kOut + 4), y);
        EXPECT_FLOAT_EQ(f(kOut + 8), z);
    }
    // A curled flight 5 steps after its launch: k = 0.1, w = 0.5 x 0.2.
    static void set_curl() {
        put_vec(ball_vector(0), 10.0f, 20.0f, 30.0f);
        put_vec(ball_vector(2), 1.0f, 4.0f, -2.0f);
        put_vec(ball_vector(8), 3.0f, 5.0f, 1.0f);
        put_vec(ball_vector(9), 1.0f, 2.0f, 0.5f);
        guest_store<float>(kBallC4, 5.0f);
        guest_store<float>(kCurlK, 0.1f);
        guest_store<float>(kCurlD8, 0.5f);
        guest_store<float>(kCurlDC, 0.2f);
    }
};

// The curled model only in phase 5 with modes 5, 6 and 19; the other curled flights of the ball
// step (phase 2 with 8 or 14, phase 6 with 20) and the rest are predicted ballistically.
TEST_F(BallPositionTest, OnlyPhase5WithModes5To19TakesTheCurledModel) {
    const struct {
        uint32_t phase, mode;
        bool curled;
    } rows[] = {{5, 5, true}, {5, 6, true}, {5, 19, true}, {5, 7, false}, {2, 5, false},
                {2, 8, false}, {2, 14, false}, {6, 20, false}, {4, 5, false}};
    for (const auto& row : rows) {
        set_curl();
        set_ball(row.phase, row.mode);
        calls.clear();
        predict(3.0f);
        EXPECT_EQ(calls.count(gva::SinFast), row.curled ? 2u : 0u) << row.phase << "/" << row.mode;
        EXPECT_EQ(calls.count(gva::SqrtFast), row.curled ? 0u : 1u) << row.phase << "/" << row.mode;
    }
}

// With no look-ahead the curled model answers the closed form's point for the present step count,
// away from vec0 in x and z, at vec0's height; sine, cosine, sine, cosine, each of the single w T.
TEST_F(BallPositionTest, TheCurledModelAtNoLookAheadIsTheClosedFormAtThePresentStep) {
    set_curl();
    set_ball(5, 19);
    predict(0.0f);
    const float w = 0.5f * 0.2f;
    const Curl c = curl_at(5.0, 0.1f, w, 1.0, -2.0, 3.0, 1.0);
    EXPECT_NEAR(f(kOut + 0), c.x, 1e-4);
    EXPECT_NEAR(f(kOut + 8), c.z, 1e-4);
    EXPECT_NE(f(kOut + 0), 10.0f);
    EXPECT_EQ(load32(kOut + 4), fw(20.0f));
    std::vector<GuestVa> trig;
    for (const GuestCall& call : calls.calls()) {
        if (call.va != gva::SinFast && call.va != gva::CosFast) continue;
        trig.push_back(call.va);
        EXPECT_EQ(call.word(0), fw(static_cast<float>(double(w) * 5.0)));
        EXPECT_EQ(call.return_va, gva::PredictBallPosition);
    }
    EXPECT_EQ(trig, (std::vector<GuestVa>{gva::SinFast, gva::CosFast, gva::SinFast, gva::CosFast}));

    // Two steps on: the height carried from vec0 with vec9's y and gravity, 20 + 4 - 1.
    predict(2.0f);
    EXPECT_EQ(f(kOut + 4), 23.0f);
    const Curl c2 = curl_at(7.0, 0.1f, w, 1.0, -2.0, 3.0, 1.0);
    EXPECT_NEAR(f(kOut + 0), c2.x, 1e-4);
    EXPECT_NEAR(f(kOut + 8), c2.z, 1e-4);
}

// The ballistic model from (0, 36, 0) with velocity (1, 2, 0.5): it comes down to the radius after
// exactly 16 steps (gravity -0.25 a step squared in height). A look-ahead up to that descent,
// equality included, is the plain parabola; a start below the radius is lifted to it; beyond the
// descent the ball hops with its speeds scaled by -0.5 and 0.8.
TEST_F(BallPositionTest, TheBallisticModelIsAParabolaUntilItsFirstDescentThenHops) {
    const struct {
        float y0, vy, steps;
        float x, y, z;
    } rows[] = {
        {36.0f, 2.0f, 16.0f, 16.0f, 4.0f, 8.0f},    // at the descent: no hop
        {36.0f, 2.0f, 15.5f, 15.5f, 6.9375f, 7.75f},
        {2.0f, 1.0f, 1.0f, 1.0f, 4.0f, 0.5f},       // 2.75 below the radius: lifted
        {36.0f, 2.0f, 20.0f, 16.0f + 0.8f * 4.0f, 12.0f, 8.0f + 0.4f * 4.0f},  // one hop, 4 steps of the next
    };
    for (const auto& row : rows) {
        put_vec(ball_vector(0), 0.0f, row.y0, 0.0f);
        put_vec(ball_vector(9), 1.0f, row.vy, 0.5f);
        set_ball(2, 0);
        predict(row.steps);
        expect_out(row.x, row.y, row.z);
    }
}

// A ball lying still on the ground has hop times of zero, and a ball whose hops halve never uses
// up a long look-ahead: both roll the rest along the ground at the radius.
TEST_F(BallPositionTest, AHopLoopWithoutProgressRollsTheRestOfTheLookAhead) {
    put_vec(ball_vector(0), 0.0f, kBallRadius, 0.0f);
    put_vec(ball_vector(9), 2.0f, 0.0f, 1.0f);
    set_ball(2, 0);
    predict(10.0f);
    expect_out(1.6f * 10.0f, kBallRadius, 0.8f * 10.0f);

    // Hops of 16, 12, 6, 3 ... steps with the ground speed 0.8 times smaller at each: x tends to
    // 16 + 9.6 / 0.6 = 32 while the look-ahead of 100 is never reached by the hops.
    put_vec(ball_vector(0), 0.0f, 36.0f, 0.0f);
    put_vec(ball_vector(9), 1.0f, 2.0f, 0.5f);
    predict(100.0f);
    EXPECT_NEAR(f(kOut + 0), 32.0f, 1e-3);
    EXPECT_NEAR(f(kOut + 8), 16.0f, 1e-3);
    EXPECT_EQ(f(kOut + 4), kBallRadius);
}


class BallInterceptionTest : public BallPredictionTest {
protected:
    void SetUp() override {
        BallPredictionTest::SetUp();
        set_ball(2, 0);
        fill_pattern(kOut, 16);
        fill_pattern(kTime, 4, 0x7E570000);
    }
    // The search for player 3, through the table; the block is kept and the x87 stack balanced.
    double intercept(float speed, float look_ahead, float height, float margin) {
        keep_block();
        const double r = call_guest_f(gva::PredictBallInterception,
                                      {player(3), fw(speed), fw(look_ahead), fw(height), kOut, kTime, fw(margin)});
        expect_block_kept();
        return r;
    }
    static void expect_not_found(double r) {
        EXPECT_EQ(r, -1.0);
        EXPECT_EQ(load32(kTime), 0xBF800000u);
    }
};

// With the frame step's getter and the root in the table, the rest of each step and the test of
// its point run alone in place, their precision control tested once for all of them: under the
// double and the single precision the search gives the bits it gives as written (a spy at
// GetBallFC4, one of the callees, turns the held form off).
// The routine itself at a callee's address for a scope, in place of the fixture's fake.
struct Held {
    GuestVa va;
    GuestFn was;
    Held(GuestVa v, GuestFn fn) : va(v), was(dispatch_replace(v, fn)) {}
    ~Held() { dispatch_replace(va, was); }
};

TEST_F(BallInterceptionTest, TheHeldStepsGiveTheBitsOfTheStepsAsWrittenUnderBothPrecisions) {
    store32(0x29425C, fw(1.0f));  // the word GetFrameStep answers
    const Held step(gva::GetFrameStep, guest::GetFrameStep), root(gva::SqrtFast, guest::SqrtFast);
    const uint16_t control = cpu.x87_control;
    // A few runners, each found some steps ahead: the time of the point found carries the
    // roundings of its distance.
    const auto run = [&](uint16_t pc) {
        std::vector<uint32_t> bits;
        for (const float z : {77.7f, 61.3f, 45.9f, 93.1f, 70.05f}) {
            put_vec(ball_vector(0), 20.0f, 30.0f, 3.0f);
            put_vec(ball_vector(9), 1.3f, 0.7f, -0.45f);
            set_position(player(3), 0.1f, 0.0f, z);
            steps_run = 0;
            cpu.x87_control = pc;
            const double r = intercept(1.7f, 200.0f, 85.0f, 1.5f);
            cpu.x87_control = control;
            EXPECT_GT(r, 0.0);  // found
            EXPECT_GT(steps_run, 10u);
            const std::vector<uint32_t> out = words(kOut, 3);
            bits.insert(bits.end(), {static_cast<uint32_t>(r), load32(kTime), steps_run});
            bits.insert(bits.end(), out.begin(), out.end());
        }
        return bits;
    };
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        SCOPED_TRACE(pc);
        const std::vector<uint32_t> held = run(pc);
        CallSpy off(gva::GetBallFC4, 0);
        const std::vector<uint32_t> written = run(pc);
        EXPECT_GT(off.calls().size(), 0u);
        EXPECT_EQ(held, written);
    }
}

// Between two ground contacts the flat form writes every word the steps as written write, at the
// same places: after each kind of search (found, run out with bounces, points above the height
// skipped, a ball with no gravity, the rolled and the curled rules; the time written over the
// vertical speed, which the flat form would keep, takes the held form) the stack below the entry
// (the callees' frames, the search's, the arguments; a pattern before the call), the point, the
// time, eax, ecx, edx, ebp, the x87 register file, its top and status word, and the registers each
// ground contact finds, are those the steps as written leave (a spy at GetBallFC4 turns the flat
// and held forms off). A stack whose frames wrap at the window's end takes the held form, with the
// same answers.
TEST_F(BallInterceptionTest, TheFlatStepsLeaveTheStackRegistersAndX87AsTheStepsAsWritten) {
    store32(0x29425C, fw(1.0f));  // the word GetFrameStep answers
    const Held step(gva::GetFrameStep, guest::GetFrameStep), root(gva::SqrtFast, guest::SqrtFast);
    const GuestVa speed_y = ball_vector(9) + 4;
    const struct {
        const char* name;
        uint32_t phase, mode, flags;
        float z, height;
        GuestVa time;
    } rows[] = {{"found", 2, 0, 0, 61.3f, 85.0f, kTime},
                {"bounces", 2, 0, 0, 5000.0f, 85.0f, kTime},
                {"above", 2, 0, 0, 5000.0f, 31.0f, kTime},
                {"no gravity", 2, 0, 0x40, 5000.0f, 85.0f, kTime},
                {"rolled", 4, 0, 0, 5000.0f, 85.0f, kTime},
                {"curled", 2, 8, 0, 5000.0f, 85.0f, kTime},
                {"time over the speed", 2, 0, 0, 5000.0f, 85.0f, speed_y}};
    constexpr uint32_t kBelow = 0x140;
    const auto run = [&](const auto& row, uint16_t pc, GuestVa esp) {
        set_ball(row.phase, row.mode);
        store32(kBallFlagsVa, row.flags);
        put_vec(ball_vector(0), 20.0f, 30.0f, 3.0f);
        put_vec(ball_vector(9), 1.3f, 0.7f, -0.45f);
        put_vec(ball_vector(11), 1.0f, 0.0f, 0.5f);
        guest_store<float>(kRollDistance, 20.0f);
        guest_store<float>(kBallC8, 40.0f);
        set_slot(0, 3);
        guest_store<float>(player(3) + player_record::kSpeed, 6.0f);
        set_position(player(3), 0.1f, 0.0f, row.z);
        fill_pattern(esp - kBelow, kBelow, 0x57AC0000);
        steps_run = 0;
        registers_at_contact.clear();
        cpu.eax = 0xEAEA0000;  // what the caller leaves, the same for each run
        cpu.ecx = 0xECEC0000;
        cpu.edx = 0xEDED0000;
        const uint16_t control = cpu.x87_control;
        cpu.esp = esp;
        cpu.x87_control = pc;
        keep_block();
        const double r = call_guest_f(gva::PredictBallInterception,
                                      {player(3), fw(1.7f), fw(200.0f), fw(row.height), kOut, row.time, fw(1.5f)});
        if (row.time == kTime) expect_block_kept();  // else the not-found time is in the block
        cpu.x87_control = control;
        cpu.esp = kStackTop;
        std::vector<uint32_t> state = {static_cast<uint32_t>(static_cast<int32_t>(r)), load32(kTime), steps_run};
        const std::vector<uint32_t> out = words(kOut, 3);
        state.insert(state.end(), out.begin(), out.end());
        if (esp != kStackTop) return state;
        const std::vector<uint32_t> stack = words(esp - kBelow, kBelow / 4);
        state.insert(state.end(), stack.begin(), stack.end());
        state.insert(state.end(), {cpu.eax, cpu.ecx, cpu.edx, cpu.ebp, cpu.ebp_frame, cpu.x87_top, cpu.x87_status});
        state.insert(state.end(), registers_at_contact.begin(), registers_at_contact.end());
        for (const double v : cpu.x87_regs) {
            const uint64_t b = std::bit_cast<uint64_t>(v);
            state.insert(state.end(), {static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)});
        }
        return state;
    };
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << " " << pc);
            const std::vector<uint32_t> flat = run(row, pc, kStackTop);
            const std::vector<uint32_t> wrapped = run(row, pc, 0x00000100);
            std::vector<uint32_t> written;
            {
                CallSpy off(gva::GetBallFC4, 0);
                written = run(row, pc, kStackTop);
                EXPECT_GT(off.calls().size(), 0u);
            }
            EXPECT_GT(steps_run, 10u);
            EXPECT_EQ(flat, written);
            EXPECT_EQ(wrapped, std::vector<uint32_t>(flat.begin(), flat.begin() + wrapped.size()));
        }
    }
}

// A callee replaced by a ground contact in the middle of the search is called through the table
// from the step after that contact on: the flat form finds the table changed and leaves the steps
// to the form as written.
TEST_F(BallInterceptionTest, ACalleeReplacedDuringTheSearchIsCalledFromTheNextStepOn) {
    store32(0x29425C, fw(1.0f));  // the word GetFrameStep answers
    const Held step(gva::GetFrameStep, guest::GetFrameStep), root(gva::SqrtFast, guest::SqrtFast);
    put_vec(ball_vector(0), 20.0f, 30.0f, 3.0f);
    put_vec(ball_vector(9), 1.3f, 0.7f, -0.45f);
    set_position(player(3), 0.1f, 0.0f, 5000.0f);
    std::unique_ptr<CallSpy> spy;
    std::unique_ptr<ScopedFake> contact;
    contact = std::make_unique<ScopedFake>(gva::ResolveBallGroundContact, [&] {
        if (steps_run == 5 && !spy) spy = std::make_unique<CallSpy>(gva::GetBallFC4, 0);
        contact->previous()();
    });
    expect_not_found(intercept(1.7f, 200.0f, 85.0f, 1.5f));
    EXPECT_EQ(steps_run, 200u);
    ASSERT_TRUE(spy);
    EXPECT_EQ(spy->calls().size(), steps_run - 5);  // each later step's point test
}

// Planned steps above the cap: the not-found answer at once, nothing simulated, pos untouched;
// at the cap itself the search runs.
TEST_F(BallInterceptionTest, PlannedStepsAboveTheCapAnswerNotFoundAtOnce) {
    guest_store<float>(kBallC8, 600.5f);
    set_position(player(3), 0.0f, 0.0f, 0.0f);
    const std::vector<uint32_t> pos_before = words(kOut, 4);
    expect_not_found(intercept(1.0f, 10.0f, 85.0f, 0.0f));
    EXPECT_EQ(words(kOut, 4), pos_before);
    EXPECT_EQ(steps_run, 0u);
    EXPECT_EQ(calls.count(gva::GetFrameStep), 0u);

    guest_store<float>(kBallC8, 600.0f);
    intercept(1.0f, 10.0f, 85.0f, 0.0f);
    EXPECT_GT(steps_run, 0u);
}

// A player within the reach of the first point tested is found there, though the ball gets
// there long before him: the ball rolls (2, 0, 0) a step on the ground.
TEST_F(BallInterceptionTest, APlayerWithinReachOfTheFirstPointIsFoundThere) {
    put_vec(ball_vector(0), 0.0f, kBallRadius, 0.0f);
    put_vec(ball_vector(9), 2.0f, 0.0f, 0.0f);
    set_position(player(3), 5.0f, 0.0f, 0.0f);
    EXPECT_EQ(intercept(0.01f, 200.0f, 85.0f, 10.0f), 1.0);
    EXPECT_EQ(words(kOut, 3), (std::vector<uint32_t>{fw(2.0f), fw(kBallRadius), fw(0.0f)}));
    EXPECT_EQ(f(kTime), static_cast<float>(3.0 / double(0.01f)));
    EXPECT_EQ(steps_run, 1u);
}

// The ball rolls from x = 20 away from the player at the origin, one a step; he runs 2 a step with
// no margin: at step 20 he needs exactly 20 steps, which is not enough (the ball must come strictly
// later), at step 21 he is found. A look-ahead of 20 runs out first.
TEST_F(BallInterceptionTest, TheBallMustComeStrictlyLaterAndALookAheadCanRunOut) {
    put_vec(ball_vector(0), 20.0f, kBallRadius, 0.0f);
    put_vec(ball_vector(9), 1.0f, 0.0f, 0.0f);
    set_position(player(3), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(intercept(2.0f, 200.0f, 85.0f, 0.0f), 21.0);
    EXPECT_EQ(f(kTime), 20.5f);
    EXPECT_EQ(f(kOut), 41.0f);
    EXPECT_EQ(steps_run, 21u);

    steps_run = 0;
    expect_not_found(intercept(2.0f, 20.0f, 85.0f, 0.0f));
    EXPECT_EQ(words(kOut, 3), (std::vector<uint32_t>{fw(40.0f), fw(kBallRadius), fw(0.0f)}));
    EXPECT_EQ(steps_run, 20u);
}

// Only points at or below the height are tested: the ball thrown up from the ground is tested when
// it comes down to 5, and again only after it bounced back above 5 and came down once more.
TEST_F(BallInterceptionTest, OnlyPointsAtOrBelowTheHeightAreTested) {
    put_vec(ball_vector(0), 0.0f, kBallRadius, 0.0f);
    put_vec(ball_vector(9), 0.0f, 3.0f, 0.0f);
    set_position(player(3), 5000.0f, 0.0f, 0.0f);
    std::vector<uint32_t> tested;
    calls.fake_f(gva::Vec3Length, 1, [&](const GuestCall& c) {
        tested.push_back(steps_run);
        const GuestVa v = c.word(0);
        return std::sqrt(double(f(v)) * f(v) + double(f(v + 4)) * f(v + 4) + double(f(v + 8)) * f(v + 8));
    });
    expect_not_found(intercept(0.001f, 30.0f, 5.0f, 0.0f));
    ASSERT_EQ(heights.size(), 30u);
    std::vector<uint32_t> low;
    for (uint32_t i = 0; i < heights.size(); ++i)
        if (heights[i] <= 5.0f) low.push_back(i + 1);
    EXPECT_EQ(tested, low);
    ASSERT_FALSE(tested.empty());
    EXPECT_EQ(tested.front(), 12u);  // 4 + 3n - n^2/4 comes back to the ground at step 12
    bool above_after = false;
    for (uint32_t i = tested.front(); i < heights.size(); ++i) above_after |= heights[i] > 5.0f;
    EXPECT_TRUE(above_after);
}

// A curled launch from (0, 4, 0) with (2, 6, 0.5) comes down through 20 after 20.94 steps: the
// search starts two steps before the rounded 21, at step 19, though the flight is already at step
// 30; the player standing at the curled point of step 21 is found there, 9 steps in the past.
TEST_F(BallInterceptionTest, TheJumpAheadCanStartInThePastAndAnswerZeroOrLess) {
    set_ball(5, 5);
    put_vec(ball_vector(2), 0.0f, kBallRadius, 0.0f);
    put_vec(ball_vector(8), 2.0f, 6.0f, 0.5f);
    put_vec(ball_vector(9), 9.0f, 9.0f, 9.0f);
    guest_store<float>(kBallC4, 30.0f);
    guest_store<float>(kBallC8, 40.0f);
    guest_store<float>(kCurlK, 0.05f);
    guest_store<float>(kCurlD8, 0.1f);
    guest_store<float>(kCurlDC, 0.2f);
    const Curl c = curl_at(21.0, 0.05f, 0.1f * 0.2f, 0.0, 0.0, 2.0, 0.5);
    set_position(player(3), static_cast<float>(c.x), 0.0f, static_cast<float>(c.z));
    EXPECT_EQ(intercept(1.0f, 200.0f, 20.0f, 0.0f), -9.0);
    EXPECT_NEAR(f(kOut + 0), c.x, 1e-3);
    EXPECT_NEAR(f(kOut + 8), c.z, 1e-3);
    EXPECT_EQ(f(kOut + 4), 19.75f);  // 27.75 at step 19, then 24 at 20
    EXPECT_EQ(steps_run, 2u);
    ASSERT_EQ(calls.count(gva::SinFast), 2u);
    EXPECT_EQ(calls.of(gva::SinFast)[0].word(0), fw(static_cast<float>(double(0.1f * 0.2f) * 20.0)));
}

// A curled flight leaves the curled rule at its first bounce (the contact makes it mode 4, in
// phase 5 also phase 2), except one that began in phase 6 with mode 20; phase 5 with mode 7 is
// never curled. Each curled step asks one sine.
TEST_F(BallInterceptionTest, ACurledFlightLeavesTheCurlAtItsFirstBounceUnlessItBeganInPhase6) {
    const struct {
        uint32_t phase, mode;
        bool stays, curled;
    } rows[] = {{5, 5, false, true}, {2, 8, false, true}, {2, 14, false, true}, {6, 20, true, true}, {5, 7, false, false}};
    for (const auto& row : rows) {
        set_ball(row.phase, row.mode);
        put_vec(ball_vector(0), 0.0f, kBallRadius, 0.0f);
        put_vec(ball_vector(2), 0.0f, kBallRadius, 0.0f);
        put_vec(ball_vector(8), 1.0f, 1.0f, 0.0f);
        put_vec(ball_vector(9), 1.0f, 1.0f, 0.0f);
        guest_store<float>(kBallC8, 12.0f);
        guest_store<float>(kCurlK, 0.05f);
        guest_store<float>(kCurlD8, 0.1f);
        guest_store<float>(kCurlDC, 0.2f);
        store32(kPhaseTicksVa, 77);
        set_position(player(3), 5000.0f, 0.0f, 0.0f);
        calls.clear();
        steps_run = 0;
        contacts.clear();
        expect_not_found(intercept(0.001f, 12.0f, 85.0f, 0.0f));
        EXPECT_EQ(steps_run, 12u) << row.phase << "/" << row.mode;
        ASSERT_FALSE(contacts.empty());
        const unsigned expected = !row.curled ? 0u : row.stays ? steps_run : contacts.front();
        EXPECT_EQ(calls.count(gva::SinFast), expected) << row.phase << "/" << row.mode;
    }
}

// Phase 4: the owner's push decelerates by his speed over the reach (6 / 12) while his movement
// vector is not zero; with a zero vector, or with no owner at all, there is no deceleration. The
// start speed covers +0xE0 = 20 in +0xC8 = 4 steps, which also ends the search.
TEST_F(BallInterceptionTest, Phase4RollsTheBallWithTheOwnersDeceleration) {
    const struct {
        uint32_t owner;
        float step_x;
        float x;
    } rows[] = {{3, 1.0f, 18.0f}, {3, 0.0f, 20.0f}, {kNoPlayer, 1.0f, 20.0f}};
    for (const auto& row : rows) {
        set_ball(4, 0);
        set_slot(0, row.owner);
        guest_store<float>(player(3) + player_record::kSpeed, 6.0f);
        put_vec(player(3) + player_record::kStep, row.step_x, 0.0f, 0.0f);
        put_vec(ball_vector(0), 0.0f, kBallRadius, 0.0f);
        put_vec(ball_vector(9), 0.0f, 0.0f, 0.0f);
        put_vec(ball_vector(11), 1.0f, 0.0f, 0.0f);
        guest_store<float>(kRollDistance, 20.0f);
        guest_store<float>(kBallC8, 4.0f);
        set_position(player(7), 5000.0f, 0.0f, 0.0f);
        steps_run = 0;
        keep_block();
        const double r = call_guest_f(gva::PredictBallInterception,
                                      {player(7), fw(0.001f), fw(200.0f), fw(85.0f), kOut, kTime, fw(0.0f)});
        expect_block_kept();
        EXPECT_EQ(r, -1.0);
        EXPECT_EQ(steps_run, 4u);
        EXPECT_EQ(f(kOut + 0), row.x) << row.owner << " " << row.step_x;
        EXPECT_EQ(f(kOut + 4), kBallRadius);
    }
}


class BallPlaneCrossingTest : public BallPredictionTest {
protected:
    void SetUp() override {
        BallPredictionTest::SetUp();
        set_ball(2, 0);
        // A launch from (30, 4, z0) up at 8 a step, over the height 100: the search starts 3
        // steps before the top at step 16, at step 13 and 65.75 high.
        put_vec(ball_vector(8), -4.0f, 8.0f, 0.0f);
        fill_pattern(kOut, 16);
    }
    void set_plane(float qx, float qy, float qz, float nx, float nz) {
        put_vec(kPlane, qx, qy, qz);
        put_vec(kPlane + 0x10, nx, 0.0f, nz);
    }
    double cross(float look_ahead) {
        keep_block();
        const double r = call_guest_f(gva::PredictBallPlaneCrossing, {kOut, kPlane, fw(look_ahead)});
        expect_block_kept();
        return r;
    }
};

// Moving -4 a step from x = 30 the ball reaches the plane x = 10 at step 18: the answer is the
// middle of that step's two points, (14, 67.75) and (10, 67).
TEST_F(BallPlaneCrossingTest, TheFoundPointIsTheMiddleOfTheCrossingStep) {
    put_vec(ball_vector(2), 30.0f, kBallRadius, 0.0f);
    put_vec(ball_vector(9), -4.0f, 0.0f, 0.0f);
    set_plane(10.0f, 50.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(cross(200.0f), 18.0);
    EXPECT_EQ(words(kOut, 3), (std::vector<uint32_t>{fw(12.0f), fw(67.375f), fw(0.0f)}));
    EXPECT_EQ(steps_run, 5u);
}

// The first crossing lies 42 from the plane's point: nothing found, though two steps later the
// path passes within 26 of it; pos holds the last point simulated.
TEST_F(BallPlaneCrossingTest, AFarFirstCrossingEndsTheSearchWithNothingFound) {
    put_vec(ball_vector(2), 30.0f, kBallRadius, -12.0f);
    put_vec(ball_vector(9), -4.0f, 0.0f, 8.0f);
    set_plane(10.0f, 50.0f, 70.0f, 1.0f, 0.0f);
    EXPECT_EQ(cross(200.0f), -1.0);
    EXPECT_EQ(words(kOut, 3), (std::vector<uint32_t>{fw(10.0f), fw(67.0f), fw(28.0f)}));
    EXPECT_EQ(steps_run, 5u);
    // A look-ahead that ends before the plane finds nothing either.
    steps_run = 0;
    EXPECT_EQ(cross(4.0f), -1.0);
    EXPECT_EQ(steps_run, 4u);
}

// Curled flight only while the live phase is 6 and the mode 20: a bounce (phase 2, mode 4) ends
// it, whatever the phase was on entry.
TEST_F(BallPlaneCrossingTest, TheCurlEndsAtTheFirstBounceEvenFromPhase6) {
    set_ball(6, 20);
    put_vec(ball_vector(2), 0.0f, kBallRadius, 0.0f);
    put_vec(ball_vector(8), 1.0f, 1.0f, 0.0f);
    guest_store<float>(kCurlK, 0.05f);
    guest_store<float>(kCurlD8, 0.1f);
    guest_store<float>(kCurlDC, 0.2f);
    store32(kPhaseTicksVa, 91);
    set_plane(-500.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(cross(12.0f), -1.0);
    EXPECT_EQ(steps_run, 12u);
    ASSERT_FALSE(contacts.empty());
    EXPECT_LT(contacts.front(), steps_run);
    EXPECT_EQ(calls.count(gva::SinFast), contacts.front());
}
}  // namespace
