#pragma once
// Fixture of the tournament mode: a test-built block where the title's word points, the seed,
// venue, pairing and setup tables placed, the zero constant, name texts faked as 0x500000 + id,
// and RandomBelow scripted (or answered from a seeded MT19937 for whole runs). Distinct from the
// flow family's knockout cup fixture: another competition with another record.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "tests/title/flow/scripted_random.h"
#include "title/flow/match_setup_names.h"
#include "title/text/tournament_mode_block.h"
#include "title/text/tournament_mode_names.h"

namespace tm_fixture {
using namespace guest::tournament_mode;
}

class TournamentModeTest : public FlowTest {
protected:
    static constexpr GuestVa kBlock = 0x00600000;
    static constexpr uint32_t kBlockBytes = 17976;
    static constexpr GuestVa kNameTexts = 0x00500000;
    // Distinct venue ids, so a fixture's venue gives back its index.
    static constexpr std::array<uint32_t, 7> kVenues = {3, 5, 0, 18, 7, 9, 2};
    // The runner-up of the paired group; the fixtures whose winners meet.
    static constexpr std::array<uint32_t, 8> kPairedGroup = {1, 0, 3, 2, 5, 4, 7, 6};
    static constexpr std::array<uint32_t, 4> kQfHome = {48, 50, 52, 54}, kQfAway = {49, 51, 53, 55};
    static constexpr std::array<uint32_t, 2> kSfHome = {56, 58}, kSfAway = {57, 59};

    CallLog log;
    ScriptedRandom random;

    void SetUp() override {
        FlowTest::SetUp();
        place();
        log.fake(gva::GetNameText, [](const CallLog::Call& c) { return kNameTexts + c.arg[0]; });
        random.install(log);
    }
    // A fresh start for the next case of a table: block, tables and draws as SetUp leaves them.
    void restart() {
        random.answers.clear();
        random.bounds.clear();
        random.fallback = nullptr;
        place();
    }
    void place() {
        using namespace tm_fixture;
        store32(kBlockWord, kBlock);
        test_guest_clear(kBlock, kBlockBytes);
        for (uint32_t g = 0; g < 8; ++g)
            for (uint32_t t = 0; t < 4; ++t) store32(kGroupSeedTable + 16 * g + 4 * t, seeded(g, t));
        for (uint32_t i = 0; i < 7; ++i) store32(kVenueTable + 4 * i, kVenues[i]);
        for (uint32_t g = 0; g < 8; ++g) store32(kRoundOf16Pairs + 4 * g, kPairedGroup[g]);
        for (uint32_t q = 0; q < 4; ++q) {
            store32(kQuarterHome + 4 * q, kQfHome[q]);
            store32(kQuarterAway + 4 * q, kQfAway[q]);
        }
        for (uint32_t s = 0; s < 2; ++s) {
            store32(kSemiHome + 4 * s, kSfHome[s]);
            store32(kSemiAway + 4 * s, kSfAway[s]);
        }
        // Setup ids 1000 + entry, every one present.
        for (uint32_t p = 0; p < 171; ++p) store16(kFixtureSetupTable + 2 * p, static_cast<uint16_t>(1000 + p));
        storef32(kZero, 0.0f);
    }

    // The seeded team of group g, position t: ids 10..41.
    static uint32_t seeded(uint32_t g, uint32_t t) { return 10 + 4 * g + t; }

    static GuestVa fixture(uint32_t k) { return kBlock + 16 + 60 * k; }
    static uint32_t fixture_word(uint32_t k, uint32_t field) { return load32(fixture(k) + field); }
    static GuestVa entry(uint32_t g, uint32_t t) { return kBlock + 3916 + 1584 * g + 396 * t; }
    static GuestVa extra_entry(uint32_t i) { return kBlock + (i == 0 ? 16588 : 16984); }
    static uint32_t fixture_count() { return load32(kBlock + 17380); }
    static int venue_index(uint32_t k) {
        for (int i = 0; i < 7; ++i)
            if (kVenues[i] == fixture_word(k, 44)) return i;
        return -1;
    }

    // RandomBelow answered by bound: the queue of a bound first, then its default.
    void answer_by_bound(std::map<uint32_t, uint32_t> defaults, std::map<uint32_t, std::vector<uint32_t>> queues = {}) {
        random.fallback = [defaults = std::move(defaults), queues = std::move(queues),
                           used = std::map<uint32_t, size_t>{}](uint32_t n) mutable -> uint32_t {
            auto q = queues.find(n);
            if (q != queues.end() && used[n] < q->second.size()) return q->second[used[n]++];
            auto d = defaults.find(n);
            if (d != defaults.end()) return d->second;
            ADD_FAILURE() << "unexpected RandomBelow(" << n << ")";
            return 0;
        };
    }
    // RandomBelow answered like the title's generator from a seed.
    void answer_from_mt(uint32_t seed) {
        random.fallback = [mt = std::mt19937(seed)](uint32_t n) mutable -> uint32_t {
            const uint32_t v = static_cast<uint32_t>(mt());
            return n == 0 ? 0 : v % n;
        };
    }

    // A fixture by hand: the group (or -1), the two teams, the winner word.
    static void set_fixture(uint32_t k, uint32_t group, uint32_t home, uint32_t away, uint32_t winner = 0) {
        store32(fixture(k) + 0, k);
        store32(fixture(k) + 20, group);
        store32(fixture(k) + 12, home);
        store32(fixture(k) + 16, away);
        store32(fixture(k) + 32, winner);
    }

    // The score simulation: goals from a seeded generator (never level when the group flag is 0),
    // and one credit to +0 and +16 of the first squad member of each side.
    std::mt19937 sim_goals{7};
    void fake_simulation() {
        log.fake(gva::SimulateMatchResult, [this](const CallLog::Call& c) {
            const GuestVa squad_home = load32(cpu.esp + 20), squad_away = load32(cpu.esp + 24);
            const bool group = load32(cpu.esp + 28) != 0;
            uint32_t h, a;
            do {
                h = sim_goals() % 4;
                a = sim_goals() % 4;
            } while (!group && h == a);
            store32(c.arg[2], h);
            store32(c.arg[3], a);
            for (GuestVa squad : {squad_home, squad_away}) {
                store32(squad + 0, load32(squad + 0) + 1);
                store32(squad + 16, load32(squad + 16) + 1);
            }
            return 0u;
        });
    }

    // The user's team, the draw and the schedule, as a tournament's start makes them.
    void draw_and_schedule(uint32_t user) {
        store32(kBlock, user);
        call_guest_v(gva::DrawTournamentGroups, {user});
        random.bounds.clear();   // from here on the schedule's draws
        call_guest_v(gva::BuildTournamentSchedule, {});
    }
};
