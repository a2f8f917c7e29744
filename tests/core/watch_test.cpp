// The write watch: parsing ZUZAZE_WATCH, the mapped-window test, and real trapped writes.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "host/core/cpu_context.h"
#include "host/core/diagnostics.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "host/core/memory_layout.h"
#include "host/devices/ac97_trap.h"
#include "host/platform/fault.h"
#include "tests/support/switches.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_layout.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

namespace {

// Checks the write watch from the text of its switch to the report of a trapped store. The parser
// and the mapped-window test are called directly with tables of cases. The trapping tests run a
// function in a child process, since switches, fault handling and armed pages belong to the whole
// process. That child sets its switches first, then arms the watch through guest_setup or the
// memory layout, stores to guest memory and logs to stderr. The parent compares the captured text
// with what it expects.
TEST(WatchSpec, ParsesBracketsBaseAndOffset) {
    struct Case {
        const char* text;
        bool ok;
        unsigned depth;
        uint32_t base, offset;
        // What must be left unread at the parse pointer. It is nullptr for texts that fail, where
        // it is not compared.
        const char* rest;
    };
    // "[4096],x" gives depth 1 and a decimal base, and stops at the comma for the caller to go on
    // from. In "0x10+" no digits follow the plus, so the item ends before it with offset 0 and the
    // plus stays in the rest.
    const Case cases[] = {
        {"[[0x3F1E80]]+0x10", true, 2, 0x3F1E80, 0x10, ""},
        {"0x200010", true, 0, 0x200010, 0, ""},
        {"[4096],x", true, 1, 4096, 0, ",x"},
        {"010+8", true, 0, 8, 8, ""},  // C notation: a leading 0 is octal
        {"0x10+", true, 0, 0x10, 0, "+"},
        {"[[]]", false, 0, 0, 0, nullptr},
        {"+5", false, 0, 0, 0, nullptr},
        {" 5", false, 0, 0, 0, nullptr},
        {"", false, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        ChainItem item;
        ASSERT_EQ(chain_item_parse(p, item), c.ok) << c.text;
        // After a failed parse neither the item nor the pointer is checked, so callers should rely
        // on neither.
        if (!c.ok) continue;
        EXPECT_EQ(item.depth, c.depth) << c.text;
        EXPECT_EQ(item.base, c.base) << c.text;
        EXPECT_EQ(item.offset, c.offset) << c.text;
        EXPECT_STREQ(p, c.rest) << c.text;
    }
}

TEST(WatchMapped, OnlyWholeWordsInsidePresentWindows) {
    test_guest_window();
    GuestWindowPresence w;
    // 64 MiB ends at 0x4000000: the word at 0x3FFFFFC is the last that fits, and one at 0x3FFFFFD
    // would reach a byte past the end.
    w.ram_size = 64u << 20;
    w.nv2a = true;
    w.flash = true;
    diag_windows_set(w);
    // Each window is probed at its last whole word and just beyond. The word at 0xFFFFFFFE would
    // wrap past the top of the 32-bit address space and must be refused too.
    const std::pair<GuestVa, bool> cases[] = {
        {0xFFFC, false},      {0x10000, true},      {0x3FFFFFC, true},   {0x3FFFFFD, false},
        {0x80000000, false},  {0xFD000000, true},   {0xFDFFFFFC, true},  {0xFDFFFFFE, false},
        {0xFE800000, false},  {0xFF0FFFFC, true},   {0xFF0FFFFD, false}, {0xFFFFFFFE, false},
    };
    for (auto [a, want] : cases) EXPECT_EQ(watch_addr_mapped(a), want) << std::hex << a;
}

constexpr GuestVa kStack = 0x00200000;

// Common start of the children that place their own stack. Switches have to be set before the
// call, because it ends by starting the watch.
void guest_setup() {
    test_guest_window();
    test_guest_clear(0x300000, 0x1000);  // the watched page and the stack, as a fresh window holds them
    test_guest_clear(kStack, 0x1000);
    fault_install();
    // Decides which stack words a report lists as code addresses. Of the three stored below, 7
    // lies under the range and 0x00300000 above it, so only 0x00012345 at esp+4 is listed.
    g_code_range_lo = 0x10000;
    g_code_range_hi = 0x100000;
    const uint32_t stack[] = {7, 0x00012345, 0x00300000};
    for (int i = 0; i < 3; ++i) store32(kStack + 4 * i, stack[i]);
    cpu.esp = kStack;
    GuestWindowPresence w;
    w.ram_size = 64u << 20;
    // Must come before the watch starts: an address outside the declared windows is not armed.
    diag_windows_set(w);
    write_watch_init();
}

void watch_direct() {
    switch_set("ZUZAZE_WATCH", "0x300010");
    // A raw dump switched on from outside would add lines that the expected text lacks.
    switch_unset("ZUZAZE_WATCH_RAW");
    guest_setup();
    store32(0x300010, 5);
    store32(0x300010, 5);  // same value: silent, page armed again
    store32(0x300014, 9);  // another word of the page: silent
    // The register state is per thread: this thread's esp of 0 shows in its own report, while the
    // main thread's next report still has kStack. Joining at once keeps the log order fixed.
    std::thread([] {
        fault_thread_init();
        cpu.esp = 0;
        store32(0x300010, 6);
    }).join();
    store32(0x300010, 7);
    // Shows that trapped stores still reach memory, the unreported one to the neighbouring word
    // included.
    std::fprintf(stderr, "end %08X %08X\n", load32(0x300010), load32(0x300014));
}

TEST(WriteWatch, ReportsChangesOfTheWatchedWordOnEveryThread) {
    ChildResult r = run_in_child(watch_direct);
    EXPECT_TRUE(r.exited(0)) << r.status << r.output;
    // The whole text is compared, so a report for either silent store would fail the test.
    EXPECT_EQ(LogCapture::texts_of(r.output),
              "  WATCH: writes to the page of 0x00300010 are trapped (current 00000000)\n"
              "[WATCH] [00300010] 00000000 -> 00000005  (esp=00200000)\n"
              "         [esp+4   ] 00012345\n"
              "[WATCH] [00300010] 00000005 -> 00000006  (esp=00000000)\n"
              "[WATCH] [00300010] 00000006 -> 00000007  (esp=00200000)\n"
              "         [esp+4   ] 00012345\n"
              "end 00000007 00000009\n");
}

// The resolver has read the whole chain afresh since the call: one round begun after it has
// ended (a round under way at the call may have read the chain before the last store).
void resolver_looked_again() {
    const unsigned from = watch_resolver_rounds();
    // With 5 rounds counted at the call, the sixth may already be under way, so the wait lasts
    // until 7.
    wait_until([from] { return watch_resolver_rounds() >= from + 2; }, kEventLimit, "two more rounds of the chain resolver");
}

void watch_chain() {
    switch_set("ZUZAZE_WATCH", "[[0x3F1E80]]+0x10");
    switch_set("ZUZAZE_WATCH_RAW", "1");
    guest_setup();
    resolver_looked_again();
    // The child asserts nothing itself: an extra line in its output breaks the parent's exact
    // comparison.
    if (watch_armed()) std::fprintf(stderr, "armed before any link was set\n");
    store32(0x3F1E80, 0x00310000);  // first link only: not yet resolved
    resolver_looked_again();
    if (watch_armed()) std::fprintf(stderr, "armed with one link of two\n");
    // Completes the chain: 0x3F1E80 holds 0x310000, which holds 0x320000, and adding 0x10 gives
    // 0x320010.
    store32(0x310000, 0x00320000);
    // The resolver works in its own time. A store made before arming would go unreported and only
    // change the current value printed at arming.
    wait_until(watch_armed, kEventLimit, "the watch arming once every link is set");
    store32(0x320010, 1);
}

TEST(WriteWatch, ChainIsArmedOnceEveryLinkIsSet) {
    ChildResult r = run_in_child(watch_chain);
    EXPECT_TRUE(r.exited(0)) << r.status << r.output;
    // The raw switch adds 24 words from esp upwards, whether or not they lie in the code range.
    EXPECT_EQ(LogCapture::texts_of(r.output),
              "  WATCH: resolving 2-deep chain from 0x003F1E80 +0x10\n"
              "  WATCH: writes to the page of 0x00320010 are trapped (current 00000000)\n"
              "[WATCH] [00320010] 00000000 -> 00000001  (esp=00200000)\n"
              "         [esp+4   ] 00012345\n"
              "         raw[esp+0   ] 00000007\n"
              "         raw[esp+4   ] 00012345\n"
              "         raw[esp+8   ] 00300000\n"
              "         raw[esp+12  ] 00000000\n"
              "         raw[esp+16  ] 00000000\n"
              "         raw[esp+20  ] 00000000\n"
              "         raw[esp+24  ] 00000000\n"
              "         raw[esp+28  ] 00000000\n"
              "         raw[esp+32  ] 00000000\n"
              "         raw[esp+36  ] 00000000\n"
              "         raw[esp+40  ] 00000000\n"
              "         raw[esp+44  ] 00000000\n"
              "         raw[esp+48  ] 00000000\n"
              "         raw[esp+52  ] 00000000\n"
              "         raw[esp+56  ] 00000000\n"
              "         raw[esp+60  ] 00000000\n"
              "         raw[esp+64  ] 00000000\n"
              "         raw[esp+68  ] 00000000\n"
              "         raw[esp+72  ] 00000000\n"
              "         raw[esp+76  ] 00000000\n"
              "         raw[esp+80  ] 00000000\n"
              "         raw[esp+84  ] 00000000\n"
              "         raw[esp+88  ] 00000000\n"
              "         raw[esp+92  ] 00000000\n");
}

TEST(WriteWatch, UnmappedAddressIsNotArmed) {
    ChildResult r = run_in_child([] {
        // Beyond the end of the 64 MiB of RAM that guest_setup declares.
        switch_set("ZUZAZE_WATCH", "0x05000000");
        guest_setup();
        std::fprintf(stderr, "armed=%d\n", watch_armed());
    });
    EXPECT_EQ(LogCapture::texts_of(r.output), "  WATCH: 0x05000000 is not in a mapped window; not armed\narmed=0\n");
}

// Through the real memory layout: its hooks arm the AC97 trap and the watch, and the watch
// takes its windows from the layout.
void layout_with_traps() {
    switch_set("ZUZAZE_AC97_READY", "1");
    switch_set("ZUZAZE_WATCH", "0x14010");
    // Both hooks must be in place before test_guest_layout, which runs them.
    memory_layout_hooks.ac97_trap_arm = ac97_trap_arm;
    memory_layout_hooks.watch_arm = write_watch_init;
    test_guest_layout();
    // Has to precede the two stores below, which hit trapped pages.
    fault_install();
    cpu.esp = 0;
    store32(0x14010, 3);
    store8(kAc97BusMasterVa + 0x10B, 0x02);
    // The byte is read back through a volatile pointer, so the load really happens after the
    // trapped store. It prints 0 once the trap has completed the reset that 0x02 asked for.
    std::fprintf(stderr, "reset bit=%d ac97=%d watch=%d\n",
                 *reinterpret_cast<volatile uint8_t*>(guest_ptr(kAc97BusMasterVa + 0x10B)), ac97_trap_armed(),
                 watch_armed());
}

TEST(WriteWatch, MemoryLayoutArmsTheWatchAndTheAc97Trap) {
    ChildResult r = run_in_child(layout_with_traps);
    EXPECT_TRUE(r.exited(0)) << r.status << r.output;
    // The layout may log other lines too, so the parts are searched for instead of comparing the
    // whole text.
    const std::string o = LogCapture::texts_of(r.output);
    const size_t ac97 = o.find("  AC97: bus-master writes trapped at 0xFEC00000 (channel reset completes on write)\n"
                               "  AC97: codec reported ready at 0xFEC00130");
    // Joined with the completion line, this also requires the watch to be armed as the last logged
    // step of the layout.
    const size_t watch = o.find("  WATCH: writes to the page of 0x00014010 are trapped (current 5A5A5A5A)\n"
                                "xbox_MemoryLayoutInit: complete\n");
    EXPECT_NE(ac97, std::string::npos) << o;
    EXPECT_NE(watch, std::string::npos) << o;
    EXPECT_NE(o.find("[WATCH] [00014010] 5A5A5A5A -> 00000003  (esp=00000000)\n"), std::string::npos) << o;
    EXPECT_NE(o.find("reset bit=0 ac97=1 watch=1\n"), std::string::npos) << o;
}

}  // namespace
