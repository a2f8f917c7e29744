// The match schedule: built from placed stage lists, its set-ups drawn from a scripted
// RandomBelow (whose bounds are part of the behaviour), the next match prepared and the
// results handed back.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/flow/scripted_random.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"

namespace {
// Runs the schedule code on a block placed in guest memory, from building it to completing it. The
// block holds a 16-byte header, then 59 entries of 60 bytes, seven stages of 20 bytes and the copy
// of a created team. Schedule builds the lists and tables, NextMatch adds twenty won entries so
// that entry 20 is next, and Results adds the reward tables and a created team's points. Each
// fixture relies on the one below it having run first. Entries, stage states and the match words
// at 0x368340 onwards carry the data from one guest call to the next.
constexpr GuestVa kBlock = 0x00500000;
constexpr GuestVa kLists = 0x00420000;  // the seven stages' team lists
// The sizes add up to 59, and the stages start at entries 0, 2, 4, 8, 13, 20 and 28. Many entry
// numbers in the tests come from these starts.
constexpr uint32_t kSizes[7] = {2, 2, 4, 5, 7, 8, 31};
// Addresses of the code that returns each size, in stage order; SetUp puts them into the dispatch
// table at 0x0ABF49.
constexpr GuestVa kSizeBodies[7] = {0x0ABF12, 0x0ABF19, 0x0ABF20, 0x0ABF27, 0x0ABF2E, 0x0ABF35, 0x0ABF3C};
constexpr GuestVa kSetupTable = 0x28B6B8;
constexpr GuestVa kRows = 0x271F10, kFirstDecidingRow = 0x271F2C, kDecidingRows = 0x271F30;
constexpr GuestVa kProfileTeams = 0x39216C, kPageTeams = 0x3438F0;

// Entries end at 16 + 59 * 60 = 3556, exactly where the stages begin; the stages end at 3556 + 7 *
// 20 = 3696, where the team copy begins.
GuestVa entry(uint32_t i) { return kBlock + 16 + 60 * i; }
GuestVa stage(uint32_t s) { return kBlock + 3556 + 20 * s; }
// Unique for each stage and position, since no stage reaches 100 teams: stage 3, position 4 is
// 404. Player 7 never clashes with one.
uint32_t team_of(uint32_t s, uint32_t j) { return 100 * (s + 1) + j; }
int32_t word(GuestVa va) { return static_cast<int32_t>(load32(va)); }

class Schedule : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        test_guest_clear(kBlock, 0x2000);
        store32(0x271F0C, kBlock);
        for (uint32_t s = 0; s < 7; ++s) {
            // GetStageSize jumps through this table, so it has to be filled before any schedule is
            // built.
            store32(0x0ABF49 + 4 * s, kSizeBodies[s]);
            store32(0x271F50 + 4 * s, kLists + 0x100 * s);
            for (uint32_t j = 0; j < kSizes[s]; ++j) store32(kLists + 0x100 * s + 4 * j, team_of(s, j));
        }
        // Rows 1..7 by the shuffled place, deciding rows 20 (stage 0's first) and 21..28.
        for (uint32_t r = 0; r < 7; ++r) store32(kRows + 4 * r, r + 1);
        store32(kFirstDecidingRow, 20);
        for (uint32_t r = 0; r < 8; ++r) store32(kDecidingRows + 4 * r, 21 + r);
        // Each cell holds its own index, nine cells to a row, so a chosen set-up reveals its row,
        // column and effect: row 5, column 2, effect 2 is 45 + 6 + 2 = 53.
        for (uint32_t cell = 0; cell < 9 * 30; ++cell) store16(kSetupTable + 2 * cell, static_cast<uint16_t>(cell));
        random.install(log);
    }
    void build(uint32_t player) {
        // BuildSchedule takes the player's team from the block's first word, so that word must be
        // written first.
        store32(kBlock, player);
        call_guest_v(gva::BuildSchedule, {});
    }
    CallLog log;
    ScriptedRandom random;
};

