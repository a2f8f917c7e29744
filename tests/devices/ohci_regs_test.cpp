/*
 * Checks the register behaviour of the emulated USB host controller. The tests reconfigure the
 * controllers from environment switches through one helper, then access registers by the MMIO
 * entry points or look at the stored words directly. Comparing the two views shows which bits a
 * guest write may change and which side effects it has. The last test races a second thread
 * against status acknowledgements.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/devices/ohci.h"
#include "tests/support/switches.h"

namespace {

// Zero means the switch is unset, so the configuration falls back to its own default. The switches
// must be in place before ohci_configure() runs.
OhciController& fresh(int ndp_env = 0, int pads_env = 0) {
    ndp_env ? switch_set("ZUZAZE_USB_NDP", std::to_string(ndp_env).c_str()) : switch_unset("ZUZAZE_USB_NDP");
    pads_env ? switch_set("ZUZAZE_USB_PADS", std::to_string(pads_env).c_str()) : switch_unset("ZUZAZE_USB_PADS");
    ohci_configure();
    return ohci_controller(0);
}

// The result is cut to 32 bits, so an 8-byte read has to call ohci_mmio_read directly.
uint32_t rd(OhciController& c, uint32_t off, int width = 4) { return static_cast<uint32_t>(ohci_mmio_read(&c, off, width)); }
void wr(OhciController& c, uint32_t off, uint64_t v, int width = 4) { ohci_mmio_write(&c, off, v, width); }

TEST(OhciRegisters, PowerOnValues) {
    OhciController& c = fresh();
    struct Case {
        uint32_t offset, value;
    };
    const Case cases[] = {
        {kHcRevision, 0x10},        {kHcControl, 0},          {kHcFmInterval, 0x27782EDF},
        {kHcPeriodicStart, 0x3E67}, {kHcLSThreshold, 0x628},  {kHcRhDescriptorA, 0x204},
        {0x54, 0x100},              {0x58, 0x100},            {0x5C, 0x100},
        {0x60, 0x100},              {0x64, 0},                {0xFFC, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(rd(c, k.offset), k.value) << std::hex << k.offset;
    EXPECT_EQ(ohci_controller(1).base, 0xFED08000u);
    EXPECT_EQ(ohci_controller(1).get(kHcRevision), 0x10u);
}

TEST(OhciRegisters, ReadsAndWrites) {
    OhciController& c = fresh();
    // Frame number moves within 8 reads; the remaining count stays in 14 bits.
    uint32_t first = rd(c, kHcFmNumber);
    bool moved = false;
    for (int i = 0; i < 8 && !moved; ++i) moved = rd(c, kHcFmNumber) != first;
    EXPECT_TRUE(moved);
    for (int i = 0; i < 5000; ++i) ASSERT_LE(rd(c, kHcFmRemaining), 0x3FFFu);
    wr(c, kHcFmNumber, 0x1234);  // ignored
    // The stored word is still 0 although the reads above moved, so the moving value is not kept
    // in the register.
    EXPECT_EQ(c.get(kHcFmNumber), 0u);

    EXPECT_EQ(rd(c, kHcRevision, 1), 0x10u);
    EXPECT_EQ(rd(c, kHcRevision + 1, 1), 0u);
    EXPECT_EQ(rd(c, kHcFmInterval + 2, 2), 0x2778u);
    wr(c, kHcRevision, 0x99);
    EXPECT_EQ(rd(c, kHcRevision), 0x10u);

    // The low byte stays 4 while the other bits are replaced: 0x204 becomes 0x04, and 0x1200 then
    // gives 0x1204.
    wr(c, kHcRhDescriptorA, 0xFF);  // NDP is read-only
    EXPECT_EQ(rd(c, kHcRhDescriptorA), 0x04u);
    wr(c, kHcRhDescriptorA, 0x1200);
    EXPECT_EQ(rd(c, kHcRhDescriptorA), 0x1204u);

    c.set(kHcDoneHead, 0x00123450);
    // An 8-byte access spans two registers: the addressed one is the low half, the next one the
    // high half.
    EXPECT_EQ(ohci_mmio_read(&c, kHcDoneHead, 8), 0x27782EDF00123450ull);
    wr(c, kHcControlHeadED, 0x1111222233334440ull, 8);
    EXPECT_EQ(c.get(kHcControlHeadED), 0x33334440u);
    EXPECT_EQ(c.get(kHcControlCurrentED), 0x11112222u);

    wr(c, kHcHCCA + 1, 0xAB, 1);  // a byte merges into the word
    EXPECT_EQ(c.get(kHcHCCA), 0xAB00u);
    // The halfword replaces only the upper 16 bits, so 0xAB00 from the byte write stays below
    // 0xCDEF.
    wr(c, kHcHCCA + 2, 0xCDEF, 2);
    EXPECT_EQ(c.get(kHcHCCA), 0xCDEFAB00u);

    wr(c, kHcInterruptEnable, 0x80000002);
    wr(c, kHcInterruptEnable, 0x40);  // ORed in
    wr(c, kHcInterruptDisable, 0x2);
    // 0x80000002 | 0x40 is 0x80000042, and disabling 0x2 leaves 0x80000040.
    EXPECT_EQ(rd(c, kHcInterruptEnable), 0x80000040u);
    EXPECT_EQ(rd(c, kHcInterruptDisable), 0u);

    c.set(kHcInterruptStatus, 0x45);
    uint32_t acks = c.acks.load();
    wr(c, kHcInterruptStatus, 0x41);  // write-one-to-clear
    EXPECT_EQ(rd(c, kHcInterruptStatus), 0x04u);
    // The counter goes up once per write, though this write cleared two bits.
    EXPECT_EQ(c.acks.load(), acks + 1);

    // A non-zero functional state, so that the reset below has something to clear.
    wr(c, kHcControl, 0x80);
    wr(c, kHcCommandStatus, 0x4);
    wr(c, kHcCommandStatus, 0x2);
    EXPECT_EQ(rd(c, kHcCommandStatus), 0x6u);
    wr(c, kHcCommandStatus, 0x1);  // HCR: UsbReset, interrupts off
    // The earlier request bits survive, and the reset bit itself does not read back.
    EXPECT_EQ(rd(c, kHcCommandStatus), 0x6u);
    EXPECT_EQ(rd(c, kHcControl) & kHcfsMask, 0u);
    EXPECT_EQ(rd(c, kHcInterruptStatus), 0u);
    EXPECT_EQ(rd(c, kHcInterruptEnable), 0u);
}

TEST(OhciRegisters, RootHubPorts) {
    OhciController& c = fresh();
    struct Case {
        const char* name;
        uint32_t before, write, after;
        bool rhsc;
    };
    const Case cases[] = {
        {"reset of a connected port", kPortPPS | kPortCCS, 0x10, kPortPPS | kPortCCS | kPortPES | kPortPRSC, true},
        {"reset of an empty port", kPortPPS, 0x10, kPortPPS | kPortPRSC, true},
        {"CSC is write-one-to-clear", kPortPPS | kPortCCS | kPortCSC | kPortPRSC, 0x00010000,
         kPortPPS | kPortCCS | kPortPRSC, false},
        {"clear enable", kPortPPS | kPortCCS | kPortPES, 0x1, kPortPPS | kPortCCS, false},
        {"set enable needs a device", kPortPPS, 0x2, kPortPPS, false},
        {"set enable", kPortPPS | kPortCCS, 0x2, kPortPPS | kPortCCS | kPortPES, false},
        {"power off and on", kPortPPS, 0x200, 0, false},
        {"power on", 0, 0x100, kPortPPS, false},
        {"suspend does nothing", kPortPPS | kPortCCS, 0xC, kPortPPS | kPortCCS, false},
    };
    for (const Case& k : cases) {
        // set() stores the word as it is; a register write would be taken as port commands
        // instead.
        c.set(0x58, k.before);
        // Without this, RHSC raised by an earlier row would still show in the next one.
        c.set(kHcInterruptStatus, 0);
        wr(c, 0x58, k.write);
        EXPECT_EQ(rd(c, 0x58), k.after) << k.name;
        EXPECT_EQ((rd(c, kHcInterruptStatus) & kIntRHSC) != 0, k.rhsc) << k.name;
    }
}

TEST(OhciRegisters, PadCountRaisesThePortCount) {
    // Two ports cannot hold three pads, so the count becomes 3 and the fourth port's register
    // reads 0.
    OhciController& c = fresh(2, 3);
    EXPECT_EQ(usb_config().ndp, 3);
    EXPECT_EQ(rd(c, kHcRhDescriptorA) & 0xFF, 3u);
    EXPECT_EQ(rd(c, 0x54), kPortPPS);
    EXPECT_EQ(rd(c, 0x5C), kPortPPS);
    EXPECT_EQ(rd(c, 0x60), 0u);
    fresh(9, 0);  // out of range: the default
    EXPECT_EQ(usb_config().ndp, 4);
    EXPECT_EQ(usb_config().pad_count, 1);
}

// The controller thread sets status bits while guest code acknowledges others: no set bit is
// ever lost to the acknowledgement.
TEST(OhciRegisters, StatusBitsSurviveConcurrentAcknowledgements) {
    OhciController& c = fresh();
    // The losing interleaving depends on timing, hence many rounds.
    for (int round = 0; round < 300; ++round) {
        c.set(kHcInterruptStatus, 0);
        std::atomic<bool> go{false};
        // The spin on go makes both loops start close together, so that they overlap.
        std::thread device([&] {
            while (!go) {
            }
            for (int i = 0; i < 200; ++i) c.set_bits(kHcInterruptStatus, kIntWDH);
            // RHSC is set once and never acknowledged here. An acknowledgement that loaded the
            // word, cleared WDH and stored it back could overwrite this bit with a stale 0.
            c.set_bits(kHcInterruptStatus, kIntRHSC);
        });
        go = true;
        for (int i = 0; i < 400; ++i) ohci_reg_write(c, kHcInterruptStatus, kIntWDH, 4);
        // The join guarantees that RHSC has been set before it is checked.
        device.join();
        ASSERT_TRUE(c.get(kHcInterruptStatus) & kIntRHSC) << round;
    }
}

}  // namespace
