// The real guest memory layout built from the synthetic title: what lands where, the views
// that alias each other, and the refusal of images that cannot be laid out.
#include <gtest/gtest.h>

#include <cstring>

#include "host/core/contig_arena.h"
#include "host/core/cpu_context.h"
#include "host/core/guest_heap.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "host/core/memory_layout.h"
#include "host/platform/vm.h"
#include "tests/support/fresh_process.h"
#include "tests/support/switches.h"
#include "tests/support/guest_layout.h"
#include "tests/support/xbe_builder.h"

using namespace test_title;

TEST(MemoryLayout, LoadsTheTitleAndPublishesItsRanges) {
    const GuestMemory& m = test_guest_layout();
    ASSERT_NE(guest_memory_base, nullptr);
    EXPECT_EQ(m.base, guest_memory_base);
    EXPECT_EQ(guest_ram_size, kGuestRamSize);
    EXPECT_EQ(std::memcmp(guest_ptr(0x10000), "XBEH", 4), 0);
    EXPECT_EQ(load8(kTextVa + 5), 35);
    EXPECT_EQ(load8(kDataVa), 0x5A);
    // The first byte past the section's raw data, which the image does not supply and which must
    // therefore read as zero.
    EXPECT_EQ(load8(kDataVa + kDataRaw), 0);  // BSS tail
    EXPECT_EQ(g_code_range_lo, kTextVa);
    EXPECT_EQ(g_code_range_hi, kTextVa + kTextSize);
    EXPECT_EQ(m.image_lo, kTextVa);
    EXPECT_EQ(m.image_hi, kDataVa + kDataSize);
    EXPECT_EQ(m.kernel_thunk_va, kThunkVa);
    EXPECT_EQ(m.kernel_thunk_count, kThunkCount);
    EXPECT_EQ(std::u16string(m.title_name), u"Talvero Test Cup");
    EXPECT_EQ(m.toolkit, 0x700000u);
    EXPECT_EQ(m.stack_base, 0x780000u);
    // The heap begins 8 MiB above the stack's base, at 0xF80000.
    EXPECT_EQ(m.heap_start, 0x780000u + 8 * 1024 * 1024);
}

TEST(MemoryLayout, MainThreadTibAndTlsBlock) {
    // In a process shared with other tests this one passes without checking anything, because they
    // may already have moved esp or changed the block.
    if (!in_process_of_its_own()) return;  // the main thread's stack and TIB as the layout leaves them
    const GuestMemory& m = test_guest_layout();
    const GuestVa tk = m.toolkit, tib = 0x4000;
    EXPECT_EQ(cpu.fs_base, tib);
    EXPECT_EQ(cpu.esp, m.stack_base + m.stack_size - 16);
    // All ones marks the end of the exception handler chain in an x86 Windows thread block.
    EXPECT_EQ(load32(tib + 0x00), 0xFFFFFFFFu);
    EXPECT_EQ(load32(tib + 0x04), tk + 0x70044);  // end of the 0x44-byte TLS block
    EXPECT_EQ(load32(tib + 0x08), m.stack_base);
    // The block holds its own address, so code can turn an fs-relative access into a plain
    // pointer.
    EXPECT_EQ(load32(tib + 0x18), tib);
    EXPECT_EQ(load32(tib + 0x20), tk + 0x61000);
    EXPECT_EQ(load32(tib + 0x28), tk + 0x60000);
    // Following offset 0x28 of the block and then offset 0x28 of what it points at leads back to
    // the toolkit's start.
    EXPECT_EQ(load32(tk + 0x60028), tk);
    EXPECT_EQ(m.tls_size, 0x44u);
    EXPECT_EQ(m.tls_template_va, tk + 0x70000);
    EXPECT_EQ(load32(tk + 0x70000), tk + 0x70200);  // first dword points at the zeroed area
    EXPECT_EQ(load8(tk + 0x70004), 0xA4);           // the template after it
    EXPECT_EQ(load8(tk + 0x70030), 0);              // zero fill
}

TEST(MemoryLayout, RamReadsBackThroughEveryMirror) {
    const GuestMemory& m = test_guest_layout();
    store32(0x123450, 0xC0FFEE11);
    // k counts from 1 because multiple 0 is the RAM itself, so mirror k sits at index k - 1.
    for (uint32_t k = 1; k <= kRamMirrorCount; ++k) {
        ASSERT_NE(m.mirrors[k - 1], nullptr) << k;
        EXPECT_EQ(load32(k * kGuestRamSize + 0x123450), 0xC0FFEE11u) << k;
    }
    // The other direction, at the far edge: the last dword of the 28th mirror, 0x73FFFFFC, must
    // land in the last dword of RAM.
    store32(28 * kGuestRamSize + 0x3FFFFFC, 0x5EED);
    EXPECT_EQ(load32(0x3FFFFFC), 0x5EEDu);
}

