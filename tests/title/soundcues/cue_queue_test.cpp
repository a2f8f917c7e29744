#include <cstdint>
#include <set>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_instance.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

// A request as the queue routines take it.
struct Request {
    int32_t cue = 4242, category = 3;
    float delay = 0.75f;
    int32_t priority = 55, tag = 31;
    float word36 = 0.5f, level = 0.25f;
};

// Every slot as stale words leave it when free: a cue ring mark and a sound number that nothing
// of the queue may touch, and old request words.
CueSlot stale(unsigned k) {
    return CueSlot{.mark = 1, .state = 0, .instance = 0, .cue = 700 + static_cast<int32_t>(k), .category = 3, .delay = 9.0f,
                   .priority = 99, .sound_word = 100 + static_cast<int32_t>(k), .tag = 12, .word36 = 13, .level = 2.0f};
}

CueSlot busy(unsigned k, int32_t state, int32_t category, int32_t priority) {
    CueSlot s = stale(k);
    s.state = state;
    s.category = category;
    s.priority = priority;
    s.instance = state == 2 || state == 3 ? 0x00510000u + 0x200u * k : 0;
    s.tag = 77;
    return s;
}

// The slot a request fills: the request's words, the state and instance, the mark and +28 left.
CueSlot filled(const CueSlot& before, const Request& r, int32_t state, GuestVa instance) {
    CueSlot s = before;
    s.state = state;
    s.instance = instance;
    s.cue = r.cue;
    s.category = r.category;
    s.delay = r.delay;
    s.priority = r.priority;
    s.tag = r.tag;
    s.word36 = static_cast<int32_t>(f32_bits(r.word36));
    s.level = r.level;
    return s;
}

CueSlot cancelled(const CueSlot& before) {
    CueSlot s = before;
    s.state = 0;
    s.instance = 0;
    s.tag = -1;
    return s;
}

class CueQueueTest : public SoundCuesTest {
protected:
    // Slots 0..14 stale and free, then the given ones written over them.
    std::vector<CueSlot> place(const std::vector<std::pair<unsigned, CueSlot>>& slots) {
        std::vector<CueSlot> all;
        for (unsigned k = 0; k < kCueSlotCount; ++k) all.push_back(stale(k));
        for (const auto& [k, s] : slots) all[k] = s;
        for (unsigned k = 0; k < kCueSlotCount; ++k) write_cue_slot(k, all[k]);
        return all;
    }
    void queue(const Request& r) {
        call_guest(gva::QueueCueRequest,
                   {static_cast<uint32_t>(r.cue), static_cast<uint32_t>(r.category), f32_bits(r.delay),
                    static_cast<uint32_t>(r.priority), static_cast<uint32_t>(r.tag), f32_bits(r.word36), f32_bits(r.level)});
    }
    void expect_slots(const std::vector<CueSlot>& expected, const char* what) {
        for (unsigned k = 0; k < kCueSlotCount; ++k) EXPECT_EQ(read_cue_slot(k), expected[k]) << what << ": slot " << k;
    }
};

