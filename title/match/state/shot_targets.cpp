// The shot targets: the point at the attacked goal a shot is sent to (the ball record's target
// point) and the shot zone, the part of the goal aimed at. The plain shot aims at the goal's
// middle; the zone shot takes the zone from the shooter's aim angle, one of six rules with a
// random accuracy draw (a tighter limit when the other side's last player carries flag 8), the
// mirror to the other end and a miss offset for far shots; the column shot uses only the zone's
// column. Each rule set is a switch of its routine through the title's jump table. Every call
// pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families above this one: the game flow's period, its end swap and the random draw.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)


namespace guest {
namespace {
using namespace match_block;

constexpr uint32_t kGoalLineBits = 0x44E10000, kOtherGoalLineBits = 0xC4E10000;  // 1800.0, -1800.0
constexpr GuestVa kZero = 0x2311D8, kMirror = 0x231228, kMissDistance = 0x231FF4;
constexpr uint32_t kLastPlayerFlag = 8, kUnsidedAimFlag = 0x2000, kDefaultZone = 4, kZoneCount = 6;
constexpr uint32_t kNoSwapPeriod = 4, kNoMissSituation = 22;

// The plain shot's height.
constexpr GuestVa kPlainHeight = 0x232034;
constexpr uint32_t kPlainHeightDraw = 15;

// The zone rules' constants: heights and lateral bases, spread factors and divisors.
constexpr GuestVa kHighA = 0x231FBC, kLowB = 0x231FB8, kMidHeight = 0x2313D0, kLowHeight = 0x231AD4,
                  kRight = 0x232038, kLeft = 0x232040, kWide = 0x232048, kTight = 0x232044, kLoose = 0x23203C;
// The zone rules' labels (the jump table at 0x091ABE), zones 0 to 5.
constexpr GuestVa kZoneTable = 0x091ABE;
constexpr GuestVa kZoneLabels[] = {0x0913BE, 0x0914FC, 0x0915CE, 0x09170C, 0x0917F0, 0x09186B};

// The miss offset's draws.
constexpr uint32_t kMissYDraw = 80, kMissYBase = 35, kMissZDraw = 150, kMissZBase = 65;

// The column rules' constants and labels (the jump table at 0x092087).
constexpr GuestVa kColumnSpreadDivisor = 0x231248, kColumn0Base = 0x232070, kColumn2Base = 0x23206C,
                  kSideSpread = 0x232074;
constexpr GuestVa kColumnTable = 0x092087;
constexpr GuestVa kColumnLabels[] = {0x091EAC, 0x091F49, 0x091FB2};
constexpr uint32_t kColumnOffsetDraw = 1000, kExtraDraw = 100, kExtraAt = 88;

// The aim-angle bounds.
constexpr GuestVa kPi = 0x23121C, kMinusPi = 0x231224, kTwoPi = 0x231220;
constexpr GuestVa kAimA = 0x232058, kAimB = 0x232054, kAimC = 0x232050, kAimD = 0x23204C;
constexpr GuestVa kTurnA = 0x232068, kTurnB = 0x232064, kTurnC = 0x232060, kTurnD = 0x23205C, kTurnE = 0x2311EC,
                  kTurnF = 0x2311F0;

uint32_t draw(Routine& rt, GuestVa self, uint32_t n) { return call_cdecl(rt, gva::RandomBelow, self, {n}); }

// st(0) = the integer in the local slot, taken as a float.
void load_int(Routine& rt, GuestVa slot, uint32_t value) {
    store32(slot, value);
    rt.fild32(slot);
}

// st(0) = (RandomBelow(2000) - 1000) c(factor) / c(divisor).
void spread(Routine& rt, GuestVa self, GuestVa slot, GuestVa factor, GuestVa divisor) {
    load_int(rt, slot, draw(rt, self, 2000) - 1000);
    rt.fmul(K(factor));
    rt.fdiv(K(divisor));
}

// st(0) = RandomBelow(n) - 5.
void jitter(Routine& rt, GuestVa self, GuestVa slot, uint32_t n) { load_int(rt, slot, draw(rt, self, n) - 5); }

// 1 when PeriodSwapsEnds answers non-zero, else 0; `inverted` the other way round.
uint32_t swap_word(Routine& rt, GuestVa self, bool inverted) {
    const bool swapped = call_cdecl(rt, gva::PeriodSwapsEnds, self) != 0;
    return (swapped != inverted) ? 1u : 0u;
}

// The zone from the aim flag: the unsided reading (the flag then cleared) or the sided one.
uint32_t aim_zone(Routine& rt, GuestVa self, GuestVa player) {
    if (call_cdecl(rt, gva::ObjTestFlags2, self, {player, kUnsidedAimFlag}) != 0) {
        const uint32_t zone = call_cdecl(rt, gva::ShotZoneFromAimUnsided, self, {player});
        call_cdecl(rt, gva::ObjClearFlags2, self, {player, kUnsidedAimFlag});
        return zone;
    }
    return call_cdecl(rt, gva::ShotZoneFromAim, self, {player});
}

// The target to the other end: x and z times the mirror factor.
void mirror(Routine& rt) {
    rt.fld_f32(kVec6 + 0);
    rt.fmul(K(kMirror));
    rt.fstp_f32(kVec6 + 0);
    rt.fld_f32(kVec6 + 8);
    rt.fmul(K(kMirror));
    rt.fstp_f32(kVec6 + 8);
}

// a against a bound: lo < a (or lo <= a) and a <= hi (or a < hi); a NaN passes neither.
bool within(Routine& rt, GuestVa a, GuestVa lo, bool lo_in, GuestVa hi, bool hi_in) {
    rt.fld_f32(a);
    const uint32_t low = rt.fcomp(K(lo));
    if (!(low & (lo_in ? (kAbove | kEqual) : kAbove))) return false;
    rt.fld_f32(a);
    const uint32_t high = rt.fcomp(K(hi));
    return (high & (hi_in ? (kBelow | kEqual) : kBelow)) != 0;
}
}  // namespace
}  // namespace guest

