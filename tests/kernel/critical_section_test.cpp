/*
 * Runs the guest's critical-section calls against real threads and checks ownership, recursion,
 * hand-over and exclusion in the guest, table and single modes. The fixture clears the guest
 * memory, resets the module and installs a wake counter, after which a test selects a mode before
 * it touches a section. Guest mode is checked through the record in guest memory, while the other
 * modes are judged by who gets in and by the wake counter. Two helpers start a second thread: one
 * blocks until the holder leaves, the other tries once and reports the outcome.
 */
#include "host/kernel/critical_sections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/core/guest_atomic.h"
#include "host/core/guest_memory.h"
#include "host/kernel/handles.h"
#include "host/platform/waitable.h"
#include "tests/support/switches.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

using namespace std::chrono_literals;

namespace {

constexpr GuestVa kCs = 0x00500000;
// Lies 64 bytes above the first section, so the two 28-byte records do not overlap and both fall
// inside the 0x100 bytes that SetUp clears.
constexpr GuestVa kCs2 = 0x00500040;

// Atomic because a blocked thread can raise it through the hook while the test thread polls it.
std::atomic<int> g_wakes{0};
void count_wake() { ++g_wakes; }

class CriticalSections : public ::testing::Test {
protected:
    // The guest window is set up before the clear that writes into it. The 0x100 bytes also cover
    // the words at kCs + 0x80 that one test uses as a lock table.
    void SetUp() override {
        switch_set("ZUZAZE_CS_TRACE_CRT", "all");
        test_guest_window();
        test_guest_clear(kCs, 0x100);
        critsec_reset();
        g_wakes = 0;
        KernelObjectHooks hooks;
        hooks.guest_cpu_wake_waiters = count_wake;
        kernel_object_hooks_install(hooks);
    }
    // Empty hooks replace the counter, so code run after this fixture no longer calls into it.
    void TearDown() override { kernel_object_hooks_install({}); }
};

// A copy of a section's state. The counts are signed because a free section has a lock count of
// -1; hand_off reuses owner as a yes/no flag.
struct Record {
    int32_t lock_count, recursion;
    uint32_t owner;
};
Record record(GuestVa s) { return {load_s32(s + 16), load_s32(s + 20), load32(s + 24)}; }
uint32_t me() { return static_cast<uint32_t>(platform::current_thread_id()); }

// Thread B enters `section` while the caller holds it and must not get in; the caller's leave
// hands the section over. Returns B's view right after its enter.
Record hand_off(GuestVa section, GuestVa leave_section) {
    std::atomic<bool> entered{false};
    Record seen{};
    // Taken before B starts, so a wake B causes is seen as a rise even when earlier modes in the
    // same test have already raised the counter.
    const int wakes = g_wakes;
    std::thread b([&] {
        rtl_enter_critical_section(section);
        entered = true;
        seen = record(section);
        // The comparison has to run on B, since me() names the calling thread. The caller then
        // gets 1 for "B owned it" and 0 otherwise.
        seen.owner = seen.owner == me() ? 1 : 0;
        rtl_leave_critical_section(section);
    });
    // B has found the section held: in guest mode it counted itself in LockCount (held once,
    // the count is 0), in the host modes it let the guest CPU's waiters run before it blocks.
    EXPECT_TRUE(wait_until([&] { return static_cast<int32_t>(guest_load_acquire32(section + 16)) > 0 || g_wakes > wakes; },
                           kEventLimit, "B finding the section held"));
    EXPECT_FALSE(entered.load());
    // Differs from the section B wants when one lock covers both: there, leaving the held section
    // is what lets B into the other.
    rtl_leave_critical_section(leave_section);
    // The join comes before seen is read, because that record is plain memory written by B.
    b.join();
    EXPECT_TRUE(entered.load());
    return seen;
}

// Try-enter on another thread (leaving again when it got the section).
bool other_thread_takes(GuestVa section) {
    bool taken = false;
    // A separate thread is needed because a try by the holder itself would count as recursion and
    // succeed.
    std::thread([&] {
        taken = rtl_try_enter_critical_section(section) == 1;
        if (taken) rtl_leave_critical_section(section);
    }).join();
    return taken;
}

}  // namespace

