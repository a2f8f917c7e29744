// The vblank schedule driven by synthetic guest-clock times, the NV2A interrupt words, the
// title's routine at vector 3 with the acknowledge watcher, and the time exports.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/gpu/gpu_env.h"
#include "host/kernel/dpc_timers.h"
#include "host/kernel/irql.h"
#include "host/kernel/title_time.h"
#include "host/kernel/vblank.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"

namespace {

// Each test starts without the switches, hooks and thread count an earlier one left.
using TimeExports = GuestThreadsTest;
using VblankInterrupt = GuestThreadsTest;
using VblankMode = GuestThreadsTest;
using VblankSchedule = GuestThreadsTest;
using VblankTick = GuestThreadsTest;

constexpr GuestVa kInterruptObject = 0x00200000;
constexpr uint64_t kSecond = 1000000000;
constexpr uint64_t kBase = 50 * kSecond;

std::atomic<int> g_isr_runs{0};

// Stands in for the title's interrupt routine. An eax of 1 claims the interrupt, and the 12 bytes
// taken off the guest stack are the return address and two 4-byte arguments, which the callee
// removes.
void title_vblank_isr() {
    g_isr_runs.fetch_add(1);
    cpu.eax = 1;
    cpu.esp += 12;
}

// The vectors are the process's: a connection an earlier test made is undone here.
void fresh_vector() {
    interrupt_vectors_clear();
    g_isr_runs = 0;
}

// Clears both status words, so a bit found later was raised after this call. The enable words are
// left to set_enables.
void paced_setup() {
    switch_set("ZUZAZE_VBLANK", "paced");
    layout_on_this_thread();
    fresh_vector();
    kernel_outputs_connect();  // the graphics emulation counts the vblanks, as in the program
    store32(kNv2aMasterIntrStatus, 0);
    store32(kNv2aCrtcIntrStatus, 0);
}

// The NV2A words are shared with the watcher thread; the test touches them atomically.
std::atomic<uint32_t>& nv2a_word(GuestVa va) { return *reinterpret_cast<std::atomic<uint32_t>*>(guest_ptr(va)); }

void set_enables(uint32_t crtc, uint32_t master) {
    store32(kNv2aCrtcIntrEnable, crtc);
    store32(kNv2aMasterIntrEnable, master);
}

// The guest address must lead to the host function before a vblank is raised, and the interrupt
// object must be initialised before it is connected.
void connect_title_isr() {
    dispatch_replace(kTestRoutine0, as_fake<title_vblank_isr>);
    ke_initialize_interrupt(kInterruptObject, kTestRoutine0, 0, kVblankVector, 0, 0, 0);
    ke_connect_interrupt(kInterruptObject);
}

TEST_F(VblankSchedule, DeadlinesFollowTheRateFromAFixedBase) {
    paced_setup();
    uint64_t next = 0;
    EXPECT_EQ(vblank_paced_step(kBase, &next), 1);  // the first call sets the base: vblank 0 is due
    const uint64_t period = kSecond / 60;
    EXPECT_EQ(next, kBase + period);
    // One nanosecond early raises nothing and leaves the deadline where it was.
    EXPECT_EQ(vblank_paced_step(kBase + period - 1, &next), 0);
    EXPECT_EQ(next, kBase + period);
    EXPECT_EQ(vblank_paced_step(kBase + period + 5000, &next), 1);
    // The deadline is worked out from the base, not by adding periods: 2 * 1000000000 / 60 is
    // 33333333, while two cut periods of 16666666 give 33333332. The 5000 ns by which the last
    // step came late do not move it either.
    EXPECT_EQ(next, kBase + 2 * kSecond / 60);
    EXPECT_EQ(vblank_count(), 2u);
    EXPECT_EQ(gpu_vblank_count(), 2u);
}

TEST_F(VblankSchedule, FallingFarBehindRaisesOneAndRebases) {
    paced_setup();
    uint64_t next;
    vblank_paced_step(kBase, &next);
    // 150 ms is about nine periods at 60 Hz. The missed vblanks are dropped rather than caught up:
    // one is raised, and the next deadline counts from the late step.
    const uint64_t late = next + 150000000;
    EXPECT_EQ(vblank_paced_step(late, &next), 1);
    EXPECT_EQ(next, late + kSecond / 60);
    EXPECT_EQ(vblank_paced_step(late + 1, &next), 0);
    EXPECT_EQ(vblank_count(), 2u);
}

TEST_F(VblankSchedule, RateChangeRebasesAtTheNextStep) {
    paced_setup();
    uint64_t next;
    vblank_paced_step(kBase, &next);
    // Setting the rate already in force keeps the base, so the deadline is still one period after
    // kBase.
    vblank_set_rate(60);
    EXPECT_EQ(vblank_paced_step(kBase + 1000, &next), 0);
    EXPECT_EQ(next, kBase + kSecond / 60);
    vblank_set_rate(144);
    EXPECT_EQ(vblank_rate(), 144u);
    const uint64_t t = kBase + 2000;
    // Only 2000 ns after the base no vblank would be due at the old rate. The new rate makes this
    // step its own base, whose first vblank is due at once, with the next 6944444 ns later.
    EXPECT_EQ(vblank_paced_step(t, &next), 1);
    EXPECT_EQ(next, t + kSecond / 144);
    // A rate of 5 is raised to the lower limit of 30.
    vblank_set_rate(5);
    EXPECT_EQ(vblank_rate(), 30u);
}

struct RateCase {
    const char* value;
    uint32_t rate;
};
// GoogleTest finds this by argument-dependent lookup and shows the setting's text in place of the
// struct's raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }
class VblankRateSetting : public GuestThreadsTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(VblankRateSetting, IsClampedOrIgnored) {
    switch_set("ZUZAZE_VBLANK_HZ", GetParam().value);
    paced_setup();
    uint64_t next;
    vblank_paced_step(kBase, &next);
    EXPECT_EQ(vblank_rate(), GetParam().rate);
}
// 20 and 5000 are pulled to the limits 30 and 1000, text that is no number leaves the default of
// 60, and 50 is taken as it is.
INSTANTIATE_TEST_SUITE_P(Values, VblankRateSetting,
                         ::testing::Values(RateCase{"20", 30}, RateCase{"5000", 1000}, RateCase{"abc", 60},
                                           RateCase{"50", 50}));

TEST_F(VblankMode, UnsetOrZeroIsOffAndOtherValuesTick) {
    switch_set("ZUZAZE_VBLANK", "1");
    switch_unset("ZUZAZE_DISPATCH_GATE");
    switch_unset("ZUZAZE_FLIP_PACING");
    EXPECT_EQ(vblank_mode(), 1);
    // Starts at a value other than 0 to prove that the call writes it: outside paced mode the step
    // raises nothing and reports no deadline.
    uint64_t next = 7;
    EXPECT_EQ(vblank_paced_step(kBase, &next), 0);
    EXPECT_EQ(next, 0u);
}

TEST_F(VblankInterrupt, ClaimedVblankIsAcknowledgedByTheWatcher) {
    paced_setup();
    connect_title_isr();
    set_enables(1, 1);
    uint64_t next;
    EXPECT_EQ(vblank_paced_step(kBase, &next), 1);
    EXPECT_EQ(g_isr_runs.load(), 1);
    // Once the routine has claimed the vblank, the CRTC bit is already down and the master bit
    // still stands, which lets the title's later write be told apart from the raise.
    EXPECT_EQ(nv2a_word(kNv2aCrtcIntrStatus) & kCrtcVblank, 0u);
    EXPECT_NE(nv2a_word(kNv2aMasterIntrStatus) & kMasterCrtcPending, 0u);
    // The title acknowledges after its routine by writing 1 to the CRTC status (write-one-to-
    // clear on the hardware, so in plain memory it sets the bit); the watcher then clears it
    // together with the master bit.
    nv2a_word(kNv2aCrtcIntrStatus) = 1;
    // The watcher clears the words on its own thread, so the test has to poll for the result.
    EXPECT_TRUE(eventually([] {
        return (nv2a_word(kNv2aCrtcIntrStatus) & kCrtcVblank) == 0 &&
               (nv2a_word(kNv2aMasterIntrStatus) & kMasterCrtcPending) == 0;
    }, "the watcher clearing the acknowledged vblank"));
    EXPECT_TRUE(vblank_active());
    EXPECT_FALSE(gpu_vblank_live());
}

TEST_F(VblankInterrupt, MasterEnableOffDeclinesWithoutCallingTheTitle) {
    paced_setup();
    connect_title_isr();
    set_enables(1, 0);
    uint64_t next;
    // The steps fall exactly on the deadlines, 0, 16666666 and 33333333 ns after the base, so each
    // raises one vblank. The count moves on even though the routine is not run.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vblank_paced_step(kBase + i * kSecond / 60, &next), 1);
    EXPECT_EQ(g_isr_runs.load(), 0);
    EXPECT_EQ(vblank_count(), 3u);
}

TEST_F(VblankInterrupt, CrtcEnableOffHoldsTheVblank) {
    paced_setup();
    connect_title_isr();
    set_enables(0, 1);
    uint64_t next;
    // The step still reports a vblank, but with the CRTC enable off it neither runs the routine
    // nor sets the status bit.
    EXPECT_EQ(vblank_paced_step(kBase, &next), 1);
    EXPECT_EQ(g_isr_runs.load(), 0);
    EXPECT_EQ(load32(kNv2aCrtcIntrStatus), 0u);
}

TEST_F(VblankInterrupt, WithoutARoutineAtVectorThreeOnlyTheCountMoves) {
    paced_setup();
    set_enables(1, 1);
    uint64_t next;
    // Both enables are on, so the missing routine alone is what keeps the master status at 0 and
    // the interrupt inactive.
    EXPECT_EQ(vblank_paced_step(kBase, &next), 1);
    EXPECT_EQ(vblank_count(), 1u);
    EXPECT_EQ(load32(kNv2aMasterIntrStatus), 0u);
    EXPECT_FALSE(vblank_active());
}

TEST_F(VblankTick, RaisesEverySixteenMilliseconds) {
    switch_set("ZUZAZE_VBLANK", "1");
    switch_unset("ZUZAZE_DISPATCH_GATE");
    layout_on_this_thread();
    fresh_vector();
    connect_title_isr();
    // Seven steps 10 ms apart, from 1000 to 1060. The step at 1010 comes too soon after the first
    // vblank, and the one at 1020 is the first past the 16 ms.
    for (uint64_t now = 1000; now < 1000 + 64; now += 10) vblank_tick_step(now);
    EXPECT_EQ(vblank_count(), 4u);  // 1000, 1020, 1040, 1060
    EXPECT_EQ(g_isr_runs.load(), 4);
}

TEST_F(TimeExports, SystemTimeFollowsTheHostClock) {
    layout_on_this_thread();
    constexpr GuestVa kOut = 0x00200000;
    store64(kOut, 0x1122334455667788ull);
    EXPECT_EQ(ke_query_system_time(0), 0u);
    ke_query_system_time(kOut);
    const int64_t t1 = static_cast<int64_t>(load64(kOut));
    EXPECT_LT(std::llabs(t1 - host_system_time_now()), 10000000);  // within a second
    // Two milliseconds are 20000 units of 100 ns, enough for the second reading to be strictly
    // later.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ke_query_system_time(kOut);
    EXPECT_GT(static_cast<int64_t>(load64(kOut)), t1);
    EXPECT_EQ(ke_stall_execution_processor(0), 0u);
    const uint64_t c0 = ke_query_performance_counter();
    ke_stall_execution_processor(200);
    // Turns the 200 microseconds asked for into counter ticks, so the check holds at whatever
    // frequency the counter reports.
    EXPECT_GE(ke_query_performance_counter() - c0, 200 * ke_query_performance_frequency() / 1000000);
}

TEST_F(TimeExports, SetSystemTimeLeavesTheClockAndReportsIt) {
    layout_on_this_thread();
    constexpr GuestVa kPrev = 0x00200000;
    EXPECT_EQ(nt_set_system_time(0, kPrev), 0u);
    EXPECT_LT(std::llabs(static_cast<int64_t>(load64(kPrev)) - host_system_time_now()), 10000000);
}

}  // namespace
