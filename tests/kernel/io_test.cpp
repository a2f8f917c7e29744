// The Io and Ob exports as the title calls them.
#include <gtest/gtest.h>

#include <string>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/kernel/file_object.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/xbox_paths.h"
#include "tests/kernel/file_test_fixture.h"
#include "tests/kernel/kernel_fixture.h"

using file_test::object_string;
using kernel_test::call_ordinal;
using kernel_test::guest_scratch;

namespace {


// Size of the latest heap request, which lets a test see how many bytes an export asked for.
uint32_t g_last_alloc = 0;
GuestVa g_next = 0x02000000;
// Bump allocator that rounds g_next up to the alignment, a non-zero power of two: 0x02000038 with
// alignment 16 gives 0x02000040. Nothing is given back and g_next is not reset between tests, so
// later blocks do not overlap earlier ones.
GuestVa recording_alloc(uint32_t size, uint32_t align) {
    g_last_alloc = size;
    const GuestVa va = (g_next + align - 1) & ~(align - 1);
    g_next = va + size;
    return va;
}

class IoExports : public ::testing::Test {
protected:
    // The link table outlives a test, so it is emptied both here and in TearDown; otherwise
    // leftover names would collide or use up room in the table.
    void SetUp() override {
        kernel_test::install_all_imports();
        symbolic_links_clear();
        g_kernel_hooks.heap_alloc = recording_alloc;
    }
    void TearDown() override { symbolic_links_clear(); }
    // Goes through the export's ordinal as the title would, and hands back the status left in eax.
    uint32_t link(const std::string& name, const std::string& target) {
        return call_ordinal(KernelExport::IoCreateSymbolicLink, {object_string(name), object_string(target)}).eax;
    }
    uint32_t unlink(const std::string& name) { return call_ordinal(KernelExport::IoDeleteSymbolicLink, {object_string(name)}).eax; }
};

TEST_F(IoExports, SymbolicLinksCollideFillUpAndAreDeletedOnce) {
    EXPECT_EQ(link("\\??\\D:", "\\Device\\CdRom0"), 0u);
    // A second link of the same name is refused and the first target stays in place.
    EXPECT_EQ(link("\\??\\D:", "\\Device\\Elsewhere"), kStatusObjectNameCollision);
    EXPECT_EQ(symbolic_link_target("\\??\\D:"), "\\Device\\CdRom0");
    EXPECT_EQ(unlink("\\??\\D:"), 0u);
    EXPECT_EQ(unlink("\\??\\D:"), kStatusObjectNameNotFound);

    // The table is empty again here, so exactly kSymbolicLinkCount links fit. Deleting L7 then
    // frees the one place that the refused name needs.
    for (int i = 0; i < kSymbolicLinkCount; ++i) ASSERT_EQ(link("\\??\\L" + std::to_string(i), "t"), 0u) << i;
    EXPECT_EQ(link("\\??\\one-too-many", "t"), kStatusInsufficientResources);
    EXPECT_EQ(unlink("\\??\\L7"), 0u);
    EXPECT_EQ(link("\\??\\one-too-many", "t"), 0u);

    EXPECT_EQ(call_ordinal(KernelExport::IoCreateSymbolicLink, {0, object_string("t")}).eax, kStatusInvalidParameter);
    EXPECT_EQ(link("", "t"), kStatusInvalidParameter);
}

TEST_F(IoExports, LongLinkNamesKeepTheirFirst63Characters) {
    const std::string name(70, 'n');
    ASSERT_EQ(link(name, "\\Device\\CdRom0"), 0u);
    // A 70-character name is stored cut to 63, so looking up the 63-character prefix finds it.
    EXPECT_EQ(symbolic_link_target(name.substr(0, 63).c_str()), "\\Device\\CdRom0");
}

TEST_F(IoExports, QueryOfALinkNeedsRoomForTheTerminator) {
    const GuestVa buffer = guest_scratch(32), returned = guest_scratch(4);
    // The target \Device\CdRom0 has 14 characters and needs 15 bytes with its terminator. A
    // maximum of 14 is therefore too small, yet the returned length is 14 in both cases because it
    // leaves the terminator out.
    for (uint16_t maximum : {14, 15}) {
        const GuestVa target = guest_scratch(8);
        // The string descriptor takes 8 bytes: length at +0, maximum length at +2 and buffer
        // address at +4.
        store16(target + 2, maximum);
        store32(target + 4, buffer);
        const uint32_t st = call_ordinal(KernelExport::NtQuerySymbolicLinkObject, {kSymbolicLinkHandle, target, returned}).eax;
        EXPECT_EQ(load32(returned), 14u);
        if (maximum == 14) {
            EXPECT_EQ(st, kStatusBufferTooSmall);
        } else {
            EXPECT_EQ(st, 0u);
            EXPECT_EQ(load16(target), 14u);
            EXPECT_STREQ(reinterpret_cast<const char*>(guest_ptr(buffer)), "\\Device\\CdRom0");
        }
    }
}

TEST_F(IoExports, DeviceObjectsAndIrpsAreZeroedHeapBlocks) {
    const GuestVa out = guest_scratch(4);
    // The extension directly follows the 56-byte object. With 16 bytes of extension the request is
    // 72 bytes and the pointer at +24 is dev + 56; with none, the request is 56 bytes and that
    // pointer is zero.
    for (uint32_t extension : {0u, 16u}) {
        ASSERT_EQ(call_ordinal(KernelExport::IoCreateDevice, {0xD0D0, extension, 0, 0x22, 0, out}).eax, 0u);
        const GuestVa dev = load32(out);
        EXPECT_EQ(g_last_alloc, 56 + extension);
        EXPECT_EQ(load16(dev + 2), 56u);
        EXPECT_EQ(load32(dev + 4), 1u);
        EXPECT_EQ(load32(dev + 8), 0xD0D0u);
        EXPECT_EQ(load32(dev + 24), extension ? dev + 56 : 0u);
        EXPECT_EQ(load8(dev + 28), 0x22);
        EXPECT_EQ(load8(dev + 29), 1);
    }
    EXPECT_EQ(call_ordinal(KernelExport::IoCreateDevice, {0, 0, 0, 0, 0, 0}).eax, kStatusInvalidParameter);
    EXPECT_NE(call_ordinal(KernelExport::IoAllocateIrp, {2, 0}).eax, 0u);
    EXPECT_EQ(g_last_alloc, 104u);
}

TEST_F(IoExports, ObjectManagerAnswers) {
    const GuestVa out = guest_scratch(4);
    EXPECT_EQ(call_ordinal(247, {object_string("\\Device\\Harddisk0"), 0, 0, 0, out}).eax, kStatusObjectNameNotFound);
    // A failed lookup leaves zero in the output word, so no stale handle can be picked up from it.
    EXPECT_EQ(load32(out), 0u);
    EXPECT_EQ(call_ordinal(203, {out, 0}).eax, 0u);
    EXPECT_EQ(load32(out), kSymbolicLinkHandle);
    EXPECT_EQ(call_ordinal(188, {out, 0}).eax, 0u);
    EXPECT_EQ(load32(out), kDirectoryObjectHandle);
    const GuestVa word = kernel_data_base() + 0x540;
    // The export returns the address of a word in the kernel data area, and that word holds its
    // own address, so following it leads back to the same place.
    EXPECT_EQ(call_ordinal(240, {}).eax, word);
    EXPECT_EQ(load32(word), word);
    EXPECT_EQ(call_ordinal(74, {0, 0}).eax, 0xC0000010u);
}

}  // namespace
