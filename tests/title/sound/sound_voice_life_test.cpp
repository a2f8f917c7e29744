// Voice start into its instance's list, status bits, destruction and the blocking play.
#include <algorithm>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/title/sound/stream_fixture.h"
#include "title/console/audio/audio_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

// Registers two waves under one stem, a.wav of 4000 bytes for buffer voices and a.sng of 600000
// for streams, so the same kName opens either kind depending on the flags. The instance is cleared
// guest memory, which gives it an empty voice list.
class LifeTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        WaveSpec w;
        w.data_bytes = 4000;
        w.request = 0x4242;
        add_wave("d:\\snd\\a.wav", w);
        w.channels = 2;
        w.block_align = 4;
        w.bytes_per_second = 176400;
        w.data_bytes = 600000;
        add_wave("d:\\snd\\a.sng", w);
        inst = kScratch + 0x4000;
        test_guest_clear(inst, kInstBytes);
        put_text(kName, "a");
        voice = call_guest(gva::SndVoiceCreate, {bank, kName, 0});
    }
    GuestVa inst = 0, voice = 0;
    uint32_t start(GuestVa i, GuestVa v, uint32_t position = 0) {
        return call_guest(gva::SndVoiceStart, {bank, i, v, position});
    }
};

// The voice started last comes first in the list. Position 1 reaches the buffer as 128, and the
// head's back link is the instance's own list node, not null.
TEST_F(LifeTest, StartLinksAtTheHeadAndRestartsAVoiceAlreadyThere) {
    const GuestVa other = call_guest(gva::SndVoiceDuplicate, {bank, voice});
    ASSERT_EQ(start(inst, other), 0u);
    EXPECT_EQ(start(inst, voice, 1), 0u);
    EXPECT_EQ(applied.back(), (std::vector<uint32_t>{bank, inst, voice}));
    EXPECT_EQ(buf(voice).positions.back(), 128u);
    EXPECT_TRUE(buf(voice).playing);
    EXPECT_EQ(load32(inst + kInstVoices), voice);
    EXPECT_EQ(load32(voice + kVoicePrev), inst + kInstListNode);
    EXPECT_EQ(load32(voice + kVoiceNext), other);
    EXPECT_EQ(load32(other + kVoicePrev), voice);
    // started again while first: stopped, unlinked, started and linked at the head once more
    EXPECT_EQ(start(inst, voice), 0u);
    EXPECT_EQ(buf(voice).stops, 1u);
    EXPECT_EQ(load32(inst + kInstVoices), voice);
    EXPECT_EQ(load32(voice + kVoiceNext), other);
    EXPECT_EQ(load32(other + kVoicePrev), voice);
    EXPECT_EQ(load32(other + kVoiceNext), 0u);
}

// A garbage back link alone must not count as membership: zero stops shows the voice was not taken
// for one already listed, and it is then linked as usual.
TEST_F(LifeTest, AVoiceOutsideTheListHasItsStaleLinkCleared) {
    store32(voice + kVoicePrev, 0x12345678);
    EXPECT_EQ(start(inst, voice), 0u);
    EXPECT_EQ(buf(voice).stops, 0u);
    EXPECT_EQ(load32(inst + kInstVoices), voice);
    // no instance: plays, links nowhere
    const GuestVa lone = call_guest(gva::SndVoiceDuplicate, {bank, voice});
    // Zeroed here so that null links afterwards show the start wrote nothing, whatever the
    // duplicate was made with.
    store32(lone + kVoicePrev, 0);
    store32(lone + kVoiceNext, 0);
    EXPECT_EQ(start(0, lone), 0u);
    EXPECT_TRUE(buf(lone).playing);
    EXPECT_EQ(load32(lone + kVoicePrev), 0u);
    EXPECT_EQ(load32(inst + kInstVoices), voice);
    EXPECT_EQ(call_guest(gva::SndInstanceHasVoice, {inst, voice}), 1u);
    EXPECT_EQ(call_guest(gva::SndInstanceHasVoice, {inst, lone}), 0u);
    EXPECT_EQ(call_guest(gva::SndInstanceHasVoice, {0, voice}), 0u);
}

TEST_F(LifeTest, FailedStartsLeaveTheListAlone) {
    play_result = 0x80004005u;
    // A refused play answers 2 and a stream without a free slot answers 1; in both cases the voice
    // stays out of the list.
    EXPECT_EQ(start(inst, voice), 2u);
    EXPECT_EQ(load32(inst + kInstVoices), 0u);
    play_result = 0;
    const GuestVa s = call_guest(gva::SndVoiceCreate, {bank, kName, kVoiceStreamed});
    // With every slot filled the stream has nowhere to play; its start position is recorded even
    // so.
    for (uint32_t k = 0; k < kStreamSlots; ++k) store32(bank + kBankStreamSlots + 4 * k, 0x99);
    EXPECT_EQ(start(inst, s, 5000), 1u);
    EXPECT_EQ(load32(s + kVoiceStart), 5000u);
    EXPECT_EQ(load32(inst + kInstVoices), 0u);
    // Offset 8 is slot 2, the only one freed. Progress begins at exactly 5000, without the
    // rounding to 128 that a buffer voice's position gets.
    store32(bank + kBankStreamSlots + 8, 0);
    EXPECT_EQ(start(inst, s, 5000), 0u);
    EXPECT_EQ(load32(inst + kInstVoices), s);
    EXPECT_EQ(load32(s + kVoiceProgress), 5000u);
}

