// The restart set-ups that leave most players where they stand and put only the taker in place:
// the throw-in (the taker outside the touchline at the spot where the ball went out, facing into
// the pitch), the goal kick (the restarting side's last player behind the ball, facing the
// centre) and the free kick after an offside (the taker beside the ball, turned to the near post
// of the goal it attacks, its nearest free team-mate the receiver). The others lose their pads
// and, unless a restart or the match leaves them out, their marks and flags and take the
// restart's mode; each side's first listed pad goes to its nearest free player. Beside them the
// free kick with a wall, which places the taker behind the spot and up to five defenders on the
// line across the way from the ball to the near post. Each call pushes the routine's own entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/logic/restart_steps.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// Routines of families beside this one: the ball's x, a camera helper.
GUEST_EXTERN(GetBallX, 0x0A55F0)

// The math family's routines no header names.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3NegateNormalize, 0x06EF17)

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(SetAttackingSide, 0x0EA172)
GUEST_EXTERN(ResetSideListCursor, 0x0EA003)
GUEST_EXTERN(NextSideListEntry, 0x0EA024)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(GetFlowPosAddr, 0x0E9EAB)

using namespace player_record;
using namespace logic_fields;

namespace guest {
namespace {
constexpr uint32_t kNoMark = kNoAngleBits, kNoPad = 0xFFFFFFFF;
// A player the throw-in and goal-kick resets leave alone, and the flag cleared before a
// weighted state.
constexpr uint32_t kRestartExcluded = 0x04000000, kWeightedClear = 0x100000, kParkedFlag2 = 0x8;
// The throw-in: the x tests, the spot's x and z outside the touchlines, the taker's state and
// everyone's mode.
constexpr GuestVa kThrowXLow = 0x2320BC, kThrowXHigh = 0x231FFC;
constexpr uint32_t kThrowXMin = 0xC4D20000 /* -1680.0 */, kThrowXMax = 0x44D20000 /* 1680.0 */,
                   kThrowZMin = 0xC4894000 /* -1098.0 */, kThrowZMax = 0x44894000 /* 1098.0 */;
constexpr uint32_t kPi = 0x40490FDB, kHalfPi = 0x3FC90FDB, kThreeHalfPi = 0x4096CBE4;
constexpr uint32_t kThrowState = 54, kThrowMode = 13, kInactiveMode = 6;
// The goal kick: the run-up behind the ball, the taker's state and mode, the others' mode.
constexpr uint32_t kRunUpBack = 0xC29E0000 /* -79.0 */, kRunUpFore = 0x429E0000 /* 79.0 */;
constexpr uint32_t kGoalKickState = 520, kGoalKickTakerMode = 6, kGoalKickMode = 15;
constexpr uint32_t kLastSlot = 10;

// The free kick after an offside: the goal lines and posts, the turn of the away vector, the
// taker's distance from the ball, its states and everyone's mode.
constexpr uint32_t kGoalXMinus = 0xC4E10000 /* -1800.0 */, kGoalXPlus = 0x44E10000 /* 1800.0 */,
                   kPostZMinus = 0xC2F00000 /* -120.0 */, kPostZPlus = 0x42F00000 /* 120.0 */;
constexpr uint32_t kEighthTurn = 0x3F490FDB /* 0.7853982 */, kEighthTurnBack = 0xBF490FDB;
constexpr uint32_t kOffsideDistance = 0x426C0000 /* 59.0 */;
constexpr uint32_t kOffsideStateA = 63, kOffsideStateB = 64, kOffsideMode = 11;
constexpr uint32_t kNobody = 0xFFFFFFFF;

uint32_t other_side(uint32_t side) { return side == 0 ? 1 : 0; }

// The side's first listed pad to its nearest free player (none when the side has no free player
// or no listed pad); returns the player, 0 for none, and whether a pad was given.
struct PadGiven {
    GuestVa player;
    bool given;
};
PadGiven hand_first_pad(Routine& rt, uint32_t side, GuestVa self) {
    const GuestVa q = call_cdecl(rt, gva::NearestFreePlayerToBall, self, {side});
    if (call_cdecl(rt, gva::IsPlayer, self, {q}) == 0) return {0, false};
    const uint32_t pad = call_cdecl(rt, gva::NextSideListEntry, self, {side});
    if (pad == kNoPad) return {q, false};
    call_cdecl(rt, gva::TransferPlayerControl, self, {q, q, pad});
    return {q, true};
}
bool is_below_zero(Routine& rt, GuestVa v) {
    rt.fld_f32(v);
    return rt.fcomp(K(kZero)) == kBelow;
}
}  // namespace
}  // namespace guest

