// Guest threads: the inline main thread, workers on host threads with pool stacks, TIBs and
// thread objects, thread ends by return and by PsTerminateSystemThread (which unwinds to
// where the thread started), the inline modes, TLS placement, the object pool and handle map,
// delays, alerts, priorities and suspension.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "host/core/guest_heap.h"
#include "host/kernel/handles.h"
#include "host/kernel/threads.h"
#include "host/core/guest_status.h"
#include "host/kernel/threads_hooks.h"
#include "host/platform/host_thread.h"
#include "host/platform/waitable.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"

namespace {

// Where creating calls store the new thread's token. Tests and the routines they start share this
// address, so a later creation that uses it overwrites the earlier token.
constexpr GuestVa kHandleOut = 0x00200000;

// What a routine found when it started. The fields are atomic because a worker fills them on its
// own host thread while the test reads them from another.
struct Seen {
    std::atomic<unsigned long> tid{0};
    std::atomic<uint32_t> arg0{0}, arg1{0}, esp{0}, fs_base{0}, worker{0}, object{0};
};
Seen g_main, g_worker;
std::atomic<int> g_worker_runs{0};
// Set directly after a terminate call, so it stays false as long as that call does not return to
// its caller.
std::atomic<bool> g_after_terminate{false};
std::atomic<int> g_ended{0};

// Call this first in a routine, before it moves esp, so that the recorded value is the one the
// thread started with.
void note(Seen& s) {
    s.tid = host_thread_id();
    s.arg0 = guest_arg(0);
    s.arg1 = guest_arg(1);
    s.esp = cpu.esp;
    s.fs_base = cpu.fs_base;
    s.worker = cpu.worker;
    s.object = cpu.thread_object;
}

// The real connections to the kernel objects, with thread ends counted.
void install_hooks() {
    // The replacement hook captures nothing, so the original has to live in a static variable.
    static void (*real_ended)(GuestVa) = nullptr;
    // Connecting comes before reading the hooks. Some tests get here twice, and reading the
    // counting hook back as the real one would make it call itself.
    kernel_threads_connect();
    KernelThreadHooks h = kernel_thread_hooks();
    real_ended = h.thread_object_ended;
    // Counts after the real hook has run, so a test that sees the count also sees the effects of
    // that hook.
    h.thread_object_ended = [](GuestVa object) {
        real_ended(object);
        g_ended.fetch_add(1);
    };
    kernel_thread_hooks_install(h);
}

// Ends by returning. The 12 bytes added to esp are the return address and the two start words,
// which the callee removes. The value in eax does not become the exit status: the test expects 0
// there.
void worker_returns() {
    note(g_worker);
    g_worker_runs.fetch_add(1);
    cpu.eax = 0x42;
    cpu.esp += 12;
}

// Ends through the terminate call, so there is no esp adjustment: the stack is given up rather
// than returned through.
void worker_terminates() {
    note(g_worker);
    g_worker_runs.fetch_add(1);
    ps_terminate_system_thread(7);
    g_after_terminate = true;
}

// The title's main routine: starts one worker (routine in its first start word) and waits for
// it to end.
void main_spawns_worker() {
    note(g_main);
    const GuestVa routine = guest_arg(0);
    // The two start words 0x1111 and 0x2222 are distinctive, so the worker's record can show that
    // they arrived in order.
    EXPECT_EQ(ps_create_system_thread_ex(kHandleOut, 0, 0, 0, 0, 0x1111, 0x2222, 0, 0, routine), 0u);
    // Waiting here, before the main routine returns, lets the test body read the worker's results
    // without waiting itself.
    EXPECT_TRUE(eventually([] { return g_ended.load() == 1; }, "the worker's thread object ending"));
    cpu.eax = 0x600D;
    cpu.esp += 12;
}

// Terminates on the inline main thread, where control has to go back to the creating call instead
// of ending the host thread.
void main_terminates() {
    note(g_main);
    ps_terminate_system_thread(0x1234);
    g_after_terminate = true;
}

// Zero stands for a routine that has not run. tid is set by itself because its type differs from
// the other fields.
void forget(Seen& s) {
    s.tid = 0;
    s.arg0 = s.arg1 = s.esp = s.fs_base = s.worker = s.object = 0;
}

// Declared early for the fixture; the definition stands at the end because it also resets globals
// declared further down.
void reset_test_state();

// Each test starts from a fresh creation count and its own records of what its routines saw.
class Threads : public GuestThreadsTest {
protected:
    // The base class goes first, then the records are cleared, before a test can start a thread
    // that writes to them.
    void SetUp() override {
        GuestThreadsTest::SetUp();
        reset_test_state();
    }
};
using ThreadsInline = Threads;
using ThreadTls = Threads;
using ThreadObjects = Threads;
using ThreadDelay = Threads;
using ThreadAlert = Threads;
using ThreadSuspend = Threads;
using ThreadPriority = Threads;
using ThreadExports = Threads;

// Follows both kinds of thread in one run. The first creation runs the main routine inside the
// call, and that routine creates the second, which gets a host thread, a stack and a thread object
// of its own.
TEST_F(Threads, FirstThreadRunsInlineAndTheSecondIsAWorker) {
    const GuestMemory& m = layout_on_this_thread();
    install_hooks();
    dispatch_replace(kTestRoutine0, main_spawns_worker);
    dispatch_replace(kTestRoutine1, worker_returns);
    // Saved to show that the inline run leaves the caller's stack pointer where it was.
    const uint32_t esp = cpu.esp;
    EXPECT_EQ(ps_create_system_thread_ex(0, 0, 0, 0, 0, kTestRoutine1, 0xAA, 0, 0, kTestRoutine0), 0u);
    // The main routine ran (and returned) inside the creating call, on this thread.
    EXPECT_EQ(g_main.tid.load(), host_thread_id());
    EXPECT_EQ(g_main.arg0.load(), kTestRoutine1);
    EXPECT_EQ(g_main.arg1.load(), 0xAAu);
    EXPECT_EQ(g_main.worker.load(), 0u);
    EXPECT_EQ(cpu.esp, esp);
    EXPECT_EQ(thread_creations(), 2u);

    // The worker: its own host thread, a pool stack outside the main stack, a TIB of its own
    // and a thread object that ended with status 0 on return.
    EXPECT_EQ(g_worker_runs.load(), 1);
    EXPECT_NE(g_worker.tid.load(), host_thread_id());
    EXPECT_EQ(g_worker.arg0.load(), 0x1111u);
    EXPECT_EQ(g_worker.arg1.load(), 0x2222u);
    EXPECT_EQ(g_worker.worker.load(), 1u);
    EXPECT_TRUE(g_worker.esp >= m.stack_base + m.stack_size || g_worker.esp < m.stack_base);
    EXPECT_NE(g_worker.fs_base.load(), 0x4000u);
    // The address is still good after the worker has ended, because the open handle keeps a
    // reference to the object until nt_close below.
    const GuestVa object = g_worker.object;
    ASSERT_NE(object, 0u);
    EXPECT_EQ(load8(object), 6u);
    EXPECT_EQ(load32(object + kThreadObjectSignal), 1u);
    EXPECT_EQ(load32(object + kThreadObjectExitStatus), 0u);
    const uint32_t token = load32(kHandleOut);
    EXPECT_EQ(token & 0xFF000000u, 0x48000000u);
    EXPECT_EQ(handle_attached_object(token), object);
    // The handle's reference is the one left; closing it frees the object.
    EXPECT_EQ(thread_object_refcount(object), 1u);
    // Dropping the last reference takes the count from 1 to 0, so fields of the object must be
    // checked before this line.
    EXPECT_EQ(nt_close(token), kStatusSuccess);
    EXPECT_EQ(thread_object_refcount(object), 0u);
    EXPECT_EQ(guest_heap().stacks_out(), 0u);
    EXPECT_TRUE(workers_finished());
    // The worker's TIB and TLS block went back to the heap with it.
    EXPECT_EQ(heap_block_remaining(g_worker.fs_base), 0u);
}

TEST_F(Threads, TerminateOnTheInlineMainThreadUnwindsToItsCreator) {
    layout_on_this_thread();
    dispatch_replace(kTestRoutine0, main_terminates);
    // Moves esp 64 bytes below the value the layout gave it. The later comparison can then tell a
    // return to the creator's stack from a reset to the starting value.
    cpu.esp -= 64;
    const uint32_t esp = cpu.esp;
    EXPECT_EQ(ps_create_system_thread_ex(kHandleOut, 0, 0, 0, 0, 1, 2, 0, 0, kTestRoutine0), 0u);
    EXPECT_EQ(g_main.tid.load(), host_thread_id());
    EXPECT_FALSE(g_after_terminate.load());
    EXPECT_EQ(cpu.esp, esp);
    EXPECT_EQ(load32(kHandleOut), kMainThreadToken);

    // The thread can be started again after such an end (nothing of the first run is left).
    g_main.tid = 0;
    // Runs the routine directly, without a creation, and gets the terminate status as the result.
    // The cleared tid shows that it really ran again.
    EXPECT_EQ(run_guest_routine(kTestRoutine0, 0, 0), 0x1234u);
    EXPECT_EQ(g_main.tid.load(), host_thread_id());
}

// Differs from the returning worker in how the status arises: the 7 passed to the terminate call
// ends up in the thread object, where a plain return leaves 0.
TEST_F(Threads, TerminateOnAWorkerEndsItThroughItsEntryWithTheStatus) {
    layout_on_this_thread();
    install_hooks();
    dispatch_replace(kTestRoutine0, main_spawns_worker);
    dispatch_replace(kTestRoutine1, worker_terminates);
    ps_create_system_thread_ex(0, 0, 0, 0, 0, kTestRoutine1, 0, 0, 0, kTestRoutine0);
    // Can be read at once, since the main routine waited for the worker's end before the creating
    // call came back.
    EXPECT_EQ(g_worker_runs.load(), 1);
    EXPECT_FALSE(g_after_terminate.load());
    const GuestVa object = g_worker.object;
    ASSERT_NE(object, 0u);
    EXPECT_EQ(load32(object + kThreadObjectExitStatus), 7u);
    EXPECT_EQ(load32(object + kThreadObjectSignal), 1u);
    EXPECT_TRUE(eventually([] { return g_ended.load() == 1; }, "the worker's thread object ending"));
    EXPECT_EQ(guest_heap().stacks_out(), 0u);
    EXPECT_TRUE(workers_finished());
    EXPECT_EQ(nt_close(load32(kHandleOut)), kStatusSuccess);
}

TEST_F(Threads, UnknownStartRoutineCreatesNothing) {
    layout_on_this_thread();
    // There is no routine behind this address, yet the call answers 0 and stores a token. The next
    // call gets the second token, so this one still used up the main thread's place.
    EXPECT_EQ(ps_create_system_thread_ex(kHandleOut, 0, 0, 0, 0, 0, 0, 0, 0, kUnknownRoutine), 0u);
    EXPECT_EQ(load32(kHandleOut), kMainThreadToken);
    EXPECT_EQ(ps_create_system_thread(kHandleOut, 0, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(load32(kHandleOut), kSecondThreadToken);
}

void worker_inline_check() {
    note(g_worker);
    g_worker_runs.fetch_add(1);
    cpu.esp += 12;
}

// Runs as the main thread and creates another one while workers are switched to inline, so the new
// routine runs nested inside this one on the same host thread.
void main_creates_inline_worker() {
    const unsigned long me = host_thread_id();
    // This shorter form takes the start words, 5 and 6, right before the routine.
    EXPECT_EQ(ps_create_system_thread(kHandleOut, 0, 0, 0, 5, 6, kTestRoutine1), 0u);
    // The worker ran to completion inside the call, on this thread.
    EXPECT_EQ(g_worker_runs.load(), 1);
    EXPECT_EQ(g_worker.tid.load(), me);
    EXPECT_EQ(g_worker.arg0.load(), 5u);
    cpu.esp += 12;
}

TEST_F(ThreadsInline, LaterThreadsRunInsideTheirCreatingCall) {
    // Has to be set before the threads are created, since it decides whether the second one gets a
    // host thread.
    switch_set("ZUZAZE_WORKERS", "inline");
    layout_on_this_thread();
    dispatch_replace(kTestRoutine0, main_creates_inline_worker);
    dispatch_replace(kTestRoutine1, worker_inline_check);
    EXPECT_EQ(ps_create_system_thread(0, 0, 0, 0, 0, 0, kTestRoutine0), 0u);
    EXPECT_EQ(g_worker_runs.load(), 1);
}

std::atomic<bool> g_release_workers{false};
// Guarded by g_tid_lock, because up to eight workers insert their ids at the same time.
std::set<unsigned long> g_worker_tids;
std::mutex g_tid_lock;

void blocking_worker() {
    {
        // The lock covers the insert alone. Held during the wait below, it would keep the other
        // workers from recording themselves, and the count would not reach eight.
        std::lock_guard<std::mutex> g(g_tid_lock);
        g_worker_tids.insert(host_thread_id());
    }
    // Counted after the insert, so a count of eight means that eight ids are in the set.
    g_worker_runs.fetch_add(1);
    // The inline run has worker number 0 and must not wait: it runs on the very thread that
    // releases the others.
    if (cpu.worker) eventually([] { return g_release_workers.load(); }, "the main thread releasing the workers");
    cpu.esp += 12;
}

// Eight blocked workers use up the stack pool, and the ninth creation then has to run inline. The
// workers must stay blocked until it is done, or a returned stack could serve it.
void main_creates_nine() {
    for (int i = 0; i < 8; ++i) ps_create_system_thread_ex(0, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine1);
    EXPECT_TRUE(eventually([] { return g_worker_runs.load() == 8; }, "eight workers running"));
    ps_create_system_thread_ex(0, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine1);  // no stack left: inline
    // No wait is needed, as the inline run finished before its creating call returned.
    EXPECT_EQ(g_worker_runs.load(), 9);
    {
        std::lock_guard<std::mutex> g(g_tid_lock);
        // Nine different ids: eight worker threads and the main thread, which ran the ninth
        // routine itself.
        EXPECT_EQ(g_worker_tids.size(), 9u);
        EXPECT_EQ(g_worker_tids.count(host_thread_id()), 1u);
    }
    g_release_workers = true;
    cpu.esp += 12;
}

TEST_F(Threads, NinthConcurrentWorkerRunsInlineWhenTheStackPoolIsEmpty) {
    layout_on_this_thread();
    install_hooks();
    dispatch_replace(kTestRoutine0, main_creates_nine);
    dispatch_replace(kTestRoutine1, blocking_worker);
    ps_create_system_thread_ex(0, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine0);
    // The main routine released the workers without waiting for them, so the test waits here
    // before it checks that the stacks are back.
    EXPECT_TRUE(eventually([] { return g_ended.load() == 8; }, "eight thread objects ending"));
    EXPECT_EQ(guest_heap().stacks_out(), 0u);
    EXPECT_TRUE(workers_finished());
}

TEST_F(ThreadTls, PlacementRulesAndLayout) {
    layout_on_this_thread();
    const GuestVa object = thread_object_alloc();
    ASSERT_NE(object, 0u);
    constexpr GuestVa kTop = 0x00300000;
    // Size 6 is not a multiple of 4, 0x10004 lies just above the largest size placed here, and 0
    // is empty. 0x10000 itself is still accepted.
    struct Case {
        uint32_t size;
        bool placed;
    } cases[] = {{6, false}, {0x10004, false}, {0, false}, {0x10000, true}, {0x24, true}};
    for (const Case& c : cases) {
        // The result is the end address of the block, or 0 when nothing was placed.
        const GuestVa end = guest_tls_place(object, kTop, c.size);
        EXPECT_EQ(end != 0, c.placed) << c.size;
    }
    // The pattern reaches below the block, so the checks see both that the block was zeroed and
    // that the byte just before it was left alone.
    std::memset(guest_ptr(kTop - 0x40), 0xEE, 0x40);
    const GuestVa end = guest_tls_place(object, kTop, 0x24);
    // The start is rounded down to 16 bytes: 0x300000 - 0x24 is 0x2FFFDC, which becomes 0x2FFFD0,
    // so the end is 0x2FFFF4. The 12 bytes from there to kTop are expected to be zero too.
    const GuestVa start = (kTop - 0x24) & ~15u;
    EXPECT_EQ(end, start + 0x24);
    EXPECT_EQ(load32(object + kThreadObjectTls), start);
    EXPECT_EQ(load32(cpu.fs_base + 4), end);
    for (GuestVa a = start; a < kTop; ++a) ASSERT_EQ(load8(a), 0u) << a;
    EXPECT_EQ(load8(start - 1), 0xEEu);
    EXPECT_EQ(guest_tls_place(0, kTop, 0x24), 0u);
    thread_object_release(object);
}

TEST_F(ThreadObjects, PoolGivesInitialisedObjectsAndReusesFreedOnes) {
    layout_on_this_thread();
    // Static because the hook below captures nothing; cleared because it would otherwise keep
    // entries when the test is repeated in one process.
    static std::vector<GuestVa> freed;
    freed.clear();
    kernel_threads_connect();
    KernelThreadHooks h = kernel_thread_hooks();
    h.thread_object_freed = [](GuestVa o) { freed.push_back(o); };
    kernel_thread_hooks_install(h);
    const GuestVa a = thread_object_alloc();
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a & 0x1FF, 0u);
    EXPECT_EQ(load8(a), 6u);
    EXPECT_EQ(load8(a + 2), 128u);
    EXPECT_EQ(load32(a + kThreadObjectSignal), 0u);
    // Both links of the list head at offset 8 point to the head itself, which is an empty circular
    // list.
    EXPECT_EQ(load32(a + 8), a + 8);
    EXPECT_EQ(load32(a + 12), a + 8);
    EXPECT_EQ(load32(a + kThreadObjectExitStatus), kThreadStillActive);

    // Attaching the handle raises the count from 1 to 2. Finishing the thread gives up one
    // reference and leaves the object alive, and detaching the handle then frees it.
    handle_attach_object(0x48000005, a);  // a handle names it
    EXPECT_EQ(thread_object_refcount(a), 2u);
    thread_object_finish(a, 3);
    EXPECT_EQ(load32(a + kThreadObjectExitStatus), 3u);
    EXPECT_EQ(load32(a + kThreadObjectSignal), 1u);
    EXPECT_TRUE(freed.empty());
    handle_detach_object(0x48000005);
    EXPECT_EQ(freed, std::vector<GuestVa>{a});
    thread_object_release(a);  // a free object takes no further release
    EXPECT_EQ(thread_object_refcount(a), 0u);
    // The slot just freed is handed out again, at the same address.
    EXPECT_EQ(thread_object_alloc(), a);

    std::set<GuestVa> all{a};
    // Starts at 1 because a already holds one slot. The set drops duplicates, so its size proves
    // that the addresses differ.
    for (uint32_t i = 1; i < kThreadObjectMax; ++i) {
        const GuestVa o = thread_object_alloc();
        if (o) all.insert(o);
        EXPECT_NE(o, 0u) << i;
    }
    EXPECT_EQ(all.size(), kThreadObjectMax);
    // An exhausted pool answers 0.
    EXPECT_EQ(thread_object_alloc(), 0u);
    for (const GuestVa o : all) thread_object_release(o);
}

TEST_F(ThreadDelay, IntervalRules) {
    layout_on_this_thread();
    constexpr GuestVa kInterval = 0x00200000;
    // The interval is passed by address, and a zero address is refused.
    EXPECT_EQ(ke_delay_execution_thread(1, 0, 0), kStatusInvalidParameter);
    // Negative values are relative times in 100 ns units, so -5000 is half a millisecond and is
    // rounded up to one.
    store64(kInterval, static_cast<uint64_t>(int64_t{-5000}));  // 0.5 ms waits 1 ms
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ke_delay_execution_thread(1, 0, kInterval), kStatusSuccess);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1));
    store64(kInterval, 0x01D0000000000000ull);  // an absolute time in the past
    // Restarted once for the next two delays, the past time and the zero interval. Together they
    // must stay under half a second, a wide margin for a busy host.
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ke_delay_execution_thread(1, 0, kInterval), kStatusSuccess);
    store64(kInterval, 0);
    EXPECT_EQ(ke_delay_execution_thread(1, 0, kInterval), kStatusSuccess);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));

    static bool apcs = true;
    // A fresh set of hooks with just the delivery hook filled in. It reports a delivered APC for
    // an alertable delay, so the delay answers kStatusUserApc; the interval is still the 0 stored
    // above.
    KernelThreadHooks h;
    h.deliver_user_apcs = [](uint32_t alertable, uint32_t) { return alertable && apcs; };
    kernel_thread_hooks_install(h);
    EXPECT_EQ(ke_delay_execution_thread(1, 1, kInterval), kStatusUserApc);
}

