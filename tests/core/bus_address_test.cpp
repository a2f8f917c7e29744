// The bus-address rule that turns what the GPU, the audio processor and the USB controllers are
// handed into guest addresses: one table of address classes in the rule's order, and the
// guest's own queries reading the contiguous arena's page map.
#include <gtest/gtest.h>

#include <set>

#include "host/core/bus_address.h"
#include "host/core/contig_arena.h"
#include "tests/support/fresh_process.h"
#include "tests/support/guest_window.h"

namespace {

// A guest of the test's own: image 0x10000..0x300000 with its code below 0x100000, the main
// stack 0x300000..0x700000, the arena grown to 8 MB with the pages of 1-2 MB in use.
std::set<uint32_t> g_heap = {0x00900010, 0x00180010}, g_identity = {0x00250040, 0x00100040},
                   g_contiguous = {0x00500080, 0x00280080};
const BusMemoryQueries kFake = {
    [](uint32_t a) { return g_heap.count(a) ? 1 : 0; },
    [](uint32_t a) { return g_identity.count(a) ? 1 : 0; },
    [](uint32_t a) { return g_contiguous.count(a) ? 1 : 0; },
    [](uint32_t a) { return a < 0x1000 || (a >= 0x00100000 && a < 0x00200000) ? 1 : 0; },
    [] { return uint32_t{0x00800000}; },
    [] { return GuestVa{0x00011000}; },
    [] { return GuestVa{0x00100000}; },
    [] { return GuestVa{0x00010000}; },
    [] { return GuestVa{0x00300000}; },
    [] { return GuestVa{0x00300000}; },
    [] { return GuestVa{0x00700000}; },
};

TEST(BusAddress, EveryClassInTheRulesOrder) {
    bus_memory_queries_override(&kFake);
    struct Case {
        const char* what;
        uint32_t bus;
        GuestVa guest;
        BusClass why;
    };
    const Case cases[] = {
        {"zero: page 0 of the arena is always in use", 0, 0x80000000, BusClass::kContigPage},
        {"heap block handed out as itself", 0x00900010, 0x00900010, BusClass::kHeapPhysical},
        {"heap before an arena page", 0x00180010, 0x00180010, BusClass::kHeapPhysical},
        {"image granule handed out as itself", 0x00250040, 0x00250040, BusClass::kImageGranule},
        {"image granule before an arena page", 0x00100040, 0x00100040, BusClass::kImageGranule},
        {"window granule", 0x00500080, 0x80500080, BusClass::kContigGranule},
        {"window granule inside the image", 0x00280080, 0x80280080, BusClass::kContigGranule},
        {"arena page over the image's data", 0x00180000, 0x80180000, BusClass::kContigPage},
        {"the title's code below the high water", 0x00020000, 0x80020000, BusClass::kCode},
        {"the image's data", 0x00280000, 0x00280000, BusClass::kImage},
        {"the main stack, below the high water", 0x00400000, 0x00400000, BusClass::kStack},
        {"RAM below the high water", 0x00780000, 0x80780000, BusClass::kBelowHighWater},
        {"RAM at the high water", 0x00800000, 0x00800000, BusClass::kAboveHighWater},
        {"the last byte of RAM", 0x03FFFFFF, 0x03FFFFFF, BusClass::kAboveHighWater},
        {"a RAM mirror", 0x04180000, 0x04180000, BusClass::kAboveHighWater},
        {"the contiguous window itself", 0x80180000, 0x80180000, BusClass::kAboveHighWater},
        {"the NV2A aperture", 0xFD000000, 0xFD000000, BusClass::kAboveHighWater},
        {"the MCPX aperture", 0xFE800000, 0xFE800000, BusClass::kAboveHighWater},
        {"out of range", 0xFFFFFFFF, 0xFFFFFFFF, BusClass::kAboveHighWater},
    };
    for (const Case& c : cases) {
        const BusResolution r = bus_resolve(c.bus);
        EXPECT_EQ(r.guest, c.guest) << c.what;
        EXPECT_EQ(r.why, c.why) << c.what;
        EXPECT_EQ(bus_to_guest(c.bus), c.guest) << c.what;
    }
    bus_memory_queries_override(nullptr);
}

// The graphics library turns window addresses into offsets itself, so nothing but the arena's
// page map tells its blocks from RAM; page numbers past the window are not looked up.
TEST(BusAddress, TheGuestQueriesReadTheArenasPageMap) {
    if (!in_process_of_its_own()) return;  // it empties the process's arena
    test_guest_window();
    contig_arena().reset(false, false, 0, 0);
    const GuestVa block = contig_alloc_any(0x2000, 0x1000);
    ASSERT_NE(block, 0u);
    const uint32_t offset = block - 0x80000000u;
    EXPECT_EQ(bus_to_guest(offset + 0x1FFC), block + 0x1FFC);
    EXPECT_EQ(bus_resolve(offset + 0x2000).why, BusClass::kAboveHighWater);
    EXPECT_EQ(bus_to_guest(0), 0x80000000u);
    EXPECT_EQ(bus_to_guest(0xFFFFF000), 0xFFFFF000u);
}

}  // namespace
