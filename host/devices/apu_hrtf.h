#pragma once
// Head-related filter of the 3D voices (0-63): per ear a 31-tap FIR on that ear's channel,
// delayed by the interaural delay. Selecting an entry loads it as the voice's target and the
// filter glides to it sample by sample, so entry changes never click.
#include "host/devices/apu_state.h"

// Loads an entry as the target: the delay limited to +-42 frames, each ear's taps normalised
// to an absolute sum of 1 (all-zero taps stay zero).
void apu_hrtf_load(ApuHrtfState* h, const ApuHrtfEntry& entry, float delay);

// 32 stereo frames through the filter; in and out may be the same buffer.
void apu_hrtf_filter(ApuHrtfState* h, const float in[][2], float out[][2]);
