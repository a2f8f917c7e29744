// The group tables: the order of the ranking criteria and their single-precision sums, stable
// ties, decided groups, entries by id and by slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/text/tournament_mode_fixture.h"

namespace {
constexpr uint32_t kWins = 4, kLosses = 8, kDraws = 12, kPoints = 16, kRank = 28;

class TournamentStandingsTest : public TournamentModeTest {
protected:
    static void squad_total(GuestVa e, uint32_t member, uint32_t word, uint32_t value) {
        store32(e + 36 + 20 * member + word, value);
    }
    static std::vector<uint32_t> ranks(uint32_t g) {
        std::vector<uint32_t> r;
        for (uint32_t t = 0; t < 4; ++t) r.push_back(load32(entry(g, t) + kRank));
        return r;
    }
    void draw() {
        random.queue({1});
        call_guest_v(gva::DrawTournamentGroups, {seeded(0, 0)});
    }
};

TEST_F(TournamentStandingsTest, FreshAndTiedGroupsKeepPositionOrder) {
    draw();
    // Group 1: all four level on every criterion, but not zero.
    for (uint32_t t = 0; t < 4; ++t) {
        store32(entry(1, t) + kWins, 1);
        store32(entry(1, t) + kLosses, 1);
        store32(entry(1, t) + kPoints, 3);
        squad_total(entry(1, t), 3, 16, 2);
    }
    for (uint32_t g = 0; g < 8; ++g) store32(entry(g, 0) + kRank, 9);
    call_guest_v(gva::RankTournamentGroups, {});
    for (uint32_t g = 0; g < 8; ++g) EXPECT_EQ(ranks(g), (std::vector<uint32_t>{0, 1, 2, 3})) << g;
}

TEST_F(TournamentStandingsTest, RanksByPointsThenWinsMinusLossesThenSquadTotals) {
    draw();
    // Position 3 has the points; 1 and 2 tie on points, 2 has the better balance; 0 and 1 tie on
    // balance too and are split by the +16 totals.
    store32(entry(2, 3) + kPoints, 4);
    store32(entry(2, 3) + kLosses, 5);
    for (uint32_t t : {0u, 1u, 2u}) store32(entry(2, t) + kPoints, 3);
    store32(entry(2, 2) + kWins, 2);
    store32(entry(2, 0) + kWins, 1);
    store32(entry(2, 1) + kWins, 1);
    squad_total(entry(2, 0), 17, 16, 1);
    squad_total(entry(2, 1), 0, 12, 100);   // +12 counts only after +16
    call_guest_v(gva::RankTournamentGroups, {});
    EXPECT_EQ(ranks(2), (std::vector<uint32_t>{2, 3, 1, 0}));
    const GuestVa leader = call_guest(gva::FindGroupEntryByRank, {2, 0});
    EXPECT_EQ(leader, entry(2, 3));
    EXPECT_EQ(call_guest(gva::FindGroupEntryByRank, {2, 4}), 0u);
}

struct CompareCase {
    const char* what;
    uint32_t a16[2], b16[2], a12, b12;   // +16 totals of members 0 and 1, +12 of member 0
    double expected;
};

TEST_F(TournamentStandingsTest, SquadSumsAreSinglePrecision) {
    const GuestVa a = kScratch, b = kScratch + 0x400;
    const CompareCase cases[] = {
        // 2^24 + 1 is 2^24 in single precision: the +16 sums are level, +12 decides.
        {"level in single", {1u << 24, 1}, {1u << 24, 0}, 0, 7, 7.0},
        // The +16 difference is left as the x87 computes it; the +12 one is rounded to single.
        {"+16 unrounded", {1}, {1u << 30}, 0, 0, 1073741823.0},
        {"+12 rounded", {}, {}, 1, 1u << 30, 1073741824.0},
        {"b below a", {5}, {2}, 0, 0, -3.0},
    };
    for (const CompareCase& c : cases) {
        test_guest_clear(a, 0x800);
        for (uint32_t m = 0; m < 2; ++m) {
            squad_total(a, m, 16, c.a16[m]);
            squad_total(b, m, 16, c.b16[m]);
        }
        squad_total(a, 0, 12, c.a12);
        squad_total(b, 0, 12, c.b12);
        EXPECT_EQ(call_guest_f(gva::CompareGroupStanding, {a, b}), c.expected) << c.what;
    }
    // Points before balance before totals, each as b's value minus a's.
    test_guest_clear(a, 0x800);
    store32(a + kPoints, 2);
    store32(a + kWins, 9);
    squad_total(a, 0, 16, 50);
    store32(b + kPoints, 7);
    EXPECT_EQ(call_guest_f(gva::CompareGroupStanding, {a, b}), 5.0);
    store32(b + kPoints, 2);
    store32(b + kLosses, 1);
    EXPECT_EQ(call_guest_f(gva::CompareGroupStanding, {a, b}), -10.0);
}

TEST_F(TournamentStandingsTest, AGroupIsDecidedAfterItsSixthFixture) {
    draw();
    // Five fixtures: 2 wins for 0, one each for 1 and 2, a draw between 1 and 3 (sum 10).
    store32(entry(4, 0) + kWins, 2);
    store32(entry(4, 0) + kPoints, 6);
    store32(entry(4, 1) + kWins, 1);
    store32(entry(4, 1) + kPoints, 4);
    store32(entry(4, 1) + kDraws, 1);
    store32(entry(4, 3) + kDraws, 1);
    store32(entry(4, 3) + kPoints, 1);
    store32(entry(4, 2) + kWins, 1);
    store32(entry(4, 2) + kPoints, 3);
    call_guest_v(gva::RankTournamentGroups, {});
    EXPECT_EQ(call_guest(gva::GetGroupWinner, {4}), 0u);
    EXPECT_EQ(call_guest(gva::GetGroupRunnerUp, {4}), 0u);
    store32(entry(4, 1) + kWins, 2);   // the sixth: sum 12
    store32(entry(4, 1) + kPoints, 7);
    call_guest_v(gva::RankTournamentGroups, {});
    EXPECT_EQ(call_guest(gva::GetGroupWinner, {4}), seeded(4, 1));
    EXPECT_EQ(call_guest(gva::GetGroupRunnerUp, {4}), seeded(4, 0));
}

TEST_F(TournamentStandingsTest, FindsEntriesByIdAndBySlot) {
    store32(0x232418 + 16 * 6 + 4 * 1, 55);   // 55 seeded in group 6
    draw();
    EXPECT_EQ(call_guest(gva::FindTournamentTeamEntry, {55}), entry(6, 1));
    EXPECT_EQ(call_guest(gva::FindTournamentTeamEntry, {57}), extra_entry(1));
    EXPECT_EQ(call_guest(gva::FindTournamentTeamEntry, {58}), extra_entry(1));
    EXPECT_EQ(call_guest(gva::FindTournamentTeamEntry, {seeded(7, 3)}), entry(7, 3));
    EXPECT_EQ(call_guest(gva::FindTournamentTeamEntry, {64}), 0u);
    store32(0x232418 + 16 * 6 + 4 * 1, seeded(6, 1));
    draw();
    EXPECT_EQ(call_guest(gva::FindTournamentTeamEntry, {55}), extra_entry(0));

    for (uint32_t slot : {0u, 5u, 31u}) {
        EXPECT_EQ(call_guest(gva::GetGroupSlotEntry, {slot}), entry(slot / 4, slot % 4));
        EXPECT_EQ(call_guest(gva::GetGroupSlotName, {slot}), kNameTexts + seeded(slot / 4, slot % 4));
    }
    EXPECT_EQ(log.count(gva::GetNameText), 3u);
}
}  // namespace
