#pragma once
// The APU frame thread: the device's clock. Once the title starts the voice engine it produces
// frames of 32 stereo samples, hands every 8th frame's block of 256 to the host output, and
// advances the sample counter with its interrupt. It paces itself on the output's queue.
#include <cstdint>
#include <mutex>

#include "host/devices/apu_state.h"

inline constexpr int64_t kApuPeriodUs = 5333;  // 256 frames at 48 kHz, as the device counts it

void apu_thread(void* state);
// Chooses the output (queued, else the fallback) and opens the WAV dump; state lock held.
void audio_output_init(MCPXAPUState* s);
// Microseconds to wait before the next frame at time `now` (0: go on).
int64_t apu_pacing_wait(MCPXAPUState* s, int64_t now);
// One iteration after pacing: doorbells, the frame of its class, the counter and its
// interrupt. `lock` holds the state lock.
ApuFrameClass apu_frame_step(MCPXAPUState* s, ApuMixBins* bins, int64_t now, std::unique_lock<std::mutex>& lock);
void apu_output_block(MCPXAPUState* s, std::unique_lock<std::mutex>& lock);

// Mutes the device output at once (the overlays); never touches the WAV dump.
void audio_output_mute(int mute);

// The monotonic clock of the frame thread, in microseconds.
int64_t apu_clock_us();
const ApuOutputOps* apu_default_output();
// The voice engine the frame thread runs for processed frames, and its start-up.
using ApuVoiceProcessorFn = void (*)(MCPXAPUState* s, ApuMixBins* bins);
ApuVoiceProcessorFn apu_default_voice_processor();
void apu_voice_processor_init();