// (side of the last toucher): the throw-in for the other side. With no free attacking player
// there is no taker: nobody is placed, owns the ball or takes state 54, and the rest runs (the
// title would write the taker's fields through a null record).
GUEST_FUNCTION(SetUpThrowInPlayers, 0x0D3B62) {
    constexpr GuestVa self = gva::SetUpThrowInPlayers;
    frame_enter(12);
    const GuestVa taker = cpu.ebp - 4, index = cpu.ebp - 8, p = cpu.ebp - 12;
    auto t = [&] { return load32(taker); };
    call_cdecl(*this, gva::SetAttackingSide, self, {guest::other_side(arg32(0))});
    call_cdecl(*this, gva::ResetSideListCursor, self, {0});
    call_cdecl(*this, gva::ResetSideListCursor, self, {1});
    store32(taker, call_cdecl(*this, gva::NearestFreePlayerToBall, self, {guest::other_side(arg32(0))}));
    if (t() != 0) {
        store32(t() + kPad, guest::kNoPad);
        store32(t() + kMoveHeading, guest::kNoMark);
        store32(t() + kMarkB, guest::kNoMark);
        store32(t() + kFlags2, 0);
        call_cdecl(*this, gva::SetPlayerField696, self, {t(), 0});
        call_cdecl(*this, gva::Vec3Copy, self, {t() + kPosition, call_cdecl(*this, gva::GetBallVec7, self)});
        // The spot: x held within the limits, z just outside the nearer touchline, on the ground.
        fld_f32(t() + kPosX);
        X87Outcome o = fcomp(K(guest::kThrowXLow));
        if (o == kBelow || o == kEqual) {
            store32(t() + kPosX, guest::kThrowXMin);
        } else {
            fld_f32(t() + kPosX);
            o = fcomp(K(guest::kThrowXHigh));
            if (o == kAbove || o == kEqual) store32(t() + kPosX, guest::kThrowXMax);
        }
        store32(t() + kPosZ, guest::is_below_zero(*this, t() + kPosZ) ? guest::kThrowZMin : guest::kThrowZMax);
        store32(t() + kPosY, 0);
        guest::restart_steps::set_restart_heading(*this, t(), guest::is_below_zero(*this, t() + kPosZ) ? 0 : guest::kPi, self);
        call_cdecl(*this, gva::UpdatePlayerFacingVector, self, {t()});
        call_cdecl(*this, gva::Vec4Set, self, {t() + kStep, 0, 0, 0});
        call_cdecl(*this, gva::SetBallOwner, self, {t()});
        call_cdecl(*this, gva::SetMatchSlot3, self, {0});
        guest::restart_steps::update_engine(*this, t(), self);
        call_cdecl(*this, gva::SetPlayerState, self, {t(), guest::kThrowState, 1, 0, 1});
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {t(), guest::kThrowMode});
    }
    for (store32(index, 0); load32(index) < kPlayerCount; store32(index, load32(index) + 1)) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(index)}));
        if (load32(p) == t()) continue;
        store32(load32(p) + kPad, guest::kNoPad);
        if (call_cdecl(*this, gva::ObjTestFlags, self, {load32(p), guest::kRestartExcluded}) != 0 ||
            call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(index)}) != 0)
            continue;
        call_cdecl(*this, gva::SetPlayerField696, self, {load32(p), 0});
        call_cdecl(*this, gva::ObjClearFlags2, self, {load32(p), guest::kParkedFlag2});
        store32(load32(p) + kMoveHeading, guest::kNoMark);
        store32(load32(p) + kMarkB, guest::kNoMark);
        store32(load32(p) + kFlags2, 0);
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self,
                   {load32(p), load32(load32(p) + kActive) != 0 ? guest::kThrowMode : guest::kInactiveMode});
    }
    // The restarting side's first pad to the nearest free team-mate, who is slot 3 even without
    // one; the other side's to its nearest free player.
    const guest::PadGiven mate =
        guest::hand_first_pad(*this, call_cdecl(*this, gva::GetAttackingSide, self), self);
    if (mate.player != 0) call_cdecl(*this, gva::SetMatchSlot3, self, {mate.player});
    guest::hand_first_pad(*this, guest::other_side(call_cdecl(*this, gva::GetAttackingSide, self)), self);
    frame_leave();
    ret();
}

