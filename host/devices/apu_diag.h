#pragma once
// Optional statistics of the audio path, written to the main log; none of them changes the
// audio.
#include <cstdint>

#include "host/devices/apu_state.h"

// ZUZAZE_APU_TRACE or ZUZAZE_AUDIO_HOST on.
bool apu_host_trace_on();
// After every submission to the queued output.
void apu_host_stats(MCPXAPUState* s, int samples, int accepted, int queued);
void apu_host_stats_reset();
// Forgets the output, interrupt and mix-bin statistics, the first submit's line too: a new
// device's diagnostics start from its own first block.
void apu_diag_reset();
// Trap spells and the [APU-IRQ] line, once per frame-thread iteration.
void apu_frame_stats(MCPXAPUState* s, ApuFrameClass cls, int64_t now);
// Peaks of the bins of one processed frame and the clipped flag of its first sample.
void apu_bin_stats(const ApuMixBins* bins, bool clipped);
