// The register window from the title's side: plain guest loads and stores on the trapped
// window fault and are decoded; the registers' own-slot rule, 8-byte accesses, the counter,
// the interrupt line under concurrent status changes, and the bus-address translation.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/core/contig_arena.h"
#include "host/core/crash_report.h"
#include "host/core/guest_heap.h"
#include "host/devices/apu_thread.h"
#include "tests/support/switches.h"
#include "tests/devices/apu_fixture.h"
#include "tests/support/fresh_process.h"
#include "tests/kernel/threads_test_support.h"

using namespace apu_test;

namespace {

constexpr GuestVa reg_va(uint32_t offset) { return kApuWindowVa + offset; }

// The real layout with the APU window armed by the layout's hook, and a device record without
// a thread.
MCPXAPUState* trapped_state() {
    switch_set("ZUZAZE_HEAP_RECLAIM", "1");  // a freed contiguous page leaves the page map
    trap_apu_window();
    EXPECT_TRUE(guest_memory_state().apu_trapped);
    return make_state();
}

TEST(ApuWindow, RegistersKeepTheirOwnSlots) {
    MCPXAPUState* s = trapped_state();
    store32(reg_va(apu_reg::kIrqEnable), 0x09);
    apu_irq_raise(s, kApuIrqCounter);
    store8(reg_va(apu_reg::kIrqStatus + 1), 0xFF);  // a slot of its own: the status is untouched
    EXPECT_EQ(load32(reg_va(apu_reg::kIrqStatus)), kApuIrqCounter);
    EXPECT_EQ(load8(reg_va(apu_reg::kIrqStatus + 1)), 0xFF);
    store16(reg_va(0x1502), 0xBEEF);
    EXPECT_EQ(load32(reg_va(0x1500)), 0u);
    EXPECT_EQ(load16(reg_va(0x1502)), 0xBEEF);
}

TEST(ApuWindow, EightByteAccessesAreTwoRegisters) {
    MCPXAPUState* s = trapped_state();
    store64(reg_va(0x1110), 0x0000000700000042ull);
    EXPECT_EQ(s->reg(apu_reg::kCurVoice), 0x42u);
    EXPECT_EQ(s->reg(0x1114), 7u);
    store32(reg_va(apu_reg::kCounterPeriod), 96);
    s->sample_counter = 0x123456789ull;
    EXPECT_EQ(load32(reg_va(apu_reg::kSampleCounter)), 0x23456789u);
    EXPECT_EQ(load64(reg_va(apu_reg::kCounterPeriod)), 0x2345678900000060ull);
    store32(reg_va(apu_reg::kSampleCounter), 5);
    EXPECT_EQ(s->sample_counter.load(), 5u);
    EXPECT_EQ(load32(reg_va(0x20010)), 128u);  // a read in the method window
    EXPECT_EQ(load32(reg_va(0x20014)), 0u);
}

TEST(ApuWindow, MethodsThroughTheWindow) {
    MCPXAPUState* s = trapped_state();
    store32(reg_va(kApuMethodBase + 0x2F8), 3);
    store32(reg_va(kApuMethodBase + 0x308), 0x00ABC000);
    EXPECT_EQ(s->reg(apu_reg::kLastMethod), 0x308u);
    EXPECT_EQ(voice_load(3, 8), 0x00ABC000u);
    // Poke: a word at a bus address.
    store32(reg_va(apu_reg::kPokeAddr), 0xF0200000);
    store32(reg_va(apu_reg::kPokeData), 0x600DF00D);
    EXPECT_EQ(load32(0x00200000), 0x600DF00Du);
}

TEST(ApuWindow, TheEngineStartsOnceFrontEndAllows) {
    MCPXAPUState* s = trapped_state();
    LogText capture;
    store32(reg_va(apu_reg::kFectl), 0x80);
    store32(reg_va(apu_reg::kSectl), 0x18);
    EXPECT_TRUE(s->not_started.load());
    store32(reg_va(apu_reg::kFectl), 0);
    EXPECT_FALSE(s->not_started.load());
    store32(reg_va(apu_reg::kFectl), 0x80);
    store32(reg_va(apu_reg::kFectl), 0);
    const std::string log = capture.text();
    EXPECT_NE(log.find("[apu] started by the title (SECTL=00000018 FECTL=00000000)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("started by"), log.rfind("started by"));
}

TEST(ApuInterruptLine, FollowsEnableAndStatus) {
    MCPXAPUState* s = trapped_state();
    store32(reg_va(apu_reg::kIrqEnable), 0x09);
    apu_irq_raise(s, kApuIrqCounter | kApuIrqTrap);
    apu_irq_recompute(s);
    EXPECT_EQ(apu_irq_line(), 1);
    EXPECT_EQ(load32(reg_va(apu_reg::kIrqStatus)), 0x19u);
    store32(reg_va(apu_reg::kIrqStatus), 0x08);  // clears bit 3 only; bit 4 is masked
    EXPECT_EQ(apu_irq_line(), 0);
    EXPECT_EQ(load32(reg_va(apu_reg::kIrqStatus)), 0x10u);
}

TEST(ApuInterruptLine, NoStatusBitIsLostBetweenThreads) {
    MCPXAPUState* s = trapped_state();
    store32(reg_va(apu_reg::kIrqEnable), 0x61);
    std::atomic<bool> go{false};
    // The device sets bits 3 and 5 over and over; the title clears bit 3 through the window.
    std::thread device([&] {
        while (!go) {}
        for (int i = 0; i < 20000; ++i) {
            apu_irq_raise(s, kApuIrqCounter | 0x20);
            apu_irq_recompute(s);
        }
    });
    std::thread title([&] {
        while (!go) {}
        for (int i = 0; i < 20000; ++i) store32(reg_va(apu_reg::kIrqStatus), 0x08);
    });
    go = true;
    device.join();
    title.join();
    EXPECT_EQ(s->reg(apu_reg::kIrqStatus) & 0x21, 0x21u);  // bit 5 survived, and so does the summary
    EXPECT_EQ(apu_irq_line(), 1);
    store32(reg_va(apu_reg::kIrqStatus), 0x28);
    EXPECT_EQ(apu_irq_line(), 0);
    EXPECT_EQ(s->reg(apu_reg::kIrqStatus), 0u);
}

// The rows lean on the contiguous arena's high-water mark, which only rises in a process, and
// the test moves it above the stack and the code: a process of its own.
TEST(ApuBusAddress, EachRuleWithItsLabel) {
    if (!in_process_of_its_own()) return;
    MCPXAPUState* s = trapped_state();
    uint8_t* base = s->ram;
    const GuestVa window = contig_alloc_any(0x1000, 0x1000);  // a page whose data lives in the window
    ASSERT_GE(window, kContigWindowVa);
    const uint32_t win = window - kContigWindowVa;
    const GuestVa freed = contig_alloc_any(0x1000, 0x1000);
    contig_free(freed);  // below the high-water mark, no longer in use
    const uint32_t hiwin = freed - kContigWindowVa;
    const GuestVa named = heap_alloc(0x1000, 0x1000);
    heap_note_physical(named);
    const GuestMemory& m = guest_memory_state();
    const GuestVa over_stack = contig_alloc(0x1000, 0x1000, m.stack_base, m.stack_base + 0xFFFF);
    ASSERT_EQ(over_stack, kContigWindowVa + m.stack_base);
    contig_free(over_stack);  // the high water now lies above the stack's first page and the code
    ASSERT_LT(m.code_hi, m.image_hi);
    struct Row {
        uint32_t bus;
        size_t host;
        const char* kind;
    };
    const Row rows[] = {
        {0x0C000010, 0x10, "wrap"},
        {0xF3000000, 0x3000000, "ram"},
        {named, named, "named"},
        {win + 0x10, 0x80000000u + win + 0x10, "win"},
        {m.code_hi, m.code_hi, "img"},  // the image's data after its code
        {hiwin + 4, 0x80000000u + hiwin + 4, "hiwin"},
        // The main stack is handed out as itself: RAM (it used to be the window below the high water).
        {m.stack_base + 4, m.stack_base + 4u, "ram"},
        // The title's code below the high water is the window's copy (it used to be the image).
        {m.code_lo + 8, 0x80000000u + m.code_lo + 8, "hiwin"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(apu_phys_to_host(r.bus), base + r.host) << std::hex << r.bus;
        EXPECT_STREQ(apu_phys_kind(r.bus), r.kind) << std::hex << r.bus;
    }
    const uint32_t ram = guest_ram_size;
    guest_ram_size = 128u << 20;
    EXPECT_EQ(apu_phys_to_host(0x05000000), base + 0x05000000);
    EXPECT_STREQ(apu_phys_kind(0x05000000), "ram");
    guest_ram_size = ram;
}

TEST(ApuTrap, UndecodableInstructionsAreRefusedAndLogged) {
    MCPXAPUState* s = trapped_state();
    (void)s;
    // A context whose instruction is not a register access: the fault is not handled.
    static const uint8_t kUd2[8] = {0x0F, 0x0B, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
    ucontext_t ctx = {};
    ctx.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(kUd2));
    LogText capture;
    EXPECT_EQ(apu_mmio_trap(&ctx, kApuWindowVa + 0x1000, false), 0);
    EXPECT_NE(capture.text().find("offset=0x1000: 0F 0B 90 90 90 90\n"), std::string::npos) << capture.text();
}

}  // namespace
