// The move the goal-defending player meets the ball with, written into his move plan (+704 the
// move, +712 its frame counter, +720 the part it leads with, +724 a second word) for the match
// movement code to play out: a move by the sector of his target from two small tables, timed by
// the frames until the ball crosses his plane; a fixed move; a move by the height he must reach;
// and the chance a side's level gives him to answer the ball at all. Each call inside a routine
// pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/keeper/keeper_steps.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;

namespace guest {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF;
// The sector move tables: four pointers to move entries {id, ..., +12 the leading part}; zones
// below kLowZones take table B.
constexpr GuestVa kSectorTableA = 0x2948C8, kSectorTableB = 0x294A18;
constexpr uint32_t kEntryPart = 12;
constexpr int32_t kLowZones = 29;
constexpr uint32_t kMoveFrames = 36, kNoCrossingPart = 10, kCrossingPart = 12, kZoneMoveWord = 10;
// Ball mode 16 starts the move 15 frames before the crossing, or at once nearer than kAtOnce to
// the plane; other modes 5 frames before; a count of zero or less gives 14.
constexpr uint32_t kTightMode = 16, kTightLead = 15, kLead = 5, kNoCount = 14;
constexpr GuestVa kZero = 0x2311D8, kAtOnce = 0x2320D4;
constexpr uint32_t kFixedMove = 523;

GuestVa sector_entry(Routine& rt, GuestVa player, GuestVa table, GuestVa self) {
    const uint32_t sector =
        call_cdecl(rt, gva::TargetSectorByHeading, self, {player, player + kTarget, player + kPosition});
    return load32(table + 4 * sector);
}

// The move of the target's sector from the zone's table (B below zone 29, else A) into +704; a
// dead entry (-1) clears the move and answers 0, any other resets the marks and is answered.
GuestVa zone_sector_move(Routine& rt, GuestVa player, GuestVa self) {
    const GuestVa table = static_cast<int32_t>(load32(player + kKeeperZone)) < kLowZones ? kSectorTableB : kSectorTableA;
    const GuestVa entry = sector_entry(rt, player, table, self);
    store32(player + kPlanState, load32(entry));
    if (load32(player + kPlanState) == kNone) {
        store32(player + kPlanState, 0);
        return 0;
    }
    call_cdecl(rt, gva::ResetPlayerMarks, self, {player});
    return entry;
}

// trunc(GetBallFD0()) - lead.
uint32_t frames_less(Routine& rt, uint32_t lead, GuestVa self) {
    rt.call(gva::GetBallFD0, self);
    rt.call(gva::CrtFloatToInt, self);
    return cpu.eax - lead;
}
}  // namespace
}  // namespace guest

// (player): the move of the target's sector: with no zone (-1) from table A, written as it is
// (also -1), part 10; otherwise from table B below zone 29, else A, part 12, and an entry of -1
// only clears the move. Both write +724 = 0, +712 = 36 and reset the marks.
GUEST_FUNCTION(SetSectorMove, 0x0EF14A) {
    constexpr GuestVa self = gva::SetSectorMove;
    frame_enter(4);
    const GuestVa player = arg32(0);
    if (load32(player + kKeeperZone) == kNone) {
        const GuestVa entry = sector_entry(*this, player, kSectorTableA, self);
        store32(player + kPlanState, load32(entry));
        store32(player + kPlanDetail, kNoCrossingPart);
        store32(player + kPlan724, 0);
        store32(player + kPlanFrames, kMoveFrames);
        call_cdecl(*this, gva::ResetPlayerMarks, self, {player});
    } else {
        if (zone_sector_move(*this, player, self) != 0) {
            store32(player + kPlanDetail, kCrossingPart);
            store32(player + kPlan724, 0);
            store32(player + kPlanFrames, kMoveFrames);
        }
    }
    frame_leave();
    ret();
}

// (player, timed): the zone of the crossing at any height into +572. Without one, an even draw of
// table A's sector 1 or 3, timed 5 (15 in ball mode 16) frames before the stored count. With one,
// the sector move of the zone's table, its counter 0 unless timed: then 14 for no count, in ball
// mode 16 1 when the ball is already near the plane, else the count less 15; in other modes less 5.
GUEST_FUNCTION(PlanZoneMove, 0x0EF2AD) {
    constexpr GuestVa self = gva::PlanZoneMove;
    frame_enter(48);
    const GuestVa plane = cpu.ebp - 32, projected = cpu.ebp - 48;
    store32(arg32(0) + kKeeperZone, call_cdecl(*this, gva::ComputeCrossingZone, self, {arg32(0), 1}));
    const GuestVa player = arg32(0);
    if (load32(player + kKeeperZone) == kNone) {
        const uint32_t k = call_cdecl(*this, gva::RandomBelow, self, {100}) <= 49 ? 1 : 3;
        const GuestVa entry = load32(kSectorTableA + 4 * k);
        store32(player + kPlanState, load32(entry));
        store32(player + kPlanDetail, load32(entry + kEntryPart));
        store32(player + kPlan724, 0);
        const uint32_t lead = call_cdecl(*this, gva::GetBallMode, self) == kTightMode ? kTightLead : kLead;
        store32(player + kPlanFrames, frames_less(*this, lead, self));
        call_cdecl(*this, gva::ResetPlayerMarks, self, {player});
    } else {
        const GuestVa entry = zone_sector_move(*this, player, self);
        if (entry != 0) {
            store32(player + kPlanDetail, load32(entry + kEntryPart));
            store32(player + kPlan724, kZoneMoveWord);
            store32(player + kPlanFrames, 0);
            if (arg32(1) != 0) {
                call(gva::GetBallFD0, self);
                if (fcomp(K(kZero)) & (kBelow | kEqual | kUnordered)) {
                    store32(player + kPlanFrames, kNoCount);
                } else if (call_cdecl(*this, gva::GetBallMode, self) == kTightMode) {
                    keeper::player_plane(*this, player, plane, self);
                    const GuestVa ball = call_cdecl(*this, gva::GetBallState, self);
                    call_cdecl(*this, gva::PlaneProjectPoint, self, {projected, ball, plane});
                    if (fcomp(K(kAtOnce)) & kBelow)
                        store32(player + kPlanFrames, 1);
                    else
                        store32(player + kPlanFrames, frames_less(*this, kTightLead, self));
                } else {
                    store32(player + kPlanFrames, frames_less(*this, kLead, self));
                }
            }
        }
    }
    frame_leave();
    ret();
}

