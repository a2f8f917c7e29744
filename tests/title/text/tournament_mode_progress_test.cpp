// Progression: the start for an edited team, the simulation up to the user's next fixture and
// where it stops, the booking of results with their counters and rewards, and the participants
// filled in pass after pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/title/text/tournament_mode_fixture.h"

GUEST_EXTERN(ProfileListAAdd, 0x0FEFD4)
GUEST_EXTERN(ProfileListBAdd, 0x0FF023)

namespace {
constexpr uint32_t kWins = 4, kLosses = 8, kDraws = 12, kPoints = 16, kKoWins = 20, kKoLosses = 24;
constexpr uint32_t kDrawn = static_cast<uint32_t>(-999);

class TournamentProgressTest : public TournamentModeTest {
protected:
    void SetUp() override {
        TournamentModeTest::SetUp();
        fake_simulation();
        log.fake(gva::ProfileListAAdd);
        log.fake(gva::ProfileListBAdd);
    }
    // The 34 entries drawn (user seeded at group 0, position 0) and a hand-made schedule of count
    // fixtures.
    void drawn_with_count(uint32_t count) {
        random.queue({1});
        call_guest_v(gva::DrawTournamentGroups, {seeded(0, 0)});
        store32(kBlock, seeded(0, 0));
        store32(kBlock + 17380, count);
    }
    static std::vector<uint32_t> counters(GuestVa e) {
        return {load32(e + kWins),   load32(e + kLosses), load32(e + kDraws),
                load32(e + kPoints), load32(e + kKoWins), load32(e + kKoLosses)};
    }
};

TEST_F(TournamentProgressTest, StartsAnEditedTeamWithItsRecordCopied) {
    put_text(0x39216C, "Edited team");
    store32(0x39216C + 36, 0x12345678);
    store32(0x39216C + 588, 0xCAFEF00D);
    store32(kBlock + 4, 7);
    store32(kBlock + 8, 7);
    store32(kBlock + 12, 7);
    answer_from_mt(3);
    call_guest_v(gva::StartTournament, {0x8004});
    EXPECT_EQ(load32(kBlock), 0xA004u);
    EXPECT_EQ(text_at(kBlock + 17384), "Edited team");
    EXPECT_EQ(load32(kBlock + 17384 + 588), 0xCAFEF00Du);
    EXPECT_EQ(load32(kBlock + 17420), 0u);   // the index, written over the copy
    EXPECT_EQ(load32(kBlock + 4), 1u);
    EXPECT_EQ(load32(kBlock + 8), 0u);
    EXPECT_EQ(load32(kBlock + 12), 0u);
    EXPECT_EQ(fixture_count(), 65u);
    // The unseeded team took a drawn slot, and the groups were ranked.
    uint32_t marked = 0;
    for (uint32_t s = 0; s < 32; ++s) {
        marked += load32(entry(s / 4, s % 4)) == 0xA004u && load32(entry(s / 4, s % 4) + 32) == 1;
        EXPECT_EQ(load32(entry(s / 4, s % 4) + 28), s % 4);
    }
    EXPECT_EQ(marked, 1u);
    call_guest_v(gva::ClearTournamentState, {});
    EXPECT_EQ(load32(kBlock + 4), 0u);
}

TEST_F(TournamentProgressTest, SimulationStopsAtUndecidedAndUserFixturesOnly) {
    drawn_with_count(6);
    const uint32_t user = seeded(0, 0);
    set_fixture(0, 1, seeded(1, 0), seeded(1, 1));
    set_fixture(1, 1, seeded(1, 2), seeded(1, 3), seeded(1, 2));   // played: skipped
    set_fixture(2, 0, user, seeded(0, 1), kDrawn);                 // played by the user: skipped
    set_fixture(3, 2, seeded(2, 0), seeded(2, 1));
    set_fixture(4, 2, seeded(2, 2), 0);                            // undecided: the stop
    set_fixture(5, 3, seeded(3, 0), seeded(3, 1));
    call_guest_v(gva::PlayFixturesUntilUserFixture, {});
    const auto sims = log.calls_of(gva::SimulateMatchResult);
    ASSERT_EQ(sims.size(), 2u);
    EXPECT_EQ(sims[0].arg[0], seeded(1, 0));
    EXPECT_EQ(sims[1].arg[0], seeded(2, 0));
    EXPECT_NE(fixture_word(0, 32), 0u);
    EXPECT_NE(fixture_word(3, 32), 0u);
    EXPECT_EQ(fixture_word(5, 32), 0u);
    // The squads handed over are the entries' totals, and the group flag is 1.
    EXPECT_EQ(load32(entry(1, 0) + 36), 1u);
    EXPECT_EQ(load32(entry(1, 1) + 36 + 16), 1u);

    // An unplayed user fixture stops it; so does a participant without an entry (-999).
    for (uint32_t home : {user, kDrawn}) {
        log.clear();
        set_fixture(5, 3, seeded(3, 0), seeded(3, 1));
        set_fixture(4, 0xFFFFFFFF, home, seeded(4, 0));
        call_guest_v(gva::PlayFixturesUntilUserFixture, {});
        EXPECT_EQ(log.count(gva::SimulateMatchResult), 0u) << home;
        EXPECT_EQ(fixture_word(5, 32), 0u);
    }
}

struct ResultCase {
    const char* what;
    uint32_t group, home_goals, away_goals, winner;   // winner: 0 home, 1 away, 2 drawn
    std::vector<uint32_t> home, away;                  // wins, losses, draws, points, ko wins, ko losses
};

TEST_F(TournamentProgressTest, BooksResultsWithTheirCounters) {
    const ResultCase cases[] = {
        {"group home win", 1, 3, 1, 0, {1, 0, 0, 3, 0, 0}, {0, 1, 0, 0, 0, 0}},
        {"group away win", 1, 0, 2, 1, {0, 1, 0, 0, 0, 0}, {1, 0, 0, 3, 0, 0}},
        {"group level", 1, 1, 1, 2, {0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0}},
        {"knockout home win", 0, 2, 1, 0, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}},
        {"knockout away win", 0, 0, 1, 1, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 0}},
        {"knockout level", 0, 2, 2, 2, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const ResultCase& c : cases) {
        restart();
        drawn_with_count(65);
        const uint32_t home = seeded(3, 1), away = seeded(3, 2);
        set_fixture(10, 3, home, away);
        store32(fixture(10) + 56, 5);
        call_guest_v(gva::ApplyFixtureResult, {fixture(10), c.home_goals, c.away_goals, c.group});
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fixture_word(10, 36), c.home_goals);
        EXPECT_EQ(fixture_word(10, 40), c.away_goals);
        EXPECT_EQ(fixture_word(10, 32), c.winner == 0 ? home : c.winner == 1 ? away : kDrawn);
        EXPECT_EQ(counters(entry(3, 1)), c.home);
        EXPECT_EQ(counters(entry(3, 2)), c.away);
    }
    // A side without an entry counts nothing, and nothing is written near address 0.
    restart();
    drawn_with_count(65);
    test_guest_clear(0, 0x200);
    set_fixture(10, 3, 64, seeded(3, 2));
    call_guest_v(gva::ApplyFixtureResult, {fixture(10), 0, 1, 1});
    EXPECT_EQ(fixture_word(10, 32), seeded(3, 2));
    EXPECT_EQ(counters(entry(3, 2)), (std::vector<uint32_t>{1, 0, 0, 3, 0, 0}));
    for (GuestVa va = 0; va < 0x200; va += 4) EXPECT_EQ(load32(va), 0u) << va;
}

