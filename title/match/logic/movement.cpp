// How a running player's intentions become motion. The move-mode step turns the move-mode word
// and the heading mark into the speed, the velocity along the heading, the heading triple and a
// running state from small tables by the sector of the target; with both marks at -999.0 the
// player stops and takes a standing state by who has the ball. The movement decisions, one for
// the attacking side and one for the other: the heading mark becomes a running state, a velocity along the run direction and the
// angle the body turns to, a computer-driven player's through the movement kind of its side entry
// (a table of seven rows the routines lay on their stack: state, alternative, speed factor,
// run-direction flag); with neither mark set a standing state. The attacking side's decision also
// limits the mark's deviation from the body and gives the ball owner and the match slot 3 player
// their own runs; the other side's writes the move-mode word and +460 and has a fixed-speed run
// while the timed flag is on. A planned move under way (bit 0x8 of the second flag word) leaves
// the player alone in all three. Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// The math family's routines no header names.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3Scale, 0x06E672)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;
using namespace logic_fields;

namespace guest {
namespace {
constexpr uint32_t kNoMark = kNoAngleBits, kOneBits = 0x3F800000, kNoState = 0xFFFFFFFF;
// The flag word's bits: the gate of the ball test, the heading limit and the owner's run; the
// three run directions (backwards, to one side, to the other).
constexpr uint32_t kGateFlag = 0x100, kRunBack = 0x1000, kRunSideA = 0x2000, kRunSideB = 0x4000;
constexpr GuestVa kHalfTurn = 0x23121C, kQuarterTurn = 0x2311F0;

// MoveKindTable: rows of {state, alternative, speed factor, run-direction flag} by kind 0..6.
constexpr uint32_t kRowBytes = 16, kRows = 7, kBackKind = 6, kBackDraw = 45;
struct KindRow {
    uint32_t state, alternative, factor, flag;
};
constexpr KindRow kAttackRows[kRows] = {
    {28, kNoState, 0x3F800000, 0},      {34, kNoState, 0x3F451EB8, 0}, {36, kNoState, 0x3F451EB8, 0},
    {35, kNoState, 0x3F451EB8, 0},      {33, kNoState, 0x3F333333, kRunSideA},
    {32, kNoState, 0x3F333333, kRunSideB}, {37, 38, 0x3F30A3D7, kRunBack},
};
constexpr KindRow kDefenceRows[kRows] = {
    {29, kNoState, 0x3F800000, 0},      {34, kNoState, 0x3F451EB8, 0}, {36, kNoState, 0x3F451EB8, 0},
    {35, kNoState, 0x3F451EB8, 0},      {33, kNoState, 0x3F59999A, kRunSideA},
    {32, kNoState, 0x3F59999A, kRunSideB}, {37, 38, 0x3F59999A, kRunBack},
};

void build_table(GuestVa table, const KindRow (&rows)[kRows]) {
    for (uint32_t k = 0; k < kRows; ++k) {
        const GuestVa row = table + kRowBytes * k;
        store32(row, rows[k].state);
        store32(row + 4, rows[k].alternative);
        store32(row + 8, rows[k].factor);
        store32(row + 12, rows[k].flag);
    }
}

// What the two decisions share, on one call's frame: the player, the table, the direction, the
// faced angle h and the speed factor.
struct Decision {
    Routine& rt;
    GuestVa self, table, dir, h, factor;

    GuestVa p() const { return arg32(0); }
    bool flags(uint32_t mask) const { return call_cdecl(rt, gva::ObjTestFlags, self, {p(), mask}) != 0; }
    bool flags2(uint32_t mask) const { return call_cdecl(rt, gva::ObjTestFlags2, self, {p(), mask}) != 0; }
    bool controlled() const { return call_cdecl(rt, gva::PlayerIsControlled, self, {p()}) != 0; }
    bool handed_over() const { return call_cdecl(rt, gva::IsPlayerField696Set, self, {p()}) != 0; }
    bool unset(GuestVa test) const { return call_cdecl(rt, test, self, {p(), kNoMark}) != 0; }
    void set_state(uint32_t state) const { call_cdecl(rt, gva::SetPlayerState, self, {p(), state, 0, 0, 1}); }