TEST_F(Schedule, StageSizesComeThroughTheTitlesTable) {
    for (uint32_t s = 0; s < 7; ++s) EXPECT_EQ(call_guest(gva::GetStageSize, {s}), kSizes[s]) << s;
    // Stages outside 0 to 6 have size 0; 0xFFFFFFFF checks that a negative number does not index
    // the table.
    EXPECT_EQ(call_guest(gva::GetStageSize, {7}), 0u);
    EXPECT_EQ(call_guest(gva::GetStageSize, {0xFFFFFFFF}), 0u);
    store32(0x0ABF49, 0x0ABF3C);  // the table decides, not the stage number
    EXPECT_EQ(call_guest(gva::GetStageSize, {0}), 31u);
}

TEST_F(Schedule, BuildFillsEveryStageWithFiftyNineEntriesAtMost) {
    build(7);
    ASSERT_EQ(load32(kBlock + 12), 59u);
    uint32_t k = 0;
    for (uint32_t s = 0; s < 7; ++s) {
        // Building leaves each stage in state 2, not yet open; UpdateStageStates sorts them out
        // later.
        EXPECT_EQ(load32(stage(s) + 0), 2u);
        // The word at +4 is the stage's first entry, at +8 its entry count and at +16 the entries
        // still to win, which starts equal to the count.
        EXPECT_EQ(load32(stage(s) + 4), k);
        EXPECT_EQ(load32(stage(s) + 8), kSizes[s]);
        EXPECT_EQ(load32(stage(s) + 16), kSizes[s]);
        for (uint32_t j = 0; j < kSizes[s]; ++j, ++k) {
            const GuestVa e = entry(k);
            EXPECT_EQ(load32(e + 4), s);
            EXPECT_EQ(load32(e + 8), j);
            EXPECT_EQ(load32(e + 20), team_of(s, j));
            EXPECT_EQ(load32(e + 24), 7u);
            // The last position of each stage decides it, as do both positions of stage 0 and the
            // last but one of stage 6.
            const bool deciding = j == kSizes[s] - 1 || s == 0 || (s == 6 && j == kSizes[6] - 2);
            EXPECT_EQ(load32(e + 52), deciding ? 1u : 0u) << "stage " << s << " slot " << j;
        }
    }
}

TEST_F(Schedule, BuildLeavesThePlayersOwnTeamOut) {
    // The player's team is the last of stage 3: that stage has no deciding entry left.
    build(team_of(3, 4));
    EXPECT_EQ(load32(kBlock + 12), 58u);
    EXPECT_EQ(load32(stage(3) + 4), 8u);
    EXPECT_EQ(load32(stage(3) + 8), 4u);
    EXPECT_EQ(load32(stage(3) + 16), 4u);
    for (uint32_t k = 8; k < 12; ++k) {
        EXPECT_EQ(load32(entry(k) + 8), k - 8);
        EXPECT_EQ(load32(entry(k) + 52), 0u);
    }
    EXPECT_EQ(load32(stage(4) + 4), 12u);
    EXPECT_EQ(load32(entry(12) + 20), team_of(4, 0));

    // In the middle of stage 2, the slots keep their list positions.
    build(team_of(2, 1));
    EXPECT_EQ(load32(entry(4) + 8), 0u);
    EXPECT_EQ(load32(entry(5) + 8), 2u);
    EXPECT_EQ(load32(entry(6) + 8), 3u);
    EXPECT_EQ(load32(entry(6) + 52), 1u);
}

TEST_F(Schedule, ChooseEntrySetupTakesColumnEffectAndCell) {
    struct Case {
        uint32_t draw;
        std::vector<uint32_t> answers;
        uint32_t column, effect;
        std::vector<uint32_t> bounds;
    };
    // Draws 0 and 1 use column 0, draw 2 column 1 and draw 3 column 2. A first answer of 10 or
    // more means no effect and no second draw. Below 10, the second answer selects effect 2 under
    // 30 and effect 1 from 30, which the pairs 9, 29 and 9, 30 pin down.
    const Case cases[] = {
        {0, {10}, 0, 0, {100}},         {1, {50}, 0, 0, {100}},         {2, {99}, 1, 0, {100}},
        {3, {0, 0}, 2, 2, {100, 100}},     {3, {9, 29}, 2, 2, {100, 100}}, {2, {9, 30}, 1, 1, {100, 100}},
    };
    const GuestVa e = kScratch;
    for (const Case& c : cases) {
        random.bounds.clear();
        random.answers.assign(c.answers.begin(), c.answers.end());
        store32(e + 16, c.draw);
        call_guest_v(gva::ChooseEntrySetup, {e, 5});
        EXPECT_EQ(load32(e + 40), 5u);
        EXPECT_EQ(load32(e + 48), c.column) << c.draw;
        EXPECT_EQ(load32(e + 44), c.effect) << c.draw;
        EXPECT_EQ(load32(e + 56), 9 * 5 + 3 * c.column + c.effect);
        EXPECT_EQ(random.bounds, c.bounds);
    }
    // A missing cell falls back to the row's first cell, sign-extended ids kept.
    store16(kSetupTable + 2 * (9 * 5 + 3 * 2 + 2), 0xFFFF);
    store16(kSetupTable + 2 * (9 * 5), 0x8001);
    random.queue({0, 0});
    store32(e + 16, 3);
    call_guest_v(gva::ChooseEntrySetup, {e, 5});
    // 0x8001 as a signed halfword is -32767; zero extension would give 32769.
    EXPECT_EQ(word(e + 56), -32767);
    // The effect and column go back to 0 as well, so they describe the cell actually taken.
    EXPECT_EQ(load32(e + 44), 0u);
    EXPECT_EQ(load32(e + 48), 0u);
}

