// Voice operations by kind: position rounding, creation by flags, duplicates, stop with the
// instance's list, pause and resume, the step's parameters copied into its voice.
#include "tests/support/guest_window.h"
#include "tests/title/sound/stream_fixture.h"
#include "title/sound/sound_voice.h"

using namespace snd;

TEST_F(StreamTest, SetPositionRoundsUpTo128) {
    WaveSpec w;
    w.data_bytes = 1000;
    add_wave("d:\\snd\\kick.wav", w);
    const GuestVa v = buffer_voice(bank, "kick");
    // 0 stays 0, 1 is rounded up to 128, and 128 is already a multiple and stays as it is.
    for (uint32_t p : {0u, 1u, 128u}) EXPECT_EQ(call_guest(gva::SndVoiceSetPosition, {v, p}), 0u);
    EXPECT_EQ(buf(v).positions, (std::vector<uint32_t>{0, 0, 128, 128}));  // the load's own 0 first
    EXPECT_EQ(last_arg(1), 128u);
}

TEST_F(StreamTest, CreateChoosesTheKindByFlags) {
    WaveSpec w;
    w.data_bytes = 1000;
    add_wave("d:\\snd\\a.wav", w);
    add_wave("d:\\snd\\a.sng", w);
    put_text(kName, "a");
    // 0x42 and 0x40 differ only in bit 0x02, which picks the .sng over the .wav. The number
    // recorded with each open is 0 only for the buffer voice made with 0x40; the stream with that
    // bit and the buffer voice without it both get 1.
    const GuestVa s = call_guest(gva::SndVoiceCreate, {bank, kName, 0x42});
    ASSERT_NE(s, 0u);
    EXPECT_EQ(load32(s + kVoiceFlags), 0x42u);
    EXPECT_EQ(wave_opens.back(), (std::pair<std::string, uint32_t>{"d:\\snd\\a.sng", 1}));
    const GuestVa b = call_guest(gva::SndVoiceCreate, {bank, kName, 0x40});
    ASSERT_NE(b, 0u);
    EXPECT_EQ(load32(b + kVoiceFlags), 0x40u);
    EXPECT_EQ(wave_opens.back(), (std::pair<std::string, uint32_t>{"d:\\snd\\a.wav", 0}));
    call_guest(gva::SndVoiceCreate, {bank, kName, 0});
    EXPECT_EQ(wave_opens.back().second, 1u);
    put_text(kName, "missing");
    EXPECT_EQ(call_guest(gva::SndVoiceCreate, {bank, kName, 0x42}), 0u);
}

// A caller can duplicate and release without knowing the kind. For a stream both calls leave the
// one voice in place, so releasing the "duplicate" must not free it under its owner; a buffer
// voice gets a separate block, which the release does free. Duplicating null gives null.
TEST_F(StreamTest, DuplicateOfAStreamIsTheStreamItself) {
    WaveSpec w;
    w.data_bytes = 1000;
    add_wave("d:\\snd\\a.wav", w);
    add_wave("d:\\snd\\a.sng", w);
    put_text(kName, "a");
    const GuestVa s = call_guest(gva::SndVoiceCreate, {bank, kName, kVoiceStreamed});
    EXPECT_EQ(call_guest(gva::SndVoiceDuplicate, {bank, s}), s);
    EXPECT_EQ(call_guest(gva::SndVoiceDuplicate, {bank, 0}), 0u);
    const GuestVa b = call_guest(gva::SndVoiceCreate, {bank, kName, 0});
    const GuestVa d = call_guest(gva::SndVoiceDuplicate, {bank, b});
    EXPECT_NE(d, 0u);
    EXPECT_NE(d, b);
    EXPECT_EQ(last_arg(1), d);
    const size_t live = heap->live.size();
    call_guest(gva::SndVoiceReleaseDuplicate, {bank, s});
    EXPECT_EQ(heap->live.size(), live);
    call_guest(gva::SndVoiceReleaseDuplicate, {bank, d});
    EXPECT_EQ(heap->live.count(d), 0u);
}