using namespace match_block;

// (player): without flag 8 on the other side's last player, the middle of the attacked goal at a
// random height, zone 4; with it the zone shot.
GUEST_FUNCTION(ChooseShotTarget, 0x09123E) {
    constexpr GuestVa self = gva::ChooseShotTarget;
    frame_enter(12);
    const GuestVa other = cpu.ebp - 4, x = cpu.ebp - 8, y = cpu.ebp - 12;
    store32(other, call_cdecl(*this, gva::GetOpposingLastPlayer, self, {load32(arg32(0) + player_record::kSide)}));
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {load32(other), guest::kLastPlayerFlag}) != 0) {
        call_cdecl(*this, gva::ChooseZoneShotTarget, self, {arg32(0)});
        frame_leave();
        return ret();
    }
    const uint32_t s = guest::swap_word(*this, self, false);
    store32(x, load32(load32(other) + player_record::kSide) == s ? guest::kOtherGoalLineBits : guest::kGoalLineBits);
    guest::load_int(*this, y, guest::draw(*this, self, guest::kPlainHeightDraw));
    fadd(K(guest::kPlainHeight));
    fstp_f32(y);
    call_cdecl(*this, gva::Vec4Set, self, {kVec6, load32(x), load32(y), 0});
    call_cdecl(*this, gva::SetShotZone, self, {guest::kDefaultZone});
    frame_leave();
    ret();
}