    // dir = (SinFast(a), 0.0, CosFast(a)) of the float word a.
    void direction(uint32_t a) const {
        call_cdecl(rt, gva::SinFast, self, {a});
        rt.fstp_f32(dir);
        store32(dir + 4, 0);
        call_cdecl(rt, gva::CosFast, self, {a});
        rt.fstp_f32(dir + 8);
    }
    // The velocity: dir times the float word s, or the scale in st(0) pushed as a float.
    void move(uint32_t s) const { call_cdecl(rt, gva::Vec3Scale, self, {p() + kStep, dir, s}); }
    void move_by_st0() const { move(logic_steps::st0_word(rt)); }
    // The movement kind's row: its state (kind 6 keeps a backwards run's state, else draws the
    // alternative below 45 of 100), its speed factor and its run-direction flag. A kind outside
    // 0..6 (unsigned) takes row 0, the kind of a player without a side entry: the title read a row
    // past the table on its stack.
    void table_run() const {
        uint32_t kind = call_cdecl(rt, gva::GetPlayerEntryWord84, self, {load32(p() + kOwnIndex)});
        if (kind >= kRows) kind = 0;
        const GuestVa row = table + kRowBytes * kind;
        if (kind != kBackKind) {
            set_state(load32(row));
        } else if (!flags(kRunBack)) {
            if (load32(row + 4) == kNoState) {
                set_state(load32(row));
            } else {
                const uint32_t r = call_cdecl(rt, gva::RandomBelow, self, {100});
                set_state(r < kBackDraw ? load32(row + 4) : load32(row));
            }
        }
        rt.fld_f32(p() + kSpeed);
        rt.fmul(loadf32(factor));
        rt.fmul(loadf32(row + 8));
        move_by_st0();
        call_cdecl(rt, gva::ObjSetFlags, self, {p(), load32(row + 12)});
    }
    // The faced angle turned by the run direction, left unwrapped; the mark is not touched.
    void turn_faced_angle() const {
        if (flags(kRunBack)) {
            rt.fld_f32(h);
            rt.fsub(K(kHalfTurn));
            rt.fstp_f32(h);
        } else if (flags(kRunSideA)) {
            rt.fld_f32(h);
            rt.fsub(K(kQuarterTurn));
            rt.fstp_f32(h);
        } else if (flags(kRunSideB)) {
            rt.fld_f32(h);
            rt.fadd(K(kQuarterTurn));
            rt.fstp_f32(h);
        }
    }
    // WrapAngle of the value in st(0), pushed as a float; the result in st(0).
    void wrap_st0() const { logic_steps::call_on_st0(rt, gva::WrapAngle, self); }
    void orient() const { logic_steps::orient(rt, p(), load32(h), self); }
    // factor = factor times the constant.
    void scale_factor(GuestVa k) const {
        rt.fld_f32(factor);
        rt.fmul(K(k));
        rt.fstp_f32(factor);
    }
};

// The run-speed factors per frame step (of the move-mode step and the fixed-speed run; mode 4's
// own), mode 3's extra factor, mode 5's speed multiplier, the numerator of mode 9's conversion
// and the threshold of +464 in mode 1.
constexpr GuestVa kRunFactor = 0x2323A4, kRunFactor4 = 0x2323AC, kMode3Factor = 0x232370, kMode5Factor = 0x231F80,
                  kOne = 0x2311C8, kTimeThreshold = 0x2311D8;
// The run tables by sector, as the routine lays them on its stack.
constexpr uint32_t kRun3[4] = {30, 330, 333, 336}, kRun1[4] = {327, 329, 332, 335}, kRun4[4] = {317, 319, 321, 323};
constexpr uint32_t kState3Turn = 30, kState3Phase3 = 333, kState1AfterCatch = 327, kState9 = 283, kState5 = 34,
                   kState7 = 325;
constexpr uint32_t kStandOwner = 316, kStandStoppage = 311, kStandOpponents = 310, kStandMates = 309;
constexpr uint32_t kSituationStoppageA = 15, kSituationStoppageB = 22;
constexpr uint32_t kNoOwner = 0xFFFFFFFF;

// The attacking side's constants: the ball floats' limit, the heading limit and its windows, the
// boost factors (others, owner), the owner's factor, slot 3's run in phase 5.
constexpr GuestVa kBallSpan = 0x2311C8, kHeadingLimit = 0x232394, kWindowHigh = 0x232390, kWindowNegHigh = 0x23238C,
                  kWindowNegLow = 0x232388, kBoostOther = 0x232370, kBoostOwner = 0x232384, kOwnerFactor = 0x232380,
                  kSlot3Factor = 0x231F80;
constexpr uint32_t kSlot3Phase = 5, kRunState = 28, kOwnerState = 41, kOwnerBoostState = 42,
                   kOwnerStand = 40;
constexpr int32_t kKeepFrames = 5;
// The other side's constants: the boost factor (also of the fixed-speed run), the fixed run's
// last factors with and without a pad; +460's values; the pad's state.
constexpr GuestVa kDefenceBoost = 0x2322B8, kFixedPad = 0x23239C, kFixedNoPad = 0x2323A0;
constexpr uint32_t kF460Run = 0x3EA3D70A /* 0.32 */, kF460Boost = 0x3EB851EC /* 0.36 */,
                   kF460Fixed = 0x3ECCCCCD /* 0.4 */;
constexpr uint32_t kPadRunState = 31, kModeRun = 1, kModeBoost = 3;

// The ball modes in which a player with a hand-over moves (as the slot 3 player), and those in
// which the slot 3 player does not take its phase-5 run.
bool hand_over_mode(uint32_t m) { return m == 4 || m == 5 || m == 6 || m == 19; }
bool no_slot3_run_mode(uint32_t m) { return m == 3 || m == 5 || m == 6 || m == 18 || m == 19; }
}  // namespace
}  // namespace guest

