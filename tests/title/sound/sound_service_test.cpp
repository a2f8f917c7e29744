// The per-frame service: free segments, stream progress and refill, end slots counted, the
// one-event-per-frame poll, the bank-load freeze, and a whole stream played through the model.
#include "tests/support/guest_window.h"
#include "tests/title/sound/stream_fixture.h"
#include "title/sound/sound_voice.h"

using namespace snd;

// Whole segments between the write cursor and the play cursor, counted forward from write. 5500 -
// 2000 = 3500 bytes give 3. With play behind write the way leads over the end: 16000 - 5500 + 2000
// = 12500 gives 12. Equal cursors mean the whole buffer, 16, and 500 bytes are less than one
// segment.
TEST_F(StreamTest, FreeSegments) {
    struct Case {
        uint32_t size, segment, play, write;
        int32_t free;
    };
    for (const Case& c : {Case{16000, 1000, 5500, 2000, 3}, Case{16000, 1000, 2000, 5500, 12},
                          Case{16000, 1000, 3000, 3000, 16}, Case{16000, 1000, 3000, 2500, 0}})
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::SndFreeSegments, {c.size, c.segment, c.play, c.write})), c.free)
            << c.play << " " << c.write;
}

TEST_F(StreamTest, ProgressCountsAWrappedPlayCursor) {
    const GuestVa v = playing_stream(600000);
    store32(v + kVoiceBufferBytes, 16000);  // as if its buffer were 16,000 bytes
    store32(v + kVoiceSegment, 1000);
    // Play goes from 15,500 over the end to 500, which is 1,000 bytes, so the progress rises from
    // 20,000 to 21,000.
    store32(v + kVoiceLastPlay, 15500);
    store32(v + kVoiceProgress, 20000);
    store32(v + kVoiceWrite, 15000);
    buf(v).play = 500;
    buf(v).write = 500;
    // The routine writes the number of free segments here.
    const GuestVa n = kScratch + 0x40;
    EXPECT_EQ(call_guest(gva::SndVoiceStreamProgress, {bank, 0, n}), 0u);
    EXPECT_EQ(load32(v + kVoiceProgress), 21000u);
    EXPECT_EQ(load32(v + kVoiceLastPlay), 500u);
    EXPECT_EQ(load32(n), 1u);  // from 15,000 up to 500 across the wrap
    // the write cursor between the hardware's play and write cursors: nothing this time
    buf(v).write = 16000 - 1;
    store32(v + kVoiceWrite, 600);
    // Answer 3 tells the caller to leave the buffer alone this time, and the count is 0.
    EXPECT_EQ(call_guest(gva::SndVoiceStreamProgress, {bank, 0, n}), 3u);
    EXPECT_EQ(load32(n), 0u);
    EXPECT_EQ(call_guest(gva::SndVoiceStreamProgress, {bank, 5, n}), 1u);  // no voice
}

TEST_F(StreamTest, ProgressPassesCountLoopsAndStopAtTheCount) {
    const GuestVa v = playing_stream(10000, 2, true);
    const GuestVa n = kScratch + 0x40;
    // Both start at 0, so the play cursor set below is the whole progress.
    store32(v + kVoiceLastPlay, 0);
    store32(v + kVoiceProgress, 0);
    buf(v).play = 10500;
    EXPECT_EQ(call_guest(gva::SndVoiceStreamProgress, {bank, 0, n}), 0u);
    // 10,500 bytes played of 10,000 of data: one pass is counted and the 500 beyond it stay as
    // progress.
    EXPECT_EQ(load32(v + kVoiceProgress), 500u);
    EXPECT_EQ(load32(v + kVoiceLoopsPlayed), 1u);
    // Taken while the stream still plays, because the stop releases the buffer and the model is
    // asked about it by id afterwards.
    const uint32_t id = load32(v + kVoiceBuffer);
    buf(v).play = 21000;
    // Another 10,500 bytes bring the progress to 11,000 and so finish the second pass. That
    // reaches the loop count of 2: the stream is stopped, its slot emptied, and the answer is 2.
    EXPECT_EQ(call_guest(gva::SndVoiceStreamProgress, {bank, 0, n}), 2u);
    EXPECT_TRUE(buffers.at(id).released);
    EXPECT_EQ(load32(bank + kBankStreamSlots), 0u);
}