TEST_F(Schedule, AssignDrawsThePermutationThenEachEntrysSetup) {
    build(7);
    // Marks in the winner and row words show that the assignment overwrites them.
    for (uint32_t i = 0; i < 59; ++i) {
        store32(entry(i) + 28, 0xAA);
        store32(entry(i) + 40, 0xAA);
    }
    // The shuffle: place j swapped with place (5j + 3) mod 59.
    std::vector<uint32_t> perm(59);
    // Places start as j mod 7, one for each of the seven ordinary rows, and the swaps then spread
    // them over the entries.
    for (uint32_t j = 0; j < 59; ++j) perm[j] = j % 7;
    for (uint32_t j = 0; j < 59; ++j) {
        const uint32_t k = (5 * j + 3) % 59;
        random.queue({k});
        // The same swap is made here, in the same order, because a swap may move a place that a
        // later step draws again.
        std::swap(perm[j], perm[k]);
    }
    // Entry i: draw i mod 4, then 50 (no effect) or, every third entry, 5 and 40 (effect 1).
    std::vector<uint32_t> bounds(59, 59);
    for (uint32_t i = 0; i < 59; ++i) {
        random.queue({i % 4});
        bounds.push_back(4);
        if (i % 3 == 0) {
            random.queue({5, 40});
            bounds.insert(bounds.end(), {100, 100});
        } else {
            random.queue({50});
            bounds.push_back(100);
        }
    }
    call_guest_v(gva::AssignScheduleSetups, {});
    EXPECT_EQ(random.bounds, bounds);
    // No answer may be left over, which would mean that a draw was skipped.
    EXPECT_TRUE(random.answers.empty());

    for (uint32_t i = 0; i < 59; ++i) {
        const GuestVa e = entry(i);
        EXPECT_EQ(load32(e + 0), i);
        EXPECT_EQ(load32(e + 16), i % 4);
        EXPECT_EQ(load32(e + 28), 0u);
        // The shuffled place p selects ordinary row p + 1, following the values written to kRows.
        uint32_t row = perm[i] + 1;
        if (load32(e + 52) != 0) {
            const uint32_t s = load32(e + 4);
            // Deciding entries ignore their shuffled place. Stage 0 takes rows 20 and 21, stages 1
            // to 5 rows 22 to 26, and entries 57 and 58 rows 27 and 28.
            row = s == 0 ? (i == 0 ? 20 : 21) : s == 6 ? (i == 58 ? 28 : 27) : 21 + s;
        }
        EXPECT_EQ(load32(e + 40), row) << i;
        EXPECT_EQ(load32(e + 44), i % 3 == 0 ? 1u : 0u);
        const uint32_t column = i % 4 == 2 ? 1 : i % 4 == 3 ? 2 : 0;
        EXPECT_EQ(load32(e + 48), column);
        // For entry 58 the row is 28, the column 1 (58 mod 4 = 2) and the effect 0, so the cell is
        // 252 + 3 = 255.
        EXPECT_EQ(load32(e + 56), 9 * row + 3 * column + load32(e + 44)) << i;
    }
}

