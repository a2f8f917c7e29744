// The schedule: its order of random draws, time slots and skipped slots, group pairings and
// venues, the knockout codes, venues and days, the bonus fixtures by user team, and the setup of
// a fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "tests/title/text/tournament_mode_fixture.h"

namespace {
constexpr uint32_t kDay = 4, kSlot = 8, kHome = 12, kAway = 16, kGroup = 20, kHomeCode = 24, kAwayCode = 28,
                   kVariant = 48, kTimeClass = 52, kSetup = 56;

class TournamentScheduleTest : public TournamentModeTest {
protected:
    // Shuffles that keep their order wherever the draw lands, no skipped slot, no variant.
    void answer_plainly(std::map<uint32_t, std::vector<uint32_t>> queues = {}) {
        answer_by_bound({{6, 0}, {7, 0}, {8, 0}, {3, 0}, {4, 0}, {2, 1}, {100, 99}, {10, 9}}, std::move(queues));
    }
    static uint32_t k_of(uint32_t f) { return 4 * fixture_word(f, kDay) + fixture_word(f, kSlot); }
};

TEST_F(TournamentScheduleTest, DrawsInThePartsOrder) {
    answer_plainly();
    draw_and_schedule(seeded(0, 0));
    std::vector<uint32_t> expected(48, 6);
    expected.insert(expected.end(), 56, 7);
    // Without skips fixture i has slot (i + 3) mod 4: slot 3 draws neither the skip nor the variant.
    for (uint32_t i = 0; i < 48; ++i)
        if (i % 4 != 0) expected.insert(expected.end(), {100, 10});
    expected.insert(expected.end(), 8, 8);
    expected.insert(expected.end(), 7, 7);
    expected.push_back(3);
    for (uint32_t q = 0; q < 8; ++q)   // slots 1, 3, 1, 3, ...
        if (q % 2 == 0) expected.push_back(10);
    expected.insert(expected.end(), 7, 7);
    expected.insert(expected.end(), {10, 10});   // quarter-finals 0 and 2 in slot 1
    expected.insert(expected.end(), 7, 7);      // semi-finals in slot 3 draw no variant
    expected.push_back(2);
    EXPECT_EQ(random.bounds, expected);
    EXPECT_EQ(fixture_count(), 65u);
}

struct SkipCase {
    std::vector<uint32_t> skip_draws;   // answers of RandomBelow(100), in turn
    uint32_t fixture, slot;
};

TEST_F(TournamentScheduleTest, ADrawBelow25SkipsOneSlot) {
    const SkipCase cases[] = {
        {{24}, 1, 1},           // after slot 0
        {{25}, 1, 0},           // 25 keeps the slot
        {{99, 24}, 2, 2},       // after slot 1
        {{99, 99, 24}, 3, 3},   // after slot 2: the fixture lands in slot 3
        {{99, 99, 24}, 4, 0},   // and the next one draws again from slot 0
    };
    for (const SkipCase& c : cases) {
        restart();
        answer_plainly({{100, c.skip_draws}});
        draw_and_schedule(seeded(0, 0));
        EXPECT_EQ(fixture_word(0, kDay), 0u);
        EXPECT_EQ(fixture_word(0, kSlot), 3u);
        EXPECT_EQ(fixture_word(c.fixture, kSlot), c.slot) << "draws " << c.skip_draws.size();
    }
}

// The invariants of any schedule, checked over seeded runs of the title's generator.
TEST_F(TournamentScheduleTest, SeededRunsKeepTheScheduleInvariants) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        restart();
        answer_from_mt(seed);
        draw_and_schedule(seeded(2, 1));
        SCOPED_TRACE(seed);
        ASSERT_EQ(fixture_count(), 65u);
        uint32_t variant_draws = 0;
        for (uint32_t f = 0; f < 62; ++f) variant_draws += fixture_word(f, kSlot) != 3;
        EXPECT_EQ(std::count(random.bounds.begin(), random.bounds.end(), 10u), variant_draws);
        for (uint32_t f = 0; f < 65; ++f) {
            EXPECT_LE(fixture_word(f, kSlot), 3u);
            if (fixture_word(f, kSlot) == 3) {
                EXPECT_EQ(fixture_word(f, kVariant), 0u);
            }
        }
        for (uint32_t f = 1; f < 48; ++f) EXPECT_GT(k_of(f), k_of(f - 1));
        // Every window of 16 group fixtures holds each group twice.
        for (uint32_t s = 0; s + 16 <= 48; ++s) {
            uint32_t per_group[8] = {};
            for (uint32_t f = s; f < s + 16; ++f) ++per_group[fixture_word(f, kGroup)];
            for (uint32_t g = 0; g < 8; ++g) EXPECT_EQ(per_group[g], 2u) << "window " << s;
        }
        // Each group: its six pairings once, at six venue indices.
        for (uint32_t g = 0; g < 8; ++g) {
            std::set<std::pair<int, int>> pairings;
            std::set<int> venues;
            for (uint32_t f = 0; f < 48; ++f) {
                if (fixture_word(f, kGroup) != g) continue;
                int home = -1, away = -1;
                for (int t = 0; t < 4; ++t) {
                    if (load32(entry(g, t)) == fixture_word(f, kHome)) home = t;
                    if (load32(entry(g, t)) == fixture_word(f, kAway)) away = t;
                }
                pairings.insert({home, away});
                venues.insert(venue_index(f));
            }
            EXPECT_EQ(pairings, (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {3, 0}, {1, 2}, {3, 1}, {2, 3}}));
            EXPECT_EQ(venues.size(), 6u);
            EXPECT_FALSE(venues.count(-1));
        }
        // Round of 16: group winners against the paired groups' runners-up, every group once.
        std::set<uint32_t> winners;
        for (uint32_t q = 0; q < 8; ++q) {
            const uint32_t code = fixture_word(48 + q, kHomeCode);
            EXPECT_EQ(code & 0xFFF8, 0x1000u);
            winners.insert(code & 7);
            EXPECT_EQ(fixture_word(48 + q, kAwayCode), 0x2000u | kPairedGroup[code & 7]);
        }
        EXPECT_EQ(winners.size(), 8u);
        for (uint32_t q = 0; q < 4; ++q) {
            EXPECT_EQ(fixture_word(56 + q, kHomeCode), 0x4000u | kQfHome[q]);
            EXPECT_EQ(fixture_word(56 + q, kAwayCode), 0x4000u | kQfAway[q]);
        }
        for (uint32_t s = 0; s < 2; ++s) {
            EXPECT_EQ(fixture_word(60 + s, kHomeCode), 0x4000u | kSfHome[s]);
            EXPECT_EQ(fixture_word(60 + s, kAwayCode), 0x4000u | kSfAway[s]);
        }
        for (uint32_t f = 48; f < 63; ++f) {
            EXPECT_EQ(fixture_word(f, kGroup), 0xFFFFFFFFu);
            EXPECT_EQ(fixture_word(f, kHome), 0u);
            EXPECT_EQ(fixture_word(f, kAway), 0u);
        }
        // Venues: the seven indices and a repeat of one of the first three; then fresh permutations.
        std::vector<int> r16;
        for (uint32_t q = 0; q < 8; ++q) r16.push_back(venue_index(48 + q));
        EXPECT_EQ(std::set<int>(r16.begin(), r16.begin() + 7), (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_TRUE(std::find(r16.begin(), r16.begin() + 3, r16[7]) != r16.begin() + 3);
        EXPECT_EQ((std::set<int>{venue_index(56), venue_index(57), venue_index(58), venue_index(59)}).size(), 4u);
        EXPECT_NE(venue_index(60), venue_index(61));
        // Days: slots 1 and 3 of consecutive days, three days between the rounds.
        const uint32_t last_group = 4 * fixture_word(47, kDay) + fixture_word(47, kSlot);
        EXPECT_EQ(k_of(48), 4 * (last_group / 4 + (last_group % 4 == 3 ? 2 : 1)) + 1);
        for (uint32_t f = 49; f < 56; ++f) EXPECT_EQ(k_of(f), k_of(f - 1) + 2);
        EXPECT_EQ(k_of(56), 4 * (fixture_word(55, kDay) + 3) + 1);
        for (uint32_t f = 57; f < 60; ++f) EXPECT_EQ(k_of(f), k_of(f - 1) + 2);
        EXPECT_EQ(k_of(60), 4 * (fixture_word(59, kDay) + 3) + 3);
        EXPECT_EQ(k_of(61), k_of(60) + 4);
        EXPECT_EQ(k_of(62), 4 * (fixture_word(61, kDay) + 3) + 3);
        EXPECT_EQ(fixture_word(62, 44), 11u);
        EXPECT_EQ(fixture_word(62, kTimeClass), 2u);
        EXPECT_EQ(fixture_word(62, kSetup), 35u);
        EXPECT_EQ(fixture_word(62, kHomeCode), 0x403Cu);
        EXPECT_EQ(fixture_word(62, kAwayCode), 0x403Du);
        EXPECT_EQ(k_of(63), 4 * (fixture_word(62, kDay) + 2));
        EXPECT_EQ(k_of(64), 4 * (fixture_word(63, kDay) + 2));
    }
}