TEST_F(CriticalSections, GuestModeInitEnterRecursionAndLeave) {
    critsec_select_mode(CritSecMode::guest);
    rtl_initialize_critical_section(kCs);
    EXPECT_EQ(load64(kCs), 0x40001u);
    // Both link words hold the address of the first one, which is an empty circular list.
    EXPECT_EQ(load32(kCs + 8), kCs + 8);
    EXPECT_EQ(load32(kCs + 12), kCs + 8);
    EXPECT_EQ(record(kCs).lock_count, -1);
    rtl_enter_critical_section(kCs);
    Record r = record(kCs);
    EXPECT_EQ(r.lock_count, 0);
    EXPECT_EQ(r.recursion, 1);
    EXPECT_EQ(r.owner, me());
    // Each enter by the owner raises both counts: LockCount goes -1, 0, 1 and recursion 0, 1, 2.
    // The two leaves below walk them back, and the owner is cleared with the last.
    rtl_enter_critical_section(kCs);
    EXPECT_EQ(record(kCs).lock_count, 1);
    EXPECT_EQ(record(kCs).recursion, 2);
    rtl_leave_critical_section(kCs);
    rtl_leave_critical_section(kCs);
    r = record(kCs);
    EXPECT_EQ(r.lock_count, -1);
    EXPECT_EQ(r.recursion, 0);
    EXPECT_EQ(r.owner, 0u);
    rtl_leave_critical_section(kCs);  // one leave too many: ignored
    EXPECT_EQ(record(kCs).lock_count, -1);
}

TEST_F(CriticalSections, GuestModeClaimsAZeroFilledSection) {
    critsec_select_mode(CritSecMode::guest);
    // An all-zero record has LockCount 0, which in an initialised section means held once. Enter
    // must therefore set the section up instead of waiting for an owner that does not exist.
    rtl_enter_critical_section(kCs);
    EXPECT_EQ(load32(kCs), 0x40001u);
    EXPECT_EQ(record(kCs).lock_count, 0);
    EXPECT_EQ(record(kCs).recursion, 1);
    rtl_leave_critical_section(kCs);
    EXPECT_EQ(record(kCs).lock_count, -1);
    EXPECT_TRUE(other_thread_takes(kCs));
    EXPECT_EQ(record(kCs).owner, 0u);
}

TEST_F(CriticalSections, HandOffToABlockedThreadInEveryMode) {
    for (CritSecMode mode : {CritSecMode::guest, CritSecMode::table, CritSecMode::single}) {
        critsec_select_mode(mode);
        // The 28 bytes reach through the owner word at +24, so nothing written in the previous
        // mode carries over.
        test_guest_clear(kCs, 28);
        rtl_initialize_critical_section(kCs);
        rtl_enter_critical_section(kCs);
        const Record seen = hand_off(kCs, kCs);
        if (mode == CritSecMode::guest) {
            EXPECT_EQ(seen.owner, 1u);
            EXPECT_EQ(seen.recursion, 1);
            // The holder has 0, B's wait makes it 1, and the holder's leave brings it back to 0
            // with B as owner.
            EXPECT_EQ(seen.lock_count, 0);
            EXPECT_EQ(record(kCs).lock_count, -1);
        }
    }
    EXPECT_GE(g_wakes.load(), 2);  // table and single modes let the guest CPU's waiters run
}

TEST_F(CriticalSections, TryEnterNeverWaits) {
    for (CritSecMode mode : {CritSecMode::guest, CritSecMode::table, CritSecMode::single}) {
        critsec_select_mode(mode);
        test_guest_clear(kCs, 28);
        rtl_initialize_critical_section(kCs);
        EXPECT_EQ(rtl_try_enter_critical_section(kCs), 1u);
        EXPECT_EQ(rtl_try_enter_critical_section(kCs), 1u);  // recursion: needs two leaves
        EXPECT_FALSE(other_thread_takes(kCs));
        rtl_leave_critical_section(kCs);
        // One of the two enters is still open, so the section must stay closed to others.
        EXPECT_FALSE(other_thread_takes(kCs));
        rtl_leave_critical_section(kCs);
        EXPECT_TRUE(other_thread_takes(kCs));
        EXPECT_EQ(rtl_try_enter_critical_section(0), 0u);
    }
}

TEST_F(CriticalSections, LeaveByANonOwnerChangesNothing) {
    for (CritSecMode mode : {CritSecMode::guest, CritSecMode::table}) {
        critsec_select_mode(mode);
        test_guest_clear(kCs, 28);
        rtl_initialize_critical_section(kCs);
        rtl_enter_critical_section(kCs);
        // If this stray leave released the section, the try from another thread just below would
        // succeed.
        std::thread([] { rtl_leave_critical_section(kCs); }).join();
        EXPECT_FALSE(other_thread_takes(kCs));
        rtl_leave_critical_section(kCs);
    }
}

