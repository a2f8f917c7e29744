// The extended VMA tracker over the real guest window: reservation rounding, commit and
// decommit, release rules, queries and the status codes of refused requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "host/core/core_config.h"
#include "host/core/ext_vma.h"
#include "host/core/guest_memory.h"
#include "tests/support/switches.h"
#include "tests/support/guest_layout.h"

namespace {

// The tracked region begins at the thirtieth RAM-sized step: 29 * 0x4000000 = 0x74000000. The
// tests derive their addresses from it, each test at an offset of its own.
constexpr GuestVa kStart = 29u * kGuestRamSize;  // 0x74000000
constexpr uint32_t kRw = 0x04;

// Each test gets a new tracker, so its records start empty, but all trackers work over the same
// guest window. Call results are read in two parts: a return of 1 means the tracker took the
// request, even when it refuses it, and the status tells success from refusal. The helpers expect
// 1, so requests the tracker declines with 0 must call it directly.
class ExtVmaTest : public ::testing::Test {
protected:
    std::unique_ptr<ExtVma> vma = std::make_unique<ExtVma>();
    void SetUp() override {
        test_guest_layout();
        vma->setup(guest_memory_base, kGuestRamSize, kStart, kUserSpaceEnd);
    }
    // allocate writes the rounded base and size back through its pointers; here they point at the
    // by-value parameters, so the caller sees the rounding only through out_base and out_size. The
    // status starts as a value no test expects, so a call that leaves it unwritten fails the
    // comparison.
    uint32_t alloc(uint32_t base, uint32_t size, uint32_t type, uint32_t* out_base = nullptr,
                   uint32_t* out_size = nullptr) {
        uint32_t status = 0xFFFFFFFF;
        EXPECT_EQ(vma->allocate(&base, &size, type, kRw, &status), 1);
        if (out_base) *out_base = base;
        if (out_size) *out_size = size;
        return status;
    }
    // Serves decommit as well as release, depending on type. The rounded base and size are
    // dropped, so tests that check them call free directly.
    uint32_t release(uint32_t base, uint32_t size, uint32_t type) {
        uint32_t status = 0xFFFFFFFF;
        EXPECT_EQ(vma->free(&base, &size, type, &status), 1);
        return status;
    }
    GuestMemoryBasicInformation query(uint32_t base) {
        GuestMemoryBasicInformation info{};
        EXPECT_EQ(vma->query(base, &info), 1);
        return info;
    }
};

}  // namespace

TEST_F(ExtVmaTest, ReservationRoundsBothEnds) {
    uint32_t base = 0, size = 0;
    // The base goes down to a 64 KB boundary, 0x12345 to 0x10000, and the end up to a page,
    // 0x15345 to 0x16000, which leaves 0x6000 bytes.
    EXPECT_EQ(alloc(kStart + 0x10000 + 0x2345, 0x3000, kMemReserve, &base, &size), kStatusSuccess);
    EXPECT_EQ(base, kStart + 0x10000);
    EXPECT_EQ(size, 0x6000u);  // up to (0x2345 + 0x3000) rounded to 4 KB
    const auto info = query(kStart + 0x10000);
    EXPECT_EQ(info.state, kMemReserve);
    EXPECT_EQ(info.region_size, 0x6000u);
    EXPECT_EQ(info.allocation_base, kStart + 0x10000);
    EXPECT_EQ(info.allocation_protect, kRw);
    // Reserved pages have no current protection; the requested one is kept in allocation_protect.
    EXPECT_EQ(info.protect, 0u);
    EXPECT_EQ(info.type, kMemPrivate);
}