// (player): the zone from the aim, the zone's rule by a draw of 100 against the accuracy limit,
// the mirror outside period 4, and for a far, inaccurate shot off the goal's middle rows the miss
// offset.
GUEST_FUNCTION(ChooseZoneShotTarget, 0x0912FB) {
    constexpr GuestVa self = gva::ChooseZoneShotTarget;
    frame_enter(64);
    const GuestVa limit = cpu.ebp - 4, zone = cpu.ebp - 8, r = cpu.ebp - 12, half = cpu.ebp - 16,
                  slot = cpu.ebp - 20, dy = cpu.ebp - 24, dz = cpu.ebp - 28, dist = cpu.ebp - 32,
                  goal = cpu.ebp - 48, diff = cpu.ebp - 64;
    const GuestVa player = arg32(0);
    store32(limit, 8);
    const uint32_t other = call_cdecl(*this, gva::GetOpposingLastPlayer, self, {load32(player + player_record::kSide)});
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {other, guest::kLastPlayerFlag}) != 0) store32(limit, 4);
    store32(zone, guest::aim_zone(*this, self, player));
    call_cdecl(*this, gva::SetShotZone, self, {load32(zone)});
    store32(r, guest::draw(*this, self, 100));
    store32(half, static_cast<uint32_t>(static_cast<int32_t>(load32(limit)) / 2));
    const int32_t rv = static_cast<int32_t>(load32(r));
    const bool below_half = rv < static_cast<int32_t>(load32(half));
    const bool below_limit = rv < static_cast<int32_t>(load32(limit));

    // x, then y (its draws first), then z.
    const auto rule = [&](GuestVa y_base, auto&& y_term, GuestVa z_base, auto&& z_term) {
        store32(kVec6 + 0, guest::kGoalLineBits);
        y_term();
        fadd(K(y_base));
        fstp_f32(kVec6 + 4);
        z_term();
        fadd(K(z_base));
        fstp_f32(kVec6 + 8);
    };
    const auto j8 = [&] { guest::jitter(*this, self, slot, 8); };
    const auto j11 = [&] { guest::jitter(*this, self, slot, 11); };
    const auto w = [&](GuestVa factor, GuestVa divisor) {
        return [=, this] { guest::spread(*this, self, slot, factor, divisor); };
    };
    using namespace guest;
    if (load32(zone) < kZoneCount) {
        const GuestVa label = jump_table_entry(kZoneTable, load32(zone));
        switch (case_index(label, kZoneLabels)) {
            case 0:
                if (below_half) rule(kHighA, j8, kLowB, w(kWide, kTight));
                else if (below_limit) rule(kMidHeight, w(kLowHeight, kTight), kLeft, j11);
                else rule(kMidHeight, w(kLowHeight, kLoose), kLowB, w(kWide, kLoose));
                break;
            case 1:
                if (below_limit) rule(kHighA, j8, kZero, w(kWide, kTight));
                else rule(kMidHeight, w(kLowHeight, kLoose), kZero, w(kWide, kLoose));
                break;
            case 2:
                if (below_half) rule(kHighA, j11, kHighA, w(kWide, kTight));
                else if (below_limit) rule(kMidHeight, w(kLowHeight, kTight), kRight, j11);
                else rule(kMidHeight, w(kLowHeight, kLoose), kHighA, w(kWide, kLoose));
                break;
            case 3:
                if (below_limit) rule(kLowHeight, w(kLowHeight, kTight), kLeft, j11);
                else rule(kLowHeight, w(kLowHeight, kLoose), kLowB, w(kWide, kLoose));
                break;
            case 4: rule(kLowHeight, w(kLowHeight, kTight), kZero, w(kWide, kTight)); break;
            case 5:
                if (below_limit) rule(kLowHeight, w(kLowHeight, kTight), kRight, j11);
                else rule(kLowHeight, w(kLowHeight, kLoose), kHighA, w(kWide, kLoose));
                break;
            default: return jump_indirect(label);
        }
    }
    if (call_cdecl(*this, gva::GetMatchPeriod, self) != kNoSwapPeriod) {
        const uint32_t s0 = swap_word(*this, self, true);
        if (load32(player + player_record::kSide) == s0) mirror(*this);
    }
    const uint32_t z = load32(zone);
    if (!below_limit && z != 1 && z != 4 &&
        call_cdecl(*this, gva::GetMatchSituation, self) != kNoMissSituation) {
        const uint32_t s = swap_word(*this, self, false);
        const uint32_t gx = load32(player + player_record::kSide) == s ? kGoalLineBits : kOtherGoalLineBits;
        call_cdecl(*this, gva::Vec4Set, self, {goal, gx, 0, 0});
        call_cdecl(*this, gva::Vec3Sub, self, {diff, goal, player + player_record::kPosition});
        call_cdecl(*this, gva::Vec3Length, self, {diff});
        fstp_f32(dist);
        store32(dy, 0);
        store32(dz, 0);
        fld_f32(dist);
        if (fcomp(K(kMissDistance)) == kAbove) {
            load_int(*this, slot, draw(*this, self, kMissYDraw) + kMissYBase);
            fstp_f32(dy);
            load_int(*this, slot, draw(*this, self, kMissZDraw) + kMissZBase);
            fstp_f32(dz);
        }
        fld_f32(kVec6 + 4);
        fadd(loadf32(dy));
        fstp_f32(kVec6 + 4);
        fld_f32(kVec6 + 8);
        if (fcomp(K(kZero)) == kBelow) {
            fld_f32(kVec6 + 8);
            fsub(loadf32(dz));
        } else {
            fld_f32(kVec6 + 8);
            fadd(loadf32(dz));
        }
        fstp_f32(kVec6 + 8);
    }
    frame_leave();
    ret();
}

