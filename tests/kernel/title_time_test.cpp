// The title's absolute due times (a wait's time-out, a delay, a Ke and an Nt timer) read on its
// own time line: a step of the host's clock (back an hour, to 1970, forward a day, to 2040),
// made before the title's first look at its now or after it, changes nothing they answer, and
// a stop past the limit answers at once. The title's own readings of the time never step.
#include "host/kernel/title_time.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/guest_memory.h"
#include "host/core/guest_status.h"
#include "host/kernel/dpc_timers.h"
#include "host/kernel/threads.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/vblank.h"
#include "host/kernel/waits.h"
#include "host/platform/clock.h"
#include "tests/kernel/threads_test_support.h"

namespace {

using TitleTime = GuestThreadsTest;

constexpr int64_t kSecondNs = 1000000000;
constexpr int64_t kMs100ns = 10000;  // 100-ns units in a millisecond
constexpr uint64_t kAheadMs = 50;    // each due time lies this far past the title's now
constexpr GuestVa kNow = 0x00200000, kDue = 0x00200010, kPrevious = 0x00200020, kTimer = 0x00200100;
constexpr uint32_t kNtTimer = 0x48000123;
constexpr uint64_t kTimerClockMs = 1000;  // the timers' clock at the arm

// Puts the host's clock right and starts the title's time line again however a test ends, so
// that neither a step nor a time line begun under one reaches another test.
struct HostClockSteps {
    HostClockSteps() { title_time_restart_for_test(); }
    ~HostClockSteps() {
        platform_wall_clock_offset_for_test(0);
        title_time_restart_for_test();
    }
};

enum class Step { back_an_hour, to_1970, forward_a_day, to_2040 };
const char* step_name(Step s) {
    switch (s) {
        case Step::back_an_hour: return "back an hour";
        case Step::to_1970: return "to 1970";
        case Step::forward_a_day: return "forward a day";
        case Step::to_2040: return "to 2040";
    }
    return "?";
}

// Steps the host's clock, which is right when this is called.
void step_host_clock(Step s) {
    const int64_t right = platform_wall_clock_ns();
    int64_t offset = 0;
    switch (s) {
        case Step::back_an_hour: offset = -3600 * kSecondNs; break;
        case Step::to_1970: offset = -right; break;
        case Step::forward_a_day: offset = 86400 * kSecondNs; break;
        case Step::to_2040: offset = 2208988800 * kSecondNs - right; break;  // 2040-01-01 00:00 UTC
    }
    platform_wall_clock_offset_for_test(offset);
}

// The title's now, as it reads it.
int64_t title_looks() {
    ke_query_system_time(kNow);
    return static_cast<int64_t>(load64(kNow));
}

// Each kind answers the milliseconds after which the kernel ends the wait or fires the timer
// for the absolute time `due`, as the kernel computed them (0: at once).
uint32_t g_slept_ms;
bool record_sleep(uint32_t ms) {
    g_slept_ms = ms;
    return false;
}

uint64_t wait_answer(int64_t due) {
    store64(kDue, static_cast<uint64_t>(due));
    return wait_timeout_ms(kDue);
}

uint64_t delay_answer(int64_t due) {
    KernelThreadHooks h = kernel_thread_hooks();
    h.alertable_sleep_ms = record_sleep;
    kernel_thread_hooks_install(h);
    g_slept_ms = 0;  // a delay already past returns without sleeping
    store64(kDue, static_cast<uint64_t>(due));
    EXPECT_EQ(ke_delay_execution_thread(1, 1, kDue), kStatusSuccess);
    return g_slept_ms;
}

// The earliest due time left after an expiry pass at the arm's own now, or 0 when the pass
// fired the timer.
uint64_t due_after_arm(bool fired_at_once, int64_t earliest) {
    if (fired_at_once) return 0;
    EXPECT_GE(earliest, static_cast<int64_t>(kTimerClockMs));
    return static_cast<uint64_t>(earliest) - kTimerClockMs;
}

uint64_t ke_timer_answer(int64_t due) {
    ke_initialize_timer_ex(kTimer, 0);
    timer_arm_at(kTimerClockMs, kTimer, due, 0, 0);
    int64_t earliest;
    const bool fired = timer_expire(kTimerClockMs, &earliest) == 1;
    timer_disarm(kTimer);
    return due_after_arm(fired, earliest);
}

uint64_t nt_timer_answer(int64_t due) {
    EXPECT_EQ(nt_timer_arm_at(kTimerClockMs, kNtTimer, due, 0), kStatusSuccess);
    int64_t earliest;
    const bool fired = timer_expire(kTimerClockMs, &earliest) == 1;
    nt_cancel_timer(kNtTimer, 0);
    return due_after_arm(fired, earliest);
}

struct Kind {
    const char* name;
    uint64_t (*answer_ms)(int64_t due);
};
const Kind kKinds[] = {
    {"a wait's absolute time-out", wait_answer},
    {"KeDelayExecutionThread with an absolute time", delay_answer},
    {"KeSetTimer with an absolute due time", ke_timer_answer},
    {"NtSetTimerEx with an absolute due time", nt_timer_answer},
};

enum class When { after_first_look, before_first_look, stop_after_look };

struct Case {
    When when;
    Step step;  // unused for a stop
};

std::string case_name(const Kind& k, const Case& c) {
    switch (c.when) {
        case When::after_first_look: return std::string(k.name) + ", clock stepped " + step_name(c.step) + " after the title's first look";
        case When::before_first_look:
            return std::string(k.name) + ", clock " + step_name(c.step) + " at the title's first look, then put right";
        case When::stop_after_look: return std::string(k.name) + ", a stop of a second after the look";
    }
    return k.name;
}

}  // namespace

