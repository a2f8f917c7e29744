// The fault chain: order of handlers, resuming by editing the saved registers, single-step,
// the never-faulting memory probe and the bounce buffer.
#include "host/platform/fault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

namespace {

// Faults on purpose and checks who handles it and how the thread goes on. The handlers are plain
// functions that share state with the tests through globals: g_page is the page they claim faults
// for, g_order the trace of their calls. A test installs the chain, sets g_page and adds its
// handlers before it touches the page, and removes them at the end. The later tests cover the
// helpers around the chain: the probing read, the formatter and the bounce buffer.
uint8_t* g_page = nullptr;
std::string g_order;

// The page is mapped but closed to reads and writes, so the first touch of either kind raises
// SIGSEGV.
uint8_t* no_access_page() {
    void* p = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    return static_cast<uint8_t*>(p);
}

FaultAction record_a(FaultInfo&, void*) { g_order += 'a'; return FaultAction::Pass; }
FaultAction record_b(FaultInfo&, void*) { g_order += 'b'; return FaultAction::Pass; }
// Claims only a SIGSEGV inside g_page and passes on the rest. Resume runs the faulting instruction
// again, so the page must be opened first or the same fault would come straight back.
FaultAction open_page(FaultInfo& info, void*) {
    g_order += 'o';
    const uintptr_t lo = reinterpret_cast<uintptr_t>(g_page);
    if (info.signo != SIGSEGV || info.addr < lo || info.addr >= lo + 4096) return FaultAction::Pass;
    g_order += info.is_write ? 'W' : 'R';
    mprotect(g_page, 4096, PROT_READ | PROT_WRITE);
    return FaultAction::Resume;
}

// Handlers are added in the order b, o, a but called a, o: a later First goes in front of an
// earlier one. The opener's Resume ends the walk before b.
TEST(FaultChain, FirstHandlersRunBeforeEarlierOnesAndAResumeEndsTheWalk) {
    ASSERT_TRUE(fault_install());
    g_page = no_access_page();
    const int last = fault_handler_add(record_b, nullptr, FaultOrder::Last);
    const int opener = fault_handler_add(open_page, nullptr, FaultOrder::First);
    const int first = fault_handler_add(record_a, nullptr, FaultOrder::First);
    g_order.clear();
    *reinterpret_cast<volatile uint8_t*>(g_page + 10) = 7;
    EXPECT_EQ(g_order, "aoW");  // the last handler never ran
    EXPECT_EQ(g_page[10], 7);

    // Closing the page makes the next read fault again. Its contents survive, so the resumed read
    // still finds 7, and with a removed the trace is "oR".
    mprotect(g_page, 4096, PROT_NONE);
    fault_handler_remove(first);
    g_order.clear();
    EXPECT_EQ(*reinterpret_cast<volatile uint8_t*>(g_page + 10), 7);
    EXPECT_EQ(g_order, "oR");
    fault_handler_remove(opener);
    fault_handler_remove(last);
}

// Single-step: set the trap flag on a fault, count the SIGTRAP that follows the instruction.
thread_local int t_steps = 0;
// True from the fault that opened the page until its trap arrives, so a SIGTRAP that this thread
// did not ask for is passed on.
thread_local bool t_stepping = false;
// Works in two halves. The SIGSEGV opens the page and sets the trap flag in the saved flags, so
// the resumed instruction completes and then raises SIGTRAP. The trap counts the step and closes
// the page, which makes the next access fault afresh.
FaultAction step_once(FaultInfo& info, void*) {
    if (info.signo == SIGTRAP && t_stepping) {
        t_stepping = false;
        ++t_steps;
        mprotect(g_page, 4096, PROT_NONE);
        // The flag has to be cleared in the saved context; left set, it would trap after the next
        // instruction too, with t_stepping already false and nobody here to claim it.
        fault_eflags(info.uc) &= ~kEflagsTrap;
        return FaultAction::Resume;
    }
    const uintptr_t lo = reinterpret_cast<uintptr_t>(g_page);
    if (info.signo != SIGSEGV || info.addr < lo || info.addr >= lo + 4096) return FaultAction::Pass;
    mprotect(g_page, 4096, PROT_READ | PROT_WRITE);
    t_stepping = true;
    fault_eflags(info.uc) |= kEflagsTrap;
    return FaultAction::Resume;
}

TEST(FaultChain, TrapFlagSingleStepsOnAThreadWithItsOwnAltStack) {
    ASSERT_TRUE(fault_install());
    g_page = no_access_page();
    const int id = fault_handler_add(step_once, nullptr, FaultOrder::First);
    // A failed ASSERT inside the lambda only leaves the lambda, and steps then stays -1.
    int steps = -1;
    std::thread t([&] {
        ASSERT_TRUE(fault_thread_init());
        ASSERT_TRUE(fault_thread_init());  // a second call is harmless
        *reinterpret_cast<volatile uint32_t*>(g_page) = 1;
        *reinterpret_cast<volatile uint32_t*>(g_page + 4) = 2;
        // t_steps is thread-local, so it is copied out before the thread ends; the main thread's
        // own copy is never touched.
        steps = t_steps;
    });
    t.join();
    EXPECT_EQ(steps, 2);
    fault_handler_remove(id);
}

// Runs in a child process, since the store into the read-only page is meant to kill it. The hook's
// line goes to descriptor 2, where the parent looks for it.
void unclaimed_fault_body() {
    fault_install();
    fault_set_unhandled_hook([](const FaultInfo& info) {
        FaultWriter(2).str("unhandled ").dec(info.signo).str(info.is_write ? " write\n" : " read\n");
    });
    uint8_t* p = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *reinterpret_cast<volatile uint8_t*>(p) = 1;
}

TEST(FaultChain, AnUnclaimedFaultReachesTheHookAndEndsLikeAnOrdinaryCrash) {
    ChildResult r = run_in_child(unclaimed_fault_body);
    EXPECT_TRUE(r.killed_by(SIGSEGV)) << r.status;
    EXPECT_NE(r.output.find("unhandled 11 write\n"), std::string::npos) << r.output;
}

// The three sources are a readable variable, a page mapped without access and an address near
// null; the last two must return false instead of faulting.
TEST(FaultSafeRead, ReadsMappedBytesAndRefusesUnmappedOnes) {
    uint8_t* p = no_access_page();
    uint64_t v = 0;
    const uint64_t src = 0x1122334455667788ull;
    EXPECT_TRUE(fault_safe_read(&v, &src, 8));
    EXPECT_EQ(v, src);
    EXPECT_FALSE(fault_safe_read(&v, p, 8));
    EXPECT_FALSE(fault_safe_read(&v, reinterpret_cast<void*>(8), 8));
    munmap(p, 4096);
}

// Sends the same values through FaultWriter and snprintf. The cases include a width of 4 that pads
// 12 on the right, a width of 2 that must not cut 123456, and a null string.
TEST(FaultWriterFormat, MatchesPrintfForms) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        FaultWriter w(fds[1]);
        w.hex(0xAB, 8).chr('|').hex(0).chr('|').hex(0x7FFFFFFFFFFFull).chr('|').dec(12, 4).chr('|').dec(-5)
            .chr('|').dec(123456, 2).chr('|').ptr(0xABCDEF).chr('|').str(nullptr);
    }
    close(fds[1]);
    char buf[256] = {};
    ASSERT_GT(read(fds[0], buf, sizeof(buf) - 1), 0);
    close(fds[0]);
    char want[256];
    std::snprintf(want, sizeof(want), "%08X|%X|%llX|%-4d|%d|%-2d|%p|(null)", 0xAB, 0, 0x7FFFFFFFFFFFull, 12, -5,
                  123456, reinterpret_cast<void*>(0xABCDEF));
    EXPECT_STREQ(buf, want);
}