// A whole start over many seeds and user teams: group fixtures inside their groups, three each,
// knockout codes that name a group or an earlier fixture, the count of the user's team.
TEST_F(TournamentScheduleTest, WholeStartsNameOnlyTeamsAndFixturesThatExist) {
    const uint32_t users[] = {seeded(5, 3), 0xA004, 55, 57, 58, 0x8007 | 0x2000};
    for (uint32_t seed = 100; seed < 160; ++seed) {
        const uint32_t user = users[seed % std::size(users)];
        restart();
        answer_from_mt(seed);
        draw_and_schedule(user);
        SCOPED_TRACE(seed);
        const uint32_t count = fixture_count();
        EXPECT_EQ(count, (user == 55 || user == 57 || user == 58) ? 64u : 65u);
        std::map<uint32_t, int> played;
        for (uint32_t f = 0; f < 48; ++f) {
            const uint32_t g = fixture_word(f, kGroup);
            ASSERT_LT(g, 8u);
            std::set<uint32_t> group;
            for (uint32_t t = 0; t < 4; ++t) group.insert(load32(entry(g, t)));
            EXPECT_TRUE(group.count(fixture_word(f, kHome)) && group.count(fixture_word(f, kAway))) << f;
            EXPECT_NE(fixture_word(f, kHome), fixture_word(f, kAway));
            ++played[fixture_word(f, kHome)];
            ++played[fixture_word(f, kAway)];
        }
        EXPECT_EQ(played.size(), 32u);
        for (const auto& [team, n] : played) EXPECT_EQ(n, 3) << team;
        for (uint32_t f = 48; f < count; ++f) {
            for (uint32_t field : {kHomeCode, kAwayCode}) {
                const uint32_t code = fixture_word(f, field);
                if (code == 0) {
                    EXPECT_TRUE(f >= 63 && field == kHomeCode && fixture_word(f, kHome) != 0) << f;
                } else if (code & 0x4000) {
                    EXPECT_LT(code & 0xFFF, f) << f;
                } else {
                    EXPECT_TRUE((code & 0xF000) == 0x1000 || (code & 0xF000) == 0x2000) << f;
                    EXPECT_LT(code & 0xFFF, 8u) << f;
                }
            }
        }
        EXPECT_EQ(count, fixture_word(count - 1, 0) + 1);
    }
}

