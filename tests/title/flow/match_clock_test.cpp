/*
 * Tests the match clock: how elapsed ticks become match time, when that time is held back, and how
 * its timer slot is taken and released. A step moves the fake tick on and runs the guest clock,
 * which measures the lap with the real timer, scales it by the rate and writes the sum back
 * through the faked stamp calls into the host-side clock. The slot number passes through the timer
 * variable, where 0xFFFFFFFF stands for no timer.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "tests/title/flow/flow_fixture.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"
#include "title/screens/screens_a_names.h"
#include "title/state/replay_names.h"

namespace {
// The real timer slots over a controllable tick; the flow words the clock reads are faked over
// a host-side clock {minutes, seconds, milliseconds}.
class MatchClockTest : public FlowTest {
protected:
    uint32_t now = 5000, situation = 3, state_b = 0, timer = 0;
    uint32_t clock[3] = {44, 59, 800};
    double rate = 1.0;
    CallLog log;
    // Held by pointer because the fake is installed in SetUp, after the fixture is constructed,
    // and has to last until the test ends.
    std::unique_ptr<ScopedFake> rate_fake;

    void SetUp() override {
        FlowTest::SetUp();
        log.fake(gva::SysGetTickCount, [this](const CallLog::Call&) { return now; });
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return situation; });
        log.fake(gva::StateBModeIsActive, [this](const CallLog::Call&) { return state_b; });
        log.fake(gva::GetClockTimer, [this](const CallLog::Call&) { return timer; });
        log.fake(gva::SetClockTimer, [this](const CallLog::Call& c) { return timer = c.arg[0]; });
        log.fake(gva::UnpackFlowStamp, [this](const CallLog::Call& c) {
            for (int i = 0; i < 3; ++i) store32(c.arg[i], clock[i]);
            return 0u;
        });
        log.fake(gva::PackFlowStamp, [this](const CallLog::Call& c) {
            for (int i = 0; i < 3; ++i) clock[i] = c.arg[i];
            return 0u;
        });
        // The rate is returned on the x87 stack, not in eax, so this fake loads it there and
        // returns by itself.
        rate_fake = std::make_unique<ScopedFake>(gva::GetClockRate, [this] {
            fld(rate);
            ret();
        });
        call_guest(gva::TitleStartHook, {});
        // The new timer must get slot 0, as timer starts at 0 and names that slot to the clock.
        ASSERT_EQ(call_guest(gva::TimerCreate, {}), 0u);
    }
    void step(uint32_t run, uint32_t ms) {
        // The tick moves before the call, so the guest sees a lap of exactly ms since the previous
        // step.
        now += ms;
        call_guest_v(gva::PlayClockStep, {run});
    }
    std::vector<uint32_t> shown() const { return {clock[0], clock[1], clock[2]}; }
};

TEST_F(MatchClockTest, ScaledLapsCarryMillisecondsThenSeconds) {
    const struct {
        uint32_t start[3];
        double rate;
        uint32_t lap;
        std::vector<uint32_t> expected;
    } cases[] = {
        {{44, 59, 800}, 1.0, 1500, {45, 1, 300}},
        {{10, 20, 100}, 1.0, 500, {10, 20, 600}},   // no carry
        {{0, 75, 100}, 1.0, 100, {0, 75, 200}},     // seconds left alone without a ms carry
        {{0, 75, 900}, 1.0, 100, {1, 16, 0}},       // ...and carried with one
        {{3, 0, 0}, 2.5, 1001, {3, 2, 502}},        // truncated toward zero: 2502.5 -> 2502
    };
    for (const auto& c : cases) {
        // Resets just the displayed time. The timer runs on, so each case adds its own lap alone.
        std::copy(std::begin(c.start), std::end(c.start), clock);
        rate = c.rate;
        step(1, c.lap);
        EXPECT_EQ(shown(), c.expected) << c.start[0] << ":" << c.start[1] << "." << c.start[2];
    }
}

TEST_F(MatchClockTest, HeldTimeIsConsumedAndNeverAddedLater) {
    const struct {
        uint32_t run, situation, state_b;
    } holds[] = {{0, 3, 0}, {1, 1, 0}, {1, 18, 0}, {1, 19, 0}, {1, 3, 1}};
    // The five holds use up 5 x 700 = 3500 ms. If that time were kept, the last step would show
    // 3750 ms more instead of 250.
    clock[0] = 10, clock[1] = 0, clock[2] = 0;
    for (const auto& h : holds) {
        situation = h.situation;
        state_b = h.state_b;
        step(h.run, 700);
        EXPECT_EQ(shown(), (std::vector<uint32_t>{10, 0, 0})) << h.run << " " << h.situation;
    }
    situation = 3, state_b = 0;
    step(1, 250);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{10, 0, 250}));
    // The stamp is unpacked for the one running step; a held step does not read the clock at all.
    EXPECT_EQ(log.count(gva::UnpackFlowStamp), 1u);
}

TEST_F(MatchClockTest, NoFreeTimerLeavesTheClockStill) {
    // The slot number that stands for no timer: the step must leave the displayed time as it was.
    timer = 0xFFFFFFFF;
    step(1, 900);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{44, 59, 800}));
}

// The rate is the constant's match time over the configured length; a 0-minute setting gives
// five minutes. Both precision controls: the quotient is rounded once, at the float store.
TEST_F(MatchClockTest, SetUpDerivesTheRateFromTheMatchLength) {
    storef32(0x2311D8, 0.0f);
    // With 2700 seconds of match time, 10 minutes give 2700 / 600 = 4.5 and the 0 setting gives
    // 2700 / 300 = 9. Seven minutes give 2700 / 420, which has no exact binary form and so tests
    // the rounding.
    storef32(0x23249C, 2700.0f);
    uint32_t length = 0;
    log.fake(gva::GetMatchLength, [&](const CallLog::Call& c) {
        store32(c.arg[0], length);
        store32(c.arg[1], 0);
        return 0u;
    });
    log.fake(gva::SetClockRate);
    log.fake(gva::PackAddedTime);
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        for (uint32_t minutes : {10u, 0u, 7u}) {
            cpu.x87_control = pc;
            length = minutes;
            // The counts below are for one set-up call, so the calls of the previous pass must go.
            log.clear();
            call_guest_v(gva::SetUpMatchClock, {});
            const uint32_t total = minutes == 0 ? 300 : minutes * 60;
            const auto rate = log.calls_of(gva::SetClockRate);
            ASSERT_EQ(rate.size(), 1u);
            float stored;
            // The rate was passed as a float in a 32-bit argument, so its bits are copied and not
            // converted.
            std::memcpy(&stored, &rate[0].arg[0], 4);
            EXPECT_EQ(stored, static_cast<float>(2700.0 / total)) << minutes;
            EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 0, 0}));
            ASSERT_EQ(log.count(gva::PackAddedTime), 1u);
            EXPECT_EQ(log.calls_of(gva::PackAddedTime)[0].arg[2], 0u);
        }
    }
}

TEST_F(MatchClockTest, StartTakesATimerOrReportsThatNoneWasFree) {
    ScopedFake setup(gva::SetUpMatchClock, [] { ret(); });
    EXPECT_EQ(call_guest(gva::StartClockTimer, {}), 1u);
    // Slot 0 belongs to the timer made in SetUp, so the next free one is 1.
    EXPECT_EQ(timer, 1u);
    // Eight more timers use up the slots that remain.
    for (int i = 0; i < 8; ++i) call_guest(gva::TimerCreate, {});
    EXPECT_EQ(call_guest(gva::StartClockTimer, {}), 0u);
    EXPECT_EQ(timer, 0xFFFFFFFFu);
    // The clock is set up on both calls, also when no timer was free.
    EXPECT_EQ(setup.calls(), 2u);
}

TEST_F(MatchClockTest, ShutdownHookReleasesTheSlot) {
    EXPECT_EQ(call_guest(gva::ClockTimerShutdownHook, {}), 1u);
    EXPECT_EQ(timer, 0xFFFFFFFFu);
    // Getting slot 0 again proves that the timer itself was released, not just its stored number.
    EXPECT_EQ(call_guest(gva::TimerCreate, {}), 0u);  // slot 0 free again
}
}  // namespace