TEST_F(StreamTest, StopUnlinksFromTheInstanceAndPauseDoesNot) {
    WaveSpec w;
    w.data_bytes = 1000;
    add_wave("d:\\snd\\a.wav", w);
    const GuestVa v = buffer_voice(bank, "a");
    const GuestVa inst = kScratch + 0x4000;
    test_guest_clear(inst, kInstBytes);
    // The list is built by hand with the voice as its only entry: the instance's head points to
    // it, and its back link points to the instance's list node.
    store32(inst + kInstVoices, v);
    store32(v + kVoicePrev, inst + kInstListNode);
    store32(v + kVoiceNext, 0);
    call_guest(gva::SndVoicePlayBuffer, {bank, v});
    EXPECT_EQ(call_guest(gva::SndVoicePause, {bank, v}), 0u);
    EXPECT_FALSE(buf(v).playing);
    EXPECT_EQ(call_guest(gva::SndVoiceResume, {bank, v}), 0u);
    EXPECT_TRUE(buf(v).playing);
    // Pause and resume leave the voice listed; only the stop below takes it out, emptying the head
    // and clearing both of its links.
    EXPECT_EQ(load32(inst + kInstVoices), v);
    EXPECT_EQ(call_guest(gva::SndVoiceStop, {bank, v}), 0u);
    EXPECT_FALSE(buf(v).playing);
    EXPECT_EQ(load32(inst + kInstVoices), 0u);
    EXPECT_EQ(load32(v + kVoicePrev), 0u);
    EXPECT_EQ(load32(v + kVoiceNext), 0u);
}

TEST_F(StreamTest, StepParametersGoIntoItsVoice) {
    struct Case {
        int32_t loops;
        uint32_t flags_before, step_flags, flags_after;
    };
    // Count 0 turns looping on, and so does 2. Count 1 leaves the flag as it was, so the last row
    // keeps a looping bit that was set beforehand. The step's kStepSecondSet arrives as the
    // voice's kVoiceSecondSet.
    const Case cases[] = {{0, 0, 0, kVoiceLooping},
                          {2, 0, kStepSecondSet, kVoiceLooping | kVoiceSecondSet},
                          {1, 0, 0, 0},
                          {1, kVoiceLooping, 0, kVoiceLooping}};
    const GuestVa inst = kScratch + 0x4000, step = kScratch + 0x4400, v = kScratch + 0x4800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        // Cleared for each case so that values left by the one before cannot satisfy the checks.
        test_guest_clear(v, kVoiceBytes);
        store32(inst + kInstStep, step);
        store32(step + kStepVoice, v);
        store32(step + kStepCount, static_cast<uint32_t>(c.loops));
        store32(step + kStepRestart, 640);
        storef32(step + kStepLevel, 0.25f);
        storef32(step + kStepPan, -0.5f);
        storef32(step + kStepRatio, 2.0f);
        store32(step + kStepFlags, c.step_flags);
        store32(v + kVoiceFlags, c.flags_before);
        EXPECT_EQ(call_guest(gva::SndVoiceSetupFromDefinition, {bank, inst, v}), 0u);
        EXPECT_EQ(load32(v + kVoiceFlags), c.flags_after);
        EXPECT_EQ(load_s32(v + kVoiceLoops), c.loops);
        EXPECT_EQ(load32(v + kVoiceLoopStart), 640u);
        EXPECT_EQ(loadf32(v + kVoiceLevel), 0.25f);
        EXPECT_EQ(loadf32(v + kVoicePan), -0.5f);
        EXPECT_EQ(loadf32(v + kVoicePitch), 2.0f);
    }
    // a streamed voice's buffer is started looped again
    const GuestVa s = playing_stream(600000);
    const uint32_t id = load32(s + kVoiceBuffer);
    // The step still holds the last case, count 1 with no flags, yet the halted buffer comes back
    // looped: this looping belongs to the stream's buffer, not to the voice's loop count.
    call_guest(gva::SndVoiceHaltStream, {bank, s});
    store32(step + kStepVoice, s);
    EXPECT_EQ(call_guest(gva::SndVoiceSetupFromDefinition, {bank, inst, s}), 0u);
    EXPECT_TRUE(buffers.at(id).playing);
    EXPECT_TRUE(buffers.at(id).looping);
    // The duration is read from the voice's stored seconds and not worked out from the wave, whose
    // 600000 bytes at 176400 a second would give about 3.40.
    storef32(s + kVoiceSeconds, 3.25f);
    EXPECT_EQ(call_guest_f(gva::SndVoiceGetDuration, {s}), 3.25);
}
