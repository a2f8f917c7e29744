#pragma once
// The push-buffer walker: reads the NV2A command words the title's graphics library writes
// into guest memory, follows jumps, calls and returns, and hands every method to the
// executor.
#include <cstdint>

// DMA walk from the current position up to `put` (the raw DMA_PUT value). A flip that starts a
// hold of the flip pacing ends the walk right after it, so the frames queued behind it wait for
// their own vertical blanks; true when the walk ended there, before `put` (DMA_GET and
// pb_cursor() then name the word after the flip).
bool pb_walk_dma(uint32_t put);
// Something other than the walker moved DMA_GET: continue from there.
void pb_resync_to_get(uint32_t get);
// Segment walk over [start, end), both contiguous-window addresses (physical | 0x80000000).
void pb_walk_segment(uint32_t start, uint32_t end);
// Walks a called segment for the segment walk; returns the words walked.
uint32_t pb_walk_call(uint32_t start, uint32_t end);

int pb_walk_mode_dma();
int pb_exec_enabled();
int pb_in_call();
void pb_inventory_count(uint32_t subchannel, uint32_t method);
void pb_report();

struct PbCounters {
    uint32_t words = 0, unrecognised = 0, jumps = 0, calls = 0, walks = 0, bad_targets = 0;
};
const PbCounters& pb_counters();

struct PbInventoryRow {
    uint32_t method = 0, subchannel = 0, count = 0;
};
uint32_t pb_inventory_rows();
const PbInventoryRow* pb_inventory_row(uint32_t i);

uint32_t pb_cursor();
// Back to the power-on state (tests and benchmarks).
void pb_walker_reset();