TEST_F(Schedule, StageStatesFollowTheFirstUnwonEntry) {
    build(7);
    // A non-zero word at +28 marks an entry as won. Stages 0 to 2 hold entries 0 to 7, so entry
    // 12, the last of stage 3, is the first one not won.
    for (uint32_t i = 0; i < 12; ++i) store32(entry(i) + 28, 7);  // stages 0..2 and four of stage 3
    call_guest_v(gva::UpdateStageStates, {});
    // State 1 is finished, 0 is the stage being played and 2 is still closed.
    const uint32_t expect[7] = {1, 1, 1, 0, 2, 2, 2};
    for (uint32_t s = 0; s < 7; ++s) EXPECT_EQ(load32(stage(s)), expect[s]) << s;

    for (uint32_t i = 0; i < 59; ++i) store32(entry(i) + 28, 7);
    call_guest_v(gva::UpdateStageStates, {});
    for (uint32_t s = 0; s < 7; ++s) EXPECT_EQ(load32(stage(s)), 1u) << s;
    // With every entry won the search returns a null address.
    EXPECT_EQ(call_guest(gva::FindNextScheduleEntry, {}), 0u);
}

TEST_F(Schedule, StartKeepsAStandardTeamsId) {
    // An answer of 0 to each draw is below both limits, so each entry takes the longest path: one
    // draw of 4 and two of 100.
    random.fallback = [](uint32_t) { return 0u; };
    // A schedule completed earlier must not leave its completion word set in the new one.
    store32(kBlock + 8, 1);
    call_guest_v(gva::StartSchedule, {7});
    EXPECT_EQ(load32(kBlock + 0), 7u);
    EXPECT_EQ(load32(kBlock + 4), 1u);
    EXPECT_EQ(load32(kBlock + 8), 0u);
    EXPECT_EQ(load32(kBlock + 12), 59u);
    EXPECT_EQ(load32(stage(0)), 0u);
    EXPECT_EQ(load32(stage(1)), 2u);
    EXPECT_EQ(random.bounds.size(), 59u + 59u * 3u);  // every draw of 100 answers 0
}

TEST_F(Schedule, StartCopiesACreatedTeamFromProfileZero) {
    random.fallback = [](uint32_t) { return 0u; };
    for (uint32_t b = 0; b < 592; ++b) store8(kProfileTeams + 592 * 2 + b, static_cast<uint8_t>(b * 7 + 1));
    // 0x8000 marks a created team, and the low part less 4 is its index, here 2. The id stored in
    // the block and the entries also has bit 0x1000 set, giving 0x9006.
    call_guest_v(gva::StartSchedule, {0x8000 | (2 + 4)});
    // The copy's word +36 is the team's index in its page.
    for (uint32_t b = 0; b < 592; ++b) {
        // The four bytes at +36 are left out of the comparison because the copy replaces them with
        // the team's index, checked at 3696 + 36 = 3732.
        if (b < 36 || b >= 40) {
            ASSERT_EQ(load8(kBlock + 3696 + b), static_cast<uint8_t>(b * 7 + 1)) << b;
        }
    }
    EXPECT_EQ(load32(kBlock + 3732), 2u);
    EXPECT_EQ(load32(kBlock + 0), 0x9006u);
    EXPECT_EQ(load32(entry(0) + 24), 0x9006u);
}

class NextMatch : public Schedule {
protected:
    void SetUp() override {
        Schedule::SetUp();
        build(7);
        for (uint32_t i = 0; i < 59; ++i) store32(entry(i) + 0, i);
        // Entries 0 to 19 fill stages 0 to 4, so the next match is entry 20, the first of stage 5.
        for (uint32_t i = 0; i < 20; ++i) store32(entry(i) + 28, 7);
        store32(entry(20) + 44, 2);
        store32(entry(20) + 56, 31);
        test_guest_clear(0x342918, 3);  // empty strings at 0x342918 and at 0x34291A, just before "D"
        put_text(0x34291B, "D");
        put_text(kScratch, "Opponents");
        put_text(kScratch + 0x100, "Players");
        log.fake(gva::GetNameText, [](const CallLog::Call& c) {
            return c.arg[0] == 7 ? kScratch + 0x100 : kScratch;
        });
        // Factors of 1.0 let the strength be the plain sum of the five stats.
        for (GuestVa d : {0x2311C8u, 0x2311DCu, 0x231280u}) storef32(d, 1.0f);
        // The two strength bounds. The lower one is 2^24 + 2, the next single-precision number
        // after 2^24, which the rounding test needs.
        storef32(0x231FD8, 16777218.0f);
        storef32(0x232244, 30000000.0f);
        store32(0x36D098, 3);
        // The five code addresses that read the stats, 0x10 apart. In address order they read
        // stats 0, 1, 3, 2 and 4, so a position in this table is not a stat number.
        for (uint32_t k = 0; k < 5; ++k) store32(0x0AC944 + 4 * k, 0x0AC800 + 0x10 * k);
    }
    // The strength getters answer from `stats`, in the order stat 0..4.
    void stats(std::vector<uint32_t> values) {
        const GuestVa getters[5] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3,
                                    gva::TeamGetStat4};
        for (uint32_t k = 0; k < 5; ++k) log.fake(getters[k], values[k]);
    }
};

