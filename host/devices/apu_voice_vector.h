#pragma once
// The voice engine's vector path (AVX2): the windowed-sinc resampler, the HRTF filter and the
// mix into the bins, each over eight sample frames at once. Every lane carries out the scalar
// path's IEEE operations in the scalar order (a sum over taps stays a sum over taps, in tap
// order, within one lane), so both paths give the same bits; the record's vector_voices flag
// chooses between them, set at creation when the processor has AVX2.
#include <cstdint>

#include "host/devices/apu_state.h"
#include "host/devices/apu_voice.h"

bool apu_voice_vector_available();

// The sinc resampler's output frames over the call's windows; g is the kernel's cutoff and
// [k0, k1] the ring positions with taps.
void apu_sinc_taps_vector(const ApuSincWindows& w, float g, int k0, int k1, const float* table, float (*out)[2]);

// apu_hrtf_filter's 32 frames (in and out may be the same buffer).
void apu_hrtf_filter_vector(ApuHrtfState* h, const float in[][2], float out[][2]);

// The state-variable filter's 32 samples of both channels at once (their cutoffs, resonances
// and gains already set), as filter_run in apu_voice.cpp does one.
void apu_filter_pair_vector(ApuFilterState filter[2], float (*x)[2]);

// bin[j] += (start + (j + 1) x step) x x[j] for the frame's 32 samples.
void apu_mix_ramp_vector(float* bin, const float* x, float start, float step);
