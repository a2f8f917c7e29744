// A counted buffer voice over the console sound library itself, on the emulated audio
// processor: set up, loaded and played with an end slot, its passes counted by the per-frame
// service from the library's notifications until the voice stops at its loop count.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/console/audio/audio_fixture.h"
#include "title/console/audio/audio_names.h"
#include "title/sound/sound_voice.h"
#include "tests/support/wait_until.h"

using namespace snd;

using SoundVoiceOverLibrary = sound_rig::SoundLibTest;

TEST_F(SoundVoiceOverLibrary, CountedBufferVoiceStopsAfterItsPasses) {
    constexpr GuestVa kBank = 0x00220000, kHolder = 0x00222000, kReader = 0x00222100, kVoice = 0x00223000;
    constexpr uint32_t kFrames = 4410;  // 0.1 s a pass
    // The fakes go into the dispatch table before the frame thread, whose interrupt routine
    // calls through it, starts, and stay until it has ended.
    const std::vector<int16_t> tone = sound_rig::sine(kFrames, 1000, 44100, 0.25);
    ScopedFake read(gva::WaveRead, [&tone] {
        const GuestVa holder = load32(cpu.esp + 4), dst = load32(cpu.esp + 8);
        const uint32_t pos = load32(holder + kHandlePosition);
        const uint32_t n = std::min<uint32_t>(load32(cpu.esp + 12), 2 * kFrames - pos);
        for (uint32_t i = 0; i < n; ++i) store8(dst + i, reinterpret_cast<const uint8_t*>(tone.data())[pos + i]);
        store32(holder + kHandlePosition, pos + n);
        answer_eax(n);
        ret();
    });
    ScopedFake update(gva::SndBankUpdate, [] { ret(); });
    ScopedFake pump(gva::RunFileRequests, [] { ret(); });
    sound_rig::bring_up();
    sound_rig::make_events();
    for (uint32_t i = 0; i < kEventCount; ++i) store32(kEventTable + 4 * i, load32(sound_rig::kEvents + 4 * i));
    for (GuestVa a = kBank; a < kBank + kBankBytes; a += 4) store32(a, 0);
    for (GuestVa a = kHolder; a < kVoice + kVoiceBytes; a += 4) store32(a, 0);
    store32(kBank + kBankDevice, sound_rig::device());
    store32(kBankTable, kBank);
    store32(kBankCount, 1);
    sound_rig::put_format(kHolder + kHandleFormat, sound_rig::Wave{1, 1, 44100, 16});
    store32(kHolder + kHandleWave, kReader);
    store32(kReader + kWaveData + kChunkSize, 2 * kFrames);
    store32(kVoice + kVoiceHolder, kHolder);
    store32(kVoice + kVoiceFlags, kVoiceLooping);
    store32(kVoice + kVoiceLoops, 3);

    ASSERT_EQ(call_guest(gva::SndVoiceSetupBuffer, {kBank, kVoice}), 0u);
    ASSERT_EQ(call_guest(gva::SndVoiceLoadBuffer, {kVoice, 0}), 0u);
    ASSERT_EQ(call_guest(gva::SndVoicePlayBuffer, {kBank, kVoice}), 0u);
    const GuestVa buffer = load32(kVoice + kVoiceBuffer);
    ASSERT_EQ(load32(kVoice + kVoiceEndSlot), 0u);
    EXPECT_EQ(sound_rig::status(buffer), 5u) << "playing, looped";

    wait_until(
        [] {
            if (load32(kBank + kBankEndSlots) != kVoice) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            call_guest_v(gva::SndUpdate, {});
            return false;
        },
        kEventLimit, "the voice's end slot clearing after its loops");
    EXPECT_EQ(load32(kVoice + kVoiceLoopsPlayed), 3u);
    EXPECT_EQ(load32(kBank + kBankEndSlots), 0u);
    EXPECT_EQ(sound_rig::status(buffer), 0u) << "stopped at its count";
    sound_rig::bring_down();
}