std::atomic<uint32_t> g_delay_result{0xFFFFFFFF};
std::atomic<bool> g_stop_worker{false};
std::atomic<long> g_worker_loops{0};
platform::ApcTargetPtr g_sleeper;  // written before g_worker_runs counts the sleeper

// Sleeps until it is alerted, with the result left in g_delay_result for the main thread.
void alertable_sleeper() {
    constexpr GuestVa kInterval = 0x00200100;
    store64(kInterval, static_cast<uint64_t>(int64_t{-10000} * 60000));  // a minute: only the alert ends it
    g_sleeper = platform::current_apc_target();
    // The count goes up after g_sleeper is written. A main thread that has seen it can read that
    // plain pointer without a race.
    g_worker_runs.fetch_add(1);
    g_delay_result = ke_delay_execution_thread(1, 1, kInterval);
    cpu.esp += 12;
}

// Passes a kernel call point in each round, which is where a suspension takes hold. A count that
// stops growing shows that the worker is held. The short sleep keeps the loop from using a full
// host core.
void looping_worker() {
    g_worker_runs.fetch_add(1);
    while (!g_stop_worker) {
        threads_kernel_call_point();
        g_worker_loops.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    cpu.esp += 12;
}

// The test body runs as the title's main routine so later creations are workers.
void (*g_main_body)() = nullptr;
// dispatch_replace takes a plain function, so the body comes through a global pointer.
void main_runs_body() {
    g_main_body();
    cpu.esp += 12;
}

// Everything is in place before the creation, since the body runs inside that call. The body has
// to let its workers end, because the last line expects them to be finished.
void run_as_main(void (*body)()) {
    layout_on_this_thread();
    install_hooks();
    g_main_body = body;
    dispatch_replace(kTestRoutine0, main_runs_body);
    ps_create_system_thread_ex(0, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine0);
    EXPECT_TRUE(workers_finished());
}

TEST_F(ThreadAlert, AlertEndsAnAlertableDelayOfAWorker) {
    dispatch_replace(kTestRoutine1, alertable_sleeper);
    run_as_main([] {
        ps_create_system_thread_ex(kHandleOut, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine1);
        const uint32_t token = load32(kHandleOut);
        ASSERT_TRUE(eventually([] { return g_worker_runs.load() == 1; }, "the worker starting"));
        // Alerted either way, so that a failed wait leaves no worker asleep for a minute.
        EXPECT_TRUE(eventually([] { return platform::apc_target_blocked(g_sleeper); }, "the worker sleeping in its delay"));
        EXPECT_EQ(ke_alert_thread(token, 1), kStatusSuccess);
        EXPECT_TRUE(eventually([] { return g_delay_result.load() == kStatusAlerted; }, "the alerted delay returning"));
        // Dropped once the delay has returned, so the global does not keep the ended worker's
        // target.
        g_sleeper.reset();
        // A token that names no thread is refused.
        EXPECT_EQ(ke_alert_thread(0x48003FFF, 1), kStatusUnsuccessful);
        EXPECT_EQ(nt_close(token), kStatusSuccess);
    });
}

TEST_F(ThreadSuspend, SuspendedWorkerStopsAtItsNextKernelCall) {
    dispatch_replace(kTestRoutine1, looping_worker);
    run_as_main([] {
        ps_create_system_thread_ex(kHandleOut, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine1);
        const uint32_t token = load32(kHandleOut);
        ASSERT_TRUE(eventually([] { return g_worker_loops.load() > 5; }, "the worker looping"));
        EXPECT_FALSE(thread_held_by_suspend(token));
        // Suspend answers the count from before the call: 0 here, and 1 for the second suspension,
        // which leaves the count at 2.
        EXPECT_EQ(ke_suspend_thread(token), 0u);
        constexpr GuestVa kPrev = 0x00200200;
        EXPECT_EQ(nt_suspend_thread(token, kPrev), kStatusSuccess);
        EXPECT_EQ(load32(kPrev), 1u);
        ASSERT_TRUE(eventually([=] { return thread_held_by_suspend(token); }, "the worker stopping at its next kernel call"));
        // Read once the worker is known to be held, so the number cannot move until the last
        // suspension is taken back.
        const long stopped_at = g_worker_loops.load();
        // Answers the old count, 2, and leaves 1. The second resume below takes it to 0 and lets
        // the worker run.
        EXPECT_EQ(ke_resume_thread(token), 2u);
        EXPECT_TRUE(thread_held_by_suspend(token)) << "one suspension is still asked";
        EXPECT_EQ(g_worker_loops.load(), stopped_at);
        EXPECT_EQ(nt_resume_thread(token, kPrev), kStatusSuccess);
        EXPECT_EQ(load32(kPrev), 1u);
        EXPECT_TRUE(eventually([=] { return g_worker_loops.load() > stopped_at + 5; }, "the resumed worker looping on"));
        EXPECT_EQ(ke_resume_thread(token), 0u);  // not suspended: stays at 0
        EXPECT_EQ(ke_suspend_thread(0), 0u);
        EXPECT_EQ(nt_resume_thread(0x48003FFF, 0), kStatusUnsuccessful);
        // The worker has to be running again to see this flag; a held one would not reach the loop
        // test.
        g_stop_worker = true;
        EXPECT_TRUE(eventually([] { return g_ended.load() == 1; }, "the worker's thread object ending"));
        EXPECT_EQ(nt_close(token), kStatusSuccess);
    });
}

// The count of creations starts again only while no worker runs; after that the next
// creation is the title's main thread again, run inline.
TEST_F(Threads, CountStartsAgainOnlyWhenNoWorkerRuns) {
    dispatch_replace(kTestRoutine1, looping_worker);
    run_as_main([] {
        ps_create_system_thread_ex(0, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine1);
        ASSERT_TRUE(eventually([] { return g_worker_runs.load() == 1; }, "the worker starting"));
        // Refused while the worker loops, and the count stays at 2, the main thread and this
        // worker.
        EXPECT_FALSE(threads_restart());
        EXPECT_EQ(thread_creations(), 2u);
        g_stop_worker = true;
        EXPECT_TRUE(workers_finished());
    });
    EXPECT_TRUE(threads_restart());
    EXPECT_EQ(thread_creations(), 0u);
    // With the count at 0, this creation is the first again: inline, on this host thread, with
    // worker number 0.
    run_as_main([] { note(g_main); });
    EXPECT_EQ(g_main.tid.load(), host_thread_id());
    EXPECT_EQ(g_main.worker.load(), 0u);
    EXPECT_EQ(thread_creations(), 1u);
}

TEST_F(ThreadPriority, IncrementsMapOntoHostPriorities) {
    layout_on_this_thread();
    const GuestVa object = thread_object_alloc();
    // From the cases: increments of 3 and 16 give 15, those of -15 and -20 give -15, and values
    // between are limited to the range -2 to 2. So -14 gives -2, while one step lower gives -15.
    struct Case {
        int32_t increment;
        int32_t priority;
    } cases[] = {{16, 15}, {3, 15}, {2, 2}, {0, 0}, {-1, -1}, {-5, -2}, {-14, -2}, {-15, -15}, {-20, -15}};
    int32_t previous = 0;
    for (const Case& c : cases) {
        // Setting answers the priority held before, so each case also checks what the previous one
        // stored.
        EXPECT_EQ(static_cast<int32_t>(ke_set_base_priority_thread(object, c.increment)), previous) << c.increment;
        EXPECT_EQ(static_cast<int32_t>(ke_query_base_priority_thread(object)), c.priority) << c.increment;
        previous = c.priority;
    }
    // An address outside the object pool is answered with 0 by both calls.
    EXPECT_EQ(ke_query_base_priority_thread(0x00300000), 0u);  // not a thread object
    EXPECT_EQ(ke_set_base_priority_thread(0x00300000, 5), 0u);
    thread_object_release(object);
}

TEST_F(ThreadExports, StatisticsApcAndYield) {
    layout_on_this_thread();
    constexpr GuestVa kBuf = 0x00200000;
    // The fill is longer than the 128 bytes the call writes. Byte 127 must turn to zero and byte
    // 128 must keep the pattern.
    std::memset(guest_ptr(kBuf), 0xCC, 200);
    EXPECT_EQ(ps_query_statistics(kBuf), 0u);
    EXPECT_EQ(load8(kBuf + 127), 0u);
    EXPECT_EQ(load8(kBuf + 128), 0xCCu);
    EXPECT_EQ(ke_initialize_apc(kBuf, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(ke_insert_queue_apc(kBuf, 0, 0, 0), 1u);
    EXPECT_EQ(nt_yield_execution(), 0u);
}

// Puts the shared records back to their starting values. g_sleeper and g_main_body are not
// included: the alert test clears the first itself, and run_as_main sets the second before each
// use.
void reset_test_state() {
    forget(g_main);
    forget(g_worker);
    g_worker_runs = 0;
    g_after_terminate = false;
    g_ended = 0;
    g_release_workers = false;
    {
        std::lock_guard<std::mutex> g(g_tid_lock);
        g_worker_tids.clear();
    }
    g_delay_result = 0xFFFFFFFF;
    g_stop_worker = false;
    g_worker_loops = 0;
}

}  // namespace
