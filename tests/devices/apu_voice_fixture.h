#pragma once
// The title's side of the voice engine for tests: voices set up with plain method writes
// through the trapped window, sample data in guest RAM mapped through APU_SGE_TABLE pages or
// stream SGE entries, the frame thread on SDL's dummy driver and the WAV dump read back.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/devices/apu_state.h"

namespace voice_rig {

inline constexpr uint32_t kSampleBus = 0x00400000;  // sample data, 1 MB
inline constexpr uint32_t kStreamBus = 0x00600000;  // stream packets

// Starts the device with its thread, the dummy driver and a WAV dump in a fresh folder;
// the voice array and tables are placed; the engine is not started yet.
MCPXAPUState* start_device();
// A method through the trapped method window, as the sound library writes it.
void method(uint32_t m, uint32_t data);

// Bytes at a bus address in guest RAM.
void put_bytes(uint32_t bus, const void* data, uint32_t length);
// Maps [base_offset, base_offset + length) of the SGE space to RAM at `bus` page by page.
void map_pages(uint32_t base_offset, uint32_t bus, uint32_t length);

struct Voice {
    uint32_t number = 100;
    uint32_t format = 0x50000000;  // +4: 16-bit PCM in two-byte containers, mono
    uint32_t base = 0;             // +32 buffer base offset
    uint32_t end = 0;              // +92 end offset
    uint32_t loop = 0;             // +36 loop offset
    int16_t pitch = 0;
    uint32_t amp_times = 0;        // +8: attack, delay, pitch-envelope depth
    uint32_t amp_times2 = 0;       // +12: decay, hold, sustain
    uint32_t pitch_times = 0, pitch_times2 = 0;
    uint32_t release = 0;          // +108
    uint32_t misc = 0;             // +24: pitch release, filter mode
    uint32_t filter0 = 0, filter1 = 0;
    uint32_t bins = 0x00000020;    // slot 0 -> bin 0, slot 1 -> bin 1, slots 2-5 -> bin 0
    uint32_t volumes[3] = {0x000F000F, 0xFFFFFFFF, 0xFFFFFFFF};  // slots 0, 1 loud; 2-7 silent
    uint32_t hrtf_entry = 0xFFFF;
    uint32_t on_states = 0;        // bits 24-31 of the voice-on data: envelope states
};
// Writes the voice record with methods and switches it on at the head of list 1.
void voice_on(const Voice& v);

// SECTL bits 3-4 through the window.
void start_engine();
// Waits until the engine has produced this much audio since it started.
void wait_until_audio(int milliseconds);
// Lets the frame thread produce `milliseconds` of audio in all, closes the dump and returns
// its frames (left, right, ...).
std::vector<int16_t> run_and_read(int milliseconds);

// 16-bit samples of a sine.
std::vector<int16_t> sine16(int frames, double frequency, double rate, double amplitude);
// Amplitude of `frequency` in samples [from, from + count) of one channel, by a single-bin
// DFT.
double tone_amplitude(const std::vector<int16_t>& frames, int channel, size_t from, size_t count, double frequency);
// The frequency in [lo, hi] (step 0.25 Hz) with the largest DFT magnitude.
double peak_frequency(const std::vector<int16_t>& frames, int channel, size_t from, size_t count, double lo, double hi);

}  // namespace voice_rig
