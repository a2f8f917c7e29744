/*
 * Routes register reads and writes of a device record by offset: the block table yields the block
 * that holds the offset, and that block's handler gets the offset relative to its base. Interrupt
 * status registers clear the bits written as 1, and the PMC summary is rebuilt after changes to
 * the blocks that feed it. The two overlay functions fetch the attached device themselves and take
 * its overlay lock, while the register handlers take no lock.
 */
#include "host/gpu/nv2a_reg_blocks.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {
// Attaching stores with release and the getter loads with acquire, so a thread that sees the
// pointer also sees what was written to the record before it was attached. Nothing here frees the
// record.
std::atomic<Nv2aDevice*> g_device{nullptr};

// Blocks without a model use this pair, which makes them behave like an offset outside the table:
// reads give 0 and writes vanish.
uint32_t read_zero(Nv2aDevice&, uint32_t, uint32_t) { return 0; }
void write_ignore(Nv2aDevice&, uint32_t, uint32_t, uint32_t) {}

// The PMC summary bits follow the enabled pending bits of the blocks below it.
void update_irq(Nv2aDevice& d) {
    auto bit = [](uint32_t status, uint32_t enable, uint32_t b) { return (status & enable) ? b : 0u; };
    // Bits 8, 12 and 24 are rebuilt from scratch and the others keep their value. With pcrtc_intr
    // and pcrtc_enable both 1, bit 24 is set; once either is 0 it goes away.
    d.pmc_intr = (d.pmc_intr & ~((1u << 8) | (1u << 12) | (1u << 24))) | bit(d.pfifo_intr, d.pfifo_enable, 1u << 8) |
                 bit(d.pgraph_intr, d.pgraph_enable, 1u << 12) | bit(d.pcrtc_intr, d.pcrtc_enable, 1u << 24);
}

uint32_t pmc_read(Nv2aDevice& d, uint32_t off, uint32_t) {
    switch (off) {
    case 0x000: return 0x02A000A3;
    case 0x100: return d.pmc_intr;
    case 0x140: return d.pmc_enable;
    default: return 0;
    }
}
void pmc_write(Nv2aDevice& d, uint32_t off, uint32_t v, uint32_t) {
    // Clearing a summary bit here does not last while its block still has an enabled pending bit:
    // update_irq below sets it again, so the source must be cleared in its own block.
    if (off == 0x100) d.pmc_intr &= ~v;
    else if (off == 0x140) d.pmc_enable = v;
    else return;
    update_irq(d);
}

uint32_t pbus_read(Nv2aDevice& d, uint32_t off, uint32_t) {
    if (off == 0x800 || off == 0x804 || off == 0x808) return d.pbus_id[(off - 0x800) / 4];
    return 0;
}
void pbus_write(Nv2aDevice& d, uint32_t off, uint32_t v, uint32_t) {
    if (off == 0x804) d.pbus_id[1] = v;
}

uint32_t pfifo_read(Nv2aDevice& d, uint32_t off, uint32_t) {
    if (off == 0x100) return d.pfifo_intr;
    if (off == 0x140) return d.pfifo_enable;
    // Cells are indexed by the byte offset itself, not by offset / 4; the array has as many words
    // as the block has bytes, so an offset from the dispatcher fits.
    return d.pfifo_cells[off];
}
void pfifo_write(Nv2aDevice& d, uint32_t off, uint32_t v, uint32_t) {
    if (off == 0x100) d.pfifo_intr &= ~v;
    else if (off == 0x140) d.pfifo_enable = v;
    else {
        d.pfifo_cells[off] = v;
        // Plain cells do not feed the interrupt summary, so the update is skipped.
        return;
    }
    update_irq(d);
}

uint32_t pvideo_read(Nv2aDevice& d, uint32_t off, uint32_t) { return d.pvideo_cells[off]; }
void pvideo_write(Nv2aDevice& d, uint32_t off, uint32_t v, uint32_t) {
    // 0x704 acts as a command: bit 0 clears the whole word at 0x700, and the register itself holds
    // 0 afterwards whatever was written.
    if (off == 0x704) {
        if (v & 1) d.pvideo_cells[0x700] = 0;
        d.pvideo_cells[0x704] = 0;
        return;
    }
    d.pvideo_cells[off] = v;
}