TEST_F(LifeTest, StatusFollowsTheLibrary) {
    struct Case {
        const char* what;
        bool looping, no_buffer;
        uint32_t query, result, flags;
    };
    const Case cases[] = {{"looping", true, false, 0, 0, kVoicePlaying | kVoiceLoopingNow},
                          {"one-shot", false, false, 0, 0, kVoicePlaying},
                          {"query fails", false, false, 0x80004005u, 0x80004005u, kVoiceStopped},
                          {"no buffer", false, true, 0, 0xFFFFFFFFu, kVoiceStopped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GuestVa v = call_guest(gva::SndVoiceDuplicate, {bank, voice});
        // All three status bits are set beforehand, so a case passes only if the update also
        // clears the ones that no longer apply, while kVoiceLooping has to survive.
        store32(v + kVoiceFlags, (c.looping ? kVoiceLooping : 0) | kVoicePlaying | kVoiceLoopingNow | kVoiceStopped);
        call_guest(gva::SndVoicePlayBuffer, {bank, v});
        // The buffer is taken away after the play, so the status routine meets a voice without
        // one; it answers 0xFFFFFFFF and marks the voice stopped.
        if (c.no_buffer) store32(v + kVoiceBuffer, 0);
        status_result = c.query;
        EXPECT_EQ(call_guest(gva::SndVoiceUpdateStatus, {v}), c.result);
        EXPECT_EQ(load32(v + kVoiceFlags), (c.looping ? kVoiceLooping : 0) | c.flags);
        status_result = 0;
    }
}

TEST_F(LifeTest, DestroyGivesBackOnceAndCancelsOnlyABufferVoicesRequest) {
    ASSERT_EQ(start(inst, voice), 0u);
    // The buffer id and the holder are read now because the destroy frees the voice's memory.
    const uint32_t id = load32(voice + kVoiceBuffer);
    const GuestVa holder = load32(voice + kVoiceHolder);
    EXPECT_EQ(call_guest(gva::SndVoiceDestroy, {bank, voice}), 0u);
    EXPECT_EQ(load32(inst + kInstVoices), 0u);
    EXPECT_TRUE(buffers.at(id).released);
    EXPECT_EQ(count_calls(gva::SndLibReleaseBuffer), 1u);
    EXPECT_EQ(cancels, std::vector<uint32_t>{0x4242});
    EXPECT_EQ(releases, std::vector<uint32_t>{0x4242});
    EXPECT_EQ(load32(bank + kBankBufferBytes), 0u);
    EXPECT_EQ(load32(kLiveVoices), 0u);
    EXPECT_EQ(load32(kLiveBuffers), 0u);
    EXPECT_EQ(wave_closes, std::vector<GuestVa>{holder});
    EXPECT_EQ(heap->live.count(voice), 0u);

    // a streamed voice: its stop cancels the request, the destroy itself does not again; its
    // stream counter goes down
    const GuestVa s = call_guest(gva::SndVoiceCreate, {bank, kName, kVoiceStreamed});
    // The holder's first word leads to the wave, where a pending request is planted for the stop
    // to cancel.
    store32(load32(load32(s + kVoiceHolder)) + kWavePending, 0x77);
    ASSERT_EQ(start(inst, s), 0u);
    EXPECT_EQ(load32(kLiveStreams), 1u);
    never_stops = true;  // the wait is bounded
    call_guest(gva::SndVoiceDestroy, {bank, s});
    EXPECT_EQ(std::count(cancels.begin(), cancels.end(), 0x77u), 1);
    EXPECT_EQ(load32(kLiveStreams), 0u);
    EXPECT_EQ(load32(kLiveVoices), 0u);

    // a voice whose buffer is already gone changes no counter
    const GuestVa v = call_guest(gva::SndVoiceCreate, {bank, kName, 0});
    call_guest_v(gva::SndVoiceReleaseBuffer, {bank, v});
    // Taken after the release, so that what is compared is the effect of the destroy alone.
    const uint32_t live = load32(kLiveVoices), bytes = load32(bank + kBankBufferBytes);
    const unsigned released = count_calls(gva::SndLibReleaseBuffer);
    call_guest(gva::SndVoiceDestroy, {bank, v});
    EXPECT_EQ(load32(kLiveVoices), live);
    EXPECT_EQ(load32(bank + kBankBufferBytes), bytes);
    EXPECT_EQ(count_calls(gva::SndLibReleaseBuffer), released);
}

TEST_F(LifeTest, BlockingPlayWaitsForTheEndOrForLooping) {
    // the hardware plays 1,000 bytes between two status queries
    ScopedFake status(gva::SndLibGetStatus, [this, prev = dispatch_lookup(gva::SndLibGetStatus)] {
        if (buffers.count(load32(cpu.esp + 4))) advance(load32(cpu.esp + 4), 1000);
        // prev was looked up before this fake took the routine's place; looking it up here would
        // find the fake itself and recurse.
        pass_on(prev);
    });
    // At 1000 bytes a query the 4000-byte wave needs four queries to play out, and the call must
    // not return before that.
    EXPECT_EQ(call_guest(gva::SndVoicePlayBlocking, {bank, voice, 0}), 0x20u);
    EXPECT_FALSE(buf(voice).playing);
    EXPECT_EQ(heard.size(), 4000u);
    EXPECT_TRUE(applied.back() == (std::vector<uint32_t>{bank, 0, voice}));
    store32(voice + kVoiceFlags, kVoiceLooping);
    // A looping voice never reaches an end, so the wait has to give up, again with 0x20, while the
    // buffer still plays.
    EXPECT_EQ(call_guest(gva::SndVoicePlayBlocking, {bank, voice, kName}), 0x20u);
    EXPECT_TRUE(buf(voice).playing);
}