TEST_F(StreamTest, RefillLocksFromTheWriteCursorAndFillsBothRegionsOfAWrap) {
    const GuestVa v = playing_stream(2000000, 0, true);
    LibBuffer& b = buf(v);
    // the first event: segments 15 and 0 are free once play enters segment 1
    b.play = kSegment + 10;
    EXPECT_EQ(call_guest(gva::SndVoiceRefillStream, {bank, 0}), 0u);
    // The prefill left the write cursor at segment 15, so the file goes on there with its data
    // from 15 segments in.
    EXPECT_TRUE(holds_data(b.data + 15 * kSegment, kSegment, 15 * kSegment));
    // Two segments from 15 wrap to 17 - 16 = 1.
    EXPECT_EQ(load32(v + kVoiceWrite), kSegment);
    EXPECT_FALSE(b.locked);
    // a wrapping lock: write cursor in segment 15, play in segment 2
    store32(v + kVoiceWrite, 15 * kSegment);
    // Segments 15, 0 and 1 are free, so the lock comes back in two regions: one segment at the end
    // and two at the start.
    b.play = 2 * kSegment + 5;
    // The file handle is rewound, so segment 15 must receive the first segment of the data and the
    // start of the buffer the two after it.
    store32(load32(v + kVoiceHolder) + kHandlePosition, 0);
    EXPECT_EQ(call_guest(gva::SndVoiceRefillStream, {bank, 0}), 0u);
    EXPECT_TRUE(holds_data(b.data + 15 * kSegment, kSegment, 0));
    EXPECT_TRUE(holds_data(b.data, 2 * kSegment, kSegment));
    EXPECT_EQ(load32(v + kVoiceWrite), 2 * kSegment);
    // nothing free: no lock
    const uint32_t locks = b.locks;
    // Four bytes behind the play cursor is less than a segment.
    store32(v + kVoiceWrite, b.play - 4);
    EXPECT_EQ(call_guest(gva::SndVoiceRefillStream, {bank, 0}), 0u);
    EXPECT_EQ(b.locks, locks);
    EXPECT_EQ(call_guest(gva::SndVoiceRefillStream, {bank, 7}), 1u);
}

TEST_F(StreamTest, OneShotStreamStopsWithinASegmentOfItsEnd) {
    struct Case {
        uint32_t data, stop_at;
    };
    // A long stream stops once its progress is within one segment of its end, here 19 of 20. Data
    // shorter than a segment has no such point and is played to its full length.
    for (const Case& c : {Case{20 * kSegment, 19 * kSegment}, Case{kSegment / 2, kSegment / 2}}) {
        SCOPED_TRACE(c.data);
        // Empties the slot for each case, since the refill is called for slot 0.
        store32(bank + kBankStreamSlots, 0);
        const GuestVa v = playing_stream(c.data);
        const uint32_t id = load32(v + kVoiceBuffer);
        store32(v + kVoiceEnd, kEndData);
        store32(v + kVoiceLastPlay, 0);
        // 100 bytes before the limit: the first refill moves play by 50 and must not stop, the
        // second adds the other 50 and must.
        store32(v + kVoiceProgress, c.stop_at - 100);
        buf(v).play = 50;
        store32(v + kVoiceWrite, 15 * kSegment);
        call_guest(gva::SndVoiceRefillStream, {bank, 0});
        EXPECT_FALSE(buffers.at(id).released);
        buf(v).play = 100;
        // Set again, because the refill before may have moved the write cursor.
        store32(v + kVoiceWrite, 15 * kSegment);
        call_guest(gva::SndVoiceRefillStream, {bank, 0});
        EXPECT_TRUE(buffers.at(id).released);
    }
}

TEST_F(StreamTest, ServiceHandlesOneEventPerFrameLowestFirst) {
    // Two non-zero entries mark stream slots 0 and 1 as taken, which pushes the stream into slot
    // 2.
    store32(bank + kBankStreamSlots, 0x99);
    store32(bank + kBankStreamSlots + 4, 0x99);
    const GuestVa v = playing_stream(2000000, 0, true);  // in stream slot 2: event 50
    ASSERT_EQ(load32(v + kVoiceStreamSlot), 2u);
    LibBuffer& b = buf(v);
    const GuestVa bv = kScratch + 0x3000;  // a counted buffer voice in end slot 3
    test_guest_clear(bv, kVoiceBytes);
    store32(bv + kVoiceLoops, 5);
    // Entries are 4 bytes each, so 12 is end slot 3, the one event 3 belongs to.
    store32(bank + kBankEndSlots + 12, bv);
    // Play in segment 1 leaves room to refill, so handling event 50 shows as a second lock.
    b.play = kSegment + 10;
    signalled = {3, 50};
    call_guest_v(gva::SndUpdate, {});
    // Of the two events the lower goes first. The end slot is counted, while the stream has not
    // been refilled and its event stays signalled for the next frame.
    EXPECT_EQ(load32(bv + kVoiceLoopsPlayed), 1u);
    EXPECT_EQ(b.locks, 1u);  // the prefill only
    EXPECT_EQ(signalled, std::set<uint32_t>{50});
    call_guest_v(gva::SndUpdate, {});
    EXPECT_EQ(b.locks, 2u);
    // Event 3 was used up by the first frame, so the voice is not counted twice.
    EXPECT_EQ(load32(bv + kVoiceLoopsPlayed), 1u);
    // The bank update, the pump and the work call run once in each frame, whichever event was
    // handled.
    EXPECT_EQ(updates, 2u);
    EXPECT_EQ(pumps, 2u);
    EXPECT_EQ(waits->work_calls, 2u);
}

