/*
 * Checks the console's event, mutant, semaphore and queue calls on two sides: the record in guest
 * memory and the host object behind it. A Ke call names its object by guest address, which the
 * shadow table maps to a host object; an Nt call stores a handle in an out word, and the handle
 * table resolves it. A third way in is title_kevent_host, which recognises an event that the title
 * laid out by itself. Both tables are shared by the whole process, so the fixture empties them
 * before and after each test.
 */
#include "host/kernel/dispatcher_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "host/core/guest_memory.h"
#include "tests/support/switches.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"

namespace {

constexpr GuestVa kObj = 0x00100000;   // guest RAM
constexpr GuestVa kOut = 0x00200000;   // out words of the Nt exports

class DispatcherObjects : public ::testing::Test {
protected:
    void SetUp() override {
        switch_set("ZUZAZE_TITLE_KEVENTS", "1");
        test_guest_window();
        // Recognition goes by the header words in memory, so a record left by an earlier test
        // could be taken for a live event.
        test_guest_clear(kObj, 0x1000);
        test_guest_clear(kOut, 0x100);
        handle_table_clear();
        ke_shadow_clear();
    }
    void TearDown() override {
        handle_table_clear();
        ke_shadow_clear();
    }
};

// A poll with a zero timeout, and a real wait: it uses up the signal of an auto-reset event. A
// second call on such an event returns false, which the tests rely on.
bool signaled(const HostHandle& h) {
    return platform::wait_one(h->waitable.get(), 0, false).status == platform::WaitStatus::signaled;
}

// Lays out an event the way the title's own code does: Type, Size 4, SignalState.
void title_event(GuestVa va, uint8_t type, int32_t state) {
    // Type is the low byte and Size the third, so type 1 gives 0x00040001. A header written by the
    // kernel calls has 0x10 in the Size byte, and that difference tells the two apart.
    store32(va, type | (4u << 16));
    store32(va + 4, static_cast<uint32_t>(state));
}

HostHandle nt_object(GuestVa out) { return handle_table_resolve(load32(out)); }

}  // namespace

TEST_F(DispatcherObjects, KeInitialisersWriteTheHeaderAndBackTheRecord) {
    struct Case {
        const char* name;
        uint32_t (*init)();
        uint32_t header0;  // Type | Absolute | Size | Inserted
        int32_t signal_state;
    };
    // The header reads from the low byte up: Type, Absolute 0, Size 0x10, Inserted 1. Type 7 is
    // stored as 1, so the event's type argument is reduced and not copied.
    const Case cases[] = {
        {"notification event", [] { return ke_initialize_event(kObj, 0, 1); }, 0x01100000, 1},
        {"synchronization event", [] { return ke_initialize_event(kObj, 7, 0); }, 0x01100001, 0},
        {"owned mutant", [] { return ke_initialize_mutant(kObj, 1); }, 0x01100013, 1},
        {"semaphore", [] { return ke_initialize_semaphore(kObj, 3, 5); }, 0x01100012, 3},
    };
    for (const Case& c : cases) {
        test_guest_clear(kObj, 16);
        // The clear above would leave this word 0 anyway; filling it shows that the initialiser
        // itself writes the zero.
        store32(kObj + 8, 0xFFFFFFFF);
        EXPECT_EQ(c.init(), 0u) << c.name;
        EXPECT_EQ(load32(kObj), c.header0) << c.name;
        EXPECT_EQ(load_s32(kObj + 4), c.signal_state) << c.name;
        EXPECT_EQ(load32(kObj + 8), 0u) << c.name;
        EXPECT_NE(ke_shadow_lookup(kObj), nullptr) << c.name;
    }
    // The semaphore's host object counts as initialised.
    HostHandle s = ke_shadow_lookup(kObj);
    // The loop ends with the semaphore row, so kObj now holds count 3 with limit 5. Releasing 2
    // reaches the limit exactly.
    EXPECT_EQ(platform::waitable_state(s->waitable.get()), 3);
    ke_release_semaphore(kObj, 0, 2, 0);
    EXPECT_EQ(platform::waitable_state(s->waitable.get()), 5);
    ke_release_semaphore(kObj, 0, 1, 0);  // beyond the limit: ignored
    EXPECT_EQ(platform::waitable_state(s->waitable.get()), 5);
}