TEST(MemoryLayout, ContiguousWindowAndTiledAliasShareTheirBytes) {
    const GuestMemory& m = test_guest_layout();
    ASSERT_NE(m.contig_view, nullptr);
    ASSERT_NE(m.tiled_view, nullptr);
    // The two windows pair up by offset, here 0xABCDE0 in both. The second pair writes through the
    // alias and reads through the window, close to the end of the 64 MiB.
    store32(0x80ABCDE0, 0x12345678);
    EXPECT_EQ(load32(0xF0ABCDE0), 0x12345678u);
    store32(0xF3FFFFF8, 0x9ABCDEF0);
    EXPECT_EQ(load32(0x83FFFFF8), 0x9ABCDEF0u);
    // The check pattern was written and the kept word restored.
    EXPECT_NE(load32(0x80001000), 0xA5C30F17u);
}

TEST(MemoryLayout, DeviceAperturesAreZeroedAndBounded) {
    const GuestMemory& m = test_guest_layout();
    ASSERT_NE(m.nv2a, nullptr);
    ASSERT_NE(m.mcpx, nullptr);
    ASSERT_NE(m.flash, nullptr);
    EXPECT_EQ(nv2a_register_ptr(0), guest_ptr(0xFD000000));
    EXPECT_EQ(nv2a_register_ptr(0xFFFFFC), guest_ptr(0xFDFFFFFC));
    // A register is four bytes wide: 0xFFFFFC ends exactly at the 16 MiB limit, while 0xFFFFFD
    // would run one byte past it. The offset 0xFFFFFFFF catches a bounds check whose 32-bit sum
    // wraps round to a small number.
    EXPECT_EQ(nv2a_register_ptr(0xFFFFFD), nullptr);
    EXPECT_EQ(nv2a_register_ptr(0xFFFFFFFF), nullptr);
    EXPECT_EQ(load32(0xFF0FFFFC), 0u);
    store32(0xFEC00130, 7);
    EXPECT_EQ(load32(0xFEC00130), 7u);
}

TEST(MemoryLayout, FakeKernelPageIsNeverHandedOutByTheArena) {
    test_guest_layout();
    // Offset 0x3C of a DOS header holds the offset of the PE header, here 0x80.
    EXPECT_EQ(load32(kKernelPageVa + 0x3C), 0x80u);
    // The map has one entry for each 4096-byte page of the contiguous window, and a value other
    // than zero marks the page as taken.
    EXPECT_NE(contig_page_map()[(kKernelPageVa - kContigWindowVa) / 4096].load(), 0);
    // 32 pages from the lowest free page would cover the kernel page; the block goes after it.
    const GuestVa va = contig_alloc_any(32 * 4096, 4096);
    ASSERT_NE(va, 0u);
    EXPECT_TRUE(va + 32 * 4096 <= kKernelPageVa || va > kKernelPageVa) << std::hex << va;
    // The header word is read again to show that the allocation did not overwrite the page.
    EXPECT_EQ(load32(kKernelPageVa + 0x3C), 0x80u);
}

TEST(MemoryLayout, EverythingUnmappedInTheWindowIsHeldWithoutAccess) {
    const GuestMemory& m = test_guest_layout();
    EXPECT_EQ(vm_window_base(), m.base);
    // va is 64 bits wide because the guard row starts at 4 GiB, past what a guest address can
    // hold.
    struct Case { uint64_t va; VmState state; VmKind kind; } cases[] = {
        {0x00000000, VmState::Committed, VmKind::Shared},
        {0x74000000, VmState::Reserved, VmKind::Reservation},   // above the mirrors
        {0x84000000, VmState::Reserved, VmKind::Reservation},   // past the contiguous window
        {0xF0000000, VmState::Committed, VmKind::Shared},
        {0xFD000000, VmState::Committed, VmKind::Private},
        {0xFF100000, VmState::Reserved, VmKind::Reservation},   // above the flash aperture
        {0x100000000, VmState::Reserved, VmKind::Reservation},  // the guard
    };
    for (const auto& c : cases) {
        VmRegion r;
        ASSERT_TRUE(vm_query(m.base + c.va, &r)) << std::hex << c.va;
        EXPECT_EQ(r.state, c.state) << std::hex << c.va;
        EXPECT_EQ(r.kind, c.kind) << std::hex << c.va;
        if (c.state == VmState::Reserved) {
            EXPECT_EQ(r.prot, VmProt::None);
        }
    }
    VmRegion r;
    // The first byte after the window belongs to no region, so the query itself must fail.
    EXPECT_FALSE(vm_query(m.base + kVmWindowSize, &r));
}