TEST_F(StreamTest, CountedBufferVoiceGoesBackToItsLoopStartThenStops) {
    WaveSpec w;
    w.data_bytes = 10000;
    add_wave("d:\\snd\\kick.wav", w);
    const GuestVa v = buffer_voice(bank, "kick");
    store32(v + kVoiceFlags, kVoiceLooping);
    store32(v + kVoiceLoops, 3);
    store32(v + kVoiceLoopStart, 1000);
    ASSERT_EQ(call_guest(gva::SndVoicePlayBuffer, {bank, v}), 0u);
    // Slot and buffer id are noted while the voice plays; the slot is emptied at the last end.
    const uint32_t slot = load32(v + kVoiceEndSlot);
    const uint32_t id = load32(v + kVoiceBuffer);
    // With a count of 3 the first two ends go back to the loop start and play on; the third stops
    // the voice and clears its end slot.
    for (int pass = 1; pass <= 2; ++pass) {
        // The service takes the event when it handles it, so it has to be signalled again for each
        // pass.
        signalled = {slot};
        call_guest_v(gva::SndBankService, {bank});
        EXPECT_EQ(buffers.at(id).positions.back(), 1024u);
        EXPECT_TRUE(buffers.at(id).playing);
    }
    signalled = {slot};
    call_guest_v(gva::SndBankService, {bank});
    EXPECT_FALSE(buffers.at(id).playing);
    EXPECT_EQ(load32(bank + kBankEndSlots + 4 * slot), 0u);
}

TEST_F(StreamTest, BankLoadOnlyRefreshesTimeStamps) {
    // Three instances in one list: one at an end step, one at a wave step, one without a step.
    const GuestVa step_end = kScratch + 0x100, step_wave = kScratch + 0x200;
    store32(step_end + kStepKind, kStepEnd);
    store32(step_wave + kStepKind, kStepWave);
    const GuestVa insts[3] = {kScratch + 0x1000, kScratch + 0x1400, kScratch + 0x1800};
    const GuestVa steps[3] = {step_end, step_wave, 0};
    for (int i = 0; i < 3; ++i) {
        store32(insts[i] + kInstStep, steps[i]);
        storef32(insts[i] + kInstDue, 1.0f);
        store32(insts[i] + kInstNext, i < 2 ? insts[i + 1] : 0);
    }
    store32(bank + kBankActive, insts[0]);
    store8(kLoadWaiting, 1);
    clock = 7.5f;
    signalled = {3};
    call_guest_v(gva::SndUpdate, {});
    // An instance waiting at its end step keeps its due time of 1.0. The other two are moved to
    // the clock's 7.5, so the time spent loading does not make them overdue.
    EXPECT_EQ(loadf32(insts[0] + kInstDue), 1.0f);
    EXPECT_EQ(loadf32(insts[1] + kInstDue), 7.5f);
    EXPECT_EQ(loadf32(insts[2] + kInstDue), 7.5f);
    EXPECT_EQ(polls, 0u);
    EXPECT_EQ(updates, 0u);
    EXPECT_EQ(waits->work_calls, 0u);
    // Nothing was polled, so the event is still there for the first frame after the load.
    EXPECT_EQ(signalled, std::set<uint32_t>{3});
}

// A five-second tone played frame by frame through the model: every byte heard is the file's
// data in order, with silence only after it, and the voice stops by itself; with a loop count
// of 2 the data is heard twice.
TEST_F(StreamTest, WholeStreamPlaysTheFileInOrder) {
    for (int32_t loops : {1, 2}) {
        SCOPED_TRACE(loops);
        // The first round's slot is emptied and its recorded bytes dropped, so both rounds start
        // alike.
        store32(bank + kBankStreamSlots, 0);
        heard.clear();
        // 176,400 bytes make one second, 882,000 the whole tone.
        const uint32_t data = 5 * 176400;
        const GuestVa v = playing_stream(data, loops, loops > 1);
        const uint32_t id = load32(v + kVoiceBuffer);
        unsigned frames = 0;
        // The frame limit ends the loop if the stream never stops: one pass takes about 300
        // frames, two about 600.
        while (buffers.at(id).playing && !buffers.at(id).released && frames < 1000) {
            // One sixtieth of a second is 2,940 bytes; the buffer plays first, then the service
            // sees how far it got.
            advance(id, 176400 / 60);
            call_guest_v(gva::SndUpdate, {});
            ++frames;
        }
        EXPECT_TRUE(buffers.at(id).released);
        EXPECT_EQ(load32(bank + kBankStreamSlots), 0u);
        const uint32_t whole = static_cast<uint32_t>(loops) * data;
        // A one-shot stream is stopped shortly before its end, so up to two segments may be
        // missing from what was heard.
        ASSERT_GE(heard.size(), whole - 2 * kSegment);
        size_t i = 0;
        for (; i < heard.size() && i < whole; ++i)
            if (heard[i] != wave_byte(static_cast<uint32_t>(i % data))) break;
        // The comparison may end early only because the data ran out, not because of a wrong byte.
        // The index modulo the data size starts the file over for the second pass.
        EXPECT_GE(i, std::min<size_t>(heard.size(), whole)) << "first wrong byte";
        for (size_t j = whole; j < heard.size(); ++j) ASSERT_EQ(heard[j], 0) << j;
        if (loops > 1) {
            // A looped stream counts its passes by the data played, so both must have been heard
            // in full before it stops.
            EXPECT_GE(heard.size(), whole);
        }
    }
}
