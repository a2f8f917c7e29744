/*
 * Exercises the host's waitable objects (events, semaphores, mutants) and the calls queued to a
 * thread, through single waits and waits on several objects. Polls with a zero timeout check state
 * on the calling thread. Where a wait has to block, a second thread is used, and the object's
 * waiter count tells when the wait has really begun, so that the signal comes after it. Most of
 * those waits have a long but finite timeout, so a lost signal ends in a failed check and not in a
 * hang.
 */
#include "host/platform/waitable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A zero timeout does not block, but success is a real wait with its effects: it resets an
// auto-reset event, takes a semaphore's unit or adds a hold on a mutant. An abandoned mutant reads
// as false here, although the wait takes it.
bool poll(Waitable* o) { return wait_one(o, 0, false).status == WaitStatus::signaled; }

// The timeout of a test thread's wait that a signal ends: only a signal that never comes ends
// it, and the test never hangs on one.
constexpr uint32_t kSignalWithinMs = kEventLimitMs;

// Until n waits are blocked on o.
bool blocked_on(Waitable* o, uint32_t n, const char* what) {
    // The count must equal n exactly. A wait on several objects is counted on each of them, so
    // this also works for wait_many.
    return wait_until([o, n] { return waitable_waiters(o) == n; }, kEventLimit, what);
}

}  // namespace

TEST(WaitableEvent, ManualStaysSignalledAutoReleasesOnePoll) {
    WaitablePtr manual = event_create(true, true);
    WaitablePtr autoe = event_create(false, true);
    EXPECT_TRUE(poll(manual.get()));
    EXPECT_TRUE(poll(manual.get()));
    EXPECT_TRUE(poll(autoe.get()));
    EXPECT_FALSE(poll(autoe.get()));
    EXPECT_TRUE(event_reset(manual.get()));
    EXPECT_EQ(wait_one(manual.get(), 0, false).status, WaitStatus::timeout);
    // Setting something that is not an event is refused with false.
    EXPECT_FALSE(event_set(semaphore_create(0, 1).get()));
}

TEST(WaitableEvent, AutoResetSetWakesExactlyOneWaiter) {
    WaitablePtr e = event_create(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 3; ++i)
        ts.emplace_back([&] {
            if (wait_one(e.get(), kSignalWithinMs, false).status == WaitStatus::signaled) ++woken;
        });
    blocked_on(e.get(), 3, "three threads waiting on the event");
    event_set(e.get());
    EXPECT_EQ(waitable_waiters(e.get()), 2u);  // one waiter was handed the signal at once
    EXPECT_EQ(waitable_state(e.get()), 0);     // and took it
    // The handover is done inside event_set, but woken moves when the released thread gets to run,
    // so this has to be waited for.
    EXPECT_TRUE(wait_until([&] { return woken.load() == 1; }, kEventLimit, "the signalled waiter waking"));
    // Two sets in a row free two waiters because each set hands its signal over at once. If a set
    // just left the event signalled, the second could merge with the first and one thread would
    // stay behind.
    event_set(e.get());
    event_set(e.get());
    for (auto& t : ts) t.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(WaitableEvent, PulseReleasesCurrentWaitersOnlyAndLeavesReset) {
    for (bool manual : {true, false}) {
        WaitablePtr e = event_create(manual, false);
        std::atomic<int> woken{0};
        std::vector<std::thread> ts;
        for (int i = 0; i < 2; ++i)
            ts.emplace_back([&] {
                if (wait_one(e.get(), kSignalWithinMs, false).status == WaitStatus::signaled) ++woken;
            });
        blocked_on(e.get(), 2, "two threads waiting on the event");
        event_pulse(e.get());
        // The pulse hands the event to the waiters it releases at once; the others go on waiting.
        EXPECT_EQ(waitable_waiters(e.get()), manual ? 0u : 1u) << "manual=" << manual;
        // Even a manual-reset event is unsignalled after a pulse, so a wait that comes later finds
        // nothing.
        EXPECT_FALSE(poll(e.get()));
        EXPECT_TRUE(wait_until([&] { return woken.load() == (manual ? 2 : 1); }, kEventLimit,
                               "the released waiters waking"));
        // Without this set the second thread would sit out its timeout and woken would stay at 1.
        if (!manual) event_set(e.get());  // the waiter the pulse left
        for (auto& t : ts) t.join();
        EXPECT_EQ(woken.load(), 2) << "manual=" << manual;
    }
}

TEST(WaitableSemaphore, CountsAndRefusesPastMaximum) {
    // Creation is refused with null for a start above the maximum, a negative start and a maximum
    // of zero.
    EXPECT_EQ(semaphore_create(3, 2), nullptr);
    EXPECT_EQ(semaphore_create(-1, 2), nullptr);
    EXPECT_EQ(semaphore_create(0, 0), nullptr);
    WaitablePtr s = semaphore_create(1, 3);
    // Starts at a value no count can have, so the 1 below must have been written by the release.
    int32_t prev = -5;
    EXPECT_TRUE(semaphore_release(s.get(), 2, &prev));
    EXPECT_EQ(prev, 1);
    EXPECT_FALSE(semaphore_release(s.get(), 1, &prev));  // 4 > 3
    EXPECT_FALSE(semaphore_release(s.get(), 0, nullptr));
    EXPECT_EQ(prev, 1);
    // Three units are there, one from the creation and two released. The refused releases added
    // nothing, so the fourth poll fails.
    EXPECT_TRUE(poll(s.get()));
    EXPECT_TRUE(poll(s.get()));
    EXPECT_TRUE(poll(s.get()));
    EXPECT_FALSE(poll(s.get()));
}

TEST(WaitableSemaphore, ConcurrentProducersAndConsumersLoseNoUnit) {
    // The maximum is far above the 8000 units released, so no release is refused for being over
    // it.
    WaitablePtr s = semaphore_create(0, 1 << 30);
    constexpr int kPer = 2000;
    std::atomic<int> taken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&] {
            for (int k = 0; k < kPer; ++k)
                if (wait_one(s.get(), kSignalWithinMs, false).status == WaitStatus::signaled) ++taken;
        });
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&] {
            for (int k = 0; k < kPer; ++k) semaphore_release(s.get(), 1, nullptr);
        });
    for (auto& t : ts) t.join();
    // Consumers ask for as many units as producers release, 4 x 2000, so each wait is served and
    // the count ends at 0.
    EXPECT_EQ(taken.load(), 4 * kPer);
    EXPECT_EQ(waitable_state(s.get()), 0);
}

