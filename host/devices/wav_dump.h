#pragma once
// The WAV dump of the audio output: 48 kHz stereo 16-bit frames, the header rewritten every
// second of audio so a file cut short by a crash stays valid up to its last rewrite.
#include <cstdint>
#include <mutex>

inline constexpr uint32_t kWavHeaderBytes = 44;
inline constexpr uint64_t kWavRewriteFrames = 48000;

// Opens the dump; seconds above 0 cap it. 0 for an empty path, a dump already open or a file
// that cannot be created.
int wav_dump_open(const char* path, double seconds);
void wav_dump_write(const int16_t* frames, int count);
// Finishes the file under the lock (exit handler).
void wav_dump_close();
// 1 when no dump is open or it was finished, 0 when the lock was not had within `ms`.
int wav_dump_close_timed(int ms);
bool wav_dump_is_open();
std::mutex& wav_dump_lock();

// The 44-byte header for `frames` frames of data.
void wav_header(uint8_t out[kWavHeaderBytes], uint64_t frames);
// The cap in frames for a seconds value: 0 (none) unless it is a finite positive number whose
// frame count fits.
uint64_t wav_cap_frames(double seconds);