TEST(FaultBounce, PlainDestinationsAreFilledDirectlyAndProtectedOnesThroughACopy) {
    // The page stays readable and writable throughout; it is the registered range, not the page
    // protection, that makes the bounce write go through a copy.
    void* watched = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_TRUE(fault_protected_add(watched, 4096));
    const void* seen = nullptr;
    // Reports through user which buffer it was given, so the test can tell a direct fill from one
    // through a copy.
    auto fill = [](void* buf, size_t n, void* user) -> ssize_t {
        *static_cast<const void**>(user) = buf;
        std::memset(buf, 0x5A, n);
        return static_cast<ssize_t>(n);
    };
    uint8_t local[16] = {};
    EXPECT_EQ(fault_bounce_write(local, sizeof(local), fill, &seen), 16);
    EXPECT_EQ(seen, local);

    // Straddling the end of the protected range counts as overlapping.
    EXPECT_TRUE(fault_protected_overlaps(static_cast<uint8_t*>(watched) + 4090, 16));
    // 32 bytes from offset 100 end at byte 131, so checking that byte shows the copy arrived to
    // its end.
    EXPECT_EQ(fault_bounce_write(static_cast<uint8_t*>(watched) + 100, 32, fill, &seen), 32);
    EXPECT_NE(seen, static_cast<uint8_t*>(watched) + 100);
    EXPECT_EQ(static_cast<uint8_t*>(watched)[131], 0x5A);

    // A failing call copies nothing and keeps its errno.
    auto fail = [](void*, size_t, void*) -> ssize_t { errno = EIO; return -1; };
    // A known value, so a stray copy after the failed call would show.
    static_cast<uint8_t*>(watched)[0] = 1;
    EXPECT_EQ(fault_bounce_write(watched, 8, fail, nullptr), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(static_cast<uint8_t*>(watched)[0], 1);

    fault_protected_remove(watched);
    EXPECT_FALSE(fault_protected_overlaps(watched, 4096));
    munmap(watched, 4096);
}

}  // namespace