// (corner code, index of the last toucher): the goal kick for the side that did not touch the ball
// last (a last toucher that is no player counts as side 0). The taker keeps its pad, marks and
// velocity and its node is not placed here; the receiver of the first pad is locked for a second.
GUEST_FUNCTION(SetUpGoalKickPlayers, 0x0D5C71) {
    constexpr GuestVa self = gva::SetUpGoalKickPlayers;
    frame_enter(16);
    const GuestVa taker = cpu.ebp - 4, index = cpu.ebp - 8, p = cpu.ebp - 12, last_side = cpu.ebp - 16;
    auto t = [&] { return load32(taker); };
    store32(p, call_cdecl(*this, gva::GetPlayer, self, {arg32(1)}));
    store32(last_side, call_cdecl(*this, gva::IsPlayer, self, {load32(p)}) != 0 ? load32(load32(p) + kSide) : 0);
    call_cdecl(*this, gva::SetAttackingSide, self, {guest::other_side(load32(last_side))});
    call_cdecl(*this, gva::ResetSideListCursor, self, {0});
    call_cdecl(*this, gva::ResetSideListCursor, self, {1});
    store32(taker, call_cdecl(*this, gva::GetPlayer, self,
                              {load32(last_side) != 0 ? guest::kLastSlot : guest::kLastSlot + kSideSize}));
    // Behind the ball, away from the centre line, facing the centre.
    call(gva::GetBallX, self);
    fstp_f32(t() + kPosX);
    const uint32_t run_up = guest::is_below_zero(*this, t() + kPosX) ? guest::kRunUpBack : guest::kRunUpFore;
    fld_f32(t() + kPosX);
    fadd(f32_from_bits(run_up));
    fstp_f32(t() + kPosX);
    store32(t() + kPosY, 0);
    call(gva::GetBallZ, self);
    fstp_f32(t() + kPosZ);
    guest::restart_steps::set_restart_heading(*this, t(),
                               guest::is_below_zero(*this, t() + kPosX) ? guest::kHalfPi : guest::kThreeHalfPi, self);
    call_cdecl(*this, gva::SetBallOwner, self, {t()});
    call_cdecl(*this, gva::SetMatchSlot3, self, {0});
    call_cdecl(*this, gva::SetPlayerState, self, {t(), guest::kGoalKickState, 1, 0, 1});
    call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {t(), guest::kGoalKickTakerMode});
    for (store32(index, 0); load32(index) < kPlayerCount; store32(index, load32(index) + 1)) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(index)}));
        if (load32(p) == t()) continue;
        store32(load32(p) + kPad, guest::kNoPad);
        if (call_cdecl(*this, gva::PlayerInactive, self, {load32(p)}) != 0 ||
            call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(index)}) != 0 ||
            call_cdecl(*this, gva::ObjTestFlags, self, {load32(p), guest::kRestartExcluded}) != 0)
            continue;
        store32(load32(p) + kMoveHeading, guest::kNoMark);
        store32(load32(p) + kMarkB, guest::kNoMark);
        store32(load32(p) + kFlags2, 0);
        call_cdecl(*this, gva::SetPlayerField696, self, {load32(p), 0});
        call_cdecl(*this, gva::ObjClearFlags2, self, {load32(p), guest::kParkedFlag2});
        call_cdecl(*this, gva::ObjClearFlags, self, {load32(p), guest::kWeightedClear});
        call_cdecl(*this, gva::PickWeightedState, self, {load32(p), 1});
        guest::restart_steps::update_engine(*this, load32(p), self);
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {load32(p), guest::kGoalKickMode});
    }
    const guest::PadGiven receiver =
        guest::hand_first_pad(*this, call_cdecl(*this, gva::GetAttackingSide, self), self);
    if (receiver.given) store32(receiver.player + kInputLock, call_cdecl(*this, gva::GetRefreshRate, self));
    guest::hand_first_pad(*this, guest::other_side(call_cdecl(*this, gva::GetAttackingSide, self)), self);
    frame_leave();
    ret();
}

