#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

uint32_t f32w(float v) { return std::bit_cast<uint32_t>(v); }

class CueRingTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        sound_ready();
        cue_request_fakes();
        // The search appends behind a queued or playing record of the category and takes an
        // ended one like a free one (a test may write other entries).
        write_ring_search_table({kRingEndSearch, kRingEndSearch, kRingEndSearch, kRingTakeAsFree});
    }
    // The ring between head and tail; every record given is written, the others stay cleared.
    void ring(uint32_t head, uint32_t tail, const std::vector<std::pair<unsigned, CueSlot>>& records) {
        store32(kRingHeadWord, head);
        store32(kRingTailWord, tail);
        for (const auto& [k, s] : records) write_cue_slot(k, s);
    }
    // A record of the ring: its state and category, a cue id, a delay; a playing or ended one
    // holds an instance of the faked engine.
    CueSlot record(int32_t state, int32_t category, float delay = 0.0f, int32_t cue = 4000) {
        CueSlot s;
        s.mark = 1;
        s.state = state;
        s.category = category;
        s.cue = cue;
        s.delay = delay;
        s.priority = 33;  // words the ring never writes
        s.sound_word = 44;
        s.tag = 55;
        if (state == 2 || state == 3) s.instance = make_instance(static_cast<uint32_t>(cue));
        return s;
    }
    uint32_t play(uint32_t cue, uint32_t category, float delay, uint32_t queue_if_busy, uint32_t replace) {
        return call_guest(gva::PlayRingCue, {cue, category, f32w(delay), queue_if_busy, replace});
    }
    uint32_t head() const { return load32(kRingHeadWord); }
    uint32_t tail() const { return load32(kRingTailWord); }
    // The PlaySfx calls made: (cue, slot, priority, flags).
    std::vector<std::array<uint32_t, 4>> plays() const {
        std::vector<std::array<uint32_t, 4>> out;
        for (const Call& c : calls_of(gva::PlaySfx)) out.push_back({c.arg[0], c.arg[1], c.arg[2], c.arg[3]});
        return out;
    }
    using Play = std::array<uint32_t, 4>;
    static Play ring_play(uint32_t cue, uint32_t category) { return {cue, category, 10, 1}; }
};

TEST_F(CueRingTest, NextIndexWrapsOutsideZeroToThirteen) {
    struct Case {
        int32_t index;
        uint32_t next;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 1}, Case{13, 14}, Case{14, 0}, Case{15, 0}, Case{-99, 0}})
        EXPECT_EQ(call_guest(gva::NextCueRingIndex, {static_cast<uint32_t>(c.index)}), c.next) << c.index;
}

TEST_F(CueRingTest, SoundOffOrAnInvalidIdDoesNothing) {
    for (const bool on : {false, true}) {
        if (!on) sound_off();
        if (on) sound_on();
        ring(3, 3, {});
        EXPECT_EQ(play(on ? 5814u : 4001u, 5, 0.0f, 1, 1), 0u);
        EXPECT_EQ(head(), 3u);
        EXPECT_EQ(tail(), 3u);
        EXPECT_EQ(read_cue_slot(3).state, 0);
        EXPECT_TRUE(plays().empty());
    }
}

// A queued or a playing record of the category holds a new cue of it back: without either flag
// the cue is dropped; with queue-if-busy it is appended and waits.
TEST_F(CueRingTest, ABusyCategoryDropsOrQueuesTheNewCue) {
    for (const int32_t earlier : {1, 2}) {
        for (const uint32_t queue_if_busy : {0u, 1u}) {
            calls.clear();
            for (unsigned k = 0; k < 15; ++k) write_cue_slot(k, CueSlot{});
            const CueSlot first = record(earlier, 5, 0.0f, 4000);
            // A queued earlier record waits behind a playing one of its category.
            ring(0, 2, {{0, record(2, 5, 0.0f, 3999)}, {1, first}});
            EXPECT_EQ(play(4001, 5, 0.25f, queue_if_busy, 0), 0u);
            if (queue_if_busy == 0) {
                EXPECT_EQ(tail(), 2u) << earlier;
                EXPECT_EQ(read_cue_slot(2).state, 0) << earlier;
                EXPECT_TRUE(plays().empty()) << earlier;
                continue;
            }
            CueSlot appended = read_cue_slot(2);
            EXPECT_EQ(tail(), 3u) << earlier;
            EXPECT_EQ(appended.state, 1) << earlier;
            EXPECT_EQ(appended.cue, 4001) << earlier;
            EXPECT_EQ(appended.category, 5) << earlier;
            EXPECT_EQ(appended.delay, 0.25f) << earlier;
            EXPECT_EQ(appended.instance, 0u) << earlier;
            EXPECT_TRUE(plays().empty()) << earlier;
        }
    }
}

