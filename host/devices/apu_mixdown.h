#pragma once
// The mixdown of the 32 mix bins to stereo (the DSP stage is a passthrough) and the
// acknowledgement of DSP doorbells, which the title's sound library expects to be taken.
#include "host/devices/apu_state.h"

void apu_mixdown(MCPXAPUState* s, const ApuMixBins* bins);
void apu_dsp_init(MCPXAPUState* s);
void apu_dsp_doorbell_ack(MCPXAPUState* s);

// The mixdown's switches, read once.
struct ApuMixdownConfig {
    bool all_bins;
    bool legacy;
    float gain;
};
const ApuMixdownConfig& apu_mixdown_config();
// The soft clip of one channel: unchanged up to the knee at 0.85, then a tanh shoulder to 1.
float apu_soft_clip(float x);