TEST_F(ExtVmaTest, CommittingPartOfAReservationShowsInTheQuery) {
    const GuestVa r = kStart + 0x100000;
    ASSERT_EQ(alloc(r, 0x10000, kMemReserve), kStatusSuccess);
    uint32_t base = 0, size = 0;
    // A commit rounds to pages at both ends: 0x10 goes down to 0 and the end 0x2010 up to 0x3000.
    EXPECT_EQ(alloc(r + 0x10, 0x2000, kMemCommit, &base, &size), kStatusSuccess);
    EXPECT_EQ(base, r);
    EXPECT_EQ(size, 0x3000u);
    store32(r + 0x2FFC, 0xABCD);  // committed memory is usable
    auto info = query(r);
    EXPECT_EQ(info.state, kMemCommit);
    EXPECT_EQ(info.region_size, 0x3000u);
    EXPECT_EQ(info.protect, kRw);
    // A query's region ends where the state changes, so the rest of the reservation is 0x10000 -
    // 0x3000 = 0xD000 bytes.
    info = query(r + 0x3000);
    EXPECT_EQ(info.state, kMemReserve);
    EXPECT_EQ(info.region_size, 0xD000u);
    // Committing again keeps what the pages hold.
    EXPECT_EQ(alloc(r, 0x4000, kMemCommit), kStatusSuccess);
    EXPECT_EQ(load32(r + 0x2FFC), 0xABCDu);
    info = query(r + 0x10000);
    EXPECT_EQ(info.state, kMemFree);
    EXPECT_EQ(info.type, 0u);
}

TEST_F(ExtVmaTest, RefusedRequestsCarryTheirStatus) {
    const GuestVa r = kStart + 0x200000;
    ASSERT_EQ(alloc(r, 0x2000, kMemReserve | kMemCommit), kStatusSuccess);
    // The wrapping case ends at 0x7420F000 in 32 bits, below its own base, so an end check without
    // the carry would miss it. The last case begins on the reservation's second page and runs one
    // page beyond its end.
    struct Case { const char* what; uint32_t base, size, type, status; } cases[] = {
        {"inside the mirrors", kGuestRamSize * 3, 0x1000, kMemReserve, kStatusConflictingAddresses},
        {"zero size", r + 0x10000, 0, kMemReserve, kStatusInvalidParameter},
        {"neither commit nor reserve", r + 0x10000, 0x1000, 0x100000, kStatusInvalidParameter},
        {"past the region", kUserSpaceEnd - 0x1000, 0x2000, kMemReserve, kStatusInvalidParameter},
        {"size wrapping past 4 GB", r + 0x10000, 0xFFFFF000, kMemReserve, kStatusInvalidParameter},
        {"reserve over a reservation", r, 0x1000, kMemReserve, kStatusConflictingAddresses},
        {"commit of free pages", r + 0x20000, 0x1000, kMemCommit, kStatusConflictingAddresses},
        {"commit across two reservations", r + 0x1000, 0x2000, kMemCommit, kStatusConflictingAddresses},
    };
    for (const auto& c : cases) EXPECT_EQ(alloc(c.base, c.size, c.type), c.status) << c.what;
    uint32_t base = kGuestRamSize - 0x1000, size = 0x1000, status = 0;
    EXPECT_EQ(vma->allocate(&base, &size, kMemReserve, kRw, &status), 0);  // below RAM size: not ours
}