TEST_F(TournamentProgressTest, ResolvesParticipantsUntilAPassFillsNothing) {
    answer_from_mt(11);
    draw_and_schedule(seeded(0, 0));
    store32(fixture(48) + 32, kDrawn);   // as if booked level: its winner code gives -999
    uint32_t winner_of = 99;
    log.fake(gva::GetGroupWinner, [&](const CallLog::Call& c) { return c.arg[0] == winner_of ? 77u : 0u; });
    log.fake(gva::GetGroupRunnerUp, 0);
    // Nothing decided but fixture 48's code: the winner code fills quarter-final 0 in pass one.
    call_guest_v(gva::ResolveFixtureParticipants, {});
    EXPECT_EQ(fixture_word(56, 12), kDrawn);
    EXPECT_EQ(log.count(gva::GetGroupRunnerUp), 16u);   // two passes over the eight codes
    log.clear();
    call_guest_v(gva::ResolveFixtureParticipants, {});
    EXPECT_EQ(log.count(gva::GetGroupRunnerUp), 8u);    // one pass: nothing to fill
    // A group's winner fills the round-of-16 fixture that names it.
    log.clear();
    winner_of = load32(fixture(50) + 24) & 7;
    call_guest_v(gva::ResolveFixtureParticipants, {});
    EXPECT_EQ(fixture_word(50, 12), 77u);
    EXPECT_EQ(log.count(gva::GetGroupRunnerUp), 16u);
    EXPECT_EQ(call_guest(gva::GetFixtureWinner, {48}), kDrawn);
}