TEST_F(NextMatch, NoEntryLeftWritesNothing) {
    for (uint32_t i = 0; i < 59; ++i) store32(entry(i) + 28, 7);
    // Marks in the first and class words show that a refused preparation writes neither of them.
    store32(0x368340, 0xAAAA);
    store32(0x368470, 0xAAAA);
    EXPECT_EQ(call_guest(gva::PrepareMatchMode3, {}), 0u);
    EXPECT_EQ(load32(0x368340), 0xAAAAu);
    EXPECT_EQ(load32(0x368470), 0xAAAAu);
    EXPECT_TRUE(log.calls().empty());
}

TEST_F(NextMatch, WordsNamesAndTexts) {
    stats({0, 0, 0, 0, 0});
    store32(0x36846C, 9);
    put_text(0x3683D0, "old");
    EXPECT_EQ(call_guest(gva::PrepareMatchMode3, {}), 1u);
    EXPECT_EQ(load32(0x368340), 20u);
    EXPECT_EQ(load32(0x368344), load32(entry(20) + 20));
    EXPECT_EQ(load32(0x368348), 7u);
    // The set-up and effect come from the values that SetUp stored in entry 20, not from a new
    // draw.
    EXPECT_EQ(load32(0x368474), 31u);
    EXPECT_EQ(load32(0x36834C), 2u);
    EXPECT_EQ(load32(0x36846C), 0u);
    EXPECT_EQ(load32(0x368468), load32(entry(20) + 52));
    EXPECT_EQ(load32(0x368460), 0xFFFFFFFFu);
    // This is the 3 that SetUp stored at 0x36D098.
    EXPECT_EQ(load32(0x368464), 3u);
    EXPECT_EQ(text_at(0x368350), "Opponents");
    EXPECT_EQ(text_at(0x368390), "Players");
    EXPECT_EQ(text_at(0x3683D0), "");
    EXPECT_EQ(text_at(0x368410), "D");
}

TEST_F(NextMatch, StrengthSumsInTheTablesOrder) {
    // 2^24 + 1 + 1 stays 2^24 in single precision; 1 + 1 + 2^24 does not.
    stats({16777216, 1, 0, 1, 0});
    call_guest(gva::PrepareMatchMode3, {});
    EXPECT_EQ(load32(0x368470), 0x8000u);
    // Stats 1 and 3 first: the sum reaches the bound, and equality is the next class.
    store32(0x0AC944 + 0, 0x0AC810);
    store32(0x0AC944 + 4, 0x0AC820);
    store32(0x0AC944 + 8, 0x0AC800);
    call_guest(gva::PrepareMatchMode3, {});
    EXPECT_EQ(load32(0x368470), 0x8001u);
    std::vector<GuestVa> getters;
    for (const auto& c : log.calls())
        if (c.va != gva::GetNameText) getters.push_back(c.va);
    // The first five are the order before the table was changed, the last five the order after it.
    const std::vector<GuestVa> order = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat3, gva::TeamGetStat2,
                                        gva::TeamGetStat4, gva::TeamGetStat1, gva::TeamGetStat3, gva::TeamGetStat0,
                                        gva::TeamGetStat2, gva::TeamGetStat4};
    EXPECT_EQ(getters, order);
}