TEST_F(CriticalSections, MutualExclusionUnderContention) {
    for (CritSecMode mode : {CritSecMode::guest, CritSecMode::table, CritSecMode::single}) {
        critsec_select_mode(mode);
        test_guest_clear(kCs, 28);
        rtl_initialize_critical_section(kCs);
        int counter = 0;  // plain: only the lock protects it
        constexpr int kThreads = 4, kIters = 3000;
        std::vector<std::thread> ts;
        for (int t = 0; t < kThreads; ++t)
            ts.emplace_back([&] {
                for (int i = 0; i < kIters; ++i) {
                    rtl_enter_critical_section(kCs);
                    // The second enter puts recursion under contention as well: the inner leave
                    // must not let another thread in.
                    rtl_enter_critical_section(kCs);
                    // Read and write are kept apart, with a yield between them now and then, so
                    // that broken exclusion loses updates. Four threads of 3000 rounds must give
                    // exactly 12000.
                    const int v = counter;
                    if (i % 64 == 0) std::this_thread::yield();
                    counter = v + 1;
                    rtl_leave_critical_section(kCs);
                    rtl_leave_critical_section(kCs);
                }
            });
        for (auto& t : ts) t.join();
        EXPECT_EQ(counter, kThreads * kIters) << static_cast<int>(mode);
        if (mode == CritSecMode::guest) {
            EXPECT_EQ(record(kCs).lock_count, -1);
        }
    }
}

TEST_F(CriticalSections, TableProbeStartsAtTheAddressBitsAndWalksOn) {
    critsec_select_mode(CritSecMode::table);
    rtl_initialize_critical_section(kCs);
    // 4096 * 16 is 0x10000, which vanishes under the 12-bit mask after the shift by 4. Both
    // addresses start at entry 0, and the later one moves on to entry 1.
    rtl_initialize_critical_section(kCs + 4096 * 16);  // same probe start
    const int first = critsec_table_index(kCs);
    EXPECT_EQ(first, static_cast<int>((kCs >> 4) & 0xFFF));
    EXPECT_EQ(critsec_table_index(kCs + 4096 * 16), (first + 1) & 0xFFF);
    // This address was not initialised, so the lookup reports -1.
    EXPECT_EQ(critsec_table_index(kCs + 0x40), -1);
}

TEST_F(CriticalSections, SingleModeSerialisesDifferentSections) {
    critsec_select_mode(CritSecMode::single);
    rtl_enter_critical_section(kCs);
    // B asks for kCs2, is kept out by the hold on kCs, and gets in when kCs is left.
    hand_off(kCs2, kCs);
}

TEST_F(CriticalSections, FullTableFallsBackToOneSharedLock) {
    critsec_select_mode(CritSecMode::table);
    // Addresses 16 bytes apart start their probes one entry apart, so the loop fills the table
    // without using kCs or kCs2.
    for (uint32_t i = 0; i < kCritSecTableEntries; ++i) rtl_initialize_critical_section(0x01000000 + 16 * i);
    rtl_enter_critical_section(kCs);  // has no entry of its own
    // kCs2 has no entry either, so it falls back to the same lock and is closed while kCs is held.
    EXPECT_FALSE(other_thread_takes(kCs2));
    EXPECT_FALSE(other_thread_takes(kCs));
    rtl_leave_critical_section(kCs);
    EXPECT_TRUE(other_thread_takes(kCs));
    EXPECT_TRUE(other_thread_takes(kCs2));
}

// The mode a test selected, or the one ZUZAZE_CS_MODE gave, lasts until the switches are handed
// in again: then the switch decides anew.
TEST_F(CriticalSections, AHandInGivesTheModeBackToTheSwitch) {
    critsec_select_mode(CritSecMode::guest);
    EXPECT_EQ(critsec_mode(), CritSecMode::guest);
    // Setting the switch overrides the mode selected by the call above; removing it later leads to
    // table mode, not back to guest.
    switch_set("ZUZAZE_CS_MODE", "single");
    EXPECT_EQ(critsec_mode(), CritSecMode::single);
    switch_unset("ZUZAZE_CS_MODE");
    EXPECT_EQ(critsec_mode(), CritSecMode::table);
}

TEST_F(CriticalSections, TraceOfEverySectionPrintsTakeAndDrop) {
    critsec_select_mode(CritSecMode::table);
    log_capture_begin();
    rtl_enter_critical_section(kCs);
    rtl_leave_critical_section(kCs);
    const std::string err = log_capture_end();
    EXPECT_NE(err.find("take 0x00500000 idx -1"), std::string::npos) << err;
    EXPECT_NE(err.find("drop 0x00500000 idx -1"), std::string::npos) << err;
    // A section that is a C run-time lock is named by its index.
    store32(kCs + 0x80, 0x11111111);
    // Entries are 8 bytes with the section's address in the first word: 0x88 - 0x80 = 8, so kCs is
    // lock 1.
    store32(kCs + 0x88, kCs);
    critsec_set_crt_lock_table(kCs + 0x80, 2);
    EXPECT_EQ(critsec_crt_lock_index(kCs), 1);
    EXPECT_EQ(critsec_crt_lock_index(kCs2), -1);
    critsec_set_crt_lock_table(0, 0);
    const CritSecCounters c = critsec_counters();
    // An exact 1 depends on the reset in SetUp, as earlier tests enter sections thousands of
    // times.
    EXPECT_EQ(c.enters, 1);
    EXPECT_EQ(c.leaves, 1);
}