TEST_F(DispatcherObjects, FailedSemaphoreCreationLeavesTheRecordAlone) {
    store32(kObj, 0x12345678);
    // The initial count 6 is above the limit 5. The call must fail before it touches the guest
    // record or the shadow table.
    ke_initialize_semaphore(kObj, 6, 5);
    EXPECT_EQ(load32(kObj), 0x12345678u);
    EXPECT_EQ(ke_shadow_lookup(kObj), nullptr);
}

TEST_F(DispatcherObjects, ReinitialisingReplacesTheHostObjectAndKeepsTheKind) {
    ke_initialize_event(kObj, 0, 0);
    // A weak pointer does not keep the object alive, so it expires only if the table has let go of
    // the old object.
    std::weak_ptr<HostObject> first = ke_shadow_lookup(kObj);
    ke_initialize_event(kObj, 0, 1);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(signaled(ke_shadow_lookup(kObj)));

    const GuestVa built = kObj + 0x100;
    title_event(built, 0, 0);
    HostHandle h = title_kevent_host(built, nullptr);
    ASSERT_NE(h, nullptr);
    ke_initialize_event(built, 0, 1);  // now a kernel header (Size 16): not title-built
    EXPECT_EQ(title_kevent_host(built, nullptr), nullptr);
    title_event(built, 0, 1);          // the title lays it out again: still its entry
    // The same host object as in the table: laying the event out again must find the entry and not
    // make a second one.
    EXPECT_EQ(title_kevent_host(built, nullptr), ke_shadow_lookup(built));
}

TEST_F(DispatcherObjects, TitleBuiltEventsAreRecognisedOnlyWhereAndAsTheConsoleLaysThemOut) {
    struct Case { GuestVa va; uint32_t header; bool recognised; };
    // Recognition needs an aligned address in guest RAM, directly or through its mirror at
    // 0x80000000, with event type 0 or 1 and Size 4. 0x04000000 is the first address past 64 MB,
    // 0x00008000 lies too low, 0x00100102 is not a multiple of 4, and type 2 is no event.
    const Case cases[] = {
        {0x00100000, 0x00040001, true}, {0x80000100, 0x00040000, true},
        {0x04000000, 0x00040001, false}, {0xF0000000, 0x00040001, false},
        {0x00008000, 0x00040001, false}, {0x00100102, 0x00040001, false},
        {0x00100200, 0x00100001, false},  // Size 16: a header written by the kernel
        {0x00100300, 0x00040002, false},
    };
    for (const Case& c : cases) {
        store32(c.va, c.header);
        store32(c.va + 4, 0);
        // Neither event type, so the check below fails if the type is not written back.
        uint8_t type = 9;
        EXPECT_EQ(title_kevent_host(c.va, &type) != nullptr, c.recognised) << std::hex << c.va;
        if (c.recognised) {
            EXPECT_EQ(type, c.header & 0xFF);
        }
    }
    title_event(0x00100400, 1, 1);
    EXPECT_TRUE(signaled(title_kevent_host(0x00100400, nullptr)));  // initial state from the guest word
}

TEST_F(DispatcherObjects, KeEventOperationsKeepTitleBuiltSignalStateInStep) {
    // A signal state of 5 is unusual but counts as signalled: the set reports 1 as the previous
    // state, not 5, and stores 1.
    title_event(kObj, 0, 5);
    EXPECT_EQ(ke_set_event(kObj, 0, 0), 1u);
    EXPECT_EQ(load_s32(kObj + 4), 1);
    HostHandle h = title_kevent_host(kObj, nullptr);
    EXPECT_TRUE(signaled(h));
    ke_reset_event(kObj);
    EXPECT_EQ(load_s32(kObj + 4), 0);
    EXPECT_FALSE(signaled(h));
    // For a title-built event the result is the previous state, which the reset made 0.
    EXPECT_EQ(ke_set_event(kObj, 0, 0), 0u);
    // A pulse ends with the event cleared, in the guest word as well as in the host object.
    ke_pulse_event(kObj, 0, 0);
    EXPECT_EQ(load_s32(kObj + 4), 0);
    EXPECT_FALSE(signaled(h));
}

