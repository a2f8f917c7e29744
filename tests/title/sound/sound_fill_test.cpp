// The wave-data fill: data from the read position, loops counted and wrapped, silence where
// the data has ended, and the streamed voice found through its slot.
#include <cstring>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/title/sound/voice_fixture.h"
#include "title/sound/sound_voice.h"

using namespace snd;

// Each test builds a voice over a wave of known length, fills a painted destination and checks the
// bytes, the voice's end word and the read position. That position is kept with the wave handle,
// so successive fills of one voice go on where the last one stopped.
class FillTest : public VoiceTest {
protected:
    static constexpr GuestVa kDst = 0x00600000;
    // A voice over a wave of `bytes` bytes of data and the given sample width.
    GuestVa voice(uint32_t bytes, uint16_t bits = 16, bool looping = false, int32_t loops = 0) {
        WaveSpec w;
        w.bits = bits;
        w.data_bytes = bytes;
        add_wave("fill.wav", w);
        put_text(kName, "fill.wav");
        const GuestVa holder = call_guest(gva::WaveOpen, {kName, 0});
        const GuestVa v = heap->allocate(kVoiceBytes);
        test_guest_clear(v, kVoiceBytes);
        store32(v + kVoiceHolder, holder);
        store32(v + kVoiceDataBytes, bytes);
        store32(v + kVoiceFlags, looping ? kVoiceLooping : 0);
        store32(v + kVoiceLoops, static_cast<uint32_t>(loops));
        return v;
    }
    uint32_t fill(GuestVa v, uint32_t bytes, GuestVa bank = 0, uint32_t slot = 0) {
        // Paints 16 bytes more than are asked for. 0xEE is neither silence value (0 or 0x80), so a
        // write past the end shows up.
        std::memset(test_guest_window() + kDst, 0xEE, bytes + 16);
        return call_guest(gva::SndVoiceFill, {v, bank, slot, kDst, bytes});
    }
    static uint32_t position(GuestVa v) { return load32(load32(v + kVoiceHolder) + kHandlePosition); }
};

// The second fill of 600 gets the last 400 bytes, then 200 of silence, and sets the end word. The
// third is all silence and still answers 0, so the return value doesn't tell that the data is
// over.
TEST_F(FillTest, OneShotDataEndsInSilence) {
    const GuestVa v = voice(1000);
    EXPECT_EQ(fill(v, 600), 0u);
    EXPECT_TRUE(holds_data(kDst, 600, 0));
    EXPECT_EQ(load32(v + kVoiceEnd), kEndNone);
    EXPECT_EQ(fill(v, 600), 0u);
    EXPECT_TRUE(holds_data(kDst, 400, 600));
    EXPECT_TRUE(holds_value(kDst + 400, 200, 0));
    EXPECT_EQ(load8(kDst + 600), 0xEEu);
    EXPECT_EQ(load32(v + kVoiceEnd), kEndData);
    EXPECT_EQ(fill(v, 600), 0u);
    EXPECT_TRUE(holds_value(kDst, 600, 0));
}

TEST_F(FillTest, LoopingWrapsToTheStartAndCountsLoops) {
    struct Case {
        int32_t loops;
        uint32_t loops_filled, end, position;
        bool silence_tail;
    };
    // A fill of 2500 over 1000 bytes with loop count 0 makes two passes and 500 bytes more, with
    // nothing counted. With count 2 it stops after two passes, leaves the position at 1000 and
    // pads the last 500 bytes.
    for (const Case& c : {Case{0, 0, kEndNone, 500, false}, Case{2, 2, kEndLoops, 1000, true}}) {
        SCOPED_TRACE(c.loops);
        const GuestVa v = voice(1000, 16, true, c.loops);
        EXPECT_EQ(fill(v, 2500), 0u);
        EXPECT_TRUE(holds_data(kDst, 1000, 0));
        EXPECT_TRUE(holds_data(kDst + 1000, 1000, 0));
        if (c.silence_tail)
            EXPECT_TRUE(holds_value(kDst + 2000, 500, 0));
        else
            EXPECT_TRUE(holds_data(kDst + 2000, 500, 0));
        EXPECT_EQ(load8(kDst + 2500), 0xEEu);
        EXPECT_EQ(load32(v + kVoiceLoopsFilled), c.loops_filled);
        EXPECT_EQ(load32(v + kVoiceEnd), c.end);
        EXPECT_EQ(position(v), c.position);
    }
}

// 400 + 600 meets the end exactly: the position is back at 0 after that fill, and the end word
// stays unset although the voice doesn't loop.
TEST_F(FillTest, AFillEndingAtTheEndOfTheDataRestartsIt) {
    const GuestVa v = voice(1000);
    fill(v, 400);
    EXPECT_EQ(position(v), 400u);
    fill(v, 600);
    EXPECT_EQ(position(v), 0u);
    EXPECT_EQ(load32(v + kVoiceEnd), kEndNone);
}

TEST_F(FillTest, SilenceFollowsTheSampleWidth) {
    struct Case {
        uint16_t bits;
        uint8_t value;
    };
    for (const Case& c : {Case{8, 0x80}, Case{16, 0}, Case{4, 0}}) {
        const GuestVa v = voice(100, c.bits);
        fill(v, 150);
        EXPECT_TRUE(holds_value(kDst + 100, 50, c.value)) << c.bits;
    }
    EXPECT_EQ(call_guest(gva::SndSilenceValue, {8}), 0x80u);
    EXPECT_EQ(call_guest(gva::SndSilenceValue, {0x10008}), 0x80u);  // the word's low half only
    EXPECT_EQ(call_guest(gva::SndSilenceValue, {24}), 0u);
}

TEST_F(FillTest, NoDestinationReadsNothing) {
    const GuestVa v = voice(1000);
    EXPECT_EQ(call_guest(gva::SndVoiceFill, {v, 0, 0, 0, 100}), 0u);
    EXPECT_EQ(position(v), 0u);
}

TEST_F(FillTest, StreamedVoiceIsFoundThroughItsSlotAndStopsWhenTheSlotEmpties) {
    const GuestVa bank = make_bank();
    const GuestVa v = voice(1000);
    store32(bank + kBankStreamSlots + 4 * 3, v);
    EXPECT_EQ(fill(0, 100, bank, 3), 0u);
    EXPECT_TRUE(holds_data(kDst, 100, 0));
    EXPECT_EQ(fill(0, 100, bank, 4), 1u);  // an empty slot
    // The capture looks up prev before the fake is installed, so pass_on reaches the earlier
    // routine and not this lambda. The answer 1 below shows that the slot is looked at again after
    // the read.
    ScopedFake read(gva::WaveRead, [bank, prev = dispatch_lookup(gva::WaveRead)] {
        store32(bank + kBankStreamSlots + 4 * 3, 0);  // the voice is stopped during the read
        pass_on(prev);
    });
    EXPECT_EQ(fill(0, 100, bank, 3), 1u);
}
