// The match schedule of competition mode 3: the player's team meets the teams of seven stages
// one after the other. Starting builds the entries from the stages' team lists and draws a
// set-up for each; the match set-up takes the first unwon entry, and the result hands the score
// back: a match not won is offered again with the same set-up, a won stage-deciding match
// unlocks set-ups and teams in the profile and earns points for the player's created team.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/setup/setup_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetNameText, 0x0EAB28)
GUEST_EXTERN(LowByteMinus4, 0x0AC01C)
GUEST_EXTERN(SwapWords, 0x0AC32B)

namespace guest {
namespace {
constexpr GuestVa kBlockPointer = 0x271F0C;
// ScheduleBlock
constexpr uint32_t kTeam = 0, kProgress = 4, kCompletion = 8, kCount = 12, kEntries = 16;
constexpr uint32_t kStages = 3556, kCreatedCopy = 3696, kCreatedIndex = 3732;
// ScheduleEntry
constexpr uint32_t kEntryBytes = 60;
constexpr uint32_t eIndex = 0, eStage = 4, eSlot = 8, eZero = 12, eDraw = 16, eOpponent = 20, ePlayer = 24;
constexpr uint32_t eWinner = 28, eScoreA = 32, eScoreB = 36, eRow = 40, eEffect = 44, eColumn = 48;
constexpr uint32_t eDeciding = 52, eSetup = 56;
// ScheduleStage
constexpr uint32_t kStageBytes = 20;
constexpr uint32_t sState = 0, sFirst = 4, sSize = 8, sWon = 12, sLeft = 16;
constexpr uint32_t kStateCurrent = 0, kStateDone = 1, kStateAhead = 2;
constexpr int32_t kStageCount = 7, kMaxEntries = 59;

constexpr GuestVa kStageSizeCases = 0x0ABF49;
constexpr GuestVa kStageLists = 0x271F50, kRows = 0x271F10, kFirstDecidingRow = 0x271F2C;
constexpr GuestVa kDecidingRows = 0x271F30;
constexpr GuestVa kSetupTable = 0x28B6B8;
constexpr uint32_t kSetupRowCells = 9, kSetupColumnCells = 3;
constexpr int32_t kNoSetup = -1;

// The created teams of save profile 0 and of the live custom-team page.
constexpr GuestVa kProfileTeams = 0x39216C, kPageTeams = 0x3438F0;
constexpr uint32_t kCustomTeamBytes = 592, kPool = 32, kPending = 40;
constexpr uint32_t kCreatedTeamsPerPage = 12;
constexpr int32_t kPointsPerWin = 10, kPointsCap = 500;

// NextMatchInfo
constexpr GuestVa kNextEntry = 0x368340, kNextOpponent = 0x368344, kNextPlayer = 0x368348;
constexpr GuestVa kNextEffect = 0x36834C, kNextOpponentName = 0x368350, kNextPlayerName = 0x368390;
constexpr GuestVa kNextTextC = 0x3683D0, kNextTextD = 0x368410, kNextSideA = 0x368460;
constexpr GuestVa kNextSideB = 0x368464, kNextDeciding = 0x368468, kNextWord6C = 0x36846C;
constexpr GuestVa kNextClass = 0x368470, kNextSetup = 0x368474;
constexpr GuestVa kScoreA = 0x368458, kScoreB = 0x36845C;
constexpr GuestVa kResultWordA = 0x368560, kResultWordB = 0x368554;
constexpr GuestVa kLastButtonPad = 0x36D098;
constexpr uint32_t kNameTextBytes = 64;
constexpr GuestVa kNoOpponentName = 0x342918, kNoPlayerName = 0x342919;
constexpr GuestVa kFixedTextC = 0x34291A, kFixedTextD = 0x34291B;
constexpr uint32_t kOpponentThree = 3;
constexpr uint32_t kClassLow = 0x8000, kClassMiddle = 0x8001, kClassHigh = 0x8002;

constexpr GuestVa kStrengthCases = 0x0AC944;
constexpr uint32_t kStrengthTerms = 5;
constexpr GuestVa kDivisorA = 0x2311C8, kDivisorB = 0x2311DC, kDivisorC = 0x231280;
constexpr GuestVa kClassBoundLow = 0x231FD8, kClassBoundHigh = 0x232244;

// The reward word of a won deciding match, by set-up id - 9 through a byte table.
constexpr GuestVa kRewardWord = 0x368314, kRewardBytes = 0x0ACBF1, kRewardCases = 0x0ACBC9;
constexpr uint32_t kRewardFirstSetup = 9, kRewardLastCase = 35, kRewardBodies = 10;
constexpr GuestVa kRewardNone = 0x0ACAA9;
constexpr uint32_t kRewards[] = {18, 16, 17, 8, 9, 10, 11, 12, 13};
constexpr uint32_t kTeamWithTwin = 52, kTwinTeam = 53;

constexpr uint32_t kCreatedTeamBit = 0x8000, kCreatedIdBit = 0x1000;

GuestVa block() { return load32(kBlockPointer); }
GuestVa entry(uint32_t i) { return block() + kEntries + kEntryBytes * i; }
GuestVa stage(uint32_t s) { return block() + kStages + kStageBytes * s; }
int32_t entry_count() { return load_s32(block() + kCount); }
int32_t word_s(GuestVa va) { return load_s32(va); }

// The rank of a table's case among the table's other cases by guest address: the title's
// switch bodies stand in the order of their values, whatever order the table lists them in.
uint32_t body_rank(GuestVa table, uint32_t cases, GuestVa body, GuestVa skip = 0) {
    uint32_t rank = 0;
    for (uint32_t k = 0; k < cases; ++k) {
        const GuestVa other = load32(table + 4 * k);
        if (other != skip && other < body) ++rank;
    }
    return rank;
}

// The name copy of CopySchedule...Name: the C run-time's string copy, or, for a name longer
// than a 64-byte text holds, its first 63 characters (created team names are the player's).
void copy_name(Routine& rt, GuestVa self, GuestVa dst, GuestVa src) {
    uint32_t length = 0;
    while (length < kNameTextBytes && load8(src + length) != 0) ++length;
    if (length < kNameTextBytes) {
        call_cdecl(rt, gva::CrtStrcpy, self, {dst, src});
        return;
    }
    call_cdecl(rt, gva::CrtMemcpy, self, {dst, src, kNameTextBytes - 1});
    store8(dst + kNameTextBytes - 1, 0);
}

// (i, dst): the name of entry i's team at `field`, or the fixed string when the id is 0.
void copy_entry_name(Routine& rt, GuestVa self, uint32_t field, GuestVa fallback) {
    frame_enter();
    const GuestVa e = entry(arg32(0));
    if (load32(e + field) != 0) {
        const GuestVa name = call_cdecl(rt, gva::GetNameText, self, {load32(e + field)});
        copy_name(rt, self, arg32(1), name);
    } else {
        call_cdecl(rt, gva::CrtStrcpy, self, {arg32(1), fallback});
    }
    cpu.eax = arg32(1);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (stage) -> the number of teams of the stage's list; 0 outside 0..6.
GUEST_FUNCTION(GetStageSize, 0x0ABEF8) {
    const uint32_t s = stack_arg32(0);
    if (s >= static_cast<uint32_t>(kStageCount)) {
        cpu.eax = 0;
        return ret();
    }
    switch (GuestVa body = jump_table_entry(kStageSizeCases, s)) {
        case 0x0ABF12: cpu.eax = 2; break;
        case 0x0ABF19: cpu.eax = 2; break;
        case 0x0ABF20: cpu.eax = 4; break;
        case 0x0ABF27: cpu.eax = 5; break;
        case 0x0ABF2E: cpu.eax = 7; break;
        case 0x0ABF35: cpu.eax = 8; break;
        case 0x0ABF3C: cpu.eax = 31; break;
        default: return jump_indirect(body);
    }
    ret();
}

// () -> the address of the first entry not won yet, 0 when every entry is won.
GUEST_FUNCTION(FindNextScheduleEntry, 0x0ABE03) {
    frame_enter();
    cpu.eax = 0;
    for (int32_t i = 0; i < entry_count(); ++i) {
        if (load32(entry(i) + eWinner) == 0) {
            cpu.eax = entry(i);
            break;
        }
    }
    frame_leave();
    ret();
}

// (i, dst) -> dst: the opponent's name of entry i.
GUEST_FUNCTION(CopyScheduleOpponentName, 0x0ABE52) {
    copy_entry_name(*this, gva::CopyScheduleOpponentName, eOpponent, kNoOpponentName);
}

// (i, dst) -> dst: the player team's name of entry i.
GUEST_FUNCTION(CopySchedulePlayerTeamName, 0x0ABEA5) {
    copy_entry_name(*this, gva::CopySchedulePlayerTeamName, ePlayer, kNoPlayerName);
}

// (): the schedule no longer in progress nor completed.
GUEST_FUNCTION(ResetScheduleProgress, 0x0ABF65) {
    store32(block() + kProgress, 0);
    store32(block() + kCompletion, 0);
    ret();
}

// (team): a schedule for the team; a created team (bit 0x8000) is copied from save profile 0
// first and its id marked with 0x1000.
GUEST_FUNCTION(StartSchedule, 0x0ABF83) {
    constexpr GuestVa self = gva::StartSchedule;
    frame_enter();
    if (arg32(0) & kCreatedTeamBit) {
        const uint32_t n = call_cdecl(*this, gva::LowByteMinus4, self, {arg32(0)});
        call_cdecl(*this, gva::CrtMemcpy, self, {block() + kCreatedCopy, kProfileTeams + kCustomTeamBytes * n, kCustomTeamBytes});
        store32(block() + kCreatedIndex, call_cdecl(*this, gva::LowByteMinus4, self, {arg32(0)}));
        store32(arg_addr(0), arg32(0) | kCreatedIdBit);
    }
    store32(block() + kTeam, arg32(0));
    call_cdecl(*this, gva::BuildSchedule, self);
    call_cdecl(*this, gva::AssignScheduleSetups, self);
    store32(block() + kProgress, 1);
    store32(block() + kCompletion, 0);
    call_cdecl(*this, gva::UpdateStageStates, self);
    frame_leave();
    ret();
}

// (): the entries of the seven stages from their team lists, the player's own team left out;
// a stage's last entry decides it, as do every entry of stage 0 and stage 6's second-to-last.
GUEST_FUNCTION(BuildSchedule, 0x0AC443) {
    constexpr GuestVa self = gva::BuildSchedule;
    frame_enter();
    const auto stage_size = [&](uint32_t s) { return static_cast<int32_t>(call_cdecl(*this, gva::GetStageSize, self, {s})); };
    uint32_t k = 0;
    for (uint32_t s = 0; s < static_cast<uint32_t>(kStageCount); ++s) {
        store32(stage(s) + sState, kStateAhead);
        store32(stage(s) + sFirst, k);
        store32(stage(s) + sWon, 0);
        const GuestVa list = load32(kStageLists + 4 * s);
        for (int32_t j = 0; j < stage_size(s); ++j) {
            const uint32_t team = load32(list + 4 * j);
            if (team == load32(block() + kTeam)) continue;
            const GuestVa e = entry(k);
            store32(e + eStage, s);
            store32(e + eSlot, j);
            store32(e + eOpponent, team);
            store32(e + ePlayer, load32(block() + kTeam));
            store32(e + eDeciding, j == stage_size(s) - 1 ? 1 : 0);
            if (s == 0) store32(e + eDeciding, 1);
            if (s == 6 && j == stage_size(6) - 2) store32(e + eDeciding, 1);
            ++k;
        }
        store32(stage(s) + sSize, k - load32(stage(s) + sFirst));
        store32(stage(s) + sLeft, load32(stage(s) + sSize));
    }
    store32(block() + kCount, k);
    frame_leave();
    ret();
}

// (): every entry cleared, then given a random draw and a set-up row: the rows' order is a
// shuffle of j mod 7 over 59 places, deciding entries take their stage's deciding row.
GUEST_FUNCTION(AssignScheduleSetups, 0x0AC02C) {
    constexpr GuestVa self = gva::AssignScheduleSetups;
    frame_enter(4 * kMaxEntries + 4);
    const GuestVa perm = cpu.ebp - 4 * kMaxEntries;
    const GuestVa n = cpu.ebp - 4 * kMaxEntries - 4;
    store32(n, 0);
    for (int32_t i = 0; i < entry_count(); ++i) {
        const GuestVa e = entry(i);
        store32(e + eIndex, i);
        for (uint32_t field : {eZero, eDraw, eWinner, eScoreA, eScoreB}) store32(e + field, 0);
        store32(e + eRow, static_cast<uint32_t>(kNoSetup));
        for (uint32_t field : {eEffect, eColumn, eSetup}) store32(e + field, 0);
    }
    for (int32_t j = 0; j < kMaxEntries; ++j) store32(perm + 4 * j, j % kStageCount);
    for (int32_t j = 0; j < kMaxEntries; ++j) {
        const uint32_t k = call_cdecl(*this, gva::RandomBelow, self, {static_cast<uint32_t>(kMaxEntries)});
        call_cdecl(*this, gva::SwapWords, self, {perm + 4 * j, perm + 4 * k});
    }
    for (int32_t i = 0; i < entry_count(); ++i) {
        const GuestVa e = entry(i);
        store32(e + eIndex, i);
        store32(e + eDraw, call_cdecl(*this, gva::RandomBelow, self, {4}));
        uint32_t row = load32(kRows + 4 * load32(perm + 4 * load32(n)));
        store32(n, load32(n) + 1);
        if (load32(e + eDeciding) != 0) {
            const int32_t s = word_s(e + eStage);
            if (s == 0) row = load32(i == 0 ? kFirstDecidingRow : kDecidingRows);
            else if (s >= 1 && s <= 5) row = load32(kDecidingRows + 4 * s);
            else if (s == 6) row = load32(kDecidingRows + 4 * (i == entry_count() - 1 ? 7 : 6));
        }
        call_cdecl(*this, gva::ChooseEntrySetup, self, {e, row});
    }
    frame_leave();
    ret();
}

// (entry, row): the entry's option column from its draw, its effect from one or two draws of
// 100, and its set-up id from the row's cell; a row without that cell takes its first cell.
GUEST_FUNCTION(ChooseEntrySetup, 0x0AC34D) {
    constexpr GuestVa self = gva::ChooseEntrySetup;
    frame_enter();
    const auto e = [] { return arg32(0); };
    store32(e() + eRow, arg32(1));
    store32(e() + eEffect, 0);
    const uint32_t draw = load32(e() + eDraw);
    const uint32_t column = draw == 2 ? 1 : draw == 3 ? 2 : 0;
    if (static_cast<int32_t>(call_cdecl(*this, gva::RandomBelow, self, {100})) < 10)
        store32(e() + eEffect, static_cast<int32_t>(call_cdecl(*this, gva::RandomBelow, self, {100})) < 30 ? 2 : 1);
    store32(e() + eColumn, column);
    const auto cell = [](uint32_t index) { return static_cast<uint32_t>(static_cast<int32_t>(load_s16(kSetupTable + 2 * index))); };
    store32(e() + eSetup, cell(kSetupRowCells * load32(e() + eRow) + kSetupColumnCells * load32(e() + eColumn) + load32(e() + eEffect)));
    if (word_s(e() + eSetup) == kNoSetup) {
        store32(e() + eSetup, cell(kSetupRowCells * load32(e() + eRow)));
        store32(e() + eEffect, 0);
        store32(e() + eColumn, 0);
    }
    frame_leave();
    ret();
}

// (): the stages before the first unwon entry's stage done, that stage current, the rest ahead;
// all done when every entry is won.
GUEST_FUNCTION(UpdateStageStates, 0x0AC604) {
    frame_enter();
    int32_t current = kStageCount;  // every stage done
    for (int32_t i = 0; i < entry_count(); ++i) {
        if (load32(entry(i) + eWinner) == 0) {
            current = word_s(entry(i) + eStage);
            break;
        }
    }
    // One pass over the seven records: a stage word read from a loaded block cannot reach past
    // them.
    for (int32_t t = 0; t < kStageCount; ++t)
        store32(stage(t) + sState, t < current ? kStateDone : t == current ? kStateCurrent : kStateAhead);
    frame_leave();
    ret();
}

// () -> 1 with the next match's words filled from the first unwon entry, 0 (nothing written)
// when every entry is won.
GUEST_FUNCTION(PrepareMatchMode3, 0x0AC710) {
    constexpr GuestVa self = gva::PrepareMatchMode3;
    frame_enter(8);
    const GuestVa sum = cpu.ebp - 4, value = cpu.ebp - 8;
    const GuestVa e = call_cdecl(*this, gva::FindNextScheduleEntry, self);
    if (e == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(kNextEntry, load32(e + eIndex));
    store32(kNextOpponent, load32(e + eOpponent));
    store32(kNextPlayer, load32(e + ePlayer));
    store32(kNextSetup, load32(e + eSetup));
    store32(kNextEffect, load32(e + eEffect));
    store32(kNextWord6C, 0);
    store32(kNextDeciding, load32(e + eDeciding));

    store32(sum, 0);
    // The five strength terms through the title's switch, its bodies in this order.
    struct Term {
        GuestVa getter, divisor;
    };
    const Term terms[kStrengthTerms] = {{gva::TeamGetStat0, kDivisorA}, {gva::TeamGetStat1, kDivisorA},
                                        {gva::TeamGetStat3, kDivisorB}, {gva::TeamGetStat2, kDivisorB},
                                        {gva::TeamGetStat4, kDivisorC}};
    for (uint32_t k = 0; k < kStrengthTerms; ++k) {
        const uint32_t rank = body_rank(kStrengthCases, kStrengthTerms, jump_table_entry(kStrengthCases, k));
        store32(value, call_cdecl(*this, terms[rank].getter, self, {load32(kNextOpponent)}));
        fild32(value);
        fdiv(K(terms[rank].divisor));
        fadd(loadf32(sum));
        fstp_f32(sum);
    }

    fld_f32(sum);
    if (fcomp(K(kClassBoundLow)) & kBelow) {
        store32(kNextClass, kClassLow);
    } else {
        fld_f32(sum);
        store32(kNextClass, (fcomp(K(kClassBoundHigh)) & kBelow) ? kClassMiddle : kClassHigh);
    }
    if (load32(kNextOpponent) == kOpponentThree) store32(kNextClass, kClassLow);
    if (load32(kNextDeciding) == 1) store32(kNextClass, kClassLow + word_s(e + eStage) / 2);

    store32(kNextSideA, 0xFFFFFFFF);
    store32(kNextSideB, load32(kLastButtonPad));
    call_cdecl(*this, gva::CopyScheduleOpponentName, self, {load32(e + eIndex), kNextOpponentName});
    call_cdecl(*this, gva::CopySchedulePlayerTeamName, self, {load32(e + eIndex), kNextPlayerName});
    call_cdecl(*this, gva::CrtStrcpy, self, {kNextTextC, kFixedTextC});
    call_cdecl(*this, gva::CrtStrcpy, self, {kNextTextD, kFixedTextD});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// () -> 1 while an unwon entry is left, else 0: the played match's score handed to its entry,
// the stages moved on, and on the last win the result words, completion and profile flag set.
// An entry word outside the schedule (the team choice stores -1 when a schedule starts) changes
// nothing.
GUEST_FUNCTION(FinishMatchMode3, 0x0AC958) {
    constexpr GuestVa self = gva::FinishMatchMode3;
    frame_enter();
    const uint32_t index = load32(kNextEntry);
    if (index >= static_cast<uint32_t>(entry_count())) {
        cpu.eax = call_cdecl(*this, gva::FindNextScheduleEntry, self) != 0 ? 1 : 0;
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::ApplyScheduledMatchResult, self, {entry(index), load32(kScoreA), load32(kScoreB)});
    call_cdecl(*this, gva::UpdateStageStates, self);
    const bool left = call_cdecl(*this, gva::FindNextScheduleEntry, self) != 0;
    if (!left) {
        store32(kResultWordA, 1);
        store32(kResultWordB, 1);
        store32(block() + kCompletion, 1);
        call_cdecl(*this, gva::SetProfileUnlockFlag, self);
    }
    cpu.eax = left ? 1 : 0;
    frame_leave();
    ret();
}

// (entry, a, b): the scores stored; a win (a < b) marks the entry won, and a won deciding match
// stores its reward word, unlocks its set-up and team and earns the created team 10 points
// (pool and pending together at most 500); the entry's stage counts the win.
GUEST_FUNCTION(ApplyScheduledMatchResult, 0x0AC9D9) {
    constexpr GuestVa self = gva::ApplyScheduledMatchResult;
    frame_enter();
    const auto e = [] { return arg32(0); };
    store32(e() + eScoreA, arg32(1));
    store32(e() + eScoreB, arg32(2));
    if (static_cast<int32_t>(arg32(1)) >= static_cast<int32_t>(arg32(2))) {
        frame_leave();
        return ret();
    }
    store32(e() + eWinner, load32(e() + ePlayer));
    if (load32(e() + eDeciding) != 0) {
        const uint32_t v = load32(e() + eSetup) - kRewardFirstSetup;
        if (v <= kRewardLastCase) {
            const GuestVa body = jump_table_entry(kRewardCases, load8(kRewardBytes + v));
            if (body != kRewardNone) {
                const uint32_t rank = body_rank(kRewardCases, kRewardBodies, body, kRewardNone);
                if (rank < sizeof kRewards / sizeof kRewards[0]) store32(kRewardWord, kRewards[rank]);
            }
        }
        call_cdecl(*this, gva::ProfileListAAdd, self, {load32(e() + eSetup)});
        call_cdecl(*this, gva::ProfileListBAdd, self, {load32(e() + eOpponent)});
        if (load32(e() + eOpponent) == kTeamWithTwin) call_cdecl(*this, gva::ProfileListBAdd, self, {kTwinTeam});
        // The index comes from a block loaded from the save: a player on a standard team leaves
        // whatever it held, so only a created team's index earns points.
        const uint32_t n = load32(block() + kCreatedIndex);
        if (n < kCreatedTeamsPerPage) {
            const GuestVa team = kProfileTeams + kCustomTeamBytes * n;
            int32_t pending = word_s(team + kPending) + kPointsPerWin;
            if (pending + word_s(team + kPool) > kPointsCap) pending = kPointsCap - word_s(team + kPool);
            store32(team + kPending, pending);
            store32(kPageTeams + kCustomTeamBytes * n + kPending, pending);
        }
    }
    const GuestVa s = stage(load32(e() + eStage));
    store32(s + sWon, load32(s + sWon) + 1);
    store32(s + sLeft, load32(s + sLeft) - 1);
    frame_leave();
    ret();
}
