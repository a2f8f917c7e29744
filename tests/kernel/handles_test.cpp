/*
 * Tests the table that maps guest handle tokens to shared host objects, and the nt_ and ob_ calls
 * that use it. The first slot has token 0x48000001, and the fixture empties the table before each
 * test, so tests can name tokens outright. Ownership is made visible in two ways: a counter that
 * rises when an object's closing step runs, and a log of references taken and released on guest
 * objects through the installed hooks. The last test uses the table from two threads at once.
 */
#include "host/kernel/handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/kernel/dispatcher_objects.h"
#include "tests/support/guest_window.h"

namespace {

// Counts closing steps, not destruction: on_close can run while other HostHandles still keep the
// object alive. The counter belongs to the fixture and must outlive the object.
struct CountingObject : HostObject {
    std::atomic<int>* closes;
    explicit CountingObject(std::atomic<int>* c) : closes(c) {}
    void on_close() override { ++*closes; }
};

// References the thread-object pool would hold, by object address.
std::vector<std::pair<GuestVa, int>> g_ref_log;
// The hooks record each call in order, so a test can check that a reference is taken before
// another is released, not only that they balance.
void log_addref(GuestVa o) { g_ref_log.push_back({o, +1}); }
void log_release(GuestVa o) { g_ref_log.push_back({o, -1}); }
// A fixed address, which ReferenceObjectByHandle expects back for the current-thread handle.
GuestVa current_object() { return 0x80001000; }

class HandleTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests read and write guest words such as 0x1000, so the guest window has to exist
        // first.
        test_guest_window();
        handle_table_clear();
        g_ref_log.clear();
        KernelObjectHooks hooks;
        hooks.object_addref = log_addref;
        hooks.object_release = log_release;
        hooks.current_thread_object = current_object;
        kernel_object_hooks_install(hooks);
    }
    void TearDown() override {
        // Objects left in the table point at this fixture's counter, so they are dropped while it
        // still exists.
        handle_table_clear();
        kernel_object_hooks_install({});
    }
    std::atomic<int> closes{0};
    HostHandle make() { return std::make_shared<CountingObject>(&closes); }
};

}  // namespace

TEST_F(HandleTable, InsertReusesOrTakesNewSlotsLowestFirst) {
    HostHandle a = make();
    // A null object gets token 0 and uses no slot: the next insert still receives the first one.
    EXPECT_EQ(handle_table_insert(nullptr, true), 0u);
    const GuestHandleToken t1 = handle_table_insert(a, false);
    EXPECT_EQ(t1, 0x48000001u);
    // With false, an object already in the table gets its existing token back; with true, as
    // below, it takes another slot.
    EXPECT_EQ(handle_table_insert(a, false), t1);
    const GuestHandleToken t2 = handle_table_insert(a, true);
    EXPECT_EQ(t2, 0x48000002u);
    EXPECT_EQ(nt_close(t1), kStatusSuccess);
    // Slot 1 was freed while slot 2 is in use, and the lowest free slot is taken first.
    EXPECT_EQ(handle_table_insert(make(), true), 0x48000001u);
}

TEST_F(HandleTable, OnlyTableTokensAndNamedPseudoHandlesResolve) {
    HostHandle a = make();
    ASSERT_EQ(handle_table_insert(a, true), 0x48000001u);
    EXPECT_EQ(handle_table_resolve(0x48000001), a);
    // Slots count from zero and tokens from one: 0x3FFF is 16383, which gives slot 16382.
    EXPECT_EQ(handle_token_slot(0x48003FFF), 16382);
    struct Case { uint32_t value; bool resolves; };
    // The first two values lie just outside the token range, one below the first slot and one past
    // the last.
    const Case cases[] = {
        {0x48000000, false}, {0x48004000, false}, {0x48000002, false},  // free slot
        {0x49000000, false}, {0, false}, {0x12345678, false}, {kRawDiscHandle, false},
        {0xFFFFFFF5, false}, {kCurrentThreadHandle, true}, {kCurrentProcessHandle, true},
    };
    for (const Case& c : cases) EXPECT_EQ(handle_table_resolve(c.value) != nullptr, c.resolves) << std::hex << c.value;
    EXPECT_NE(handle_table_resolve(kCurrentThreadHandle), handle_table_resolve(kCurrentProcessHandle));
    EXPECT_EQ(handle_table_resolve_root(kDosDevicesRootHandle), nullptr);
    EXPECT_EQ(handle_table_resolve_root(0x48000001), a);
}