TEST_F(NextMatch, ClassWord) {
    struct Case {
        uint32_t stat0, opponent, deciding, stage, expect;
    };
    // Strengths from 30000000 up give 0x8002 and from 16777218 up give 0x8001. Between 2^24 and
    // 2^25 floats lie 2 apart, so 29999998 is the nearest value below the upper bound. Opponent 3
    // gives 0x8000 at any strength tried here, and a deciding entry gives 0x8003 in stage 6 but
    // not in stages 1 or 5.
    const Case cases[] = {
        {30000000, 0, 0, 3, 0x8002}, {29999998, 0, 0, 3, 0x8001}, {16777218, 0, 0, 3, 0x8001},
        {30000000, 3, 0, 3, 0x8000}, {30000000, 0, 1, 5, 0x8002}, {10, 0, 1, 1, 0x8000},
        {10, 0, 1, 6, 0x8003},
    };
    for (const Case& c : cases) {
        CallLog stat_log;
        const GuestVa getters[5] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3,
                                    gva::TeamGetStat4};
        stat_log.fake(getters[0], c.stat0);
        for (uint32_t k = 1; k < 5; ++k) stat_log.fake(getters[k], 0);
        store32(entry(20) + 20, c.opponent);
        store32(entry(20) + 52, c.deciding);
        store32(entry(20) + 4, c.stage);
        call_guest(gva::PrepareMatchMode3, {});
        EXPECT_EQ(load32(0x368470), c.expect) << c.stat0 << " " << c.opponent << " " << c.deciding;
    }
}

TEST_F(NextMatch, NameCopiers) {
    // Team 0 means no team: the name comes from a fixed string, a different one for each copier,
    // and the name lookup is not called.
    store32(entry(3) + 20, 0);
    store32(entry(3) + 24, 0);
    put_text(0x342919, "no team");  // the empty string at 0x342918 before it
    put_text(0x368350, "old");
    // Both copiers return the destination they were given.
    EXPECT_EQ(call_guest(gva::CopyScheduleOpponentName, {3, 0x368350}), 0x368350u);
    EXPECT_EQ(text_at(0x368350), "");
    EXPECT_EQ(call_guest(gva::CopySchedulePlayerTeamName, {3, 0x368390}), 0x368390u);
    EXPECT_EQ(text_at(0x368390), "no team");
    EXPECT_EQ(log.count(gva::GetNameText), 0u);

    // A created team's name is the player's text: the 64-byte text keeps 63 characters of it.
    put_text(kScratch, std::string(63, 'a'));
    call_guest(gva::CopyScheduleOpponentName, {4, 0x368350});
    EXPECT_EQ(text_at(0x368350), std::string(63, 'a'));
    // A guard byte just past the 64-byte text: 80 characters must be cut to 63 and a terminator
    // without touching it.
    store8(0x368390 + 64, 0x55);
    put_text(kScratch + 0x100, std::string(80, 'b'));
    call_guest(gva::CopySchedulePlayerTeamName, {4, 0x368390});
    EXPECT_EQ(text_at(0x368390), std::string(63, 'b'));
    EXPECT_EQ(load8(0x368390 + 64), 0x55);
}

TEST_F(NextMatch, ResetClearsProgressAndCompletion) {
    store32(kBlock + 4, 1);
    store32(kBlock + 8, 1);
    call_guest_v(gva::ResetScheduleProgress, {});
    EXPECT_EQ(load32(kBlock + 4), 0u);
    EXPECT_EQ(load32(kBlock + 8), 0u);
}

class Results : public NextMatch {
protected:
    void SetUp() override {
        NextMatch::SetUp();
        log.fake(gva::ProfileListAAdd);
        log.fake(gva::ProfileListBAdd);
        log.fake(gva::SetProfileUnlockFlag);
        // Nine storing bodies at ascending addresses and the body that stores nothing, listed
        // out of order; set-up 9 + v selects through the byte table.
        const GuestVa bodies[10] = {0x0ACAC0, 0x0ACB60, 0x0ACAB0, 0x0ACAA9, 0x0ACB00,
                                    0x0ACAD0, 0x0ACB40, 0x0ACAE0, 0x0ACB20, 0x0ACAF0};
        // Ten addresses of four bytes end at 0x0ACBF1, where the byte table for set-ups 9 to 44
        // begins.
        for (uint32_t k = 0; k < 10; ++k) store32(0x0ACBC9 + 4 * k, bodies[k]);
        for (uint32_t v = 0; v < 36; ++v) store8(0x0ACBF1 + v, static_cast<uint8_t>(v % 10));
        store32(0x368314, 0xAAAA);
        // The block's created team has index 1, so its points are in the second 592-byte record of
        // the profile and of the page.
        store32(kBlock + 3732, 1);
        store32(kProfileTeams + 592 + 32, 100);
        store32(kProfileTeams + 592 + 40, 20);
        store32(kPageTeams + 592 + 40, 20);
        for (uint32_t s = 0; s < 7; ++s) store32(stage(s) + 12, 0);
    }
    GuestVa deciding_entry() {
        const GuestVa e = entry(27);  // stage 5's last
        EXPECT_EQ(load32(e + 52), 1u);
        return e;
    }
};

