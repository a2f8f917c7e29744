// The tournament mode around each of the user's matches: before it, the computer-only fixtures
// played, the user's next fixture found and described to the match set-up (teams, setup,
// controller words, the opponent's level class and the participants' names); after it, the score
// and the per-player totals of both line-ups booked, the tournament advanced, and the over and
// champion flags set once the user's team has no further fixture.
// Mend over the title: a result booked with a fixture word outside the schedule (screens store
// -1 there) changes nothing and answers 0; the title would book it at an address before or past
// the block.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/text/tournament_mode_block.h"
#include "title/text/tournament_mode_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TeamGetStat0, 0x15AFCD)
GUEST_EXTERN(TeamGetStat1, 0x15B001)
GUEST_EXTERN(TeamGetStat2, 0x15B035)
GUEST_EXTERN(TeamGetStat3, 0x15B069)
GUEST_EXTERN(TeamGetStat4, 0x15B09D)
GUEST_EXTERN(GetPlayerField556ByIndex, 0x0DBD01)
GUEST_EXTERN(GetPlayerField560ByIndex, 0x0DBCA5)
GUEST_EXTERN(GetPlayerField564ByIndex, 0x0DBC62)
GUEST_EXTERN(GetPlayerField600ByIndex, 0x0DBC1F)
GUEST_EXTERN(GetPlayerField604ByIndex, 0x0DBB17)

using namespace guest::tournament_mode;

namespace guest {
namespace {
// CurrentMatchInfo, the title's globals the match set-up reads.
constexpr GuestVa kMatchFixture = 0x368340, kMatchHome = 0x368344, kMatchAway = 0x368348, kMatchVariant = 0x36834C,
                  kHomeName = 0x368350, kAwayName = 0x368390, kTextA = 0x3683D0, kTextB = 0x368410,
                  kGoalsHome = 0x368458, kGoalsAway = 0x36845C, kControlHome = 0x368460, kControlAway = 0x368464,
                  kGroupStage = 0x36846C, kOpponentClass = 0x368470, kMatchSetup = 0x368474,
                  kTournamentOver = 0x368554, kTournamentChampion = 0x368560;
constexpr GuestVa kUserController = 0x36D098, kTitleTextA = 0x359548, kTitleTextB = 0x359549;
constexpr uint32_t kNoController = 0xFFFFFFFF;
// The opponent's rating: five team values over three scale factors, added in the order of the
// title's jump table (one table for a home user, one for an away user), then two thresholds.
constexpr GuestVa kRatingCasesHome = 0x0E3146, kRatingCasesAway = 0x0E315A;
constexpr GuestVa kScale1 = 0x2311C8, kScale2 = 0x2311DC, kScale3 = 0x231280, kLowerClass = 0x231FD8,
                  kUpperClass = 0x232244;
constexpr uint32_t kClassCode = 0x8000, kStrongestClass = 0x8003;
// The line-ups: players 0..10 at home, 11..21 away; squad members 0..10 collect.
constexpr uint32_t kLineUp = 11;
}  // namespace
}  // namespace guest

// (): the first fixture, in index order, unplayed with both teams known and one of them the
// user's; -1 when there is none.
GUEST_FUNCTION(FindNextUserFixture, 0x0E316E) {
    cpu.eax = 0xFFFFFFFF;
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(fixture_count()); ++i) {
        const GuestVa f = fixture(i);
        const uint32_t home = load32(f + kHome), away = load32(f + kAway);
        if (load32(f + kWinner) == 0 && home != 0 && away != 0 && (home == user_team() || away == user_team())) {
            cpu.eax = i;
            break;
        }
    }
    ret();
}