TEST(WaitableMutant, RecursionOwnershipAndHandOff) {
    // True makes the creating thread the owner from the start. The poll adds a second hold, so it
    // takes two releases to free the mutant.
    WaitablePtr m = mutant_create(true);
    EXPECT_TRUE(poll(m.get()));  // recursion
    EXPECT_EQ(waitable_state(m.get()), 2);
    std::thread other([&] {
        EXPECT_EQ(mutant_release(m.get()), MutantRelease::not_owner);
        EXPECT_EQ(wait_one(m.get(), 0, false).status, WaitStatus::timeout);
        EXPECT_EQ(wait_one(m.get(), kSignalWithinMs, false).status, WaitStatus::signaled);
        EXPECT_EQ(mutant_release(m.get()), MutantRelease::released);
    });
    EXPECT_EQ(mutant_release(m.get()), MutantRelease::released);
    // The last hold is kept until the other thread is blocked, so its zero-timeout wait before
    // that is sure to find the mutant held.
    blocked_on(m.get(), 1, "the other thread waiting for the mutant");
    EXPECT_EQ(waitable_state(m.get()), 1);  // still held once: the other thread must wait
    EXPECT_EQ(waitable_waiters(m.get()), 1u);
    EXPECT_EQ(mutant_release(m.get()), MutantRelease::released);
    other.join();
    EXPECT_EQ(mutant_release(m.get()), MutantRelease::not_owner);
    EXPECT_EQ(mutant_release(event_create(true, true).get()), MutantRelease::not_mutant);
}

TEST(WaitableMutant, OwnerEndingAbandonsItOnce) {
    WaitablePtr m = mutant_create(false);
    // The thread ends without a release, and the join makes sure it has ended before the wait
    // below looks at the mutant.
    std::thread([&] { EXPECT_TRUE(poll(m.get())); }).join();
    WaitResult r = wait_one(m.get(), 0, false);
    EXPECT_EQ(r.status, WaitStatus::abandoned);
    // An abandoned result still gives ownership, so this release succeeds. The next wait reports a
    // plain signal: the abandonment is told once.
    EXPECT_EQ(mutant_release(m.get()), MutantRelease::released);
    EXPECT_EQ(wait_one(m.get(), 0, false).status, WaitStatus::signaled);
    mutant_release(m.get());
}

TEST(WaitableMutant, AbandonmentWakesABlockedWaiter) {
    WaitablePtr m = mutant_create(false);
    std::atomic<bool> held{false};
    std::thread owner([&] {
        poll(m.get());
        held = true;
        // The owner stays alive until the other wait is blocked, so its end has to wake a waiter
        // and is not just found by a later one.
        blocked_on(m.get(), 1, "the test's thread waiting for the held mutant");  // then end holding it
    });
    // Without this the wait below could take the mutant while it is still free.
    wait_until([&] { return held.load(); }, kEventLimit, "the owner taking the mutant", wait_yield);
    WaitablePtr other = event_create(true, false);
    Waitable* objs[] = {other.get(), m.get()};
    WaitResult r = wait_many(objs, 2, false, kSignalWithinMs, false);
    owner.join();
    EXPECT_EQ(r.status, WaitStatus::abandoned);
    // The event at index 0 is not set, so the mutant at index 1 is what ended the wait.
    EXPECT_EQ(r.index, 1u);
    mutant_release(m.get());
}