// The queued cue starts in a later update once the earlier one has stopped.
TEST_F(CueRingTest, AQueuedCueStartsAfterTheEarlierOneStopped) {
    const CueSlot earlier = record(2, 5, 0.0f, 4000);
    ring(0, 1, {{0, earlier}});
    play(4001, 5, 0.0f, 1, 0);
    ASSERT_EQ(read_cue_slot(1).state, 1);
    play(4002, 7, 0.0f, 0, 0);  // another category: its update finds the sound still playing
    EXPECT_EQ(read_cue_slot(1).state, 1);
    EXPECT_EQ(plays(), (std::vector<Play>{ring_play(4002, 7)}));

    instances[earlier.instance].active = false;
    calls.clear();
    play(4003, 9, 0.0f, 0, 0);
    const CueSlot retired = read_cue_slot(0);
    EXPECT_EQ(retired.state, 0) << "ended, then freed by the sum rule (0 + 0 at the limit)";
    EXPECT_EQ(instances[earlier.instance].releases, 1u);
    EXPECT_EQ(load32(earlier.instance + snd::kInstFlags) & 1u, 1u);
    EXPECT_EQ(read_cue_slot(1).state, 2);
    EXPECT_EQ(plays(), (std::vector<Play>{ring_play(4001, 5), ring_play(4003, 9)}));
}

// Replace cancels a queued record or stops a playing one of the category, and the new cue starts
// in the same call; an ended record leaves the category free without replace. Each time the new
// cue takes the earlier record (freed, or ended and taken by the table like a free one).
TEST_F(CueRingTest, ReplaceOrAnEndedRecordLetsTheNewCueStartAtOnce) {
    struct Case {
        const char* what;
        int32_t earlier;
        uint32_t replace;
        float delay_after;
        unsigned releases;
    };
    const Case cases[] = {{"replace a queued one", 1, 1, 0.25f, 0},
                          {"replace a playing one", 2, 1, 0.75f, 1},
                          {"an ended one", 3, 0, 0.75f, 0}};
    for (const Case& c : cases) {
        calls.clear();
        for (unsigned k = 0; k < 15; ++k) write_cue_slot(k, CueSlot{});
        // A playing record of another category in front keeps the head where it is.
        const CueSlot front = record(2, 8, 0.0f, 3000);
        const CueSlot earlier = record(c.earlier, 5, 0.5f, 4000);
        ring(6, 8, {{6, front}, {7, earlier}});
        play(4001, 5, 0.25f, 0, c.replace);
        const CueSlot now = read_cue_slot(7);
        EXPECT_EQ(now.cue, 4001) << c.what;
        EXPECT_EQ(now.state, 2) << c.what;
        EXPECT_EQ(now.delay, c.delay_after) << c.what;
        if (earlier.instance != 0) {
            EXPECT_EQ(instances[earlier.instance].releases, c.releases) << c.what;
        }
        EXPECT_EQ(plays(), (std::vector<Play>{ring_play(4001, 5)})) << c.what;
        EXPECT_EQ(head(), 6u) << c.what;
        EXPECT_EQ(tail(), 8u) << c.what;
    }
}

TEST_F(CueRingTest, AnAppendAtFourteenWrapsTheTail) {
    for (const bool refused : {true, false}) {
        refuse_plays = refused;
        write_cue_slot(14, CueSlot{});
        ring(14, 14, {});
        play(4001, 5, 0.0f, 0, 0);
        EXPECT_EQ(read_cue_slot(14).cue, 4001) << refused;
        EXPECT_EQ(read_cue_slot(14).state, refused ? 0 : 2) << "a failed play frees the record";
        EXPECT_EQ(head(), 14u) << refused;
        EXPECT_EQ(tail(), 0u) << refused;
    }
}