// (): the free kick after an offside, for the side that did not offend. An offside word of -1 or
// of no player changes nothing; with no free player on the restarting side nobody is placed and
// no pad is handed out.
GUEST_FUNCTION(SetUpFreeKickPlayers, 0x0D3516) {
    constexpr GuestVa self = gva::SetUpFreeKickPlayers;
    frame_enter(124);
    const GuestVa offender = cpu.ebp - 4, taker = cpu.ebp - 8, index = cpu.ebp - 12, q = cpu.ebp - 16,
                  post = cpu.ebp - 32, aim = cpu.ebp - 48, ball = cpu.ebp - 64, centre = cpu.ebp - 80,
                  away = cpu.ebp - 96, offset = cpu.ebp - 112;
    const GuestVa angle = cpu.ebp - 116, cos_a = cpu.ebp - 120, sin_a = cpu.ebp - 124;
    auto t = [&] { return load32(taker); };
    const uint32_t word = call_cdecl(*this, gva::GetBallWord130, self);
    if (word == guest::kNobody) {
        frame_leave();
        return ret();
    }
    store32(offender, call_cdecl(*this, gva::GetPlayer, self, {word}));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(offender)}) == 0) {
        frame_leave();
        return ret();
    }
    const uint32_t restarting = guest::other_side(load32(load32(offender) + kSide));
    call_cdecl(*this, gva::SetAttackingSide, self, {restarting});
    call_cdecl(*this, gva::ResetSideListCursor, self, {0});
    call_cdecl(*this, gva::ResetSideListCursor, self, {1});
    for (store32(index, 0); load32(index) < kPlayerCount; store32(index, load32(index) + 1)) {
        store32(q, call_cdecl(*this, gva::GetPlayer, self, {load32(index)}));
        store32(load32(q) + kPad, guest::kNoPad);
        if (call_cdecl(*this, gva::ObjTestFlags, self, {load32(q), guest::kRestartExcluded}) != 0 ||
            call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(index)}) != 0)
            continue;
        call_cdecl(*this, gva::SetPlayerField696, self, {load32(q), 0});
        call_cdecl(*this, gva::ObjClearFlags2, self, {load32(q), guest::kParkedFlag2});
        store32(load32(q) + kMoveHeading, guest::kNoMark);
        store32(load32(q) + kMarkB, guest::kNoMark);
        store32(load32(q) + kFlags2, 0);
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self,
                   {load32(q), load32(load32(q) + kActive) != 0 ? guest::kOffsideMode : guest::kInactiveMode});
    }
    store32(taker, call_cdecl(*this, gva::NearestFreePlayerToBall, self,
                              {guest::other_side(load32(load32(offender) + kSide))}));
    if (call_cdecl(*this, gva::IsPlayer, self, {t()}) == 0) {
        frame_leave();
        return ret();
    }
    // The goal the restarting side attacks: +1800 when its side equals PeriodSwapsEnds().
    const uint32_t goal_x = call_cdecl(*this, gva::PeriodSwapsEnds, self) == restarting ? guest::kGoalXPlus
                                                                                           : guest::kGoalXMinus;
    // The body angle towards the near post.
    store32(post, goal_x);
    store32(post + 4, 0);
    call(gva::GetBallZ, self);
    store32(post + 8, fcomp(K(kZero)) == kBelow ? guest::kPostZMinus : guest::kPostZPlus);
    call_cdecl(*this, gva::Vec3SubNormalize, self, {aim, post, call_cdecl(*this, gva::GetBallState, self)});
    call_cdecl(*this, gva::Vec3AngleXZ, self, {aim});
    guest::logic_steps::call_on_st0(*this, gva::WrapAngle, self);
    fstp_f32(angle);
    // Away from the goal centre, turned by an eighth of a turn.
    call_cdecl(*this, gva::Vec3Copy, self, {ball, call_cdecl(*this, gva::GetBallState, self)});
    store32(centre, goal_x);
    store32(centre + 4, 0);
    store32(centre + 8, 0);
    call_cdecl(*this, gva::Vec3SubNormalize, self, {away, ball, centre});
    fld_f32(ball);
    const X87Outcome ox = fcomp(K(kZero));
    fld_f32(ball + 8);
    const X87Outcome oz = fcomp(K(kZero));
    const bool same = (ox == kAbove && oz == kAbove) || (ox == kBelow && oz == kBelow);
    const uint32_t a = same ? guest::kEighthTurnBack : guest::kEighthTurn;
    call_cdecl(*this, gva::CosFast, self, {a});
    fstp_f32(cos_a);
    call_cdecl(*this, gva::SinFast, self, {a});
    fstp_f32(sin_a);
    fld_f32(away);
    fmul(loadf32(cos_a));
    fld_f32(away + 8);
    fmul(loadf32(sin_a));
    fsubp(1);
    fstp_f32(offset);
    store32(offset + 4, 0);
    fld_f32(away);
    fmul(loadf32(sin_a));
    fld_f32(away + 8);
    fmul(loadf32(cos_a));
    faddp(1);
    fstp_f32(offset + 8);
    call_cdecl(*this, gva::SetPlayerState, self,
               {t(), same ? guest::kOffsideStateB : guest::kOffsideStateA, 1, 0, 1});
    // Beside the ball, on the ground, turned to the post, still.
    call_cdecl(*this, gva::Vec3AddScaled, self, {t() + kPosition, ball, offset, guest::kOffsideDistance});
    store32(t() + kPosY, 0);
    guest::restart_steps::set_restart_heading(*this, t(), load32(angle), self);
    call_cdecl(*this, gva::UpdatePlayerFacingVector, self, {t()});
    call_cdecl(*this, gva::Vec4Set, self, {t() + kStep, 0, 0, 0});
    guest::restart_steps::update_engine(*this, t(), self);
    call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {t(), guest::kOffsideMode});
    call_cdecl(*this, gva::SetBallOwner, self, {t()});
    // The receiver: the nearest free team-mate with the side's first pad, else the best mate in
    // the taker's direction with none.
    const guest::PadGiven mate =
        guest::hand_first_pad(*this, call_cdecl(*this, gva::GetAttackingSide, self), self);
    if (mate.player != 0)
        call_cdecl(*this, gva::SetMatchSlot3, self, {mate.player});
    else
        call_cdecl(*this, gva::SetMatchSlot3, self, {call_cdecl(*this, gva::BestMateInDirection, self, {t()})});
    guest::hand_first_pad(*this, guest::other_side(call_cdecl(*this, gva::GetAttackingSide, self)), self);
    frame_leave();
    ret();
}