struct UserCase {
    uint32_t user, count, second_home;   // second_home: 0 when the second bonus fixture is absent
};

TEST_F(TournamentScheduleTest, BonusFixturesDependOnTheUsersTeam) {
    // A user 55 has no fixture against 55: the second bonus fixture follows the final.
    const UserCase cases[] = {{seeded(0, 0), 65, 57}, {55, 64, 57}, {57, 64, 0}, {58, 64, 0}};
    for (const UserCase& c : cases) {
        restart();
        answer_plainly();
        draw_and_schedule(c.user);
        SCOPED_TRACE(c.user);
        EXPECT_EQ(fixture_count(), c.count);
        EXPECT_EQ(random.bounds.back() == 2, c.second_home != 0);
        const bool first_bonus = c.user != 55;
        uint32_t i = 62;
        if (first_bonus) {
            ++i;
            EXPECT_EQ(fixture_word(i, kGroup), 0xFFFFFFFEu);
            EXPECT_EQ(fixture_word(i, kHome), 55u);
            EXPECT_EQ(fixture_word(i, kHomeCode), 0u);
            EXPECT_EQ(fixture_word(i, kAwayCode), 0x4000u + i - 1);
            EXPECT_EQ(fixture_word(i, kSetup), 37u);
            EXPECT_EQ(fixture_word(i, 44), 12u);
        }
        if (c.second_home != 0) {
            ++i;
            EXPECT_EQ(fixture_word(i, kGroup), 0xFFFFFFFEu);
            EXPECT_EQ(fixture_word(i, kHome), c.second_home);
            EXPECT_EQ(fixture_word(i, kAwayCode), 0x4000u + i - 1);
            EXPECT_EQ(fixture_word(i, kSetup), 19u);
            EXPECT_EQ(fixture_word(i, 44), 6u);
        }
        EXPECT_EQ(i + 1, c.count);
        // The record past the count stays as the clearing left it.
        if (c.count == 64) {
            EXPECT_EQ(fixture_word(64, kGroup), 0xFFFFFFFFu);
            EXPECT_EQ(fixture_word(64, 44), 0xFFFFFFFFu);
            EXPECT_EQ(fixture_word(64, kHome), 0u);
            EXPECT_EQ(fixture_word(64, kAwayCode), 0u);
        }
    }
}