TEST_F(Results, OnlyAWinMarksTheEntry) {
    const GuestVa e = entry(22);
    // The first score is the opponent's and the second the player's, compared as signed numbers: 0
    // against -1 is not a win, though an unsigned comparison would make it one.
    for (auto [a, b] : {std::pair{2u, 1u}, std::pair{1u, 1u}, std::pair{0u, 0xFFFFFFFFu}}) {
        call_guest_v(gva::ApplyScheduledMatchResult, {e, a, b});
        EXPECT_EQ(load32(e + 32), a);
        EXPECT_EQ(load32(e + 36), b);
        EXPECT_EQ(load32(e + 28), 0u);
        EXPECT_EQ(load32(stage(5) + 12), 0u);
    }
    call_guest_v(gva::ApplyScheduledMatchResult, {e, 0xFFFFFFFF, 0});
    // A won entry records the player's team, and its stage gains one win and has one fewer left, 8
    // down to 7.
    EXPECT_EQ(load32(e + 28), 7u);
    EXPECT_EQ(load32(stage(5) + 12), 1u);
    EXPECT_EQ(load32(stage(5) + 16), 7u);
    EXPECT_TRUE(log.calls().empty());  // not a deciding match
}

TEST_F(Results, ADrawOffersTheEntryAgainWithItsSetup) {
    // FinishMatchMode3 reads the entry number and the two scores from these words, where
    // PrepareMatchMode3 and the match leave them.
    store32(0x368340, 20);
    store32(0x368458, 1);
    store32(0x36845C, 1);
    stats({0, 0, 0, 0, 0});
    // A result of 1 means that entries remain.
    EXPECT_EQ(call_guest(gva::FinishMatchMode3, {}), 1u);
    EXPECT_EQ(call_guest(gva::PrepareMatchMode3, {}), 1u);
    EXPECT_EQ(load32(0x368340), 20u);
    EXPECT_EQ(load32(0x368474), 31u);
}

TEST_F(Results, DecidingWinRewardsThroughTheTables) {
    // Ranks of the storing bodies: 0x0ACAB0 0, 0x0ACAC0 1, 0x0ACAD0 2, 0x0ACAE0 3, 0x0ACAF0 4,
    // 0x0ACB00 5, 0x0ACB20 6, 0x0ACB40 7, 0x0ACB60 8.
    struct Case {
        uint32_t setup, reward;
    };
    // Set-up 11 selects position 2, address 0x0ACAB0, and earns reward 18. Set-up 19 wraps to
    // position 0 and matches set-up 9. Set-ups 8 and 45 lie just outside the byte table and leave
    // the reward word alone, as does 12, whose code stores nothing.
    const Case cases[] = {{9, 16}, {10, 13}, {11, 18}, {12, 0xAAAA}, {13, 10},
                          {19, 16}, {44, 17}, {8, 0xAAAA}, {45, 0xAAAA}};
    for (const Case& c : cases) {
        const GuestVa e = deciding_entry();
        // The entry is made unwon again so that each pass counts as a new win.
        store32(e + 28, 0);
        store32(e + 56, c.setup);
        store32(0x368314, 0xAAAA);
        call_guest_v(gva::ApplyScheduledMatchResult, {e, 0, 1});
        EXPECT_EQ(load32(0x368314), c.reward) << c.setup;
    }
}

