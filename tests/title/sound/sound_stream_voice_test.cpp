// Streamed voices: sizes, creation, play with its slot and prefill, stop.
#include "tests/title/sound/stream_fixture.h"
#include "title/sound/sound_voice.h"

using namespace snd;

TEST_F(StreamTest, SegmentsAreAFifthOfASecondRoundedToWholeBlocks) {
    struct Case {
        uint16_t channels, bits, align;
        uint32_t rate, bytes_per_second, segment;
    };
    // The expected segments are 3/16 of a second of data, taken up to a whole block. 176400 * 3 /
    // 16 is 33075, and the next multiple of 4 is 33076; 22050 * 3 / 16 is 4134.375, which gives
    // 4135.
    for (const Case& c : {Case{2, 16, 4, 44100, 176400, 33076}, Case{1, 8, 1, 22050, 22050, 4135}}) {
        WaveSpec w;
        w.channels = c.channels;
        w.bits = c.bits;
        w.block_align = c.align;
        w.rate = c.rate;
        w.bytes_per_second = c.bytes_per_second;
        // One and a half seconds of data, 264600 bytes in the first case, which is where the 1.5
        // below comes from.
        w.data_bytes = 3 * c.bytes_per_second / 2;
        add_wave("d:\\snd\\tune.sng", w);
        const GuestVa v = stream_voice("tune");
        ASSERT_NE(v, 0u);
        EXPECT_EQ(load32(v + kVoiceSegment), c.segment);
        // The ring holds 16 segments, about three seconds.
        EXPECT_EQ(load32(v + kVoiceBufferBytes), 16 * c.segment);
        EXPECT_EQ(loadf32(v + kVoiceSeconds), 1.5f);
        EXPECT_EQ(load32(v + kVoiceRate), c.rate);
    }
}

TEST_F(StreamTest, CreationLearnsTheSizesAndGivesTheTrialBufferBack) {
    WaveSpec w;
    w.data_bytes = 50000;
    add_wave("d:\\snd\\tune.sng", w);
    const GuestVa v = stream_voice("tune");
    ASSERT_NE(v, 0u);
    // The voice is asked for by bare name; the folder and the extension are added on the way to
    // the file.
    EXPECT_EQ(wave_opens.back(), (std::pair<std::string, uint32_t>{"d:\\snd\\tune.sng", 1}));
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers.begin()->second.flags, kDescStreamFlags);
    // The buffer is made only to see that it can be; the voice keeps the sizes, and the buffer
    // bytes and live counts are back at 0.
    EXPECT_TRUE(buffers.begin()->second.released);
    EXPECT_EQ(load32(v + kVoiceBuffer), 0u);
    EXPECT_EQ(load32(v + kVoiceDataBytes), 50000u);
    EXPECT_EQ(load32(kLiveVoices), 0u);
    EXPECT_EQ(load32(kLiveStreams), 0u);
    EXPECT_EQ(load32(bank + kBankBufferBytes), 0u);
    // -1 marks a voice without a stream slot, since 0 is a valid slot.
    EXPECT_EQ(load_s32(v + kVoiceStreamSlot), -1);
    EXPECT_EQ(load32(v + kVoiceBank), bank);
    EXPECT_EQ(loadf32(v + kVoicePitch), 1.0f);
    // refused: a failed buffer, a path over 132 bytes
    create_result = 0x8007000Eu;
    // The heap's live blocks are counted around the failed creation, to show that it frees all it
    // allocated.
    const size_t live = heap->live.size();
    EXPECT_EQ(stream_voice("tune"), 0u);
    EXPECT_EQ(heap->live.size(), live);
    EXPECT_EQ(load32(kLiveVoices), 0u);
    create_result = 0;
    // 7 characters of folder, 121 of name and 4 of extension make 132, and the terminating zero is
    // byte 133.
    EXPECT_EQ(stream_voice(std::string(121, 'n')), 0u);
}

TEST_F(StreamTest, PlayTakesASlotPrefillsFifteenSegmentsAndLoops) {
    WaveSpec w;
    w.channels = 2;
    w.block_align = 4;
    w.rate = 44100;
    w.bytes_per_second = 176400;
    w.data_bytes = 1000000;
    add_wave("d:\\snd\\tune.sng", w);
    const GuestVa v = stream_voice("tune");
    store32(v + kVoiceFlags, kVoiceStreamed);
    // Any nonzero word marks a slot as taken, so the voice must end up in slot 1.
    store32(bank + kBankStreamSlots, 0x99);  // slot 0 taken
    const GuestVa reader = load32(load32(v + kVoiceHolder) + kHandleWave);
    // Without an open stream the play has to open the file again before it can fill the buffer.
    store32(reader + kWaveStream, 0);  // the file was closed meanwhile
    const GuestVa inst = kScratch + 0x2000;
    EXPECT_EQ(call_guest(gva::SndVoicePlayStream, {bank, inst, v}), 0u);
    EXPECT_EQ(file_reopens, 1u);
    EXPECT_EQ(applied, (std::vector<std::vector<uint32_t>>{{bank, inst, v}}));
    const LibBuffer& b = buf(v);
    EXPECT_EQ(b.flags, kDescStreamFlags);
    EXPECT_EQ(b.size, kRing);
    EXPECT_TRUE(b.playing);
    EXPECT_TRUE(b.looping);
    EXPECT_EQ(load32(v + kVoiceStreamSlot), 1u);
    EXPECT_EQ(load32(bank + kBankStreamSlots + 4), v);
    ASSERT_EQ(b.notes.size(), 16u);
    // Each segment has a notification at its first byte, and all 16 signal the same event. The
    // event belongs to the slot: kEventBase + 48 + slot, so 49 for slot 1.
    for (uint32_t j = 0; j < 16; ++j) EXPECT_EQ(b.notes[j], (std::pair<uint32_t, uint32_t>{j * kSegment, kEventBase + 49}));
    EXPECT_EQ(load_s32(v + kVoiceNoteMark), -1);
    EXPECT_TRUE(holds_data(b.data, 15 * kSegment, 0));
    // The sixteenth segment still has the buffer's initial fill; the write position stands at its
    // start, where the next data goes.
    EXPECT_EQ(load8(b.data + 15 * kSegment), 0xEEu);
    EXPECT_EQ(load32(v + kVoiceWrite), 15 * kSegment);
    EXPECT_EQ(load32(bank + kBankBufferBytes), kRing);
    EXPECT_EQ(load32(kLiveStreams), 1u);
}

