/*
 * Checks the register blocks at two levels: reads and writes dispatched by address to a device
 * passed in, and overlay routines that work on the globally attached device. Tests that need a
 * device build their own on the heap and inspect its cells and interrupt fields directly. The
 * attached pointer is shared between tests, so it has to be null again when a test ends.
 */
#include <gtest/gtest.h>

#include <memory>

#include "host/gpu/nv2a_reg_blocks.h"

namespace {

TEST(Nv2aRegisterBlocks, OverlayRoutinesWithoutADevice) {
    ASSERT_EQ(nv2a_device_get(), nullptr);
    uint32_t out[1024];
    out[0] = 0xDEADBEEF;
    EXPECT_FALSE(pvideo_read_registers(out));
    EXPECT_EQ(out[0], 0xDEADBEEFu);
    pvideo_buffer_release(0);  // nothing to do, nothing to crash
}

TEST(Nv2aRegisterBlocks, DispatchAndHandlers) {
    auto d = std::make_unique<Nv2aDevice>();
    const uint32_t mem = 64u << 20;
    d->memory_size = &mem;
    // 0x3000 lies in PFIFO (cell 0x1000), which comes before PFIFO_CACHE in the table.
    nv2a_reg_write(*d, 0x3000, 0x55, 4);
    EXPECT_EQ(d->pfifo_cells[0x1000], 0x55u);
    EXPECT_EQ(nv2a_reg_read(*d, 0x3000, 4), 0x55u);
    EXPECT_EQ(nv2a_reg_read(*d, 0x000000, 4), 0x02A000A3u);
    EXPECT_EQ(nv2a_reg_read(*d, 0x10020C, 4), mem);
    EXPECT_EQ(nv2a_reg_read(*d, 0x00E000, 4), 0u);  // no row covers it

    // Write-1-to-clear of the PMC summary is recomputed from the blocks below it.
    nv2a_reg_write(*d, 0x002140, 1, 4);
    // Raised behind the dispatcher's back, so the summary is stale until the next enable write
    // recomputes it. Bit 0x100 then holds until 0x002100 clears the source.
    d->pfifo_intr = 1;
    nv2a_reg_write(*d, 0x002140, 1, 4);
    EXPECT_EQ(d->pmc_intr & 0x100, 0x100u);
    nv2a_reg_write(*d, 0x000100, 0x100, 4);
    EXPECT_EQ(d->pmc_intr & 0x100, 0x100u);
    nv2a_reg_write(*d, 0x002100, 1, 4);
    EXPECT_EQ(d->pmc_intr & 0x100, 0u);

    nv2a_reg_write(*d, 0x600800, 0xF8001000, 4);
    EXPECT_EQ(nv2a_reg_read(*d, 0x600800, 4), 0x00001000u);
    EXPECT_EQ(nv2a_reg_read(*d, 0x600808, 4), 0u);
    EXPECT_EQ(nv2a_reg_read(*d, 0x600808, 4), 1u);

    d->pvideo_cells[0x700] = 0x11;
    nv2a_reg_write(*d, 0x008704, 1, 4);
    EXPECT_EQ(d->pvideo_cells[0x700], 0u);
    EXPECT_EQ(d->pvideo_cells[0x704], 0u);
}

TEST(Nv2aRegisterBlocks, TimerRunsOnlyOnceProgrammed) {
    auto d = std::make_unique<Nv2aDevice>();
    EXPECT_EQ(ptimer_time_now(*d), 0u);
    nv2a_reg_write(*d, 0x009200, 1, 4);  // numerator
    nv2a_reg_write(*d, 0x009210, 1, 4);  // denominator
    EXPECT_EQ(ptimer_time_now(*d), 0u);  // no core clock yet
    // 16666666 Hz * 14 / 1, shifted by 0, gives 233333324 Hz.
    nv2a_reg_write(*d, 0x680500, (0u << 16) | (14u << 8) | 1u, 4);  // N 14, M 1, P 0
    EXPECT_EQ(d->core_clock_hz, 14ull * 16666666ull);
    EXPECT_GT(ptimer_time_now(*d), 0u);
}

TEST(Nv2aRegisterBlocks, MulDivKeepsPrecisionAndSurvivesOverflow) {
    // The exact quotient is about 233333325.63, so the result is truncated, not rounded.
    EXPECT_EQ(muldiv64(1'000'000'007ull, 233'333'324ull, 1'000'000'000ull), 233'333'325ull);
    // The product is 2^72, too wide for 64 bits, yet the quotient 2^52 fits.
    const uint64_t big = muldiv64(1ull << 62, 1ull << 10, 1ull << 20);
    EXPECT_EQ(big, 1ull << 52);
}

TEST(Nv2aRegisterBlocks, OverlayRoutinesWithADevice) {
    auto d = std::make_unique<Nv2aDevice>();
    d->pvideo_cells[0x700] = 0x11;
    d->pvideo_cells[4] = 9;
    nv2a_device_attach(d.get());
    pvideo_buffer_release(1);
    EXPECT_EQ(d->pvideo_cells[0x700], 0x1u);
    uint32_t out[1024];
    EXPECT_TRUE(pvideo_read_registers(out));
    // Cells are indexed by byte offset and out by word, so cell 4 lands in out[1].
    EXPECT_EQ(out[1], 9u);
    EXPECT_EQ(out[0x700 / 4], 0x1u);
    // Detach before d is destroyed, or the global pointer would dangle into later tests.
    nv2a_device_attach(nullptr);
}

}  // namespace
