#pragma once
// Fixture of the knockout tournament: a test-built record where the title's word points, the
// title's venue, set-up and text tables placed, the users' choice lists built from the test's
// own lists, the team table's values for the real result simulation, and RandomBelow scripted
// (with a fixed sequence for whole cups).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "tests/title/flow/scripted_random.h"
#include "tests/title/flow/simulation_constants.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/match_setup_block.h"
#include "title/flow/tournament_names.h"
#include "title/screens/screens_b_names.h"

class TournamentTest : public FlowTest {
protected:
    static constexpr GuestVa kRecord = 0x00600000, kUsersIn = 0x00610000, kTexts = 0x00620000;
    static constexpr GuestVa kTextTable = 0x2AC888, kTextLanguage = 0x389AD8;
    static constexpr std::array<uint32_t, 7> kVenues = {3, 5, 0, 18, 7, 11, 2};

    CallLog log;
    ScriptedRandom random;
    // Choice list k: {id, mark} entries.
    std::array<std::vector<std::pair<int16_t, int16_t>>, 4> choices;

    void SetUp() override {
        FlowTest::SetUp();
        store32(tournament::kRecordWord, kRecord);
        test_guest_clear(kRecord, 4096);
        test_guest_clear(kUsersIn, 4 * 668);
        test_guest_clear(match_setup::kBase, match_setup::kBytes);
        for (uint32_t i = 0; i < 7; ++i) store32(tournament::kVenueTable + 4 * i, kVenues[i]);
        put_text(tournament::kDefaultNameFormat, "%s %d");
        const GuestVa round_labels[4] = {0x15CA94, 0x15CA9B, 0x15CAA2, 0x15CAA9};  // 8, 4, 2, 1 matches
        for (uint32_t r = 0; r < 4; ++r) store32(0x15CAB6 + 4 * r, round_labels[r]);
        // Set-up ids 1000 + position; the last effect level of every variant 2 is missing.
        for (uint32_t p = 0; p < 171; ++p) store16(tournament::kSetupTable + 2 * p, 1000 + p);
        for (uint32_t v = 0; v < 19; ++v) {
            store16(tournament::kSetupTable + 2 * (9 * v + 8), 0xFFFF);
            store16(tournament::kVenueTextIds + 2 * v, 300 + v);
        }
        // Texts: form 0 of language 0 for the ids the tournament reads.
        store32(kTextLanguage, 0);
        for (uint32_t id = 0; id <= 690; ++id) store32(kTextTable + 40 * id, kTexts + 32 * id);
        put_text(kTexts + 32 * 463, "Player");
        put_text(kTexts + 32 * 468, "CPU");
        for (uint32_t t = 1; t <= 65; ++t) put_text(kTexts + 32 * (619 + t), "Team " + std::to_string(t));
        log.fake(gva::IsVideoNtsc, 1);
        log.fake_doing(gva::BuildChoiceList, [this](const CallLog::Call& c) {
            const auto& list = choices.at(c.arg[2]);
            for (size_t j = 0; j < list.size(); ++j) {
                store16(c.arg[1] + 4 * j, static_cast<uint16_t>(list[j].first));
                store16(c.arg[1] + 4 * j + 2, static_cast<uint16_t>(list[j].second));
            }
            store16(c.arg[1] + 308, static_cast<uint16_t>(list.size()));
        });
        random.install(log);
        // The real simulation over team values that grow with the team id.
        place_simulation_constants();
        const GuestVa stats[5] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3,
                                  gva::TeamGetStat4};
        for (GuestVa va : stats) log.fake(va, [](const CallLog::Call& c) { return 20 + 2 * (c.arg[0] & 0xFF); });
    }

    static GuestVa user(uint32_t k) { return kRecord + 668 * k; }
    static GuestVa match(uint32_t m) { return kRecord + 2700 + 56 * m; }
    static GuestVa team(uint32_t i) { return kRecord + 3540 + 20 * i; }
    static uint32_t match_word(uint32_t m, uint32_t field) { return load32(match(m) + field); }
    static GuestVa text(uint32_t id) { return kTexts + 32 * id; }

    // A user entry of the set-up screens' array.
    static void user_in(uint32_t k, uint32_t choice, const std::string& name) {
        store32(kUsersIn + 668 * k, choice);
        put_text(kUsersIn + 668 * k + 12, name);
    }
};