TEST_F(HandleTable, CloseRunsClosingStepsOnceAndAnOperationKeepsItsObject) {
    std::weak_ptr<HostObject> watch;
    GuestHandleToken t;
    {
        // The local handle goes away with this scope, leaving the table as the only owner until
        // the resolve below.
        HostHandle a = make();
        watch = a;
        t = handle_table_insert(a, true);
    }
    HostHandle in_use = handle_table_resolve(t);  // an operation in progress
    EXPECT_EQ(nt_close(t), kStatusSuccess);
    // The closing step runs during nt_close even though in_use still holds the object; the memory
    // goes only with that last reference.
    EXPECT_EQ(closes.load(), 1);
    EXPECT_EQ(handle_table_resolve(t), nullptr);
    EXPECT_FALSE(watch.expired());
    in_use.reset();
    EXPECT_TRUE(watch.expired());
    // Values that name no slot, and a second close, change nothing.
    for (uint32_t v : {t, 0u, kRawDiscHandle, 0x48000005u, kCurrentThreadHandle}) EXPECT_EQ(nt_close(v), kStatusSuccess);
    EXPECT_EQ(closes.load(), 1);
    // Unlike nt_close, which reports success for values that name nothing, this call reports an
    // invalid handle.
    EXPECT_EQ(host_handle_close(nullptr), kStatusInvalidHandle);
}

TEST_F(HandleTable, FullTableGivesNoTokenAndCreateReportsInsufficientResources) {
    HostHandle filler = make();
    // One object can fill the whole table, because true gives it a new slot each time.
    for (uint32_t i = 0; i < kHandleTableSlots; ++i) ASSERT_NE(handle_table_insert(filler, true), 0u);
    EXPECT_EQ(handle_table_insert(make(), true), 0u);
    store32(0x1000, 0xAAAAAAAA);
    EXPECT_EQ(nt_create_event(0x1000, 0, 0, 0), kStatusInsufficientResources);
    // A failed event creation clears the output word, whereas the semaphore, mutant and duplicate
    // calls below leave it as it was.
    EXPECT_EQ(load32(0x1000), 0u);
    store32(0x1000, 0xAAAAAAAA);
    EXPECT_EQ(nt_create_semaphore(0x1000, 0, 0, 1), kStatusInsufficientResources);
    EXPECT_EQ(nt_create_mutant(0x1000, 0, 0), kStatusInsufficientResources);
    EXPECT_EQ(load32(0x1000), 0xAAAAAAAAu);
    store32(0x1004, 0xBBBBBBBB);
    EXPECT_EQ(nt_duplicate_object(0x48000001, 0x1004, 0), kStatusInsufficientResources);
    EXPECT_EQ(load32(0x1004), 0xBBBBBBBBu);
}