// (player): the frame's running or standing by the move-mode word and the two marks.
GUEST_FUNCTION(ApplyPlayerMoveMode, 0x0D0A64) {
    constexpr GuestVa self = gva::ApplyPlayerMoveMode;
    frame_enter(64);
    const GuestVa dir = cpu.ebp - 12, sector = cpu.ebp - 16, run3 = cpu.ebp - 32, run1 = cpu.ebp - 48,
                  run4 = cpu.ebp - 64;
    const guest::Decision g{*this, self, 0, dir, 0, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        store32(run3 + 4 * i, guest::kRun3[i]);
        store32(run1 + 4 * i, guest::kRun1[i]);
        store32(run4 + 4 * i, guest::kRun4[i]);
    }
    auto p = [&] { return arg32(0); };
    auto run_state = [&](GuestVa table) { return load32(table + 4 * load32(sector)); };
    auto frame_speed = [&](GuestVa factor) {
        call(gva::GetFrameStep, self);
        fmul(K(factor));
    };
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {p(), kBusyFlag2}) != 0) {
        frame_leave();
        return ret();
    }
    if (!g.unset(gva::PlayerF520Equals)) {
        store32(sector, call_cdecl(*this, gva::TargetSectorByHeading, self, {p(), p() + kTarget, p() + kPosition}));
        switch (load32(p() + kSteerMode)) {
            case 3:
                frame_speed(guest::kRunFactor);
                fmul(K(guest::kMode3Factor));
                fstp_f32(p() + kSpeed);
                g.direction(load32(p() + kMoveHeading));
                g.move(load32(p() + kSpeed));
                if (call_cdecl(*this, gva::GetMatchPhase, self) == 3 && load32(sector) == 2) {
                    g.set_state(guest::kState3Phase3);
                } else if (call_cdecl(*this, gva::GetMatchPhase, self) == 2 || load32(p() + kBlockState) == 2 ||
                           load32(p() + kBlockState) == 1) {
                    g.set_state(guest::kState3Turn);
                    guest::logic_steps::orient(*this, p(), load32(p() + kMoveHeading), self);
                } else {
                    g.set_state(run_state(run3));
                }
                break;
            case 1: {
                frame_speed(guest::kRunFactor);
                fstp_f32(p() + kSpeed);
                g.direction(load32(p() + kMoveHeading));
                g.move(load32(p() + kSpeed));
                bool after_catch = call_cdecl(*this, gva::GetMatchPhase, self) == 2 &&
                                   call_cdecl(*this, gva::GetPrevMatchPhase, self) == 4;
                if (after_catch) {
                    fld_f32(p() + kTime464);
                    after_catch = fcomp(K(guest::kTimeThreshold)) == kAbove;
                }
                if (after_catch) {
                    g.set_state(guest::kState1AfterCatch);
                    guest::logic_steps::orient(*this, p(), load32(p() + kMoveHeading), self);
                } else {
                    g.set_state(run_state(run1));
                }
                break;
            }
            case 9:
                frame_speed(guest::kRunFactor);
                fdivr(K(guest::kOne));
                fmul(loadf32(p() + kSpeed));
                {
                    const uint32_t s = guest::logic_steps::st0_word(*this);
                    g.direction(load32(p() + kMoveHeading));
                    g.move(s);
                }
                guest::logic_steps::orient(*this, p(), load32(p() + kMoveHeading), self);
                g.set_state(guest::kState9);
                break;
            case 2:
                frame_speed(guest::kRunFactor);
                fmul(loadf32(p() + kSpeed));
                {
                    const uint32_t s = guest::logic_steps::st0_word(*this);
                    g.direction(load32(p() + kMoveHeading));
                    g.move(s);
                }
                guest::logic_steps::orient(*this, p(), load32(p() + kMoveHeading), self);
                call_cdecl(*this, gva::PickPairedStates, self, {p()});
                break;
            case 5:
                fld(K(guest::kMode5Factor));
                fmul(loadf32(p() + kSpeed));
                {
                    const uint32_t s = guest::logic_steps::st0_word(*this);
                    g.direction(load32(p() + kMoveHeading));
                    g.move(s);
                }
                guest::logic_steps::orient(*this, p(), load32(p() + kMoveHeading), self);
                g.set_state(guest::kState5);
                break;
            case 7:
                frame_speed(guest::kRunFactor);
                fstp_f32(p() + kSpeed);
                g.direction(load32(p() + kMoveHeading));
                g.move(load32(p() + kSpeed));
                guest::logic_steps::orient(*this, p(), load32(p() + kMoveHeading), self);
                g.set_state(guest::kState7);
                break;
            case 4:
                frame_speed(guest::kRunFactor4);
                fstp_f32(p() + kSpeed);
                g.direction(load32(p() + kMoveHeading));
                g.move(load32(p() + kSpeed));
                g.set_state(run_state(run4));
                break;
            default:
                break;
        }
    }

    // Standing: both marks unset.
    if (g.unset(gva::PlayerF520Equals) &&
        g.unset(gva::PlayerF524Equals)) {
        call_cdecl(*this, gva::Vec4Set, self, {p() + kStep, 0, 0, 0});
        uint32_t state;
        if (call_cdecl(*this, gva::GetBallOwner, self) == load32(p() + kOwnIndex)) {
            state = guest::kStandOwner;
        } else if (const uint32_t s = call_cdecl(*this, gva::GetMatchSituation, self);
                   s == guest::kSituationStoppageA || s == guest::kSituationStoppageB) {
            state = guest::kStandStoppage;
        } else if (call_cdecl(*this, gva::GetBallOwner, self) == guest::kNoOwner) {
            state = guest::kStandOpponents;
        } else {
            const uint32_t own = call_cdecl(*this, gva::GetPlayerSide, self, {p()});
            const uint32_t owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self);
            state = own != call_cdecl(*this, gva::GetPlayerSide, self, {owner}) ? guest::kStandOpponents
                                                                                : guest::kStandMates;
        }
        g.set_state(state);
    }
    frame_leave();
    ret();
}