TEST_F(DispatcherObjects, KeSetEventFallsBackToHandlesAndIgnoresUnknownObjects) {
    ke_initialize_event(kObj, 0, 0);
    // Here the result is 1 although the event was clear: for an event from the table or a handle
    // it does not give the previous state, as it does for a title-built one.
    EXPECT_EQ(ke_set_event(kObj, 0, 0), 1u);
    EXPECT_TRUE(signaled(ke_shadow_lookup(kObj)));
    ASSERT_EQ(nt_create_event(kOut, 0, 0, 0), kStatusSuccess);
    // A handle is passed where an object address belongs; with no record at that value, the call
    // tries it as a handle.
    EXPECT_EQ(ke_set_event(load32(kOut), 0, 0), 1u);
    EXPECT_TRUE(signaled(nt_object(kOut)));
    EXPECT_EQ(ke_set_event(kObj + 0x200, 0, 0), 0u);  // zeroed memory, nothing registered
    EXPECT_EQ(ke_release_mutant(kObj + 0x200, 0, 0, 0), 0u);
    EXPECT_EQ(ke_reset_event(0), 0u);
}

TEST_F(DispatcherObjects, NtCreateEventTypeAndLowByteOfInitialState) {
    ASSERT_EQ(nt_create_event(kOut, 0, 1, 1), kStatusSuccess);
    HostHandle sync = nt_object(kOut);
    EXPECT_TRUE(signaled(sync));
    EXPECT_FALSE(signaled(sync));  // auto-reset
    // 0x100 has a low byte of 0, so the event starts clear.
    ASSERT_EQ(nt_create_event(kOut + 4, 0, 0, 0x100), kStatusSuccess);
    EXPECT_FALSE(signaled(nt_object(kOut + 4)));
    // The second argument receives the state before the set, which was 0.
    EXPECT_EQ(nt_set_event(load32(kOut + 4), kOut + 8), kStatusSuccess);
    EXPECT_EQ(load32(kOut + 8), 0u);
    EXPECT_TRUE(signaled(nt_object(kOut + 4)));
    EXPECT_TRUE(signaled(nt_object(kOut + 4)));  // notification: stays
    EXPECT_EQ(nt_clear_event(load32(kOut + 4)), kStatusSuccess);
    EXPECT_FALSE(signaled(nt_object(kOut + 4)));
}

TEST_F(DispatcherObjects, NtOperationsOnBadHandles) {
    ASSERT_EQ(nt_create_semaphore(kOut, 0, 0, 1), kStatusSuccess);
    const uint32_t sem = load32(kOut);
    for (uint32_t bad : {0u, 0x48004000u, 0x12345678u, 0x48000099u}) {
        EXPECT_EQ(nt_set_event(bad, 0), kStatusInvalidHandle);
        EXPECT_EQ(nt_clear_event(bad), kStatusInvalidHandle);
        // Unlike its neighbours, a pulse reports success even for a handle that names nothing.
        EXPECT_EQ(nt_pulse_event(bad, 0), kStatusSuccess);
        EXPECT_EQ(nt_release_mutant(bad, 0), kStatusInvalidHandle);
        EXPECT_EQ(nt_release_semaphore(bad, 1, 0), kStatusInvalidHandle);
    }
    // A live handle to another kind of object gets the same status as a dead one.
    EXPECT_EQ(nt_set_event(sem, 0), kStatusInvalidHandle);  // not an event
    // An initial count of 2 above the limit 1 fails at creation with its own status.
    EXPECT_EQ(nt_create_semaphore(kOut + 4, 0, 2, 1), kStatusInsufficientResources);
}