// The blocking, cancelling and slot rules of a request, over the slots' states, categories and
// priorities.
TEST_F(CueQueueTest, ARequestIsQueuedDroppedOrCancelsByTheRulesOfItsCategory) {
    std::vector<std::pair<unsigned, CueSlot>> all_busy;
    for (unsigned k = 0; k < kCueSlotCount; ++k) all_busy.push_back({k, busy(k, 1, 3, 20)});
    struct Case {
        const char* what;
        std::vector<std::pair<unsigned, CueSlot>> slots;
        int32_t category, priority;
        int filled;  // the slot filled, -1 for a dropped request
        std::set<unsigned> cancelled;
    } cases[] = {
        {"55 beside a queued 55 of its category", {{0, busy(0, 1, 3, 55)}}, 3, 55, 1, {}},
        {"50 beside a queued 50: 50 counts as 49", {{0, busy(0, 1, 3, 50)}}, 3, 50, -1, {}},
        {"51 beside a queued 50 takes its place", {{0, busy(0, 1, 3, 50)}}, 3, 51, 1, {0}},
        {"50 beside a 50 of another category", {{0, busy(0, 2, 4, 50)}}, 3, 50, 1, {}},
        {"a playing higher one blocks", {{0, busy(0, 2, 3, 70)}}, 3, 60, -1, {}},
        {"an ended higher one blocks", {{0, busy(0, 3, 3, 60)}}, 3, 55, -1, {}},
        {"a free slot of a higher priority does not block", {{0, stale(0)}}, 3, 55, 0, {}},
        {"60 cancels the queued 55 of its category, never a playing one, nor an equal one",
         {{0, busy(0, 2, 3, 55)}, {1, busy(1, 1, 3, 55)}, {2, busy(2, 1, 4, 55)}, {3, busy(3, 1, 3, 60)}},
         3, 60, 4, {1}},
        {"category 6 is never blocked yet cancels lower queued ones of it",
         {{0, busy(0, 1, 6, 90)}, {1, busy(1, 1, 6, 20)}, {2, busy(2, 2, 6, 10)}, {3, busy(3, 1, 5, 10)}}, 6, 50, 4, {1}},
        {"all fifteen busy: dropped, nothing cancelled", all_busy, 3, 60, -1, {}},
        {"the lowest free slot", {{0, busy(0, 1, 2, 10)}, {2, busy(2, 2, 7, 10)}}, 3, 55, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<CueSlot> expected = place(c.slots);
        const Request r{.category = c.category, .priority = c.priority};
        for (const unsigned k : c.cancelled) expected[k] = cancelled(expected[k]);
        if (c.filled >= 0) expected[static_cast<unsigned>(c.filled)] = filled(expected[static_cast<unsigned>(c.filled)], r, 1, 0);
        queue(r);
        expect_slots(expected, c.what);
    }
}

// Every slot not free counts, the cue ring's ended ones too; a free slot's old category does not.
TEST_F(CueQueueTest, ACategoryIsIdleWithoutABusySlotOfIt) {
    place({{0, stale(0)}, {1, busy(1, 1, 4, 50)}, {2, busy(2, 2, 5, 50)}, {3, busy(3, 3, 7, 50)}});
    for (const auto& [category, idle] : {std::pair{3, 1u}, {4, 0u}, {5, 0u}, {7, 0u}, {8, 1u}})
        EXPECT_EQ(call_guest(gva::IsCueCategoryIdle, {static_cast<uint32_t>(category)}), idle) << "category " << category;
}

TEST_F(CueQueueTest, CancellingAPriorityFreesItsQueuedSlotsAlone) {
    std::vector<CueSlot> expected = place({{0, busy(0, 1, 1, 80)}, {1, busy(1, 2, 1, 80)}, {2, busy(2, 1, 2, 80)},
                                           {3, busy(3, 1, 1, 81)}, {4, busy(4, 1, 1, 79)}, {5, busy(5, 3, 1, 80)}});
    expected[0] = cancelled(expected[0]);
    expected[2] = cancelled(expected[2]);
    call_guest(gva::CancelCueRequestsOfPriority, {80});
    expect_slots(expected, "priority 80");
}

// The first slot not playing whose id is one of the list's entries 0..count-1 is freed, even a
// free one holding an old id, and the search ends there; the follow-up word is kept.
TEST_F(CueQueueTest, CancellingAListsCueFreesTheFirstSlotNotPlayingThatHoldsOne) {
    const GuestVa list = cue_list({.ids = {5, 6, 7, 8}, .count = 3});
    auto holding = [](CueSlot s, int32_t cue) {
        s.cue = cue;
        return s;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<unsigned, CueSlot>> slots;
        int freed;
    } cases[] = {
        {"a free slot with an old id ends the search",
         {{0, holding(busy(0, 2, 3, 50), 6)}, {1, holding(stale(1), 7)}, {2, holding(busy(2, 1, 3, 50), 5)}}, 1},
        {"an ended slot", {{0, holding(busy(0, 2, 3, 50), 5)}, {4, holding(busy(4, 3, 3, 50), 5)}}, 4},
        {"a queued slot", {{6, holding(busy(6, 1, 3, 50), 7)}, {7, holding(busy(7, 1, 3, 50), 5)}}, 6},
        {"only playing ones and ids past the count", {{0, holding(busy(0, 2, 3, 50), 5)}, {3, holding(busy(3, 1, 3, 50), 8)}}, -1},
    };
    for (const Case& c : cases) {
        std::vector<CueSlot> expected = place(c.slots);
        if (c.freed >= 0) {
            CueSlot& s = expected[static_cast<unsigned>(c.freed)];
            s.state = 0;
            s.instance = 0;
        }
        call_guest(gva::CancelQueuedCueOfList, {list});
        expect_slots(expected, c.what);
    }
}

TEST_F(CueQueueTest, AdoptingAPlayingCueTakesTheFirstFreeSlotWithTheInstancesSoundNumber) {
    const Request r;
    auto adopt = [&](GuestVa inst) {
        call_guest(gva::AdoptPlayingCue, {static_cast<uint32_t>(r.cue), static_cast<uint32_t>(r.category), f32_bits(r.delay),
                                          static_cast<uint32_t>(r.priority), static_cast<uint32_t>(r.tag), f32_bits(r.word36),
                                          f32_bits(r.level), inst});
    };
    std::vector<CueSlot> expected = place({{0, busy(0, 1, 9, 99)}, {1, busy(1, 3, 9, 99)}});
    adopt(0);
    expect_slots(expected, "instance 0");

    const GuestVa inst = make_instance(4321);
    adopt(inst);
    expected[2] = filled(expected[2], r, 2, inst);
    expected[2].sound_word = 4321;
    expect_slots(expected, "adopted");

    // Not blocked by the higher busy slots of its category, and nothing cancelled.
    std::vector<std::pair<unsigned, CueSlot>> all_busy;
    for (unsigned k = 0; k < kCueSlotCount; ++k) all_busy.push_back({k, busy(k, 1, 3, 20)});
    expected = place(all_busy);
    const GuestVa untracked = make_instance(55);
    adopt(untracked);
    expect_slots(expected, "no free slot");
    EXPECT_TRUE(active(untracked));
    EXPECT_TRUE(calls.empty()) << "the instance is neither stopped nor released";
}

class PickRandomCueTest : public CueQueueTest {
protected:
    void SetUp() override {
        CueQueueTest::SetUp();
        watch(gva::RecordCueInHistory);
        watch(gva::QueueCueRequest);
    }
};

// A drawn id in the history gives way to the next id not in it (wrapping), a history full of the
// list's ids to the drawn one, a list without entries to entry 0 without a draw, and a list
// without a history has no memory; the choice is recorded, then queued with the list's category
// (sign-extended), no follow-up, follow-up delay 0 and level 0 or the given one.
TEST_F(PickRandomCueTest, TheFreshDrawIsRecordedThenQueuedWithTheListsCategory) {
    struct Case {
        const char* what;
        CueListSpec list;
        std::vector<uint32_t> draws;
        int32_t chosen;
        std::vector<int32_t> history_after;
    } cases[] = {
        {"fresh draw", {.ids = {11, 12, 13, 14}, .category = -2, .ring = 3}, {6}, 13, {13, -1, -1}},
        {"drawn one in the history", {.ids = {11, 12, 13, 14}, .category = 4, .ring = 3, .history = {-1, 13}, .write_index = 2},
         {2}, 14, {-1, 13, 14}},
        {"wraps past the end", {.ids = {11, 12, 13, 14}, .category = 4, .ring = 3, .history = {14, 11, -1}, .write_index = 2},
         {32767}, 12, {14, 11, 12}},
        {"every id in the history", {.ids = {11, 12, 13}, .category = 4, .ring = 3, .history = {12, 13, 11}}, {4}, 12, {12, 13, 11}},
        {"no entries: entry 0 without a draw", {.ids = {77, 78}, .count = 0, .category = 4, .ring = 2}, {}, 77, {77, -1}},
        {"no history", {.ids = {5, 6}, .category = 4}, {1}, 6, {}},
    };
    for (const bool with_level : {false, true}) {
        for (const Case& c : cases) {
            calls.clear();
            place({});
            const GuestVa list = cue_list(c.list);
            for (const uint32_t d : c.draws) rand_answers.push_back(d);
            if (with_level)
                call_guest(gva::PickRandomCueWithLevel, {list, f32_bits(1.5f), 63, f32_bits(0.625f)});
            else
                call_guest(gva::PickRandomCue, {list, f32_bits(1.5f), 63});
            std::vector<GuestVa> expected;
            if (!c.draws.empty()) expected.push_back(gva::CrtRand);
            expected.push_back(gva::RecordCueInHistory);
            expected.push_back(gva::QueueCueRequest);
            EXPECT_EQ(order(), expected) << c.what;
            EXPECT_EQ(cue_history(list), c.history_after) << c.what;
            const Request r{.cue = c.chosen, .category = c.list.category, .delay = 1.5f, .priority = 63, .tag = -1,
                            .word36 = 0.0f, .level = with_level ? 0.625f : 0.0f};
            EXPECT_EQ(read_cue_slot(0), filled(stale(0), r, 1, 0)) << c.what << (with_level ? ", with level" : "");
        }
    }
    // The same list drawn twice without a history gives the same cue twice.
    place({});
    const GuestVa list = cue_list({.ids = {5, 6}, .category = 2});
    queue_rand({1, 1});
    call_guest(gva::PickRandomCue, {list, 0, 10});
    call_guest(gva::PickRandomCue, {list, 0, 10});
    EXPECT_EQ(read_cue_slot(0).cue, 6);
    EXPECT_EQ(read_cue_slot(1).cue, 6);
}

// PickRandomCue does nothing for list 0; PickRandomCueWithLevel has no such test and queues what
// the words at guest 0 give it (entry 0 of a list without entries there).
TEST_F(PickRandomCueTest, OnlyThePlainPickTestsForListZero) {
    test_guest_clear(0, 16);
    call_guest(gva::PickRandomCue, {0, f32_bits(1.0f), 50});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(read_cue_slot(0).state, 0);
    call_guest(gva::PickRandomCueWithLevel, {0, f32_bits(1.0f), 50, f32_bits(0.5f)});
    ASSERT_EQ(count(gva::QueueCueRequest), 1u);
    EXPECT_EQ(read_cue_slot(0).state, 1);
    EXPECT_EQ(read_cue_slot(0).level, 0.5f);
}
}  // namespace