TEST_F(HandleTable, DuplicateSharesTheObjectAndItsAttachedThread) {
    HostHandle a = make();
    const GuestHandleToken src = handle_table_insert(a, true);
    handle_attach_object(src, 0x80002000);
    store32(0x1000, 0xCCCCCCCC);
    // A null output address, a free slot and a value outside the table are each refused, and the
    // output word stays untouched.
    EXPECT_EQ(nt_duplicate_object(src, 0, 0), kStatusInvalidParameter);
    EXPECT_EQ(nt_duplicate_object(0x48000077, 0x1000, 0), kStatusInvalidHandle);
    EXPECT_EQ(nt_duplicate_object(0x00001234, 0x1000, 0), kStatusInvalidHandle);
    EXPECT_EQ(load32(0x1000), 0xCCCCCCCCu);

    EXPECT_EQ(nt_duplicate_object(src, 0x1000, 0), kStatusSuccess);
    const GuestHandleToken dup = load32(0x1000);
    EXPECT_NE(dup, src);
    EXPECT_EQ(handle_table_resolve(dup), a);
    EXPECT_EQ(handle_attached_object(dup), 0x80002000u);
    EXPECT_EQ(nt_close(dup), kStatusSuccess);
    // The closing step ran for the duplicate although the source handle is still open, so on_close
    // is not tied to the last handle.
    EXPECT_EQ(closes.load(), 1);
    EXPECT_EQ(handle_table_resolve(src), a);  // the source still names it

    // Close-source is a full close: the slot is freed and its attached object released.
    g_ref_log.clear();
    EXPECT_EQ(nt_duplicate_object(src, 0x1000, 1), kStatusSuccess);
    const GuestHandleToken moved = load32(0x1000);
    EXPECT_EQ(handle_table_resolve(src), nullptr);
    EXPECT_EQ(handle_attached_object(src), 0u);
    EXPECT_EQ(handle_table_resolve(moved), a);
    EXPECT_EQ(handle_attached_object(moved), 0x80002000u);
    // The new handle takes its reference before the source gives its own up, so the attached
    // object is never without one in between.
    const std::vector<std::pair<GuestVa, int>> expected{{0x80002000, +1}, {0x80002000, -1}};
    EXPECT_EQ(g_ref_log, expected);
}

TEST_F(HandleTable, ReferenceObjectByHandle) {
    const GuestHandleToken ev = handle_table_insert(host_object_for(platform::event_create(true, false)), true);
    store32(0x1000, 0xDDDDDDDD);
    // An object with no attached guest object still succeeds, but the address written is 0.
    EXPECT_EQ(ob_reference_object_by_handle(ev, 0, 0x1000), kStatusSuccess);
    EXPECT_EQ(load32(0x1000), 0u);

    EXPECT_EQ(ob_reference_object_by_handle(kCurrentThreadHandle, 0, 0x1000), kStatusSuccess);
    EXPECT_EQ(load32(0x1000), 0x80001000u);
    EXPECT_EQ(g_ref_log.back(), (std::pair<GuestVa, int>{0x80001000, +1}));

    handle_attach_object(ev, 0x80003000);
    EXPECT_EQ(ob_reference_object_by_handle(ev, 0, 0x1000), kStatusSuccess);
    EXPECT_EQ(load32(0x1000), 0x80003000u);

    store32(0x1000, 0xDDDDDDDD);
    EXPECT_EQ(ob_reference_object_by_handle(0x48000099, 0, 0x1000), kStatusInvalidHandle);
    // A failed lookup clears the output word instead of leaving the old value.
    EXPECT_EQ(load32(0x1000), 0u);
    EXPECT_EQ(ob_reference_object_by_handle(kMainThreadHandle, 0, 0x1000), kStatusSuccess);

    g_ref_log.clear();
    obf_reference_object(0x80003000);
    obf_dereference_object(0x80003000);
    // A null address is ignored: three calls leave two entries in the log.
    obf_reference_object(0);
    const std::vector<std::pair<GuestVa, int>> expected{{0x80003000, +1}, {0x80003000, -1}};
    EXPECT_EQ(g_ref_log, expected);
}

TEST_F(HandleTable, ConcurrentCloseNeverFreesAnObjectInUse) {
    // g_ref_log is a plain vector without a lock, so the logging hooks are removed before a second
    // thread starts.
    kernel_object_hooks_install({});
    std::atomic<bool> stop{false};
    std::atomic<int> uses{0};
    std::thread user([&] {
        while (!stop) {
            for (uint32_t t = 0x48000001; t <= 0x48000004; ++t)
                if (HostHandle h = handle_table_resolve(t)) {
                    // The local handle h keeps the object and its event alive even if the other
                    // thread closes the token right after the resolve.
                    platform::event_set(h->waitable.get());  // touches the object
                    ++uses;
                }
        }
    });
    // Each round closes its token before the next insert, so the lowest slot is reused again and
    // again while the other thread looks it up.
    for (int i = 0; i < 20000; ++i) {
        const GuestHandleToken t = handle_table_insert(host_object_for(platform::event_create(true, false)), true);
        ASSERT_NE(t, 0u);
        nt_close(t);
    }
    stop = true;
    user.join();
    // The number of uses depends on scheduling, so it is reported but not checked.
    SUCCEED() << uses.load();
}
