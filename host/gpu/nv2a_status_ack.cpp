/*
 * Clears the pending bits of a fixed table of status registers, writing only where one is set; the
 * hold form skips the write-back row, and the plain form is the same pass without a hold.
 */
#include "host/gpu/nv2a_status_ack.h"

#include <cstdint>

#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_aperture.h"

namespace {
struct AckRow {
    uint32_t offset, mask;
};
constexpr AckRow kAckTable[] = {
    {nv2a::kPfbWbc, 0x00010000}, {nv2a::kPmcIntr, 0xFFFFFFFF},    {nv2a::kPbusIntr, 0xFFFFFFFF},
    {nv2a::kPfifoIntr, 0xFFFFFFFF}, {nv2a::kPgraphIntr, 0xFFFFFFFF}, {nv2a::kPcrtcIntr, 0xFFFFFFFF},
};

}  // namespace

void nv2a_status_ack_poll(int hold) {
    const bool live = gpu_vblank_live();
    for (const AckRow& row : kAckTable) {
        if (hold && row.offset == nv2a::kPfbWbc) continue;
        uint32_t mask = row.mask;
        // A live vertical blank keeps its own bits: here the mask shrinks to 0xFEFFFFFF.
        if (live && row.offset == nv2a::kPmcIntr) mask &= ~(1u << 24);
        if (live && row.offset == nv2a::kPcrtcIntr) mask &= ~1u;
        if (nv2a_reg_load(row.offset) & mask) nv2a_reg_and(row.offset, ~mask);
    }
}

void nv2a_status_ack() { nv2a_status_ack_poll(0); }

size_t nv2a_status_ack_registers() { return sizeof(kAckTable) / sizeof(kAckTable[0]); }