struct SetupCase {
    uint32_t slot;
    std::vector<uint32_t> draws;   // answers of RandomBelow(10)
    bool missing;                  // the table has -1 for the drawn combination
    uint32_t variant, time_class, entry;
};

TEST_F(TournamentScheduleTest, AssignFixtureSetupPicksClassVariantAndSetup) {
    constexpr uint32_t kVenue = 4;
    const SetupCase cases[] = {
        {0, {0}, false, 1, 0, 1}, {1, {5}, false, 0, 0, 0}, {2, {0}, false, 1, 1, 4},
        {3, {}, false, 0, 2, 6},  {2, {0}, true, 0, 0, 0},
    };
    const GuestVa f = kScratch;
    for (const SetupCase& c : cases) {
        restart();
        random.answers.assign(c.draws.begin(), c.draws.end());
        if (c.missing) store16(0x28B6B8 + 2 * (9 * kVenue + 3 * 1 + 1), 0xFFFF);
        store32(f + kSlot, c.slot);
        call_guest_v(gva::AssignFixtureSetup, {f, kVenue});
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(random.bounds, std::vector<uint32_t>(c.draws.size(), 10));
        EXPECT_EQ(fixture_word(0, 0), 0u);
        EXPECT_EQ(load32(f + 44), kVenue);
        EXPECT_EQ(load32(f + kVariant), c.variant);
        EXPECT_EQ(load32(f + kTimeClass), c.time_class);
        EXPECT_EQ(load32(f + kSetup), 1000 + 9 * kVenue + c.entry);
    }
}
}  // namespace