// (player): the attacking side's decision for one frame.
GUEST_FUNCTION(DecidePlayerState, 0x0CED9A) {
    constexpr GuestVa self = gva::DecidePlayerState;
    frame_enter(168);
    const GuestVa table = cpu.ebp - 112, dir = cpu.ebp - 124, h = cpu.ebp - 128, factor = cpu.ebp - 132,
                  idx = cpu.ebp - 136, phase = cpu.ebp - 140, ball_mode = cpu.ebp - 144, owner = cpu.ebp - 148,
                  slot3 = cpu.ebp - 152, d = cpu.ebp - 156, span = cpu.ebp - 160, rewritten = cpu.ebp - 164;
    const guest::Decision g{*this, self, table, dir, h, factor};
    auto p = [&] { return arg32(0); };
    auto is_owner = [&] { return load32(idx) == load32(owner); };
    store32(idx, load32(p() + kOwnIndex));
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(ball_mode, call_cdecl(*this, gva::GetBallMode, self));
    store32(owner, call_cdecl(*this, gva::GetBallOwner, self));
    store32(slot3, call_cdecl(*this, gva::GetMatchSlot3, self));
    guest::build_table(table, guest::kAttackRows);
    if (g.flags2(kBusyFlag2)) {
        frame_leave();
        return ret();
    }
    if (g.flags(guest::kGateFlag)) {
        call(gva::GetBallFC8, self);
        fstp_f32(span);
        call(gva::GetBallFC4, self);
        fsubr(loadf32(span));
        if (fcomp(K(guest::kBallSpan)) == kAbove) {
            frame_leave();
            return ret();
        }
    }
    bool moves = true;
    if (g.handed_over() && !(guest::hand_over_mode(load32(ball_mode)) &&
                             call_cdecl(*this, gva::GetMatchSlot3Player, self) == p()))
        moves = false;
    if (moves && g.unset(gva::PlayerF520Equals)) moves = false;
    if (moves) {
        store32(factor, guest::kOneBits);
        store32(h, load32(p() + kMoveHeading));
        // The heading limit: a mark just beyond the limit on either side is pulled back to it.
        if (g.flags(guest::kGateFlag)) {
            fld_f32(p() + kMoveHeading);
            fsub(loadf32(p() + kBodyAngle));
            g.wrap_st0();
            fstp_f32(d);
            store32(rewritten, 0);
            fld_f32(d);
            bool high = fcomp(K(guest::kHeadingLimit)) == kAbove;
            if (high) {
                fld_f32(d);
                high = fcomp(K(guest::kWindowHigh)) == kBelow;
            }
            if (high) {
                fld_f32(p() + kBodyAngle);
                fadd(K(guest::kHeadingLimit));
                g.wrap_st0();
                fstp_f32(p() + kMoveHeading);
                store32(rewritten, 1);
            } else {
                fld_f32(d);
                bool low = fcomp(K(guest::kWindowNegHigh)) == kBelow;
                if (low) {
                    fld_f32(d);
                    low = fcomp(K(guest::kWindowNegLow)) == kAbove;
                }
                if (low) {
                    fld_f32(p() + kBodyAngle);
                    fsub(K(guest::kHeadingLimit));
                    g.wrap_st0();
                    fstp_f32(p() + kMoveHeading);
                    store32(rewritten, 1);
                }
            }
            if (load32(rewritten) != 0) store32(h, load32(p() + kMoveHeading));
        }
        // The run direction: the owner runs along its body unless gated and boosted.
        uint32_t a = load32(h);
        if (is_owner() && !(g.flags(guest::kGateFlag) && g.flags2(kBoostFlag2))) a = load32(p() + kBodyAngle);
        g.direction(a);
        if (g.flags2(kBoostFlag2)) g.scale_factor(is_owner() ? guest::kBoostOwner : guest::kBoostOther);
        if (is_owner()) g.scale_factor(guest::kOwnerFactor);
        if (!g.controlled() && !is_owner() && !g.handed_over()) {
            g.table_run();
            g.turn_faced_angle();
        } else if (load32(idx) == load32(slot3) && load32(phase) == guest::kSlot3Phase &&
                   !guest::no_slot3_run_mode(load32(ball_mode))) {
            g.set_state(load32(table + guest::kRowBytes * 1));
            fld(K(guest::kSlot3Factor));
            fmul(loadf32(p() + kSpeed));
            g.move_by_st0();
        } else {
            fld_f32(p() + kSpeed);
            fmul(loadf32(factor));
            g.move_by_st0();
            if (!is_owner())
                g.set_state(guest::kRunState);
            else
                g.set_state(g.flags2(kBoostFlag2) ? guest::kOwnerBoostState : guest::kOwnerState);
        }
        g.orient();
    }

    // Standing: a pad keeps its player's state for a few frames of an unchanged mark.
    if (g.unset(gva::PlayerF520Equals) && g.unset(gva::PlayerF524Equals)) {
        const bool keeps = g.controlled() && !g.handed_over() &&
                           static_cast<int32_t>(load32(p() + kSameHeadingFrames)) <= guest::kKeepFrames;
        if (!keeps) {
            if (call_cdecl(*this, gva::IsBallOwner, self, {p()}) != 0)
                g.set_state(guest::kOwnerStand);
            else
                call_cdecl(*this, gva::PickWeightedState, self, {p(), 0});
        }
    }
    frame_leave();
    ret();
}

