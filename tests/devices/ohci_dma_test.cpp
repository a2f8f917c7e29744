#include "host/devices/ohci_dma.h"
#include "tests/support/log_capture.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/core/bus_address.h"

namespace {

// Memory-class queries of the test's own: sets of addresses and fixed ranges.
std::set<uint32_t> g_heap, g_identity, g_contiguous;
uint32_t g_high_water = 0x00400000;
const BusMemoryQueries kFake = {
    [](uint32_t a) { return g_heap.count(a) ? 1 : 0; },
    [](uint32_t a) { return g_identity.count(a) ? 1 : 0; },
    [](uint32_t a) { return g_contiguous.count(a) ? 1 : 0; },
    [](uint32_t a) { return a >> 12 == 0x26 ? 1 : 0; },  // one arena page in use
    [] { return g_high_water; },
    [] { return GuestVa{0x00011000}; },  // code
    [] { return GuestVa{0x00020000}; },
    [] { return GuestVa{0x00011000}; },  // image
    [] { return GuestVa{0x00030000}; },
    [] { return GuestVa{0x00300000}; },  // main stack
    [] { return GuestVa{0x00380000}; },
};

// Each test starts with no page kept, as after a controller reset, and with the fake's memory
// classes as first declared, whatever a test before changed.
class OhciDmaResolve : public testing::Test {
protected:
    void SetUp() override {
        ohci_dma_forget();
        g_heap.clear();
        g_identity.clear();
        g_contiguous.clear();
        g_high_water = 0x00400000;
    }
    void TearDown() override { bus_memory_queries_override(nullptr); }
};

TEST_F(OhciDmaResolve, RulesInOrder) {
    bus_memory_queries_override(&kFake);
    struct Case {
        const char* rule;
        uint32_t address;
        GuestVa want;
    };
    g_heap = {0x00101010, 0x00012000};
    g_identity = {0x00102020};
    g_contiguous = {0x00103030, 0x00104000};
    g_identity.insert(0x00104000);  // identity comes before contiguous
    const Case cases[] = {
        {"1 heap page handed out as itself", 0x00101010, 0x00101010},
        {"1 before the code rule", 0x00012000, 0x00012000},
        {"2 title image handed out as itself", 0x00102020, 0x00102020},
        {"2 before 3", 0x00104000, 0x00104000},
        {"3 contiguous granule", 0x00103030, 0x80103030},
        {"4 code range below the high water", 0x00015000, 0x80015000},
        {"5 image range outside the code", 0x00025000, 0x00025000},
        // An arena page is the window's copy even inside the image (it used to be the image).
        {"arena page in the image", 0x00026010, 0x80026010},
        // The stack is handed out as itself (below the high water it used to be the window).
        {"main stack", 0x00300010, 0x00300010},
        {"6 zero", 0, 0},
        {"7 at or above the high water", 0x00400000, 0x00400000},
        {"7 far above", 0x03F00000, 0x03F00000},
        {"8 otherwise", 0x00200000, 0x80200000},
    };
    for (const Case& c : cases) EXPECT_EQ(ohci_dma_resolve(c.address), c.want) << c.rule;
    g_high_water = 0x00014000;  // the code rule needs the address below the high water
    EXPECT_EQ(ohci_dma_resolve(0x00016000), 0x00016000u) << "5 once 4 does not apply";
    bus_memory_queries_override(nullptr);
}

// A page keeps its first resolution even when the memory classes later say otherwise (a heap
// block freed and its page handed out as contiguous memory); the change is told at most 8 times.
TEST_F(OhciDmaResolve, FirstResolutionOfAPageIsKept) {
    bus_memory_queries_override(&kFake);
    g_high_water = 0x00400000;
    for (uint32_t i = 0; i < 10; ++i) g_heap.insert(0x00200000 + 0x1000 * i + 0x10);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(ohci_dma_resolve(0x00200010 + 0x1000 * i), 0x00200010 + 0x1000 * i);
    g_heap.clear();
    log_capture_begin();
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(ohci_dma_resolve(0x00200000 + 0x1000 * i + 0x24), 0x00200024 + 0x1000 * i) << i;
    std::string log = log_capture_end();
    EXPECT_NE(log.find("[usb] [OHCI] DMA page 00200000 now resolves to 80200000; keeping 00200000 (first use)\n"),
              std::string::npos)
        << log;
    size_t lines = 0;
    for (size_t at = log.find("now resolves"); at != std::string::npos; at = log.find("now resolves", at + 1)) ++lines;
    EXPECT_EQ(lines, 8u);
    bus_memory_queries_override(nullptr);
}

TEST_F(OhciDmaResolve, TableOf512PagesThenFreshResolutions) {
    bus_memory_queries_override(&kFake);
    g_high_water = 0x00400000;
    for (uint32_t i = 0; i < 600; ++i) ohci_dma_resolve(0x01000000 + 0x1000 * i);  // above the high water: A
    g_high_water = 0x04000000;                                                    // now rule 8: A + 0x80000000
    EXPECT_EQ(ohci_dma_resolve(0x01000000 + 0x1000 * 511 + 4), 0x01000000 + 0x1000 * 511 + 4);
    EXPECT_EQ(ohci_dma_resolve(0x01000000 + 0x1000 * 512 + 4), 0x81000000 + 0x1000 * 512 + 4);
    bus_memory_queries_override(nullptr);
}

}  // namespace
