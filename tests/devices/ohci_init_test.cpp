#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/core/crash_report.h"
#include "host/core/guest_memory.h"
#include "host/devices/ohci.h"
#include "tests/support/log_capture.h"
#include "tests/support/switches.h"
#include "tests/support/child_process.h"
#include "tests/support/fresh_process.h"
#include "tests/support/guest_layout.h"

namespace {

// Each test starts the USB emulation itself and ends it, so the next one starts it anew.
class UsbInit : public testing::Test {
protected:
    void TearDown() override { usb_shutdown(); }
};

TEST_F(UsbInit, OffWithoutTheSwitch) {
    switch_unset("ZUZAZE_USB");
    test_guest_layout();
    usb_init();
    EXPECT_FALSE(usb_trap_window(0xFED00000));
    store32(0xFED00000, 0x1234);  // plain memory
    EXPECT_EQ(load32(0xFED00000), 0x1234u);
}

TEST_F(UsbInit, RegistersAnswerThroughTheTrap) {
    switch_set("ZUZAZE_USB", "");  // presence is enough
    test_guest_layout();
    crash_handlers_install();
    log_capture_begin();
    usb_init();
    usb_init();  // once
    std::string log = log_capture_end();
    // (The controller thread may already have logged its guest thread block after it.)
    EXPECT_EQ(log.find("INFO  [usb]   OHCI: two controllers at 0xFED00000 and 0xFED08000, 4 ports each, one device on HC0 port 1\n"),
              0u)
        << log;
    EXPECT_EQ(log.find("OHCI: two", 20), std::string::npos) << "once: " << log;
    EXPECT_TRUE(usb_trap_window(0xFED00FFF));
    EXPECT_TRUE(usb_trap_window(0xFED08000));
    EXPECT_FALSE(usb_trap_window(0xFED01000));
    EXPECT_EQ(load32(0xFED08000), 0x10u);
    EXPECT_EQ(load8(0xFED00034 + 3), 0x27u);
    store32(0xFED08000 + kHcHCCA, 0x00345600);
    EXPECT_EQ(ohci_controller(1).get(kHcHCCA), 0x00345600u);
    EXPECT_EQ(ohci_controller(0).get(kHcHCCA), 0u);
}

// Controller 1's page cannot be made no-access: USB stays off and controller 0's page is plain
// memory again rather than a trap nobody answers.
TEST_F(UsbInit, HalfArmedTrapsAreTakenBack) {
    switch_set("ZUZAZE_USB", "1");
    test_guest_layout();
    crash_handlers_install();
    static int calls = 0;
    ohci_protect_override([](uint8_t* p, size_t n, VmProt prot) {
        if (++calls == 2) {
            errno = EACCES;
            return false;
        }
        return vm_protect(p, n, prot);
    });
    log_capture_begin();
    usb_init();
    std::string log = log_capture_end();
    EXPECT_EQ(log, "ERROR [usb] OHCI: cannot trap 0xFED08000 (error 13); disabled\n");
    EXPECT_FALSE(usb_trap_window(0xFED00000));
    store32(0xFED00010, 0xCAFE);
    EXPECT_EQ(load32(0xFED00010), 0xCAFEu);
    EXPECT_EQ(ohci_controller(0).get(kHcInterruptEnable), 0u);
}

// Guest memory, once mapped, stays for the process: the state before it needs a process of its own.
TEST_F(UsbInit, NoGuestWindowNoUsb) {
    if (!in_process_of_its_own()) return;
    switch_set("ZUZAZE_USB", "1");
    log_capture_begin();
    usb_init();
    EXPECT_EQ(log_capture_end(), "INFO  [usb]   OHCI: guest memory not mapped yet; disabled\n");
    EXPECT_FALSE(usb_trap_window(0xFED00000));
}

// An instruction the decoder does not know is reported and left to the crash report.
TEST_F(UsbInit, UndecodedAccessIsReported) {
    ChildResult r = run_in_child([] {
        switch_set("ZUZAZE_USB", "1");
        switch_set("ZUZAZE_LOG", "0");
        test_guest_layout();
        crash_handlers_install();
        usb_init();
        auto* word = reinterpret_cast<uint32_t*>(guest_ptr(0xFED00004));
        __atomic_fetch_add(word, 1, __ATOMIC_SEQ_CST);  // lock xadd
    });
    EXPECT_FALSE(r.exited(0)) << r.output;
    EXPECT_NE(r.output.find("INFO  [usb] [OHCI0] undecoded access at +0x004: F0 "), std::string::npos) << r.output;
}

}  // namespace
