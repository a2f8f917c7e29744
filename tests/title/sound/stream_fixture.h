#pragma once
// Fixture of the streamed-voice and service tests: VoiceTest with the events made, one bank
// registered, the sound manager's level code, bank update and the loader's request pump as
// counting fakes, and the sound clock settable.
#include "tests/title/sound/voice_fixture.h"

class StreamTest : public VoiceTest {
protected:
    void SetUp() override;
    // A streamed voice over the wave of the name (under the bank's folder, suffix ".sng").
    GuestVa stream_voice(const std::string& name);
    // A played stream over a new wave of `bytes` bytes of 16-bit stereo at 44,100 Hz
    // (segments of 33,076 bytes): the voice, playing in the first free slot.
    GuestVa playing_stream(uint32_t bytes, int32_t loops = 0, bool looping = false);

    GuestVa bank = 0;
    std::vector<std::vector<uint32_t>> applied;  // arguments of every SndVoiceApplyParams
    unsigned updates = 0, pumps = 0;
    float clock = 0;
    static constexpr uint32_t kSegment = 33076, kRing = 16 * kSegment;
};