uint32_t ptimer_read(Nv2aDevice& d, uint32_t off, uint32_t) {
    switch (off) {
    case 0x100: return d.ptimer_intr;
    case 0x140: return d.ptimer_enable;
    case 0x200: return d.ptimer_numerator;
    case 0x210: return d.ptimer_denominator;
    // The time is split over two registers, 27 low bits here and the next 29 at 0x410: a time of
    // 0x8000001 reads as 0x20 here and 1 there. Each read samples the clock anew.
    case 0x400: return static_cast<uint32_t>((ptimer_time_now(d) & 0x7FFFFFF) << 5);
    case 0x410: return static_cast<uint32_t>((ptimer_time_now(d) >> 27) & 0x1FFFFFFF);
    default: return 0;
    }
}
void ptimer_write(Nv2aDevice& d, uint32_t off, uint32_t v, uint32_t) {
    switch (off) {
    case 0x100: d.ptimer_intr &= ~v; update_irq(d); break;
    case 0x140: d.ptimer_enable = v; update_irq(d); break;
    case 0x200: d.ptimer_numerator = v; break;
    case 0x210: d.ptimer_denominator = v; break;
    case 0x420: d.ptimer_alarm = v; break;
    default: break;
    }
}

uint32_t pfb_read(Nv2aDevice& d, uint32_t off, uint32_t) {
    if (off == 0x20C) return d.memory_size ? *d.memory_size : 0;
    // Reads as 0 whatever was written, so a poll for a bit to clear ends at once.
    if (off == 0x410) return 0;
    return d.pfb_cells[off];
}
void pfb_write(Nv2aDevice& d, uint32_t off, uint32_t v, uint32_t) { d.pfb_cells[off] = v; }

uint32_t pgraph_read(Nv2aDevice& d, uint32_t off, uint32_t) { return d.pgraph_cells[off]; }
void pgraph_write(Nv2aDevice& d, uint32_t off, uint32_t v, uint32_t) { d.pgraph_cells[off] = v; }

uint32_t pcrtc_read(Nv2aDevice& d, uint32_t off, uint32_t) {
    switch (off) {
    case 0x100: return d.pcrtc_intr;
    case 0x140: return d.pcrtc_enable;
    case 0x800: return d.pcrtc_start;
    // Every read advances the counter, so code that polls for a change sees one.
    case 0x808: return d.pcrtc_read_counter++;
    default: return 0;
    }
}
void pcrtc_write(Nv2aDevice& d, uint32_t off, uint32_t v, uint32_t) {
    switch (off) {
    case 0x100: d.pcrtc_intr &= ~v; update_irq(d); break;
    case 0x140: d.pcrtc_enable = v; update_irq(d); break;
    case 0x800: d.pcrtc_start = v & 0x7FFFFFF; break;
    default: break;
    }
}

// The position in kOffsets is the index into ramdac_regs, so both must keep the same order and
// length.
int ramdac_index(uint32_t off) {
    static constexpr uint32_t kOffsets[8] = {0x600, 0x800, 0x808, 0x810, 0x818, 0x820, 0x828, 0x838};
    for (int i = 0; i < 8; ++i)
        if (kOffsets[i] == off) return i;
    return -1;
}
uint32_t pramdac_read(Nv2aDevice& d, uint32_t off, uint32_t) {
    switch (off) {
    case 0x500: return d.nvpll;
    case 0x504: return d.mpll;
    case 0x508: return d.vpll;
    case 0x514: return 0xE8000000;
    default: {
        const int i = ramdac_index(off);
        return i >= 0 ? d.ramdac_regs[i] : 0;
    }
    }
}
void pramdac_write(Nv2aDevice& d, uint32_t off, uint32_t v, uint32_t) {
    switch (off) {
    case 0x500: {
        d.nvpll = v;
        const uint64_t m = v & 0xFF, n = (v >> 8) & 0xFF, p = (v >> 16) & 7;
        // For v = 0x00011C01, m is 1, n is 28 and p is 1, which gives 28 * 16666666 / 2 =
        // 233333324 Hz. A zero m gives 0 Hz instead of a division by zero, and the timer then
        // reads 0.
        d.core_clock_hz = m ? n * 16666666ull / (1ull << p) / m : 0;
        break;
    }
    case 0x504: d.mpll = v; break;
    case 0x508: d.vpll = v; break;
    default: {
        const int i = ramdac_index(off);
        if (i >= 0) d.ramdac_regs[i] = v;
    }
    }
}