// (player): the other side's decision for one frame.
GUEST_FUNCTION(DecideDefenderState, 0x0D01C0) {
    constexpr GuestVa self = gva::DecideDefenderState;
    frame_enter(136);
    const GuestVa table = cpu.ebp - 112, dir = cpu.ebp - 124, h = cpu.ebp - 128, factor = cpu.ebp - 132;
    const guest::Decision g{*this, self, table, dir, h, factor};
    auto p = [&] { return arg32(0); };
    guest::build_table(table, guest::kDefenceRows);
    if (g.flags2(kBusyFlag2)) {
        frame_leave();
        return ret();
    }
    store32(factor, guest::kOneBits);
    if (!g.unset(gva::PlayerF520Equals)) {
        call_cdecl(*this, gva::SetPlayerField460, self, {p(), guest::kF460Run});
        store32(p() + kSteerMode, guest::kModeRun);
        if (g.flags2(kBoostFlag2)) {
            g.scale_factor(guest::kDefenceBoost);
            call_cdecl(*this, gva::SetPlayerField460, self, {p(), guest::kF460Boost});
            store32(p() + kSteerMode, guest::kModeBoost);
        }
        store32(h, load32(p() + kMoveHeading));
        g.direction(load32(h));
        if (g.flags(kTimedFlag)) {
            // The fixed-speed run: from the frame step and the constants alone.
            const bool pad = g.controlled();
            call(gva::GetFrameStep, self);
            fmul(K(guest::kRunFactor));
            fmul(K(guest::kDefenceBoost));
            fmul(K(pad ? guest::kFixedPad : guest::kFixedNoPad));
            g.move_by_st0();
            call_cdecl(*this, gva::SetPlayerField460, self, {p(), guest::kF460Fixed});
        } else {
            if (g.controlled()) {
                fld_f32(p() + kSpeed);
                fmul(loadf32(factor));
                g.move_by_st0();
                g.set_state(guest::kPadRunState);
            } else {
                g.table_run();
            }
            g.turn_faced_angle();
        }
        g.orient();
    }

    // Standing: the move-mode word always cleared, a standing state unless a pad keeps it.
    if (g.unset(gva::PlayerF520Equals) && g.unset(gva::PlayerF524Equals)) {
        if (!g.controlled() || g.handed_over() ||
            static_cast<int32_t>(load32(p() + kSameHeadingFrames)) > guest::kKeepFrames)
            call_cdecl(*this, gva::PickWeightedState, self, {p(), 0});
        store32(p() + kSteerMode, 0);
    }
    frame_leave();
    ret();
}