struct RewardCase {
    uint32_t setup;
    std::vector<std::pair<GuestVa, uint32_t>> adds;
    uint32_t code, base, value, raised, second;   // second: the other copy's value (0: untouched)
};

TEST_F(TournamentProgressTest, AUserWinOfARewardFixtureAddsToTheProfile) {
    // Setups 19..22 pick bytes 0..3; the case labels ascend, so byte b is action b + 1.
    const GuestVa kA = gva::ProfileListAAdd, kB = gva::ProfileListBAdd;
    const RewardCase cases[] = {
        {19, {{kA, 19}, {kB, 57}, {kB, 58}}, 14, 100, 50, 60, 60},
        {20, {{kA, 37}, {kB, 55}}, 15, 495, 3, 5, 0},
        {21, {{kA, 33}, {kA, 34}, {kA, 35}, {kA, 36}}, 7, 100, 50, 60, 0},
        {22, {}, 0, 100, 50, 50, 0},
        {38, {}, 0, 100, 50, 50, 0},   // past the table's 19 setups
    };
    for (const RewardCase& c : cases) {
        restart();
        log.clear();
        drawn_with_count(65);
        for (uint32_t i = 0; i < 4; ++i) store32(0xE1373 + 4 * i, 0x0E1100 + 0x20 * i);
        for (uint32_t b = 0; b < 19; ++b) store8(0xE1383 + b, b < 4 ? b : 3);
        store32(0x368314, 0);
        store32(kBlock + 17420, 2);
        const GuestVa team = 0x39216C + 592 * 2;
        store32(team + 32, c.base);
        store32(team + 40, c.value);
        store32(0x271F0C, kScratch);
        store32(kScratch + 3732, 5);
        store32(0x3438F0 + 592 * 5 + 40, 0);
        set_fixture(60, 0xFFFFFFFF, seeded(0, 0), seeded(4, 0));
        store32(fixture(60) + 56, c.setup);
        call_guest_v(gva::ApplyFixtureResult, {fixture(60), 2, 0, 0});
        SCOPED_TRACE(c.setup);
        std::vector<std::pair<GuestVa, uint32_t>> adds;
        for (const auto& call : log.calls())
            if (call.va == kA || call.va == kB) adds.push_back({call.va, call.arg[0]});
        EXPECT_EQ(adds, c.adds);
        EXPECT_EQ(load32(0x368314), c.code);
        EXPECT_EQ(load32(team + 40), c.raised);
        EXPECT_EQ(load32(0x3438F0 + 592 * 5 + 40), c.second);
    }
    // The same fixture won by the other side rewards nothing.
    log.clear();
    store32(fixture(60) + 56, 19);
    store32(fixture(60) + 32, 0);
    call_guest_v(gva::ApplyFixtureResult, {fixture(60), 0, 2, 0});
    EXPECT_EQ(log.count(gva::ProfileListAAdd), 0u);
}
}  // namespace
