#pragma once
// What the sound library's tests share: the real guest layout with the audio processor started
// (trapped register window, frame thread on SDL's dummy driver, WAV dump in a fresh folder),
// calls made as title code makes them to routines that pop their own arguments, title-side
// records at fixed scratch addresses, and a reading of the WAV dump.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "host/core/guest_types.h"
#include "tests/support/guest_calls.h"
#include "tests/support/wait_until.h"

namespace sound_rig {

// Title-side records (free guest RAM).
inline constexpr GuestVa kDesc = 0x00210000;     // 24-byte buffer description
inline constexpr GuestVa kFormat = 0x00210040;   // wave format
inline constexpr GuestVa kOut = 0x00210080;      // out words: +0, +4, +8, +12
inline constexpr GuestVa kBins = 0x002100C0;     // mix-bin list {count, pairs}
inline constexpr GuestVa kPairs = 0x00210100;    // up to 32 pairs
inline constexpr GuestVa kEntries = 0x00210200;  // notification entries
inline constexpr GuestVa kEvents = 0x00210400;   // 56 event handles, as the title keeps them
inline constexpr uint32_t kEventCount = 56;

// The library gives the six speaker bins 18 dB of headroom (room for eight full-scale voices
// in one bin): what a voice puts in a speaker bin reaches the output at an eighth.
inline constexpr double kSpeakerBinGain = 1.0 / 8;

// Starts the layout and the audio processor with its thread and WAV dump; the engine waits
// for the library to start it. Without the dispatch gate the frame thread runs the library's
// interrupt routine itself; with it, the gate's holder takes it at its safe points.
void bring_up(bool gate = false);
// The layout with no audio processor behind the register window: the window is plain memory
// at 0, so the library's probe finds nothing.
void no_audio_processor();
// Stops the audio processor, puts the library back as the console starts it, forgets the
// interrupt vectors and the switches and removes the WAV dump's folder.
void bring_down();

// Every test of the library leaves the process as it found it.
class SoundLibTest : public ::testing::Test {
protected:
    void TearDown() override { bring_down(); }
};
template <class Param>
class SoundLibParamTest : public SoundLibTest, public ::testing::WithParamInterface<Param> {};
// The library's device (created by the first call).
GuestVa device();

struct Wave {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
};
// The wave format at `at` (any alignment) and the description at kDesc of a buffer of `bytes`
// in the format at `format`.
void put_format(GuestVa at, const Wave& w);
void put_description(uint32_t flags, uint32_t bytes, GuestVa format);
// A buffer of `bytes` in that format (description flags as the title's buffer voices); 0 and
// the result in *result when the library refuses.
GuestVa buffer(const Wave& w, uint32_t bytes, uint32_t* result = nullptr);
// Copies bytes into the buffer through a lock of the whole buffer.
void fill(GuestVa buffer, const void* data, uint32_t bytes);
// Bins 0..n-1 with these volumes, through the mix-bin routine (SndLibSetMixBins or
// SndLibSetMixBinVolumes).
uint32_t bins(GuestVa routine, GuestVa buffer, std::initializer_list<int32_t> volumes);
uint32_t status(GuestVa buffer);
uint32_t play_cursor(GuestVa buffer);
// The 56 events of the title's table, automatic reset; the title's poll of them (time-out 0):
// the index of the lowest signalled one, or -1.
void make_events();
int poll_events();

// Audio produced since the engine started, in milliseconds; waits until there is this much
// (failing the test when it does not come), with `pause` between two looks.
double audio_ms();
void wait_audio(double ms, void (*pause)() = wait_pause);
// From now on the frame thread keeps a clock the test moves and feeds no audio device (the WAV
// dump still gets every frame): step_audio makes at least `ms` more of audio, one period of the
// frame thread at a time, and returns once it is made. A busy machine cannot make the device
// run dry or the test fall behind the play cursor: only the test moves time.
void audio_on_test_clock();
void step_audio(double ms);
// Closes the WAV dump and returns its frames (left, right, ...).
std::vector<int16_t> wav_frames();

// 16-bit samples of a sine of amplitude a (full scale 1).
std::vector<int16_t> sine(uint32_t frames, double frequency, double rate, double a);
// Frequency by the rising zero crossings and amplitude (peak of the RMS) of one channel over
// frames [from, from + count); the first frame where it is louder than 0.01.
double frequency(const std::vector<int16_t>& w, int channel, size_t from, size_t count);
double amplitude(const std::vector<int16_t>& w, int channel, size_t from, size_t count);
size_t onset(const std::vector<int16_t>& w, int channel);

}  // namespace sound_rig