// (player): eax = the zone 0..5 of the aim angle, read by the side's attacked end; 4 for no aim
// (-999.0) and for an angle in none of the intervals.
GUEST_FUNCTION(ShotZoneFromAim, 0x091AD6) {
    constexpr GuestVa self = gva::ShotZoneFromAim;
    frame_enter(4);
    const GuestVa a = cpu.ebp - 4;
    call_cdecl(*this, gva::GetPlayerField540, self, {arg32(0)});
    fstp_f32(a);
    uint32_t zone = guest::kDefaultZone;
    if (load32(a) != player_record::kNoAngleBits) {
        call_cdecl(*this, gva::WrapAngle, self, {load32(a)});
        fstp_f32(a);
        const bool own = load32(arg32(0) + player_record::kSide) == guest::swap_word(*this, self, false);
        using namespace guest;
        struct Interval {
            GuestVa lo;
            bool lo_in;
            GuestVa hi;
            uint32_t zone;
        };
        constexpr Interval kIntervals[] = {{kAimA, false, kPi, 0},    {kAimB, false, kAimA, 1},
                                           {kZero, false, kAimB, 2},  {kAimC, false, kZero, 5},
                                           {kAimD, false, kAimC, 4},  {kMinusPi, true, kAimD, 3}};
        for (const Interval& i : kIntervals) {
            if (within(*this, a, i.lo, i.lo_in, i.hi, true)) {
                zone = own ? i.zone : 5 - i.zone;
                break;
            }
        }
    }
    cpu.eax = zone;
    frame_leave();
    ret();
}

// (player): eax = the zone 0..5 of the aim angle lifted into 0..2 pi, read the same for both
// sides; 4 for an angle that passes none of the tests.
GUEST_FUNCTION(ShotZoneFromAimUnsided, 0x091D1E) {
    constexpr GuestVa self = gva::ShotZoneFromAimUnsided;
    frame_enter(4);
    const GuestVa a = cpu.ebp - 4;
    call_cdecl(*this, gva::GetPlayerField540, self, {arg32(0)});
    fstp_f32(a);
    call_cdecl(*this, gva::WrapAngle, self, {load32(a)});
    fstp_f32(a);
    fld_f32(a);
    if (fcomp(K(guest::kZero)) == kBelow) {
        fld_f32(a);
        fadd(K(guest::kTwoPi));
        fstp_f32(a);
    }
    using namespace guest;
    uint32_t zone = kDefaultZone;
    if (within(*this, a, kTurnA, true, kTurnB, true)) zone = 1;
    else if (within(*this, a, kTurnB, false, kTurnE, true)) zone = 0;
    else if (within(*this, a, kTurnF, true, kTurnA, false)) zone = 2;
    else if (within(*this, a, kTurnE, false, kTurnC, false)) zone = 3;
    else if (within(*this, a, kTurnD, false, kTurnF, false)) zone = 5;
    cpu.eax = zone;
    frame_leave();
    ret();
}

// (player): the zone from the aim, then its column's rule: one height rule, a lateral rule per
// column and for the side columns a 12 in 100 chance of a higher, wider target; then the mirror.
GUEST_FUNCTION(ChooseColumnShotTarget, 0x091E3A) {
    constexpr GuestVa self = gva::ChooseColumnShotTarget;
    frame_enter(8);
    const GuestVa zone = cpu.ebp - 4, slot = cpu.ebp - 8;
    const GuestVa player = arg32(0);
    using namespace guest;
    store32(zone, aim_zone(*this, self, player));
    call_cdecl(*this, gva::SetShotZone, self, {load32(zone)});
    if (load32(zone) < kZoneCount) {
        const GuestVa label = jump_table_entry(kColumnTable, load32(zone));
        const int column = case_index(label, kColumnLabels);
        if (column < 0) return jump_indirect(label);
        store32(kVec6 + 0, kGoalLineBits);
        spread(*this, self, slot, kLowHeight, kColumnSpreadDivisor);
        fadd(K(kLowHeight));
        fstp_f32(kVec6 + 4);
        if (column == 1) {
            spread(*this, self, slot, kWide, kColumnSpreadDivisor);
            fstp_f32(kVec6 + 8);
        } else {
            load_int(*this, slot, draw(*this, self, kColumnOffsetDraw));
            fmul(K(kSideSpread));
            fdiv(K(kColumnSpreadDivisor));
            if (column == 0) fsubr(K(kColumn0Base));
            else fadd(K(kColumn2Base));
            fstp_f32(kVec6 + 8);
            if (static_cast<int32_t>(draw(*this, self, kExtraDraw)) >= static_cast<int32_t>(kExtraAt)) {
                fld_f32(kVec6 + 4);
                fadd(K(kWide));
                fstp_f32(kVec6 + 4);
                fld_f32(kVec6 + 8);
                if (column == 0) fsub(K(kSideSpread));
                else fadd(K(kSideSpread));
                fstp_f32(kVec6 + 8);
            }
        }
    }
    if (load32(player + player_record::kSide) == swap_word(*this, self, true)) mirror(*this);
    frame_leave();
    ret();
}
