#include <array>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

uint32_t word(int32_t v) { return static_cast<uint32_t>(v); }

TEST_F(SoundCuesTest, AListsHistoryHoldsItsFirstLengthWordsAndNothingForListZero) {
    const GuestVa list = cue_list({.ids = {1}, .ring = 3, .history = {21, 22, 23}});
    store16(list + 10, 2);  // the third word lies past the length
    for (const auto& [cue, in] : {std::pair{21, 1u}, {22, 1u}, {23, 0u}, {-1, 0u}, {5, 0u}})
        EXPECT_EQ(call_guest(gva::IsCueInHistory, {list, word(cue)}), in) << "cue " << cue;
    EXPECT_EQ(call_guest(gva::IsCueInHistory, {0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::IsCueInHistory, {cue_list({.ids = {1}}), 0}), 0u) << "no history";
}

// The write index is held in range before the write, then moves on and wraps.
TEST_F(SoundCuesTest, RecordingACueWritesAtTheIndexHeldInRange) {
    struct Case {
        int16_t index;
        std::vector<int32_t> after;
        int16_t index_after;
    } cases[] = {{5, {9, -1, -1}, 1}, {-1, {9, -1, -1}, 1}, {3, {9, -1, -1}, 1}, {1, {-1, 9, -1}, 2}, {2, {-1, -1, 9}, 0}};
    for (const Case& c : cases) {
        const GuestVa list = cue_list({.ids = {1}, .ring = 3, .write_index = c.index});
        call_guest(gva::RecordCueInHistory, {list, 9});
        EXPECT_EQ(cue_history(list), c.after) << "index " << c.index;
        EXPECT_EQ(cue_write_index(list), c.index_after) << "index " << c.index;
    }
    const GuestVa none = cue_list({.ids = {1}, .write_index = 7});
    call_guest(gva::RecordCueInHistory, {none, 9});
    EXPECT_EQ(cue_write_index(none), 7) << "a list without a history is left alone";
    call_guest(gva::RecordCueInHistory, {0, 9});
}

// The walk starts one word after the write index and tries the word at it last; a write index out
// of range no longer walks for ever.
TEST_F(SoundCuesTest, TheOldestCueIsTheFirstWordFoundAfterTheWriteIndex) {
    struct Case {
        std::vector<int32_t> history;
        int16_t index;
        int32_t oldest;
    } cases[] = {
        {{-1, -1, -1}, 0, -1}, {{-1, 4, -1}, 0, 4}, {{7, 8, 9}, 1, 9}, {{7, 8, 9}, 2, 7},
        {{7, -1, -1}, 0, 7},  // the word at the index, tried last
        {{-1, -1, -1}, 5, -1}, {{-1, -1, 6}, 5, 6}, {{-1, -1, -1}, 3, -1},
    };
    for (const Case& c : cases) {
        const GuestVa list = cue_list({.ids = {1}, .ring = 3, .history = c.history, .write_index = c.index});
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::OldestCueInHistory, {list})), c.oldest) << "index " << c.index;
    }
    EXPECT_EQ(call_guest(gva::OldestCueInHistory, {0}), 0xFFFFFFFFu);
}

TEST_F(SoundCuesTest, ARecentSoundsRankCountsTheWordsWrittenAfterIt) {
    struct Case {
        std::array<int32_t, 3> words;
        int16_t index;
        int32_t cue, rank;
    } cases[] = {
        {{7, 8, 9}, 1, 7, 0}, {{7, 8, 9}, 1, 9, 1}, {{7, 8, 9}, 1, 8, 2}, {{7, 8, 9}, 1, 5, -1},
        {{7, 8, 9}, 0, 9, 0}, {{7, 8, 9}, 0, 7, 2},
        {{7, 8, 7}, 0, 7, 2},  // the lower of two words decides
    };
    for (const Case& c : cases) {
        set_recent_sounds(c.words, c.index);
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::RecentSoundRank, {word(c.cue)})), c.rank)
            << "cue " << c.cue << ", index " << c.index;
    }
}

TEST_F(SoundCuesTest, RememberingASoundWritesAtTheIndexHeldInRange) {
    for (const auto& [index, at, after] : {std::tuple{2, 2, 0}, {7, 0, 1}, {-3, 0, 1}, {0, 0, 1}}) {
        set_recent_sounds({1, 2, 3}, static_cast<int16_t>(index));
        call_guest(gva::RememberRecentSound, {40});
        std::array<int32_t, 3> expected{1, 2, 3};
        expected[static_cast<unsigned>(at)] = 40;
        EXPECT_EQ(recent_sounds(), expected) << "index " << index;
        EXPECT_EQ(recent_write_index(), after) << "index " << index;
    }
}

class AvoidRecentTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        sound_on();
        for (GuestVa va : {gva::RecentSoundRank, gva::IsCueInHistory, gva::OldestCueInHistory, gva::QueueCueRequest,
                           gva::RecordCueInHistory, gva::RememberRecentSound})
            watch(va);
    }
    // (list, delay, two unread words, priority).
    void pick(GuestVa list) { call_guest(gva::PickCueAvoidingRecent, {list, f32_bits(2.5f), 0xBAD1, 0xBAD2, 75}); }
};