// The title makes each due time 50 ms past the now it read. Whatever the host's clock does in
// between, the kernel answers it after those 50 ms less the time that went by (never at once,
// never an hour or years later); only a stop that outlasts them, which the title's time line
// counts, makes it due at once.
TEST_F(TitleTime, AbsoluteDueTimesCountOnTheTitlesTimeLine) {
    layout_on_this_thread();
    const Case cases[] = {
        {When::after_first_look, Step::back_an_hour},  {When::after_first_look, Step::to_1970},
        {When::after_first_look, Step::forward_a_day}, {When::after_first_look, Step::to_2040},
        {When::before_first_look, Step::back_an_hour}, {When::before_first_look, Step::to_1970},
        {When::before_first_look, Step::forward_a_day}, {When::before_first_look, Step::to_2040},
        {When::stop_after_look, Step::back_an_hour},
    };
    for (const Case& c : cases) {
        for (const Kind& k : kKinds) {
            SCOPED_TRACE(case_name(k, c));
            HostClockSteps steps;
            const uint64_t start = platform_counter_now();
            if (c.when == When::before_first_look) step_host_clock(c.step);
            const int64_t due = title_looks() + static_cast<int64_t>(kAheadMs) * kMs100ns;
            if (c.when == When::before_first_look) platform_wall_clock_offset_for_test(0);
            if (c.when == When::after_first_look) step_host_clock(c.step);
            if (c.when == When::stop_after_look) platform_clock_jump_for_test(kSecondNs);
            const uint64_t answer = k.answer_ms(due);
            const uint64_t went_by_ms = (platform_counter_now() - start) / 1000000;
            if (c.when == When::stop_after_look) {
                EXPECT_EQ(answer, 0u) << "a due time the stop outlasted was not due at once";
            } else {
                EXPECT_LE(answer, kAheadMs) << "answered later than its time";
                // The time that went by since the look made up the rest; a millisecond each
                // for the rounding of the due time and of the answer.
                EXPECT_GE(answer + went_by_ms + 2, kAheadMs) << "answered before its time";
            }
        }
    }
}

// The title's other readings of the system time are its one time line too: after a step of the
// host's clock none of them goes back or leaps ahead, so a due time made from any of them is
// read against the same now.
TEST_F(TitleTime, NoReadingOfTheTitlesTimeStepsWithTheHostClock) {
    layout_on_this_thread();
    for (const Step s : {Step::back_an_hour, Step::to_1970, Step::forward_a_day, Step::to_2040}) {
        SCOPED_TRACE(step_name(s));
        HostClockSteps steps;
        const uint64_t start = platform_counter_now();
        const int64_t before = title_looks();
        step_host_clock(s);
        const int64_t kernel_data_time = static_cast<int64_t>(load64(ke_system_time()));
        ASSERT_EQ(nt_set_system_time(0, kPrevious), kStatusSuccess);
        const int64_t previous_time = static_cast<int64_t>(load64(kPrevious));
        const int64_t again = title_looks();
        // Nothing reads later than the time that went by, plus the rounding.
        const int64_t went_by = static_cast<int64_t>((platform_counter_now() - start) / 100) + kMs100ns;
        for (const int64_t t : {kernel_data_time, previous_time, again}) {
            EXPECT_GE(t, before);
            EXPECT_LE(t - before, went_by);
        }
    }
}
