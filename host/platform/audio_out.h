#pragma once
// The host audio output: one SDL audio device at 48 kHz, stereo, signed 16-bit, fed from a
// ring of buffers that the device's callback consumes in order.
//
// Queued mode (the preferred one): N + 1 buffers of B frames; a full buffer is queued unless N
// are queued already, in which case it is dropped and the next frames overwrite it. The queue
// level, the frames played and the underruns all come from the ring.
// Fallback mode (when queued mode cannot start): four buffers of 2,048 frames written one
// period of 256 frames at a time; a writer starting a buffer that is still queued waits for it
// up to 50 ms, then overwrites it.
#include <cstdint>

// Buffer frames B (ZUZAZE_AUDIO_BUF_SAMPLES, 128-4096, default 512) and count N
// (ZUZAZE_AUDIO_BUF_COUNT, 2-8, default 8).
int audio_out_buffer_samples_setting();
int audio_out_buffer_count_setting();

// The buffer switches (ZUZAZE_AUDIO_BUF_SAMPLES 128..4096, ZUZAZE_AUDIO_BUF_COUNT 2..8), handed in
// by the program before the output opens.
struct AudioOutConfig {
    int buffer_samples = 512;
    int buffer_count = 8;
};
void audio_out_configure(const AudioOutConfig& config);

// Queued mode.
bool audio_out_init();
bool audio_out_active();
// 1 when every full buffer was queued; 0 when inactive or a full buffer was dropped.
int audio_out_submit(const int16_t* frames, int count);
// Frames waiting: queued buffers x B + the fill of the buffer being filled; counts underruns.
int audio_out_queued_samples();
uint64_t audio_out_samples_played();
uint32_t audio_out_underrun_count();
// The queue may run dry now without it counting as an underrun.
void audio_out_note_idle();
int audio_out_buffer_count();
int audio_out_buffer_samples();
// Zeroes what the device plays from now on (the WAV dump is not touched).
void audio_out_set_muted(bool muted);

// Fallback mode.
bool audio_out_fallback_open();
bool audio_out_fallback_active();
// Why the last attempt to open a device failed ("" when none has).
const char* audio_out_error();
// Appends 256 frames; unlock/relock release the caller's lock while it waits for a buffer.
void audio_out_fallback_write(const int16_t* frames, void (*unlock)(void*), void (*relock)(void*), void* ctx);

// Frames the device callback has taken from buffers (not the silence it played when starved).
uint64_t audio_out_frames_consumed();
// Buffers handed to the device so far (queued mode: those not dropped).
uint64_t audio_out_buffers_submitted();
// Test seams: queued mode refuses to start, so the fallback is used; the device stops or
// resumes taking buffers.
void audio_out_force_fallback(bool on);
void audio_out_pause(bool paused);
// Closes the device (its thread has left the callback when this returns) and puts the output
// back as the process started: no device open, counters at zero, no forced fallback. SDL's audio
// stays started for the process (host/platform/sdl_start.h). Whoever submits to it has stopped.
void audio_out_close();