TEST_F(AvoidRecentTest, NothingWithSoundOffOrForListZero) {
    const GuestVa list = cue_list({.ids = {1, 2}, .ring = 2});
    sound_off();
    pick(list);
    sound_on();
    pick(0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(read_cue_slot(0).state, 0);
}

// The cue chosen, as a table: the drawn one when neither recent nor in the list's history, without
// a walk; else the first such one walking on from it (wrapping); else the list's oldest when
// some entry is not among the recent three; else the one chosen longest ago (the drawn one when
// no other is older).
TEST_F(AvoidRecentTest, TheChoiceAvoidsTheRecentThreeAndTheListsHistory) {
    struct Case {
        const char* what;
        CueListSpec list;
        uint32_t draw;
        int32_t chosen;
        unsigned ranks, oldest_asked;  // the calls of RecentSoundRank and OldestCueInHistory
    } cases[] = {
        {"drawn one fresh: no walk", {.ids = {10, 11, 12}, .ring = 3, .history = {10, 12}}, 1, 11, 1, 0},
        {"walks on from a recent one", {.ids = {7, 8, 50}, .ring = 3}, 3, 50, 3, 0},
        {"wraps to a fresh one", {.ids = {50, 7, 8}, .ring = 3}, 2, 50, 2, 0},
        {"walks on from one in the history", {.ids = {30, 31}, .ring = 3, .history = {30}}, 0, 31, 2, 0},
        {"every entry recent: the one chosen longest ago", {.ids = {7, 9, 8}, .ring = 3}, 0, 8, 4, 0},
        {"every entry recent, the drawn one the oldest", {.ids = {9, 7, 8}, .ring = 3}, 2, 8, 4, 0},
        {"one entry not recent but in the history: the list's oldest",
         {.ids = {7, 8, 20}, .ring = 3, .history = {40, 20, 30}, .write_index = 1}, 0, 30, 4, 1},
        {"two such entries: the oldest asked once", {.ids = {7, 20, 21}, .ring = 3, .history = {20, 21, 30}}, 0, 21, 4, 1},
    };
    for (const Case& c : cases) {
        calls.clear();
        for (unsigned k = 0; k < kCueSlotCount; ++k) write_cue_slot(k, CueSlot{});
        set_recent_sounds({7, 8, 9}, 1);  // ranks: 7 0, 9 1, 8 2
        const GuestVa list = cue_list(c.list);
        queue_rand({c.draw});
        pick(list);
        EXPECT_EQ(read_cue_slot(0).cue, c.chosen) << c.what;
        EXPECT_EQ(count(gva::RecentSoundRank), c.ranks) << c.what;
        EXPECT_EQ(count(gva::OldestCueInHistory), c.oldest_asked) << c.what;
    }
}

// Queued with the list's category, the delay and the fifth word as priority, no follow-up and
// level 0; then recorded in the list's history and among the recent three, also when the queue
// drops it. A list without entries takes entry 0 after its draw.
TEST_F(AvoidRecentTest, TheCueIsQueuedThenRecordedInBothHistories) {
    set_recent_sounds({1, 2, 3}, 0);
    const GuestVa list = cue_list({.ids = {10, 11}, .category = -3, .ring = 2});
    queue_rand({1});
    pick(list);
    EXPECT_EQ(read_cue_slot(0), (CueSlot{.mark = 0, .state = 1, .instance = 0, .cue = 11, .category = -3, .delay = 2.5f,
                                         .priority = 75, .sound_word = 0, .tag = -1, .word36 = 0, .level = 0.0f}));
    const std::vector<GuestVa> all = order();
    ASSERT_GE(all.size(), 3u);
    const std::vector<GuestVa> tail(all.end() - 3, all.end());
    EXPECT_EQ(tail, (std::vector<GuestVa>{gva::QueueCueRequest, gva::RecordCueInHistory, gva::RememberRecentSound}));
    EXPECT_EQ(cue_history(list), (std::vector<int32_t>{11, -1}));
    EXPECT_EQ(recent_sounds(), (std::array<int32_t, 3>{11, 2, 3}));
    EXPECT_EQ(recent_write_index(), 1);

    // A busy slot of the category with a higher priority drops the request.
    write_cue_slot(1, CueSlot{.state = 2, .category = -3, .priority = 90});
    const GuestVa empty = cue_list({.ids = {12, 13}, .count = 0, .category = -3, .ring = 2});
    queue_rand({12345});
    pick(empty);
    EXPECT_EQ(read_cue_slot(2).state, 0) << "dropped";
    EXPECT_EQ(cue_history(empty), (std::vector<int32_t>{12, -1}));
    EXPECT_EQ(recent_sounds(), (std::array<int32_t, 3>{11, 12, 3}));
}
}  // namespace