TEST_F(ExtVmaTest, ReleaseAndDecommitRules) {
    const GuestVa r = kStart + 0x300000;
    ASSERT_EQ(alloc(r, 0x4000, kMemReserve | kMemCommit), kStatusSuccess);
    store32(r + 0x1000, 0x77);
    EXPECT_EQ(release(r, 0x1000, kMemRelease), kStatusInvalidParameter);  // release takes size 0
    EXPECT_EQ(release(r + 0x1000, 0, kMemRelease), kStatusInvalidParameter);  // not the allocation base
    EXPECT_EQ(release(r, 0, 0x100), kStatusInvalidParameter);
    EXPECT_EQ(release(r + 0x10000, 0x1000, kMemDecommit), kStatusInvalidParameter);  // free page
    // The refused requests above must have left the pages committed and their contents untouched.
    EXPECT_EQ(query(r).state, kMemCommit);
    EXPECT_EQ(load32(r + 0x1000), 0x77u);

    // The range 0x1010 to 0x2010 touches two pages, so both are decommitted whole: base 0x1000,
    // size 0x2000.
    uint32_t base = r + 0x1010, size = 0x1000, status = 0;
    ASSERT_EQ(vma->free(&base, &size, kMemDecommit, &status), 1);
    EXPECT_EQ(status, kStatusSuccess);
    EXPECT_EQ(base, r + 0x1000);
    EXPECT_EQ(size, 0x2000u);
    // Decommitting discards the 0x77 stored above, while the pages stay reserved.
    EXPECT_EQ(load32(r + 0x1000), 0u);
    EXPECT_EQ(query(r + 0x1000).state, kMemReserve);

    // Size 0 releases the whole reservation, including its decommitted middle, and the call writes
    // back the full 0x4000.
    base = r;
    size = 0;
    ASSERT_EQ(vma->free(&base, &size, kMemRelease, &status), 1);
    EXPECT_EQ(status, kStatusSuccess);
    EXPECT_EQ(size, 0x4000u);
    EXPECT_EQ(query(r).state, kMemFree);
    EXPECT_EQ(alloc(r, 0x1000, kMemReserve), kStatusSuccess);
}

TEST_F(ExtVmaTest, QueriesOutsideTheTrackedRegion) {
    // Any address between the end of RAM and kStart is answered as one reserved block spanning
    // that whole gap.
    auto info = query(kGuestRamSize * 5);
    EXPECT_EQ(info.base_address, kGuestRamSize);
    EXPECT_EQ(info.region_size, kStart - kGuestRamSize);
    EXPECT_EQ(info.state, kMemReserve);
    // The fixture's region reaches kUserSpaceEnd, so a 1 MB region is set up here to leave space
    // above it to query.
    vma->setup(guest_memory_base, kGuestRamSize, kStart, kStart + 0x100000);
    info = query(kStart + 0x200000);
    EXPECT_EQ(info.base_address, kStart + 0x100000);
    EXPECT_EQ(info.region_size, kUserSpaceEnd - kStart - 0x100000);
    GuestMemoryBasicInformation none;
    EXPECT_EQ(vma->query(kUserSpaceEnd, &none), 0);
    EXPECT_EQ(vma->query(0x1000, &none), 0);
}

TEST(ExtVmaSwitch, OffUnlessAskedFor) {
    // The threadsafe style runs the death test in a newly executed process, and only that child
    // sets the switch.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Skipped when the run itself was started with the tracker on.
    if (!core_config().ext_vma) {
        uint32_t base = kStart, size = 0x1000, status = 0;
        EXPECT_EQ(ext_vma_allocate(&base, &size, kMemReserve, kRw, &status), 0);
        GuestMemoryBasicInformation info;
        EXPECT_EQ(ext_vma_query(kStart, &info), 0);
    }
    const auto enabled_by_switch = [] {
        switch_set("ZUZAZE_EXT_VMA", "1");
        test_guest_layout();
        uint32_t base = kStart + 0x12345, size = 0x1000, status = 1;
        const bool ok = ext_vma_enabled() && ext_vma().start() == kStart && ext_vma().end() == kUserSpaceEnd &&
                        ext_vma_allocate(&base, &size, kMemReserve | kMemCommit, kRw, &status) == 1 &&
                        status == 0 && base == kStart + 0x10000;
        // The committed range is 0x10000 to 0x14000, so this store lands inside it; a fault here
        // would end the child without exit code 0.
        if (ok) store32(kStart + 0x12000, 1);
        return ok;
    };
    // The range is 0xBFE0000 bytes, 191.875 MB, which the message gives as 191.
    EXPECT_EXIT(std::_Exit(enabled_by_switch() ? 0 : 1), ::testing::ExitedWithCode(0), "Extended VMA: reserved 191 MB at .*, guest 0x74000000..0x7FFE0000\n");
}