namespace guest {
namespace {
// The free kick with a wall: the run-up distance, the wall's distance from the ball and spacing,
// the parking spot of players out of the match, the states, the modes, the wall's flags, the
// entry codes the wall is chosen by (in this order) and its largest size.
constexpr uint32_t kRunUpDistance = 0x42960000 /* 75.0 */, kWallDistance = 0x43870000 /* 270.0 */;
constexpr uint32_t kWallSpacing = 20, kParkX = 0x45BB8000 /* 6000.0 */, kOne = 0x3F800000;
constexpr uint32_t kWallState = 158, kParkedState = 303, kParkedMode = 20, kFreeKickMode = 10;
constexpr uint32_t kWallFlag = 0x20000000, kWallMax = 5;
constexpr uint32_t kWallCodes[] = {6, 5, 9, 7, 8};
// The goal angle's thresholds (doubles), for wall bands 5 down to 1.
constexpr GuestVa kBandThresholds[] = {0x2323D8, 0x2323D0, 0x2323C8, 0x2323C0, 0x2323B8};

// SetUpFreeKickPositions' frame: [ebp+8] the fouler, [ebp+12] the taker; the locals below.
struct FreeKickFrame {
    static GuestVa index() { return cpu.ebp - 4; }
    static GuestVa player() { return cpu.ebp - 8; }
    static GuestVa count() { return cpu.ebp - 12; }
    static GuestVa band() { return cpu.ebp - 16; }
    static GuestVa h1() { return cpu.ebp - 20; }
    static GuestVa h2() { return cpu.ebp - 24; }
    static GuestVa goal_angle() { return cpu.ebp - 28; }
    static GuestVa cos_a() { return cpu.ebp - 32; }
    static GuestVa sin_a() { return cpu.ebp - 36; }
    static GuestVa k() { return cpu.ebp - 40; }
    static GuestVa goal_x() { return cpu.ebp - 44; }
    static GuestVa near_post() { return cpu.ebp - 48; }
    static GuestVa spacing() { return cpu.ebp - 52; }
    static GuestVa wall() { return cpu.ebp - 72; }  // five indexes
    static GuestVa post_minus() { return cpu.ebp - 88; }
    static GuestVa post_plus() { return cpu.ebp - 104; }
    static GuestVa u() { return cpu.ebp - 120; }
    static GuestVa centre() { return cpu.ebp - 136; }
    static GuestVa spot() { return cpu.ebp - 152; }
    static GuestVa v() { return cpu.ebp - 168; }
    static GuestVa w() { return cpu.ebp - 184; }
    static GuestVa wall_point() { return cpu.ebp - 200; }
    static GuestVa d() { return cpu.ebp - 216; }
    static GuestVa n() { return cpu.ebp - 232; }
    static GuestVa m() { return cpu.ebp - 248; }
    static GuestVa d1() { return cpu.ebp - 264; }
    static GuestVa d2() { return cpu.ebp - 280; }
    static GuestVa up() { return cpu.ebp - 296; }
    static constexpr uint32_t kLocals = 296;
};

// The wall's size band from the angle the goal shows from the ball: 5 down to 1 by the
// thresholds. An angle below the last one (or no number) takes band 1, a wall of two: the title
// leaves the band unset there.
uint32_t goal_angle_band(Routine& rt, GuestVa angle) {
    uint32_t band = 5;
    for (const GuestVa threshold : kBandThresholds) {
        rt.fld_f32(angle);
        const X87Outcome o = rt.fcomp(KD(threshold));
        if (o == kAbove || o == kEqual) return band;
        --band;
    }
    return 1;
}

// The wall chosen among the fouler's side by code order first and index second, band + 1 players
// and at most five, none out of the match.
void choose_wall(Routine& rt, uint32_t side, GuestVa self) {
    using F = FreeKickFrame;
    for (uint32_t k = 0; k < kWallMax; ++k) store32(F::wall() + 4 * k, kNoPad);
    store32(F::count(), 0);
    for (const uint32_t code : kWallCodes) {
        for (store32(F::index(), side * kSideSize); load32(F::index()) <= side * kSideSize + 10;
             store32(F::index(), load32(F::index()) + 1)) {
            if (load32(F::count()) > load32(F::band()) || load32(F::count()) >= kWallMax) break;
            if (call_cdecl(rt, gva::PlayerField556PositiveByIndex, self, {load32(F::index())}) != 0) continue;
            if (call_cdecl(rt, gva::GetPlayerEntryWord8, self, {load32(F::index())}) != code) continue;
            store32(F::wall() + 4 * load32(F::count()), load32(F::index()));
            store32(F::count(), load32(F::count()) + 1);
        }
    }
}

// The wall on its line: the first at the wall point, the k-th 20 k from it along n or -n, all
// facing the ball, held in state 158 and kept out of the searches.
void place_wall(Routine& rt, GuestVa self) {
    using F = FreeKickFrame;
    auto p = [] { return load32(F::player()); };
    for (store32(F::k(), 0); load32(F::k()) < load32(F::count()); store32(F::k(), load32(F::k()) + 1)) {
        const uint32_t entry = load32(F::wall() + 4 * load32(F::k()));
        if (entry == kNoPad) continue;
        store32(F::player(), call_cdecl(rt, gva::GetPlayer, self, {entry}));
        push32(load32(F::h2()));
        rt.call(gva::WrapAngle, self);
        pop_args(4);
        call_cdecl(rt, gva::SetPlayerHeading, self, {p(), logic_steps::st0_word(rt)});
        if (load32(F::k()) == 0) {
            call_cdecl(rt, gva::Vec3Copy, self, {p() + kPosition, F::wall_point()});
        } else {
            const bool ends = load32(p() + kSide) == call_cdecl(rt, gva::PeriodSwapsEnds, self);
            rt.call(gva::GetBallZ, self);
            const bool below = rt.fcomp(K(kZero)) == kBelow;
            store32(F::spacing(), kWallSpacing * load32(F::k()));
            rt.fild32(F::spacing());
            const uint32_t distance = logic_steps::st0_word(rt);
            call_cdecl(rt, gva::Vec3AddScaled, self,
                       {p() + kPosition, F::wall_point(), ends == below ? F::n() : F::m(), distance});
        }
        restart_steps::update_engine(rt, p(), self);
        call_cdecl(rt, gva::SetPlayerState, self, {p(), kWallState, 1, 0, 1});
        call_cdecl(rt, gva::ObjSetFlags2, self, {p(), kParkedFlag2});
        call_cdecl(rt, gva::ObjSetFlags, self, {p(), kWallFlag});
    }
}
}  // namespace
}  // namespace guest