TEST_F(CueRingTest, AFullRingRefusesTheAppendAndStillUpdates) {
    std::vector<std::pair<unsigned, CueSlot>> busy;
    for (unsigned k = 0; k < 14; ++k) busy.push_back({k, record(2, static_cast<int32_t>(k + 10), 0.0f, 3000)});
    ring(0, 14, busy);
    const CueSlot before = read_cue_slot(14);
    EXPECT_EQ(call_guest(gva::InsertRingCue, {4001, 5, f32w(0.0f)}), 0u);
    EXPECT_EQ(read_cue_slot(14), before);
    EXPECT_EQ(tail(), 14u);

    play(4001, 5, 0.0f, 0, 0);
    EXPECT_EQ(read_cue_slot(14), before);
    EXPECT_EQ(tail(), 14u);
    EXPECT_EQ(count(gva::SndInstanceIsActive), 14u) << "the update ran over the fourteen";
    EXPECT_TRUE(plays().empty());
}

TEST_F(CueRingTest, TrimDropsTheFreeRecordsAtBothEnds) {
    ring(3, 8, {});
    call_guest_v(gva::TrimCueRing, {});
    EXPECT_EQ(head(), 8u);
    EXPECT_EQ(tail(), 8u);

    // free, busy, free, busy, free from 12 round to 1: the ends go, the one between stays.
    ring(12, 2, {{13, record(1, 4)}, {0, record(3, 4)}});
    call_guest_v(gva::TrimCueRing, {});
    EXPECT_EQ(head(), 13u);
    EXPECT_EQ(tail(), 1u);
}

// The search through the title's table: the label that ends it makes the cue an append even past
// a free record; the other takes a record of the category like a free one, an ended one keeping
// the rest of its delay, while a queued or playing one is never overwritten.
TEST_F(CueRingTest, TheTitlesTableEndsTheSearchOrReusesARecord) {
    write_ring_search_table({kRingEndSearch, kRingEndSearch, kRingTakeAsFree, kRingEndSearch});
    ring(0, 2, {{1, record(3, 5, 0.5f)}});
    EXPECT_EQ(call_guest(gva::InsertRingCue, {4001, 5, f32w(0.25f)}), 1u);
    EXPECT_EQ(read_cue_slot(0).state, 0) << "the free record before the ended one is passed over";
    EXPECT_EQ(read_cue_slot(2).cue, 4001);
    EXPECT_EQ(read_cue_slot(2).delay, 0.25f);
    EXPECT_EQ(tail(), 3u);

    write_ring_search_table({kRingEndSearch, kRingEndSearch, kRingEndSearch, kRingTakeAsFree});
    const CueSlot ended = record(3, 5, 0.5f);
    ring(0, 2, {{0, record(2, 6)}, {1, ended}, {2, CueSlot{}}});
    EXPECT_EQ(call_guest(gva::InsertRingCue, {4001, 5, f32w(0.25f)}), 1u);
    CueSlot reused = ended;
    reused.state = 1;
    reused.instance = 0;
    reused.cue = 4001;
    reused.delay = 0.75f;
    EXPECT_EQ(read_cue_slot(1), reused);
    EXPECT_EQ(tail(), 2u) << "a record taken in place appends nothing";

    for (const int32_t state : {1, 2}) {
        write_ring_search_table({kRingEndSearch, kRingTakeAsFree, kRingTakeAsFree, kRingEndSearch});
        const CueSlot held = record(state, 5, 0.5f);
        ring(0, 1, {{0, held}});
        EXPECT_EQ(call_guest(gva::InsertRingCue, {4001, 5, f32w(0.25f)}), 0u) << state;
        EXPECT_EQ(read_cue_slot(0), held) << state;
        EXPECT_EQ(tail(), 1u) << state;
    }
}

