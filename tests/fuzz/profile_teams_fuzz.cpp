// The knockout tournament and the match result simulation over save-profile data (the input):
// custom teams with their team values and names, user names and picks, and the built-in teams'
// values and member bytes, read through the title's team accessors. A cup is started and
// played through as the screens do, and custom teams are simulated against each other with
// tallies. Every name field must stay terminated within its 64 bytes, every score non-negative
// and every run must end. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/title/flow/simulation_constants.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/match_setup_block.h"
#include "title/flow/tournament_names.h"
#include "title/screens/screens_b_names.h"
#include "title/setup/setup_names.h"

namespace {
constexpr GuestVa kStackTop = 0x00300000, kRecord = 0x00600000, kUsersIn = 0x00610000, kTexts = 0x00620000;
constexpr GuestVa kGoals = 0x00630000, kTallies = 0x00630100;
// The built-in teams' value blocks and member entries, which the team accessors read.
constexpr GuestVa kTeamValueBlocks = 0x00640000, kTeamMemberBlocks = 0x00650000;
constexpr uint32_t kTeamMemberBlockBytes = setup::kMemberBytes * setup::kMemberCount;
constexpr uint32_t kProfileSpan = 2 * 592;  // the first two custom teams of each profile

const uint8_t* g_data = nullptr;
size_t g_size = 0, g_pos = 0;
uint32_t g_lcg = 1;

uint32_t next_byte() {
    if (g_pos < g_size) return g_data[g_pos++];
    g_lcg = g_lcg * 1103515245u + 12345u;
    return g_lcg >> 16;
}
uint32_t next_word() { return next_byte() | next_byte() << 8 | next_byte() << 16 | next_byte() << 24; }

void ret_eax(uint32_t v) {
    cpu.eax = v;
    ret();
}
void fake_random_below() {
    const uint32_t n = fuzz_arg(0);
    ret_eax(n == 0 ? 0 : next_word() % n);
}
void fake_one() { ret_eax(1); }
// Choice list k: eight entries from the input, a custom team (mark 1) or a team id.
void fake_build_choice_list() {
    const GuestVa list = fuzz_arg(1);
    for (uint32_t j = 0; j < 8; ++j) {
        const uint32_t b = next_byte();
        store16(list + 4 * j, static_cast<uint16_t>(b & 0x80 ? 4 + (b & 1) : 1 + b % 63));
        store16(list + 4 * j + 2, static_cast<uint16_t>(b >> 7));
    }
    store16(list + 308, 8);
    ret_eax(0);
}

bool terminated(GuestVa text) {
    for (uint32_t i = 0; i < 64; ++i)
        if (load8(text + i) == 0) return true;
    return false;
}

void set_up() {
    fuzz_guest_start(kStackTop);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {gva::RandomBelow, fake_random_below},
        {gva::IsVideoNtsc, fake_one},
        {gva::BuildChoiceList, fake_build_choice_list},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    store32(tournament::kRecordWord, kRecord);
    const uint32_t venues[7] = {3, 5, 0, 18, 7, 11, 2};
    for (uint32_t i = 0; i < 7; ++i) store32(tournament::kVenueTable + 4 * i, venues[i]);
    std::memcpy(guest_memory_base + tournament::kDefaultNameFormat, "%s %d", 6);
    for (uint32_t p = 0; p < 171; ++p) store16(tournament::kSetupTable + 2 * p, p % 9 == 8 ? 0xFFFF : 1000 + p);
    const GuestVa round_labels[4] = {0x15CA94, 0x15CA9B, 0x15CAA2, 0x15CAA9};
    for (uint32_t r = 0; r < 4; ++r) store32(0x15CAB6 + 4 * r, round_labels[r]);
    for (uint32_t id = 0; id <= 690; ++id) store32(0x2AC888 + 40 * id, kTexts + 16 * (id % 64));
    std::memcpy(guest_memory_base + kTexts, "Team", 5);
    place_simulation_constants();
    const GuestVa group_labels[5] = {0x0EB6EE, 0x0EB706, 0x0EB727, 0x0EB742, 0x0EB75B};
    for (uint32_t i = 0; i < 5; ++i) store32(0x0EB7E7 + 4 * i, group_labels[i]);
    for (uint32_t code = 0; code <= 48; ++code) store8(0x0EB7FB + code, code % 5);
}

// The built-in teams' five values and their members' bytes +14 (the accessors read them), from the
// input.
void place_teams() {
    for (uint32_t id = 1; id <= setup::kTeamCount; ++id) {
        const GuestVa values = kTeamValueBlocks + setup::kValueBlockBytes * id;
        const GuestVa members = kTeamMemberBlocks + kTeamMemberBlockBytes * id;
        store32(setup::team_at(id) + setup::kTeamValues, values);
        store32(setup::team_at(id) + setup::kTeamMembers, members);
        for (uint32_t n = 0; n < setup::kValueCount; ++n) store32(values + setup::value_at(n), next_byte());
        for (uint32_t k = 0; k < setup::kMemberCount; ++k)
            store8(members + setup::kMemberBytes * k + setup::kMemberByte14, next_byte());
    }
}

// The profiles' first two custom teams and the users' entries, from the input.
void place_profiles() {
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t i = 0; i < kProfileSpan; ++i) store8(team_stores::profile_team(k, 0) + i, next_byte());
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa entry = kUsersIn + 668 * k;
        store32(entry, next_byte() % 8);
        store32(entry + 4, 0x8000 | (k << 16) | (4 + (next_byte() & 1)));
        for (uint32_t i = 0; i < 64; ++i) store8(entry + 12 + i, next_byte());  // possibly unterminated
    }
}