TEST_F(Results, DecidingWinUnlocksAndEarnsPoints) {
    const GuestVa e = deciding_entry();
    store32(e + 56, 30);
    store32(e + 20, 52);
    call_guest_v(gva::ApplyScheduledMatchResult, {e, 0, 2});
    ASSERT_EQ(log.calls().size(), 3u);
    EXPECT_EQ(log.calls()[0].va, gva::ProfileListAAdd);
    EXPECT_EQ(log.calls()[0].arg[0], 30u);
    EXPECT_EQ(log.calls()[1].va, gva::ProfileListBAdd);
    EXPECT_EQ(log.calls()[1].arg[0], 52u);
    // The opponent's id goes to the list first, then the id after it.
    EXPECT_EQ(log.calls()[2].arg[0], 53u);
    // A deciding win adds 10 points to the pending word, in the profile and in the page alike.
    EXPECT_EQ(load32(kProfileTeams + 592 + 40), 30u);
    EXPECT_EQ(load32(kPageTeams + 592 + 40), 30u);

    struct Case {
        uint32_t pool, pending, expect;
    };
    // The pool and the pending points together may not pass 500: a pool of 495 leaves room for 5,
    // a full pool for none, and 480 with 15 pending takes 5 more to reach 20.
    for (const Case& c : {Case{495, 0, 5}, Case{500, 0, 0}, Case{480, 15, 20}}) {
        store32(e + 28, 0);
        store32(kProfileTeams + 592 + 32, c.pool);
        store32(kProfileTeams + 592 + 40, c.pending);
        call_guest_v(gva::ApplyScheduledMatchResult, {e, 0, 2});
        EXPECT_EQ(load32(kProfileTeams + 592 + 40), c.expect) << c.pool;
        // The page's word is never reset here, so it has to be overwritten with the new total, not
        // increased.
        EXPECT_EQ(load32(kPageTeams + 592 + 40), c.expect) << c.pool;
    }
}

TEST_F(Results, PointsOnlyForACreatedTeamsIndex) {
    const GuestVa e = deciding_entry();
    // An index of 12 or more, or a negative one, names no created team. The win itself still
    // counts.
    for (uint32_t index : {12u, 0xFFFFFFFFu, 0x00AA00AAu}) {
        store32(e + 28, 0);
        store32(kBlock + 3732, index);
        call_guest_v(gva::ApplyScheduledMatchResult, {e, 0, 2});
        EXPECT_EQ(load32(e + 28), 7u);
    }
    EXPECT_EQ(load32(kProfileTeams + 592 + 40), 20u);
    EXPECT_EQ(load32(kPageTeams + 592 + 40), 20u);
    // Record 12 would be the one written if the index were used unchecked.
    EXPECT_EQ(load32(kProfileTeams + 592 * 12 + 40), 0u);
    EXPECT_EQ(load32(kPageTeams + 592 * 12 + 40), 0u);
}

TEST_F(Results, EntryWordOutsideTheScheduleChangesNothing) {
    // One index below the schedule and one just past its last entry, with scores that would
    // otherwise be a win.
    for (uint32_t index : {0xFFFFFFFFu, 59u}) {
        store32(0x368340, index);
        store32(0x368458, 0);
        store32(0x36845C, 5);
        // Refreshing the stage states would replace this mark.
        store32(stage(1), 0x77);
        EXPECT_EQ(call_guest(gva::FinishMatchMode3, {}), 1u);
        EXPECT_EQ(load32(stage(1)), 0x77u);
        for (uint32_t i = 20; i < 59; ++i) ASSERT_EQ(load32(entry(i) + 28), 0u);
    }
    EXPECT_TRUE(log.calls().empty());
}

TEST_F(Results, TheLastWinCompletesTheSchedule) {
    store32(0x368458, 0);
    store32(0x36845C, 1);
    // With the twenty entries won in SetUp, entry 58 is the only one left.
    for (uint32_t i = 20; i < 58; ++i) store32(entry(i) + 28, 7);
    store32(0x368340, 20);  // a replayed won entry: still entries left
    EXPECT_EQ(call_guest(gva::FinishMatchMode3, {}), 1u);

    store32(0x368340, 58);
    // A result of 0 tells the caller that the schedule is complete; the completion words and the
    // profile's unlock flag are set in the same call.
    EXPECT_EQ(call_guest(gva::FinishMatchMode3, {}), 0u);
    EXPECT_EQ(load32(0x368560), 1u);
    EXPECT_EQ(load32(0x368554), 1u);
    EXPECT_EQ(load32(kBlock + 8), 1u);
    EXPECT_EQ(log.count(gva::SetProfileUnlockFlag), 1u);
    for (uint32_t s = 0; s < 7; ++s) EXPECT_EQ(load32(stage(s)), 1u);
}
}  // namespace