const Nv2aRegisterBlock kBlocks[] = {
    {"PMC", 0x000000, 0x1000, pmc_read, pmc_write},
    {"PBUS", 0x001000, 0x1000, pbus_read, pbus_write},
    {"PFIFO", 0x002000, 0x2000, pfifo_read, pfifo_write},
    {"PFIFO_CACHE", 0x003000, 0x1000, read_zero, write_ignore},
    {"PRMA", 0x007000, 0x1000, read_zero, write_ignore},
    {"PVIDEO", 0x008000, 0x1000, pvideo_read, pvideo_write},
    {"PTIMER", 0x009000, 0x1000, ptimer_read, ptimer_write},
    {"PCOUNTER", 0x00A000, 0x1000, read_zero, write_ignore},
    {"PVPE", 0x00B000, 0x1000, read_zero, write_ignore},
    {"PTV", 0x00D000, 0x1000, read_zero, write_ignore},
    {"PRMFB", 0x0A0000, 0x20000, read_zero, write_ignore},
    {"PRMVIO", 0x0C0000, 0x1000, read_zero, write_ignore},
    {"PFB", 0x100000, 0x1000, pfb_read, pfb_write},
    {"PSTRAPS", 0x101000, 0x1000, read_zero, write_ignore},
    {"PGRAPH", 0x400000, 0x2000, pgraph_read, pgraph_write},
    {"PCRTC", 0x600000, 0x1000, pcrtc_read, pcrtc_write},
    {"PRMCIO", 0x601000, 0x1000, read_zero, write_ignore},
    {"PRAMDAC", 0x680000, 0x1000, pramdac_read, pramdac_write},
    {"PRMDIO", 0x681000, 0x1000, read_zero, write_ignore},
    {"USER", 0x800000, 0x800000, read_zero, write_ignore},
};

// The first match wins, which matters where ranges overlap: 0x3214 lies in both PFIFO and
// PFIFO_CACHE and goes to PFIFO as 0x1214.
const Nv2aRegisterBlock* block_for(uint32_t offset) {
    for (const Nv2aRegisterBlock& b : kBlocks)
        if (offset >= b.base && offset - b.base < b.size) return &b;
    return nullptr;
}
}  // namespace

Nv2aDevice* nv2a_device_get() { return g_device.load(std::memory_order_acquire); }
void nv2a_device_attach(Nv2aDevice* device) { g_device.store(device, std::memory_order_release); }

uint32_t nv2a_reg_read(Nv2aDevice& d, uint32_t offset, uint32_t size) {
    const Nv2aRegisterBlock* b = block_for(offset);
    return b ? b->read(d, offset - b->base, size) : 0;
}

void nv2a_reg_write(Nv2aDevice& d, uint32_t offset, uint32_t value, uint32_t size) {
    if (const Nv2aRegisterBlock* b = block_for(offset)) b->write(d, offset - b->base, value, size);
}

void pvideo_buffer_release(uint32_t buffer) {
    Nv2aDevice* d = nv2a_device_get();
    if (!d || buffer >= 2) return;
    std::unique_lock lock(d->overlay_lock);
    // Buffer 0 clears bit 0 and buffer 1 clears bit 4. The exclusive lock keeps
    // pvideo_read_registers from copying in the middle.
    d->pvideo_cells[0x700] &= ~(1u << (4 * buffer));
}

bool pvideo_read_registers(uint32_t out[1024]) {
    Nv2aDevice* d = nv2a_device_get();
    if (!d) return false;
    std::shared_lock lock(d->overlay_lock);
    // Word i sits at cell 4 * i because cells are indexed by byte offset; the last one read is
    // 4092, inside the 0x1000 cells.
    for (uint32_t i = 0; i < 1024; ++i) out[i] = d->pvideo_cells[4 * i];
    return true;
}

uint64_t muldiv64(uint64_t a, uint64_t b, uint64_t c) {
    if (c == 0) return 0;
    // The product is formed in 128 bits. When it does not fit in 64, the division is done in
    // double and keeps about 53 significant bits: nanoseconds times 233333324 Hz get there after
    // some 79 seconds.
    unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    if (p >> 64 == 0) return static_cast<uint64_t>(p) / c;
    return static_cast<uint64_t>(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c));
}

uint64_t ptimer_time_now(const Nv2aDevice& d) {
    // A zero numerator, the value of a fresh record, stops the timer at 0. Otherwise host
    // nanoseconds become core clock ticks, which are then scaled by denominator / numerator.
    if (d.ptimer_numerator == 0) return 0;
    const uint64_t ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
    return muldiv64(muldiv64(ns, d.core_clock_hz, 1'000'000'000ull), d.ptimer_denominator, d.ptimer_numerator);
}