TEST(MemoryLayout, ThreadTibCopiesTheMainTibAndTheTlsTemplate) {
    test_guest_layout();
    const GuestVa tib = thread_tib_create();
    ASSERT_NE(tib, 0u);
    EXPECT_GE(tib, guest_memory_state().heap_start);
    // The thread's TLS copy starts 64 bytes into the allocation and is 0x44 bytes long, like the
    // main thread's.
    const GuestVa tls = tib + 64, end = tls + 0x44;
    EXPECT_EQ(load32(tib + 0x00), 0xFFFFFFFFu);
    EXPECT_EQ(load32(tib + 0x04), end);
    EXPECT_EQ(load32(tib + 0x20), load32(0x4000 + 0x20));
    // The first dword is set for each copy: it points at the zeroed area right after this block,
    // not at the main thread's area. The template's bytes follow from offset 4.
    EXPECT_EQ(load32(tls), end);
    EXPECT_EQ(load8(tls + 4), 0xA4);
    EXPECT_EQ(load32(end + 60), 0u);
    EXPECT_NE(thread_tib_create(), tib);
}

TEST(MemoryLayout, SecondInitIsRefused) {
    test_guest_layout();
    const auto image = test_title_image();
    // Zero means refused, and the layout from the first call must stay in force.
    EXPECT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 0);
    EXPECT_TRUE(memory_layout_ready());
}

// The cases below lay out a different image, so each runs in a fresh process of its own.
class MemoryLayoutFresh : public ::testing::Test {
protected:
    // The threadsafe style runs the test binary again for the child, so the child does not inherit
    // a layout that an earlier test mapped in this process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exit code 1 is the good outcome here: the oversized TLS block was refused and neither the window
// nor the base pointer was set. A child that exits with 0 fails the test.
TEST_F(MemoryLayoutFresh, BadImageFailsBeforeAnythingIsMapped) {
    EXPECT_EXIT(
        {
            const auto image = XbeBuilder().tls(0, 0, 0x20000).build();
            const int ok = xbox_MemoryLayoutInit(image.data(), image.size());
            std::_Exit(!ok && vm_window_base() == nullptr && guest_memory_base == nullptr ? 1 : 0);
        },
        ::testing::ExitedWithCode(1), "ERROR: the TLS block of .* does not fit");
}

// The child exits with 2 when the layout could not be built, 1 when something was left after the
// shutdown and 0 when all of it is gone.
TEST_F(MemoryLayoutFresh, ShutdownReleasesTheWindow) {
    EXPECT_EXIT(
        {
            const auto image = test_title_image();
            if (!xbox_MemoryLayoutInit(image.data(), image.size())) std::_Exit(2);
            xbox_MemoryLayoutShutdown();
            std::_Exit(vm_window_base() == nullptr && guest_memory_base == nullptr && !memory_layout_ready() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "xbox_MemoryLayoutShutdown: released");
}

TEST(GuestWindowVm, CommitProtectAndDecommitInsideTheWindow) {
    const GuestMemory& m = test_guest_layout();
    uint8_t* p = m.base + 0x90000000;
    VmRegion r;
    ASSERT_TRUE(vm_commit(p, 0x3000));
    store32(0x90001000, 0x1234);
    ASSERT_TRUE(vm_protect(p + 0x1000, 0x1000, VmProt::Read));
    ASSERT_TRUE(vm_query(p + 0x1800, &r));
    EXPECT_EQ(r.prot, VmProt::Read);
    // Protecting the middle page splits the committed range in three. A query from half way into
    // that page, at 0x1800, reports the page's start and its single-page size.
    EXPECT_EQ(r.base, p + 0x1000);
    EXPECT_EQ(r.size, 0x1000u);
    EXPECT_EQ(load32(0x90001000), 0x1234u);
    ASSERT_TRUE(vm_query(p + 0x2000, &r));
    EXPECT_EQ(r.prot, VmProt::ReadWrite);
    ASSERT_TRUE(vm_decommit(p, 0x3000));
    ASSERT_TRUE(vm_query(p + 0x1000, &r));
    EXPECT_EQ(r.state, VmState::Reserved);
    ASSERT_TRUE(vm_commit(p, 0x3000));
    EXPECT_EQ(load32(0x90001000), 0u);  // decommitted contents are gone
    // Nothing outside the window is touched.
    EXPECT_FALSE(vm_commit(m.base + kVmWindowSize, 0x1000));
    EXPECT_FALSE(vm_commit(m.base - 0x1000, 0x1000));
    // Puts the range back to reserved, as the test found it.
    vm_decommit(p, 0x3000);
}

TEST_F(MemoryLayoutFresh, TrapNullMakesGuestPageZeroNoAccess) {
    // The switch has to be set before the layout is first built, which is why this runs in a
    // child. The size of exactly 4096 shows that only page 0 lost its access, and the page at
    // 0x4000, where the main thread's block lives, stays writable.
    const auto page_zero_trapped = [] {
        switch_set("ZUZAZE_TRAP_NULL", "1");
        const GuestMemory& m = test_guest_layout();
        VmRegion r;
        return vm_query(m.base, &r) && r.prot == VmProt::None && r.size == 4096 &&
               vm_query(m.base + 0x4000, &r) && r.prot == VmProt::ReadWrite;
    };
    EXPECT_EXIT(std::_Exit(page_zero_trapped() ? 0 : 1), ::testing::ExitedWithCode(0),
                "guest page 0 is PAGE_NOACCESS");
}
