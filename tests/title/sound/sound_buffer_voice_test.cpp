// Buffer voices: creation and loading, end slots, play and stop, duplicates and release.
#include <cstring>

#include "tests/support/guest_window.h"
#include "tests/title/sound/voice_fixture.h"
#include "title/console/audio/audio_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

// Gives each test a bank, event handles and one wave, "kick", whose sizes the expectations below
// rely on.
class BufferVoiceTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        make_events();
        bank = make_bank();
        WaveSpec w;
        w.data_bytes = 10000;
        w.rate = 22050;
        // Chosen to differ from the sample rate, so a duration computed from the wrong field would
        // not match.
        w.bytes_per_second = 44100;
        add_wave("d:\\snd\\kick.wav", w);
    }
    GuestVa bank = 0;
};

TEST_F(BufferVoiceTest, CreationLoadsTheWholeFileAndClosesIt) {
    const GuestVa v = buffer_voice(bank, "kick", 0);
    ASSERT_NE(v, 0u);
    ASSERT_EQ(wave_opens.size(), 1u);
    // The voice name is completed to a path: the bank's folder in front and ".wav" behind.
    EXPECT_EQ(wave_opens[0], (std::pair<std::string, uint32_t>{"d:\\snd\\kick.wav", 0}));
    const LibBuffer& b = buf(v);
    EXPECT_TRUE(b.device);
    EXPECT_EQ(b.flags, kDescBufferFlags);
    EXPECT_EQ(b.size, 10000u);
    // The format is not copied for the library; the pointer leads into the voice's holder, which
    // must therefore exist when the buffer is created.
    EXPECT_EQ(b.format, load32(v + kVoiceHolder) + kHandleFormat);
    // Six mix bins, 0 to 5, each at volume 0.
    EXPECT_EQ(b.bins, (std::vector<std::pair<uint32_t, int32_t>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
    EXPECT_TRUE(holds_data(b.data, 10000, 0));
    EXPECT_FALSE(b.locked);
    EXPECT_EQ(load32(v + kVoiceBufferBytes), 10000u);
    EXPECT_EQ(load32(v + kVoiceDataBytes), 10000u);
    // Loading leaves both the write offset and the handle position at the start again.
    EXPECT_EQ(load32(v + kVoiceWrite), 0u);
    EXPECT_EQ(load32(load32(v + kVoiceHolder) + kHandlePosition), 0u);
    // 10000 bytes at 44100 bytes per second, about 0.227 seconds.
    EXPECT_EQ(loadf32(v + kVoiceSeconds), static_cast<float>(10000.0 / 44100.0));
    EXPECT_EQ(load32(v + kVoiceRate), 22050u);
    // -1 means no slot, since 0 is a valid slot number.
    EXPECT_EQ(load_s32(v + kVoiceEndSlot), -1);
    EXPECT_EQ(load_s32(v + kVoiceStreamSlot), -1);
    EXPECT_EQ(load32(v + kVoiceBank), bank);
    EXPECT_EQ(loadf32(v + kVoiceLevel), 1.0f);
    EXPECT_EQ(loadf32(v + kVoicePan), 0.0f);
    EXPECT_EQ(loadf32(v + kVoicePitch), 1.0f);
    EXPECT_EQ(load32(bank + kBankBufferBytes), 10000u);
    EXPECT_EQ(load32(kLiveVoices), 1u);
    EXPECT_EQ(load32(kLiveBuffers), 1u);
    EXPECT_EQ(file_closes, 1u);
    // The holder's first word points to the reader, whose stream is zero once the file is closed.
    EXPECT_EQ(load32(load32(load32(v + kVoiceHolder)) + kWaveStream), 0u);
}

// A failed creation gives back the record, the holder and whatever the library granted.
TEST_F(BufferVoiceTest, FailedCreationGivesEverythingBack) {
    struct Case {
        const char* what;
        uint32_t create, lock;
    };
    // The two cases fail at different depths. A refused lock comes after the buffer was granted,
    // so that buffer has to be released as well.
    for (const Case& c : {Case{"buffer refused", 0x8007000Eu, 0}, Case{"lock refused", 0, 0x80004005u}}) {
        SCOPED_TRACE(c.what);
        create_result = c.create;
        lock_result = c.lock;
        const size_t live = heap->live.size();
        EXPECT_EQ(buffer_voice(bank, "kick"), 0u);
        EXPECT_EQ(heap->live.size(), live);
        EXPECT_EQ(load32(kLiveVoices), 0u);
        EXPECT_EQ(load32(kLiveBuffers), 0u);
        EXPECT_EQ(load32(bank + kBankBufferBytes), 0u);
        for (const auto& [id, b] : buffers) EXPECT_TRUE(b.released);
    }
    // One close per case: the file is given back although no voice came of it.
    EXPECT_EQ(wave_closes.size(), 2u);
}

TEST_F(BufferVoiceTest, MissingFileAndOverlongPathMakeNoVoice) {
    const size_t live = heap->live.size();
    EXPECT_EQ(buffer_voice(bank, "snare"), 0u);
    EXPECT_EQ(heap->live.size(), live);
    // prefix 7 + name + suffix 4 must stay below 132 bytes
    add_wave("d:\\snd\\" + std::string(120, 'n') + ".wav", WaveSpec{.data_bytes = 100});
    // 7 + 120 + 4 = 131 characters, which with the terminator fill the 132 bytes exactly; 121 is
    // one too many.
    EXPECT_NE(buffer_voice(bank, std::string(120, 'n')), 0u);
    EXPECT_EQ(buffer_voice(bank, std::string(121, 'n')), 0u);
    // Only "snare" and the 120-character name reached an open; the overlong path is refused before
    // that.
    EXPECT_EQ(wave_opens.size(), 2u);
}

TEST_F(BufferVoiceTest, LoopCountAboveOneTakesAnEndSlot) {
    struct Case {
        int32_t loops;
        bool looping;
        int32_t slot;
    };
    store32(bank + kBankEndSlots, 0x1);  // slot 0 taken
    // Zero loops without end and one plays once, so neither needs to be told when a pass ends.
    // Three must be counted, and takes slot 1 because slot 0 is occupied.
    for (const Case& c : {Case{0, true, -1}, Case{1, false, -1}, Case{3, true, 1}}) {
        SCOPED_TRACE(c.loops);
        const GuestVa v = buffer_voice(bank, "kick");
        store32(v + kVoiceLoops, static_cast<uint32_t>(c.loops));
        store32(v + kVoiceFlags, c.looping ? kVoiceLooping : 0);
        EXPECT_EQ(call_guest(gva::SndVoicePlayBuffer, {bank, v}), 0u);
        EXPECT_TRUE(buf(v).playing);
        EXPECT_EQ(buf(v).looping, c.looping);
        EXPECT_EQ(load_s32(v + kVoiceEndSlot), c.slot);
        if (c.slot >= 0) {
            // The notification sits on the last byte of the 10000-byte buffer, and its event has
            // the same index as the slot.
            EXPECT_EQ(buf(v).notes, (std::vector<std::pair<uint32_t, uint32_t>>{{9999, kEventBase + 1}}));
            EXPECT_EQ(load32(bank + kBankEndSlots + 4), v);
        } else {
            EXPECT_TRUE(buf(v).notes.empty());
        }
    }
}

TEST_F(BufferVoiceTest, NoFreeEndSlotPlaysNothing) {
    // A slot is free when its word is zero, so any nonzero values fill the table.
    for (uint32_t i = 0; i < kEndSlots; ++i) store32(bank + kBankEndSlots + 4 * i, 0x100 + i);
    const GuestVa v = buffer_voice(bank, "kick");
    store32(v + kVoiceLoops, 3);
    EXPECT_EQ(call_guest(gva::SndVoicePlayBuffer, {bank, v}), 1u);
    EXPECT_EQ(buf(v).play_calls, 0u);
    EXPECT_EQ(load_s32(v + kVoiceEndSlot), -1);
    // a refused notification is no slot either; a voice without a buffer is refused at once
    std::memset(test_guest_window() + bank + kBankEndSlots, 0, 4 * kEndSlots);
    notify_result = 0x80004005u;
    EXPECT_EQ(call_guest(gva::SndVoicePlayBuffer, {bank, v}), 1u);
    // The slot tried for this voice must not stay claimed after the library refuses.
    EXPECT_EQ(load32(bank + kBankEndSlots), 0u);
    store32(v + kVoiceBuffer, 0);
    EXPECT_EQ(call_guest(gva::SndVoicePlayBuffer, {bank, v}), kNoBuffer);
}

TEST_F(BufferVoiceTest, StopFreesTheEndSlotAndResetsItsEvent) {
    // Slots 0 to 4 are taken, so the search for a free one ends at 5.
    for (uint32_t i = 0; i < 5; ++i) store32(bank + kBankEndSlots + 4 * i, 0x100 + i);
    const GuestVa v = buffer_voice(bank, "kick");
    store32(v + kVoiceLoops, 2);
    call_guest(gva::SndVoicePlayBuffer, {bank, v});
    ASSERT_EQ(load_s32(v + kVoiceEndSlot), 5);
    EXPECT_EQ(call_guest(gva::SndVoiceStopBuffer, {bank, v}), 0u);
    EXPECT_FALSE(buf(v).playing);
    // Slot 5 is at byte offset 5 * 4 = 20.
    EXPECT_EQ(load32(bank + kBankEndSlots + 20), 0u);
    // The event belongs to the slot, not the voice, so a leftover signal must not reach the slot's
    // next user.
    EXPECT_EQ(resets, std::vector<uint32_t>{kEventBase + 5});
    EXPECT_EQ(load_s32(v + kVoiceEndSlot), -1);
}

TEST_F(BufferVoiceTest, DuplicateHasItsOwnBufferWithTheSourcesBytes) {
    const GuestVa v = buffer_voice(bank, "kick");
    store32(v + kVoiceFlags, kVoiceLooping | kVoiceRetain);
    storef32(v + kVoiceLevel, 0.5f);
    // A position away from zero shows whether copying the bytes disturbs the source's playback.
    buf(v).play = 640;
    const GuestVa d = call_guest(gva::SndVoiceDuplicateBuffer, {bank, v});
    ASSERT_NE(d, 0u);
    // The holder is shared between the two voices, while the library buffer is not.
    EXPECT_EQ(load32(d + kVoiceHolder), load32(v + kVoiceHolder));
    EXPECT_EQ(load32(d + kVoiceFlags), load32(v + kVoiceFlags));
    EXPECT_EQ(loadf32(d + kVoiceLevel), 0.5f);
    EXPECT_EQ(load32(d + kVoiceBufferBytes), 10000u);
    EXPECT_NE(load32(d + kVoiceBuffer), load32(v + kVoiceBuffer));
    EXPECT_FALSE(buf(d).device);
    EXPECT_TRUE(holds_data(buf(d).data, 10000, 0));
    EXPECT_EQ(buf(v).play, 640u);
    EXPECT_FALSE(buf(v).locked);
    EXPECT_FALSE(buf(d).locked);
    // The copy's buffer is charged to the bank in full: 10000 + 10000.
    EXPECT_EQ(load32(bank + kBankBufferBytes), 20000u);
    EXPECT_EQ(load32(kLiveBuffers), 2u);

    // Read before the call, because the duplicate's record is freed along with its buffer.
    const GuestVa d_buffer = load32(d + kVoiceBuffer);
    call_guest_v(gva::SndVoiceFreeDuplicate, {bank, d});
    EXPECT_TRUE(buffers.at(d_buffer).released);
    EXPECT_FALSE(buf(v).released);
    EXPECT_EQ(load32(bank + kBankBufferBytes), 10000u);
    EXPECT_EQ(load32(kLiveBuffers), 1u);
    EXPECT_EQ(load32(kLiveVoices), 1u);
    EXPECT_EQ(heap->live.count(d), 0u);
    // The source still uses the shared holder, so freeing a duplicate must leave it alone.
    EXPECT_EQ(heap->live.count(load32(v + kVoiceHolder)), 1u);
}

TEST_F(BufferVoiceTest, FailedDuplicateFreesTheCopy) {
    const GuestVa v = buffer_voice(bank, "kick");
    // Counted after the source voice exists, so only what the failed duplicate leaves behind would
    // change it.
    const size_t live = heap->live.size();
    create_result = 0x8007000Eu;
    EXPECT_EQ(call_guest(gva::SndVoiceDuplicateBuffer, {bank, v}), 0u);
    EXPECT_EQ(heap->live.size(), live);
    EXPECT_EQ(load32(kLiveBuffers), 1u);
    EXPECT_EQ(load32(kLiveVoices), 1u);
}

TEST_F(BufferVoiceTest, ReleaseStopsGivesBackAndCancelsThePendingRequest) {
    WaveSpec w;
    w.data_bytes = 256;
    // A nonzero request marks the wave as having one outstanding, which the release must cancel
    // and then give back.
    w.request = 0x4242;
    add_wave("d:\\snd\\hat.wav", w);
    const GuestVa v = buffer_voice(bank, "hat");
    store32(v + kVoiceLoops, 2);
    call_guest(gva::SndVoicePlayBuffer, {bank, v});
    // The release zeroes the voice's buffer field, so the id is saved to look the buffer up
    // afterwards.
    const uint32_t id = load32(v + kVoiceBuffer);
    never_stops = true;  // the wait gives up instead of spinning
    call_guest_v(gva::SndVoiceReleaseBuffer, {bank, v});
    EXPECT_TRUE(buffers.at(id).released);
    EXPECT_EQ(load32(v + kVoiceBuffer), 0u);
    EXPECT_EQ(load32(bank + kBankBufferBytes), 0u);
    EXPECT_EQ(load32(kLiveVoices), 0u);
    EXPECT_EQ(load32(kLiveBuffers), 0u);
    EXPECT_EQ(cancels, std::vector<uint32_t>{0x4242});
    EXPECT_EQ(releases, std::vector<uint32_t>{0x4242});
    // The loop count of 2 had claimed slot 0, and the release must free it too.
    EXPECT_EQ(load32(bank + kBankEndSlots), 0u);
    EXPECT_EQ(load_s32(v + kVoiceEndSlot), -1);
    // The status is polled repeatedly while the buffer seems to play, but the number of polls is
    // bounded, so the release still finishes.
    EXPECT_GT(count_calls(gva::SndLibGetStatus), 1u);
    EXPECT_LT(count_calls(gva::SndLibGetStatus), 1000u);
}