// (): the user's next fixture described for the match set-up; 1, or 0 when there is none.
GUEST_FUNCTION(PrepareMatchMode1, 0x0E2D68) {
    constexpr GuestVa self = gva::PrepareMatchMode1;
    frame_enter(8);
    const GuestVa rating = cpu.ebp - 4, value = cpu.ebp - 8;
    call(gva::PlayFixturesUntilUserFixture, self);
    const uint32_t n = call_cdecl(*this, gva::FindNextUserFixture, self, {});
    if (n == 0xFFFFFFFF) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    const GuestVa f = fixture(n);
    store32(kMatchFixture, n);
    store32(kMatchHome, load32(f + kHome));
    store32(kMatchAway, load32(f + kAway));
    store32(kMatchSetup, load32(f + kSetupId));
    store32(kMatchVariant, load32(f + kVariant));
    store32(kGroupStage, static_cast<int32_t>(n) < static_cast<int32_t>(kGroupFixtures) ? 1 : 0);
    const bool user_home = load32(f + kHome) == user_team();
    store32(kControlHome, user_home ? load32(kUserController) : kNoController);
    store32(kControlAway, user_home ? kNoController : load32(kUserController));
    const uint32_t opponent = load32(user_home ? kMatchAway : kMatchHome);

    // R = sum of the five quotients, kept as a float.
    fldz();
    fstp_f32(rating);
    const GuestVa cases = user_home ? kRatingCasesHome : kRatingCasesAway;
    for (uint32_t i = 0; i < 5; ++i) {
        GuestVa stat = 0, scale = 0;
        switch (case_of(cases, i, 5)) {
            case 0: stat = gva::TeamGetStat0; scale = kScale1; break;
            case 1: stat = gva::TeamGetStat1; scale = kScale1; break;
            case 2: stat = gva::TeamGetStat3; scale = kScale2; break;
            case 3: stat = gva::TeamGetStat2; scale = kScale2; break;
            case 4: stat = gva::TeamGetStat4; scale = kScale3; break;
        }
        if (stat == 0) continue;
        store32(value, call_cdecl(*this, stat, self, {opponent}));
        fild32(value);
        fdiv(K(scale));
        fadd(loadf32(rating));
        fstp_f32(rating);
    }
    uint32_t level = kClassCode + 2;
    fld_f32(rating);
    if (fcomp(K(kLowerClass)) == kBelow) {
        level = kClassCode;
    } else {
        fld_f32(rating);
        if (fcomp(K(kUpperClass)) == kBelow) level = kClassCode + 1;
    }
    if (opponent == 2 || opponent == 19 || opponent == kBonusPairA || opponent == kBonusPairB ||
        opponent == kBonusTeam)
        level = kStrongestClass;
    store32(kOpponentClass, level);

    call_cdecl(*this, gva::FormatFixtureHomeName, self, {n, kHomeName});
    call_cdecl(*this, gva::FormatFixtureAwayName, self, {n, kAwayName});
    call_cdecl(*this, gva::CrtStrcpy, self, {kTextA, kTitleTextA});
    call_cdecl(*this, gva::CrtStrcpy, self, {kTextB, kTitleTextB});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (): the user's match booked (score, both line-ups' totals), the tournament advanced; 1 while
// the user's team has a further fixture, else 0 with the over (and champion) flags set.
GUEST_FUNCTION(FinishMatchMode1, 0x0E31F8) {
    constexpr GuestVa self = gva::FinishMatchMode1;
    const uint32_t n = load32(kMatchFixture);
    if (n >= fixture_count()) {   // also -1
        cpu.eax = 0;
        ret();
        return;
    }
    const GuestVa f = fixture(n);
    call_cdecl(*this, gva::ApplyFixtureResult, self,
               {f, load32(kGoalsHome), load32(kGoalsAway), static_cast<int32_t>(n) < 48 ? 1u : 0u});
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t team = load32(f + (side == 0 ? kHome : kAway));
        const GuestVa entry = call_cdecl(*this, gva::FindTournamentTeamEntry, self, {team});
        for (uint32_t i = 0; i < kLineUp; ++i) {
            const GuestVa m = entry + kSquad + kTotalsBytes * i;
            const uint32_t player = i + kLineUp * side;
            const auto add = [&](uint32_t total, GuestVa field_of_player) {
                const uint32_t count = call_cdecl(*this, field_of_player, self, {player});
                store32(m + total, load32(m + total) + count);
            };
            add(16, gva::GetPlayerField600ByIndex);
            add(12, gva::GetPlayerField604ByIndex);
            add(4, gva::GetPlayerField560ByIndex);
            add(0, gva::GetPlayerField556ByIndex);
            add(8, gva::GetPlayerField564ByIndex);
        }
    }
    call(gva::RankTournamentGroups, self);
    call(gva::ResolveFixtureParticipants, self);
    call(gva::PlayFixturesUntilUserFixture, self);
    if (static_cast<int32_t>(call_cdecl(*this, gva::FindNextUserFixture, self, {})) >= 0) {
        cpu.eax = 1;
        ret();
        return;
    }
    if (load32(fixture(fixture_count() - 1) + kWinner) == user_team()) {
        store32(kTournamentChampion, 1);
        store32(block() + kChampion, 1);
    }
    store32(kTournamentOver, 1);
    store32(block() + kOver, 1);
    cpu.eax = 0;
    ret();
}
