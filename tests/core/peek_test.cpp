/*
 * Checks the one-line memory report that peek_report prints for the expressions in ZUZAZE_PEEK.
 * Each test sets the variable first and then runs the report in a child, which inherits the
 * environment and whose output is compared whole.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include "host/core/diagnostics.h"
#include "host/core/guest_memory.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"

namespace {

void peek_setup() {
    test_guest_window();
    GuestWindowPresence w;
    w.ram_size = 64u << 20;
    diag_windows_set(w);
    store32(0x200000, 0x11);
    store32(0x200004, 0x00200100);
    store32(0x200104, 0x22);
    store32(0x200008, 0);
}

TEST(Peek, PrintsWordsThroughPointersAndMarksWhatCannotBeRead) {
    setenv("ZUZAZE_PEEK", "0x200000,[0x200004]+4,0x6000000,[0x200008],[[0x200004]],zz,0x200000", 1);
    ChildResult r = run_in_child([] {
        peek_setup();
        peek_report("exit peek");
        peek_report(nullptr);
    });
    const char* line = " [00200000]=00000011 [00200104]=00000022 [06000000]=?? [00200008]=?? [00200100]=??\n";
    EXPECT_EQ(LogCapture::texts_of(r.output), std::string("  exit peek:") + line + "  peek:" + line);
}

TEST(Peek, SilentWhenUnset) {
    unsetenv("ZUZAZE_PEEK");
    ChildResult unset = run_in_child([] {
        peek_setup();
        peek_report("peek");
    });
    setenv("ZUZAZE_PEEK", "", 1);
    ChildResult empty = run_in_child([] {
        peek_setup();
        peek_report("peek");
    });
    EXPECT_EQ(unset.output + empty.output, "");
}

}  // namespace