void play_cup() {
    using namespace match_setup;
    std::memset(guest_memory_base + kRecord, 0, 3860);
    std::memset(guest_memory_base + kBase, 0, kBytes);
    const uint32_t users = next_byte() % 6, teams_choice = next_byte() % 4;
    const uint32_t teams = teams_choice == 0 ? 4 : teams_choice == 1 ? 8 : teams_choice == 2 ? 16 : next_byte();
    fuzz_call(gva::StartKnockoutTournament, {kUsersIn, users, teams});
    if (load32(kRecord + tournament::kActive) == 0) return;
    FUZZ_CHECK(load32(kRecord + tournament::kUserCount) <= 4);
    for (uint32_t k = 0; k < load32(kRecord + tournament::kUserCount); ++k)
        FUZZ_CHECK(terminated(kRecord + 668 * k + tournament::kName));
    for (int guard = 0; guard < 40; ++guard) {
        const uint32_t m = fuzz_call(gva::FindPendingUserMatch, {0});
        if (m == 0xFFFFFFFF) break;
        FUZZ_CHECK(m < 15);
        store32(kRecord + tournament::kCurrentMatch, m);
        fuzz_call(gva::PrepareCurrentMatch, {});
        for (GuestVa name : {kTeamNameA, kTeamNameB, kUserNameA, kUserNameB}) FUZZ_CHECK(terminated(name));
        store32(kGoalsA, next_byte() % 4);
        store32(kGoalsB, next_byte() % 4);
        if (fuzz_call(gva::FinishCurrentMatch, {}) == 0) {
            FUZZ_CHECK(load32(kRecord + tournament::kFinished) == 1);
            if (load32(kUserChampion) != 0) FUZZ_CHECK(terminated(kChampionName));
            break;
        }
    }
}

void simulate_custom_teams() {
    std::memset(guest_memory_base + kTallies, 0, 400);
    const uint32_t a = 0x8000 | (next_byte() % 4) << 16 | (4 + (next_byte() & 1));
    const uint32_t b = next_byte() & 1 ? 0x8000 | (next_byte() % 4) << 16 | 4 : 1 + next_byte() % 65;
    fuzz_call(gva::SimulateMatchResult, {a, b, kGoals, kGoals + 4, kTallies, kTallies + 200, next_byte() & 1});
    FUZZ_CHECK(static_cast<int32_t>(load32(kGoals)) >= 0 && static_cast<int32_t>(load32(kGoals + 4)) >= 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    g_data = data;
    g_size = size;
    g_pos = 0;
    g_lcg = static_cast<uint32_t>(size) + 1;
    place_profiles();
    place_teams();
    play_cup();
    simulate_custom_teams();
    return 0;
}