TEST_F(StreamTest, NoFreeSlotKeepsTheBufferUntilTheNextStop) {
    // With every slot taken the play fails after making its buffer, but before starting it.
    for (uint32_t k = 0; k < kStreamSlots; ++k) store32(bank + kBankStreamSlots + 4 * k, 0x99);
    WaveSpec w;
    w.data_bytes = 100000;
    add_wave("d:\\snd\\tune.sng", w);
    const GuestVa v = stream_voice("tune");
    EXPECT_EQ(call_guest(gva::SndVoicePlayStream, {bank, 0, v}), 1u);
    const uint32_t id = load32(v + kVoiceBuffer);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(buffers.at(id).play_calls, 0u);
    // The stop gives back the buffer and its counts even though the voice never got a slot.
    EXPECT_EQ(call_guest(gva::SndVoiceStopStream, {bank, v}), 0u);
    EXPECT_TRUE(buffers.at(id).released);
    EXPECT_EQ(load32(kLiveStreams), 0u);
    EXPECT_EQ(load32(bank + kBankBufferBytes), 0u);
}

TEST_F(StreamTest, PrefillFromAStartOffsetReadsFromTheBeginning) {
    const GuestVa v = playing_stream(600000);
    // The offset sets the progress and the last play position to 5000, but the data is still read
    // from byte 0 of the wave.
    EXPECT_EQ(call_guest(gva::SndVoicePrefillStream, {v, 5000}), 0u);
    EXPECT_EQ(load32(v + kVoiceProgress), 5000u);
    EXPECT_EQ(load32(v + kVoiceLastPlay), 5000u);
    EXPECT_TRUE(holds_data(buf(v).data, 15 * kSegment, 0));
    store32(v + kVoiceBuffer, 0);
    // Without a buffer there is nothing to fill, and the answer is 1.
    EXPECT_EQ(call_guest(gva::SndVoicePrefillStream, {v, 0}), 1u);
}

TEST_F(StreamTest, StopFreesTheSlotResetsItsEventAndLeavesTheVoiceIdle) {
    // Slots 0 to 2 are taken, so the voice gets slot 3, whose word lies at 4 * 3 = 12 and whose
    // event is 48 + 3 = 51.
    for (uint32_t k = 0; k < 3; ++k) store32(bank + kBankStreamSlots + 4 * k, 0x99);
    const GuestVa v = playing_stream(600000);
    ASSERT_EQ(load32(v + kVoiceStreamSlot), 3u);
    const uint32_t id = load32(v + kVoiceBuffer);
    EXPECT_EQ(call_guest(gva::SndVoiceStopStream, {bank, v}), 0u);
    EXPECT_EQ(load32(bank + kBankStreamSlots + 12), 0u);
    EXPECT_EQ(resets, std::vector<uint32_t>{kEventBase + 51});
    EXPECT_EQ(load_s32(v + kVoiceStreamSlot), -1);
    EXPECT_TRUE(buffers.at(id).released);
    EXPECT_EQ(load32(v + kVoiceBuffer), 0u);
    // The sizes learned at creation outlive the buffer, so they are there for the next play.
    EXPECT_EQ(load32(v + kVoiceBufferBytes), kRing);
    EXPECT_EQ(load32(v + kVoiceSegment), kSegment);
    EXPECT_EQ(load32(v + kVoiceDataBytes), 600000u);
}

TEST_F(StreamTest, HaltKeepsTheBufferAndRestartPlaysItLooped) {
    const GuestVa v = playing_stream(600000);
    const uint32_t id = load32(v + kVoiceBuffer);
    EXPECT_EQ(call_guest(gva::SndVoiceHaltStream, {bank, v}), 0u);
    EXPECT_FALSE(buffers.at(id).playing);
    EXPECT_FALSE(buffers.at(id).released);
    // A halt gives up the stream slot like a stop, but leaves the buffer with the voice for the
    // restart.
    EXPECT_EQ(load32(bank + kBankStreamSlots), 0u);
    EXPECT_EQ(call_guest(gva::SndVoiceRestartStream, {bank, v}), 0u);
    EXPECT_TRUE(buffers.at(id).playing);
    EXPECT_TRUE(buffers.at(id).looping);
}
