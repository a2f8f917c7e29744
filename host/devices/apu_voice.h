#pragma once
// The APU voice engine: per processed frame it walks the three voice lists and renders every
// active voice into the 32 mix bins: envelopes, pitch, sample fetch from guest memory through
// a resampler (or a mix bin as source), filter, HRTF for 3D voices and ramped gains.
#include <cstdint>

#include "host/devices/apu_state.h"

// --- processing ---
void apu_voice_processor(MCPXAPUState* s, ApuMixBins* bins);
void apu_voice_process(MCPXAPUState* s, ApuMixBins* bins, uint32_t voice);

// Where an envelope's fields lie in the voice record.
struct ApuEnvelope {
    int state_shift;        // in +84
    int counter_shift;      // in +52
    uint32_t level_offset;  // bits 24-31 of it
    uint32_t times;         // attack 0-11, delay 12-23
    uint32_t times2;        // decay 0-11, hold 12-23, sustain 24-31
    uint32_t release;       // bits 0-11
    bool amplitude;
};
extern const ApuEnvelope kApuAmpEnvelope;
extern const ApuEnvelope kApuPitchEnvelope;
float apu_envelope_step(MCPXAPUState* s, uint32_t voice, const ApuEnvelope& env);

// --- sample fetch ---
// Frames delivered into out (left, right pairs), or -1 when the voice is paused, switched off
// or cannot be played.
int apu_voice_fetch(MCPXAPUState* s, uint32_t voice, float (*out)[2], int n);
// The published IMA ADPCM step and index tables.
extern const int16_t kImaStepTable[89];
extern const int8_t kImaIndexTable[8];
// One interleaved IMA ADPCM block into 16-bit frames; frames per channel, 0 when too short.
int adpcm_decode_block(int16_t* out, const uint8_t* in, int length, int channels);
// The same with only frames 0 to frames - 1 decoded for certain (the rest of the block's count
// is still returned).
int adpcm_decode_frames(int16_t* out, const uint8_t* in, int length, int channels, int frames);
uint8_t* apu_voice_mem(MCPXAPUState* s, uint32_t voice, uint32_t bus);
// Copies bytes page by page; bytes outside guest memory read as 0. False when any was outside.
bool apu_voice_read(MCPXAPUState* s, uint32_t voice, uint32_t bus, uint8_t* dst, uint32_t length);
// The bus address of byte offset x of a non-stream buffer, through APU_SGE_TABLE.
uint32_t apu_sge_translate(MCPXAPUState* s, uint32_t x);
int apu_page_copy_swap(MCPXAPUState* s, uint32_t voice, uint32_t bus);
int apu_adpcm_bad_header(MCPXAPUState* s, uint32_t voice, uint32_t first, uint32_t last);

// --- resamplers ---
inline constexpr int kApuSincTable = 4098;
inline constexpr int kApuMaxFetch = 130;
inline constexpr int kApuSincRing = 64;
// One call's output frames laid out for the sinc taps: each channel of the ring's 64 frames
// from the call's start (oldest first) followed by the frames fetched, and for each output
// frame its fractional position and the fetched frames pushed before it, so that its window
// of ring positions 0-63 starts at entry pushed[j]. Eight entries past the frames are 0.
inline constexpr int kApuSincHistory = kApuSincRing + kApuMaxFetch + 8;
struct ApuSincWindows {
    float channel[2][kApuSincHistory];
    float pos[kApuFrameSamples];
    int32_t pushed[kApuFrameSamples];
    int count;
};
void apu_resampler_init();
bool apu_resampler_linear();
const float* apu_sinc_table();
double bessel_i0(double x);
int apu_resample_sinc(MCPXAPUState* s, uint32_t voice, float (*out)[2], int n, float c);
int apu_resample_linear(MCPXAPUState* s, uint32_t voice, float (*out)[2], int n, float c);

// --- diagnostics of voices ---
struct ApuVoiceDiag {
    float rate = 0, env = 0;
    uint16_t volume[8] = {};
    uint8_t bin[8] = {};
};
bool apu_voice_dump_on(uint32_t voice);
void apu_dump_init();
void apu_voice_stats_add(MCPXAPUState* s, uint32_t voice, const float (*frames)[2], int count, uint32_t first_address,
                         uint32_t format);
void apu_voice_note(uint32_t voice, const ApuVoiceDiag& d);
void apu_voice_stats_print();
void apu_voice_positions_log(MCPXAPUState* s);
void apu_ring_track(MCPXAPUState* s, uint32_t voice, uint32_t m0, const float (*frames)[2], int count);
uint64_t apu_ring_hash(MCPXAPUState* s, uint32_t base_offset, uint32_t offset, uint32_t length);
void apu_ring_stats_print();
// Whether the voice has a ring tracker.
bool apu_ring_tracked(uint32_t voice);
// Forgets the voice statistics, the ring trackers and their second counts: a new device's
// diagnostics start from its own first frame.
void apu_voice_diag_reset();
// Lets the voice engine's warnings be logged again up to their limit: a new device's first
// faults are each reported.
void apu_voice_lines_reset();
// The diagnostics after each processed frame's voices (positions, statistics, rings).
void apu_voice_frame_diag(MCPXAPUState* s);
// Process-wide counters of the fetch.
struct ApuFetchCounters {
    uint32_t bad_headers = 0;
    uint32_t page_switches = 0;
    uint32_t bad_blocks = 0;
};
ApuFetchCounters& apu_fetch_counters();