// (player): the fixed move 523, leading with part 0, its counter 0.
GUEST_FUNCTION(SetPlayerMove523, 0x0EF52C) {
    frame_enter();
    store32(arg32(0) + kPlanState, kFixedMove);
    store32(arg32(0) + kPlanDetail, 0);
    store32(arg32(0) + kPlanFrames, 0);
    frame_leave();
    ret();
}

namespace guest {
namespace {
// The reach bands from the highest down: above the threshold the move, its leading part and the
// middle zone of the band's row; at or below the lowest (or for a height that is no number) the
// last row.
struct ReachBand {
    GuestVa threshold;
    uint32_t move, part, zone;
};
constexpr ReachBand kReachBands[] = {
    {0x232518, 506, 6, 67},
    {0x232514, 488, 6, 52},
    {0x2322E4, 465, 10, 37},
    {0x232510, 444, 0, 22},
};
constexpr ReachBand kLowestReach = {0, 419, 10, 7};
constexpr uint32_t kReachLead = 4;
}  // namespace
}  // namespace guest

// (player, frames, h): the move for meeting the ball at height h after `frames` frames (rounded
// into the argument's own slot), its counter 4 frames before, +724 = -1.
GUEST_FUNCTION(PlanReachMoveByHeight, 0x0EF558) {
    constexpr GuestVa self = gva::PlanReachMoveByHeight;
    frame_enter();
    store32(arg32(0) + kPlan724, kNone);
    call_cdecl(*this, gva::RoundToInt, self, {arg32(1)});
    fstp_f32(arg_addr(1));
    fld_f32(arg_addr(1));
    call(gva::CrtFloatToInt, self);
    store32(arg32(0) + kPlanFrames, cpu.eax - kReachLead);
    const ReachBand* band = &kLowestReach;
    for (const ReachBand& b : kReachBands) {
        fld_f32(arg_addr(2));
        if (fcomp(K(b.threshold)) & kAbove) {
            band = &b;
            break;
        }
    }
    store32(arg32(0) + kPlanState, band->move);
    store32(arg32(0) + kPlanDetail, band->part);
    store32(arg32(0) + kKeeperZone, band->zone);
    frame_leave();
    ret();
}

namespace guest {
namespace {
// After phase 12 a side with pad-controlled players never answers and the others draw 34 lower.
constexpr uint32_t kReplayPhase = 12, kReplayOffset = 34;
// Thresholds by side level (0, 1, 2, any other): ball mode 16; other modes with controlled
// players; without.
struct ChanceRow {
    int32_t tight, controlled, free;
};
constexpr ChanceRow kChances[4] = {{50, 27, 33}, {45, 23, 29}, {36, 20, 24}, {32, 18, 18}};

// Columns 6 to 8 of the three lowest rows: the middle of the goal, which the roll leaves alone.
bool middle_low_zone(uint32_t zone) {
    const uint32_t col = zone % 15, row = zone / 15;
    return static_cast<int32_t>(zone) >= 0 && row <= 2 && col >= 6 && col <= 8;
}
}  // namespace
}  // namespace guest

// (player, zone): eax 1 when a percentage drawn falls strictly below the side's threshold for the
// ball mode and its controlled players; the low middle zones answer 0 undrawn outside mode 16.
GUEST_FUNCTION(RollSideChance, 0x0EFBDB) {
    constexpr GuestVa self = gva::RollSideChance;
    frame_enter(12);
    const GuestVa mode = cpu.ebp - 4, level = cpu.ebp - 8, r = cpu.ebp - 12;
    const uint32_t side = load32(arg32(0) + kSide);
    store32(mode, call_cdecl(*this, gva::GetBallMode, self));
    store32(level, call_cdecl(*this, gva::GetMatchSideWord20, self, {side}));
    if (middle_low_zone(arg32(1)) && load32(mode) != kTightMode) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    store32(r, call_cdecl(*this, gva::RandomBelow, self, {100}));
    if (call_cdecl(*this, gva::GetPrevMatchPhase, self) == kReplayPhase &&
        static_cast<int32_t>(call_cdecl(*this, gva::CountControlledSidePlayers, self, {side})) > 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    if (call_cdecl(*this, gva::GetPrevMatchPhase, self) == kReplayPhase) store32(r, load32(r) - kReplayOffset);
    const uint32_t lv = load32(level);
    const ChanceRow& row = kChances[lv <= 2 ? lv : 3];
    int32_t threshold = row.tight;
    if (load32(mode) != kTightMode) {
        if (lv <= 2)
            threshold = static_cast<int32_t>(call_cdecl(*this, gva::CountControlledSidePlayers, self, {side})) > 0
                            ? row.controlled
                            : row.free;
        else
            threshold = row.free;
    }
    cpu.eax = static_cast<int32_t>(load32(r)) < threshold ? 1 : 0;
    frame_leave();
    ret();
}