// (fouler, taker): the free kick with a wall for the taker's side. The taker stands 75 from the
// spot on a run-up turned an eighth of a turn from the way out of the goal, facing the near post,
// with the ball; the fouler's side gives a wall 270 from the ball towards the near post, sized by
// the angle the goal shows from the ball; players out of the match are parked far off the pitch.
GUEST_FUNCTION(SetUpFreeKickPositions, 0x0D4F7E) {
    constexpr GuestVa self = gva::SetUpFreeKickPositions;
    using F = guest::FreeKickFrame;
    frame_enter(F::kLocals);
    auto t = [&] { return arg32(1); };
    auto p = [] { return load32(F::player()); };
    auto ball = [&] { return call_cdecl(*this, gva::GetBallState, self); };
    call_cdecl(*this, gva::SetAttackingSide, self, {load32(t() + kSide)});
    call_cdecl(*this, gva::ResetSideListCursor, self, {0});
    call_cdecl(*this, gva::ResetSideListCursor, self, {1});
    // The goal the taker's side attacks and its posts.
    store32(F::goal_x(), load32(t() + kSide) == call_cdecl(*this, gva::PeriodSwapsEnds, self) ? guest::kGoalXPlus
                                                                                             : guest::kGoalXMinus);
    call_cdecl(*this, gva::Vec4Set, self, {F::post_minus(), load32(F::goal_x()), 0, guest::kPostZMinus});
    call_cdecl(*this, gva::Vec4Set, self, {F::post_plus(), load32(F::goal_x()), 0, guest::kPostZPlus});
    // The near post (a ball on the centre line takes the +z one) and the taker's heading to it.
    call(gva::GetBallZ, self);
    store32(F::near_post(), fcomp(K(kZero)) == kBelow ? F::post_minus() : F::post_plus());
    call_cdecl(*this, gva::Vec3SubNormalize, self, {F::u(), load32(F::near_post()), ball()});
    call_cdecl(*this, gva::Vec3AngleXZ, self, {F::u()});
    guest::logic_steps::call_on_st0(*this, gva::WrapAngle, self);
    fstp_f32(F::h1());
    // The way from the goal centre out to the spot.
    call_cdecl(*this, gva::Vec4Set, self, {F::centre(), load32(F::goal_x()), 0, 0});
    call_cdecl(*this, gva::Vec3Copy, self, {F::spot(), call_cdecl(*this, gva::GetFlowPosAddr, self)});
    call_cdecl(*this, gva::Vec3SubNormalize, self, {F::v(), F::spot(), F::centre()});
    // The run-up turned by -pi/4 when the spot's x and z are both above or both below zero,
    // else by +pi/4.
    fld_f32(F::spot());
    const X87Outcome ox = fcomp(K(kZero));
    fld_f32(F::spot() + 8);
    const X87Outcome oz = fcomp(K(kZero));
    const bool same = (ox == kAbove && oz == kAbove) || (ox == kBelow && oz == kBelow);
    const uint32_t a = same ? guest::kEighthTurnBack : guest::kEighthTurn;
    call_cdecl(*this, gva::CosFast, self, {a});
    fstp_f32(F::cos_a());
    call_cdecl(*this, gva::SinFast, self, {a});
    fstp_f32(F::sin_a());
    fld_f32(F::v());
    fmul(loadf32(F::cos_a()));
    fld_f32(F::v() + 8);
    fmul(loadf32(F::sin_a()));
    fsubp(1);
    fstp_f32(F::w());
    store32(F::w() + 4, 0);
    fld_f32(F::v());
    fmul(loadf32(F::sin_a()));
    fld_f32(F::v() + 8);
    fmul(loadf32(F::cos_a()));
    faddp(1);
    fstp_f32(F::w() + 8);
    // The taker on the run-up, facing the near post, with the ball.
    call_cdecl(*this, gva::SetPlayerState, self, {t(), same ? guest::kOffsideStateB : guest::kOffsideStateA, 1, 0, 1});
    call_cdecl(*this, gva::Vec3AddScaled, self, {t() + kPosition, F::spot(), F::w(), guest::kRunUpDistance});
    guest::restart_steps::set_restart_heading(*this, t(), load32(F::h1()), self);
    call_cdecl(*this, gva::SetBallOwner, self, {t()});
    guest::restart_steps::update_engine(*this, t(), self);
    // The wall's size from the angle between the posts seen from the ball.
    call_cdecl(*this, gva::Vec3Sub, self, {F::d1(), F::post_minus(), ball()});
    call_cdecl(*this, gva::Vec3Sub, self, {F::d2(), F::post_plus(), ball()});
    call_cdecl(*this, gva::Vec3AngleBetween, self, {F::d1(), F::d2()});
    fstp_f32(F::goal_angle());
    store32(F::band(), guest::goal_angle_band(*this, F::goal_angle()));
    // The wall's point and line, and the heading from it to the ball.
    call_cdecl(*this, gva::Vec3AddScaled, self, {F::wall_point(), ball(), F::u(), guest::kWallDistance});
    call_cdecl(*this, gva::Vec3Sub, self, {F::d(), ball(), F::wall_point()});
    store32(F::up(), 0);
    store32(F::up() + 4, guest::kOne);
    store32(F::up() + 8, 0);
    call_cdecl(*this, gva::Vec3CrossNormalize, self, {F::n(), F::d(), F::up()});
    call_cdecl(*this, gva::Vec3Copy, self, {F::m(), F::n()});
    call_cdecl(*this, gva::Vec3NegateNormalize, self, {F::m()});
    call_cdecl(*this, gva::Vec3AngleXZ, self, {F::d()});
    fstp_f32(F::h2());
    // Everybody loses pad, marks, flags and hand-over (velocity and flag word kept); players out
    // of the match are parked.
    for (store32(F::index(), 0); load32(F::index()) < kPlayerCount; store32(F::index(), load32(F::index()) + 1)) {
        store32(F::player(), call_cdecl(*this, gva::GetPlayer, self, {load32(F::index())}));
        call_cdecl(*this, gva::SetPlayerField696, self, {p(), 0});
        store32(p() + kPad, guest::kNoPad);
        store32(p() + kMoveHeading, guest::kNoMark);
        store32(p() + kMarkB, guest::kNoMark);
        store32(p() + kFlags2, 0);
        if (call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(F::index())}) == 0) continue;
        call_cdecl(*this, gva::Vec4Set, self, {p() + kPosition, guest::kParkX, 0, 0});
        call_cdecl(*this, gva::SetPlayerState, self, {p(), guest::kParkedState, 1, 0, 1});
        call_cdecl(*this, gva::ObjSetFlags2, self, {p(), guest::kParkedFlag2});
        store32(p() + kMode, guest::kParkedMode);
        guest::restart_steps::update_engine(*this, p(), self);
    }
    guest::choose_wall(*this, load32(arg32(0) + kSide), self);
    guest::place_wall(*this, self);
    for (store32(F::index(), 0); load32(F::index()) < kPlayerCount; store32(F::index(), load32(F::index()) + 1)) {
        store32(F::player(), call_cdecl(*this, gva::GetPlayer, self, {load32(F::index())}));
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self,
                   {p(), load32(p() + kActive) != 0 ? guest::kFreeKickMode : guest::kInactiveMode});
    }
    // The restarting side's first pad to the taker, the other side's to its nearest free player
    // (never a wall or parked player: both carry the leave-out bit).
    const uint32_t pad = call_cdecl(*this, gva::NextSideListEntry, self, {call_cdecl(*this, gva::GetAttackingSide, self)});
    if (pad != guest::kNoPad) {
        const GuestVa owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self);
        if (call_cdecl(*this, gva::IsPlayer, self, {owner}) != 0)
            call_cdecl(*this, gva::TransferPlayerControl, self, {owner, owner, pad});
    }
    const GuestVa r = call_cdecl(*this, gva::NearestFreePlayerToBall, self,
                                 {guest::other_side(call_cdecl(*this, gva::GetAttackingSide, self))});
    if (r != 0) {
        const uint32_t pad2 = call_cdecl(*this, gva::NextSideListEntry, self,
                                         {guest::other_side(call_cdecl(*this, gva::GetAttackingSide, self))});
        if (pad2 != guest::kNoPad) call_cdecl(*this, gva::TransferPlayerControl, self, {r, r, pad2});
    }
    frame_leave();
    ret();
}