TEST_F(DispatcherObjects, NtMutantOwnershipAndSemaphoreCounts) {
    // The low byte of 0x101 is 1, so the calling thread owns the mutant from the start.
    ASSERT_EQ(nt_create_mutant(kOut, 0, 0x101), kStatusSuccess);
    const uint32_t m = load32(kOut);
    store32(kOut + 4, 0x77777777);
    // Ownership belongs to a thread, so a second one has to try the release. It is joined at once,
    // which keeps the order of the checks fixed, and the filler word shows that a refused release
    // writes no count.
    std::thread([&] { EXPECT_EQ(nt_release_mutant(m, kOut + 4), kStatusMutantNotOwned); }).join();
    EXPECT_EQ(load32(kOut + 4), 0x77777777u);
    EXPECT_EQ(nt_release_mutant(m, kOut + 4), kStatusSuccess);
    EXPECT_EQ(load32(kOut + 4), 0u);
    // The release above gave up the ownership, so the same thread is refused now.
    EXPECT_EQ(nt_release_mutant(m, 0), kStatusMutantNotOwned);

    ASSERT_EQ(nt_create_semaphore(kOut + 8, 0, 1, 3), kStatusSuccess);
    const uint32_t s = load32(kOut + 8);
    // 1 + 2 reaches the limit of 3 exactly and is allowed; the out word gets the count before it,
    // 1. One more would pass the limit, so the next release fails and leaves its out word alone.
    EXPECT_EQ(nt_release_semaphore(s, 2, kOut + 12), kStatusSuccess);
    EXPECT_EQ(load32(kOut + 12), 1u);
    store32(kOut + 12, 0x55);
    EXPECT_EQ(nt_release_semaphore(s, 1, kOut + 12), kStatusInvalidHandle);
    EXPECT_EQ(load32(kOut + 12), 0x55u);
}

TEST_F(DispatcherObjects, QueuesAreLaidOutWithoutHostObjects) {
    // Filling the memory with 0xEE makes each later zero proof of a write, and the word at 32
    // shows that the queue record ends there.
    std::memset(guest_ptr(kObj), 0xEE, 64);
    EXPECT_EQ(ke_initialize_queue(kObj, 9), kObj);
    EXPECT_EQ(load32(kObj), 0x01000000u);
    EXPECT_EQ(load32(kObj + 4), 0u);
    EXPECT_EQ(load32(kObj + 8), 0u);
    EXPECT_EQ(load32(kObj + 12), 9u);
    for (GuestVa o = 16; o < 32; o += 4) EXPECT_EQ(load32(kObj + o), 0u);
    EXPECT_EQ(load32(kObj + 32), 0xEEEEEEEEu);
    // A device queue takes 16 bytes, here placed right behind the first record.
    ke_initialize_device_queue(kObj + 32);
    for (GuestVa o = 32; o < 48; o += 4) EXPECT_EQ(load32(kObj + o), 0u);
    EXPECT_EQ(ke_initialize_queue(0, 1), 0u);
}

TEST_F(DispatcherObjects, FullShadowTableDropsTheNewObject) {
    // One event for each table entry, 16 bytes apart so that the records do not overlap, and at
    // addresses away from kObj.
    for (uint32_t i = 0; i < kKeShadowEntries; ++i) ke_initialize_event(0x00400000 + 16 * i, 0, 0);
    EXPECT_NE(ke_shadow_lookup(0x00400000 + 16 * (kKeShadowEntries - 1)), nullptr);
    log_capture_begin();
    ke_initialize_event(kObj, 0, 0);
    const std::string err = log_capture_end();
    EXPECT_NE(err.find("Ke shadow table full; dropping VA 0x00100000"), std::string::npos);
    EXPECT_EQ(ke_shadow_lookup(kObj), nullptr);
    // The event that was dropped has no host object, so setting it does nothing and returns 0.
    EXPECT_EQ(ke_set_event(kObj, 0, 0), 0u);
}