TEST(WaitableWait, AnyReportsFirstSignalledIndexAllTakesEverythingAtOnce) {
    WaitablePtr a = event_create(false, false), b = event_create(false, true), c = semaphore_create(1, 1);
    Waitable* objs[] = {a.get(), b.get(), c.get()};
    WaitResult r = wait_many(objs, 3, false, 0, false);
    EXPECT_EQ(r.status, WaitStatus::signaled);
    EXPECT_EQ(r.index, 1u);
    // The wait for any took b's signal, as b is auto-reset, so it is set again. The semaphore c
    // was signalled too but keeps its unit, as the state of 1 below shows.
    event_set(b.get());
    // Wait-all: a is not signalled, so nothing may be consumed.
    EXPECT_EQ(wait_many(objs, 3, true, 0, false).status, WaitStatus::timeout);
    EXPECT_EQ(waitable_state(b.get()), 1);
    EXPECT_EQ(waitable_state(c.get()), 1);
    std::thread setter([&] {
        // b and c are ready by now, so the wait for all three is held up by a alone.
        blocked_on(a.get(), 1, "the wait for all three");
        event_set(a.get());
    });
    r = wait_many(objs, 3, true, kSignalWithinMs, false);
    setter.join();
    EXPECT_EQ(r.status, WaitStatus::signaled);
    EXPECT_EQ(waitable_state(a.get()) + waitable_state(b.get()) + waitable_state(c.get()), 0);
}

TEST(WaitableWait, BadArgumentsFail) {
    WaitablePtr a = event_create(true, true);
    Waitable* dup[] = {a.get(), a.get()};
    // The same object twice is refused when waiting for all, but accepted when waiting for any.
    EXPECT_EQ(wait_many(dup, 2, true, 0, false).status, WaitStatus::failed);
    EXPECT_EQ(wait_many(dup, 2, false, 0, false).status, WaitStatus::signaled);
    EXPECT_EQ(wait_many(dup, 0, false, 0, false).status, WaitStatus::failed);
    // All 65 entries are one signalled event, and repeats are fine in a wait for any, so the
    // number of objects is what makes it fail.
    std::vector<Waitable*> many(65, a.get());
    EXPECT_EQ(wait_many(many.data(), 65, false, 0, false).status, WaitStatus::failed);
    EXPECT_EQ(wait_one(nullptr, 0, false).status, WaitStatus::failed);
}

TEST(WaitableWait, TimeoutExpires) {
    WaitablePtr e = event_create(true, false);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_one(e.get(), 40, false).status, WaitStatus::timeout);
    // Checked from below only: a busy machine may wake the thread late, but it must not wake
    // early.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 40ms);
}

TEST(WaitableApc, AlertableWaitRunsQueuedApcsInOrderOthersDoNot) {
    // Static, so that the callback can reach it without a capture; cleared because it would keep
    // its entries if the test ran again in the same process.
    static std::vector<uintptr_t> ran;
    ran.clear();
    ApcTargetPtr me = current_apc_target();
    auto record = [](uintptr_t c) { ran.push_back(c); };
    ASSERT_TRUE(apc_queue(me, record, 1));
    ASSERT_TRUE(apc_queue(me, record, 2));
    WaitablePtr e = event_create(true, false);
    // A wait that is not alertable times out and leaves both calls queued.
    EXPECT_EQ(wait_one(e.get(), 0, false).status, WaitStatus::timeout);
    EXPECT_EQ(apc_pending(), 2u);
    // The event stays unset, so this endless wait returns because of the queued calls. One wait
    // runs both, in the order they were queued.
    EXPECT_EQ(wait_one(e.get(), kWaitInfinite, true).status, WaitStatus::apc);
    EXPECT_EQ(ran, (std::vector<uintptr_t>{1, 2}));
    EXPECT_EQ(apc_pending(), 0u);
}

TEST(WaitableApc, ApcFromAnotherThreadEndsABlockedAlertableWait) {
    static std::atomic<int> ran;
    ran = 0;
    // Taken here and not in the thread below, since current_apc_target gives the target of the
    // thread that calls it.
    ApcTargetPtr me = current_apc_target();
    WaitablePtr e = event_create(true, false);
    std::thread q([&] {
        blocked_on(e.get(), 1, "the alertable wait");
        apc_queue(me, [](uintptr_t) { ++ran; }, 0);
    });
    EXPECT_EQ(wait_one(e.get(), kSignalWithinMs, true).status, WaitStatus::apc);
    q.join();
    EXPECT_EQ(ran.load(), 1);

    ApcTargetPtr ended;
    // The pointer keeps the target beyond its thread's life, but once the thread has ended a call
    // queued to it is refused.
    std::thread([&] { ended = current_apc_target(); }).join();
    EXPECT_FALSE(apc_queue(ended, [](uintptr_t) {}, 0));
}
