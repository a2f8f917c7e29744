#pragma once
// The voice engine's benchmark scene, shared by its benchmark and by the test that holds the
// vector path to the scalar one: up to 256 looping voices of mixed kinds over the plain test
// window (16-bit PCM and IMA ADPCM, mono and stereo, every third one filtered, HRTF on half of
// the 3D voices, pitches around 1:1), on a record without a thread or a host output.
#include <cstdint>
#include <memory>

#include "host/devices/apu_state.h"

// A fresh record with `voices` voices switched on, their records and sample data rewritten in
// guest memory (a scene built before is gone). Voice processing takes the path `vector` says.
std::unique_ptr<MCPXAPUState> apu_voice_scene(int voices, bool vector);

// One processed frame as the frame thread makes it: bins cleared, voices, mixdown into the
// record's output block, frame counter advanced.
void apu_voice_scene_frame(MCPXAPUState* s, ApuMixBins* bins);

// The 32 output frames (64 samples) the last frame wrote.
const int16_t* apu_voice_scene_output(const MCPXAPUState* s);