// A label of neither kind is jumped to: the code there (a fake standing in for it) goes on in the
// routine's frame and answers for it.
TEST_F(CueRingTest, ALabelOfNeitherKindIsJumpedTo) {
    constexpr GuestVa kOther = 0x138250;
    write_ring_search_table({kRingEndSearch, kRingEndSearch, kRingEndSearch, kOther});
    ring(0, 1, {{0, record(3, 5)}});
    ScopedFake other(kOther, [] {
        frame_leave();
        answer_eax(7);
        ret();
    });
    EXPECT_EQ(call_guest(gva::InsertRingCue, {4001, 5, f32w(0.25f)}), 7u);
    EXPECT_EQ(other.calls(), 1u);
    EXPECT_EQ(tail(), 1u);
}

// One update: the first busy record of each category counts down, a stopped playing one is
// retired, and a queued one starts unless an earlier record of its category is queued or playing;
// an earlier ended one is freed when the two delays sum to at most the limit (0 here).
TEST_F(CueRingTest, TheUpdateCountsDownRetiresAndStarts) {
    const CueSlot stopped = record(2, 4, 2.0f, 3000);
    instances[stopped.instance].active = false;
    ring(0, 7,
         {{0, record(1, 5, 1.0f, 5000)},     // queued, plays: nothing earlier of 5
          {1, record(1, 5, 1.0f, 5001)},     // waits behind 0
          {2, stopped},                      // retired
          {3, record(1, 4, 0.25f, 4001)},    // after the retired one: 0 + 0.25 above the limit, plays
          {4, record(3, 6, -0.5f, 6000)},    // ended, freed by 6's queued one: -0.5 + 0.25 at most 0
          {5, record(1, 6, 0.75f, 6001)},    // counts down nothing (6 counted at 4): 0.75 + -0.5 above 0
          {6, record(0, 7, 9.0f)}});         // free: no countdown
    call_guest_v(gva::UpdateCueRing, {f32w(0.5f)});
    EXPECT_EQ(read_cue_slot(0).delay, 0.5f);
    EXPECT_EQ(read_cue_slot(1).delay, 1.0f) << "only the first busy record of a category counts";
    EXPECT_EQ(read_cue_slot(2).state, 3);
    EXPECT_EQ(read_cue_slot(2).delay, 0.0f) << "retirement sets 0 after the countdown";
    EXPECT_EQ(instances[stopped.instance].releases, 1u);
    EXPECT_EQ(read_cue_slot(3).state, 2);
    EXPECT_EQ(read_cue_slot(4).delay, -1.0f);
    EXPECT_EQ(read_cue_slot(5).delay, 0.75f);
    EXPECT_EQ(read_cue_slot(6).delay, 9.0f);
    EXPECT_EQ(read_cue_slot(0).state, 2);
    EXPECT_EQ(read_cue_slot(1).state, 1);
    // 6's queued record at 5: j = 4 ended, -1.0 + 0.75 = -0.25 at most 0: freed, and 5 plays.
    EXPECT_EQ(read_cue_slot(4).state, 0);
    EXPECT_EQ(read_cue_slot(5).state, 2);
    EXPECT_EQ(plays(), (std::vector<Play>{ring_play(5000, 5), ring_play(4001, 4), ring_play(6001, 6)}));
    for (const unsigned k : {0u, 1u, 2u, 3u, 4u, 5u}) EXPECT_EQ(read_cue_slot(k).mark, 1) << k;
    EXPECT_EQ(read_cue_slot(6).mark, 0) << "the marks were cleared first";
    EXPECT_EQ(head(), 0u);
    EXPECT_EQ(tail(), 6u) << "the free record at the end trimmed";
}

// The sum rule with an unordered sum keeps the ended record; it never holds the queued one back.
TEST_F(CueRingTest, AnEndedRecordNeverHoldsAQueuedOneBack) {
    ring(0, 2, {{0, record(3, 5, std::numeric_limits<float>::quiet_NaN())}, {1, record(1, 5, 0.0f, 5001)}});
    call_guest_v(gva::UpdateCueRing, {f32w(0.0f)});
    EXPECT_EQ(read_cue_slot(0).state, 3);
    EXPECT_EQ(read_cue_slot(1).state, 2);
}

}  // namespace
