// Where the official goes, and its two gestures. The choosers write the move target the walk
// then heads for: a corner of the ball's half, beside a player or the flow position, a goal-line
// point, level with the ball, a fixed point, or a diagonal 450 units off the focus of play on the
// side the official already stands. A gesture sets its state and the busy bit, which halts the
// official until match code clears it, and starts a camera shot or the restart's commentary.
// Pitch x runs along the pitch (goal lines at -1800 and 1800), z across. Each call pushes the
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/math_names.h"
#include "title/setup/official_names.h"
#include "title/setup/official_steps.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)      // (out, a, b, s): a + b x s

// Routines of families above this one and beside it: named here rather than by including their
// headers.
GUEST_EXTERN(GetFlowWordE, 0x0E9CA7)
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)
GUEST_EXTERN(GetFlowPosAddr, 0x0E9EAB)     // -> the flow position (x, y, z)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(ObjTestFlags2, 0x08AF80)      // (record, mask) -> +676 & mask
GUEST_EXTERN(GetBallState, 0x097C2B)       // -> the ball record, its position at +0
GUEST_EXTERN(GetBallVec6, 0x097C49)
GUEST_EXTERN(GetPrevMatchPhase, 0x097DBA)
GUEST_EXTERN(GetBallWord138, 0x097E80)
GUEST_EXTERN(GetBallWord130, 0x098014)     // -> a player index or -1
GUEST_EXTERN(CameraShotRestartDecision, 0x09D14F)
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(GetBallX, 0x0A55F0)           // -> st(0) = the ball's x
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)
GUEST_EXTERN(GetMatchSlot3Player, 0x0DCA0B)
GUEST_EXTERN(ObjSetFlags2, 0x0DD2E8)       // (record, mask)
GUEST_EXTERN(SetPlayerState, 0x0DDE1E)     // (record, state, force, a, b)
GUEST_EXTERN(ResetPlayerMarks, 0x0F0277)
GUEST_EXTERN(PlayRestartStateCues, 0x13984A)  // (kind 0..2, player index)

namespace guest {
namespace {
using namespace official;
using official_steps::push_st0;
constexpr GuestVa kZero = 0x2311D8, kIdleLimit = 0x23250C, kBesidePlayer = 0x231FD8, kBesideFlowPos = 0x232338,
                  kLowBand = 0x23EFB0, kHighBand = 0x232024, kLeftClamp = 0x23EFAC, kRightClamp = 0x2323E0;
// Float words the routines store or pass.
constexpr uint32_t kHalfX = 0x44C30000, kMinusHalfX = 0xC4C30000;    // +-1560
constexpr uint32_t kHalfZ = 0x43B40000, kMinusHalfZ = 0xC3B40000;    // +-360
constexpr uint32_t kGoalX = 0x44E10000, kMinusGoalX = 0xC4E10000;    // +-1800
constexpr uint32_t kPost = 0x43340000, kMinusPost = 0xC3340000;      // +-180
constexpr uint32_t kFixedZ = 0xC3520000;                             // -210
constexpr uint32_t kOffset = 0x43E10000;                             // 450
constexpr uint32_t kClampX = 0x4499C000, kMinusClampX = 0xC499C000;  // +-1230
// The diagonals off the focus by z band, for an official left of it and otherwise.
constexpr uint32_t kAngles[3][2] = {{0x40AFEDE0, 0x3F490FDB}, {0xBFFB53D1, 0x3FFB53D1}, {0x407B53D2, 0x4016CBE4}};
constexpr uint32_t kPhaseRestart = 5, kPhaseAfter = 8;
constexpr uint32_t kNoIndex = 0xFFFFFFFF;
// Gestures: the shot's state and delay, the restart states by flow word E 1, 0 and other.
constexpr uint32_t kShotState = 539, kShotDelay = 15;
constexpr uint32_t kStateWordE1 = 536, kStateWordE0 = 537, kStateOther = 538;

// Beside point p (copied to c): (p.x, 0, p.z - k) when p.z is above zero or unordered, else
// (p.x, 0, p.z + k).
void beside(Routine& rt, GuestVa record, GuestVa p, GuestVa c, GuestVa k, GuestVa self) {
    call_cdecl(rt, gva::Vec3Copy, self, {c, p});
    rt.fld_f32(c + 8);
    if (rt.fcomp(K(kZero)) & (kAbove | kUnordered)) {
        rt.fld_f32(c + 8);
        rt.fsub(K(k));
    } else {
        rt.fld_f32(c + 8);
        rt.fadd(K(k));
    }
    push_st0(rt);
    push32(0);
    push32(load32(c + 0));
    push32(record + kTarget);
    rt.call(gva::Vec4Set, self);
    pop_args(16);
}

void set_target(Routine& rt, GuestVa record, uint32_t x, uint32_t y, uint32_t z, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {record + kTarget, x, y, z});
}

void stay(Routine& rt, GuestVa record, GuestVa self) {
    call_cdecl(rt, gva::Vec3Copy, self, {record + kTarget, record + kPosition});
}

// The gesture's state and the busy bit.
void start_gesture(Routine& rt, GuestVa record, uint32_t state, GuestVa self) {
    call_cdecl(rt, gva::SetPlayerState, self, {record, state, 1, 0, 1});
    call_cdecl(rt, gva::ObjSetFlags2, self, {record, kBusy});
}
}  // namespace
}  // namespace guest

// (record): the corner of the ball's half on the official's own side of the pitch.
GUEST_FUNCTION(SetTargetByBallHalf, 0x12F35C) {
    constexpr GuestVa self = gva::SetTargetByBallHalf;
    frame_enter(8);
    const GuestVa x = cpu.ebp - 4, z = cpu.ebp - 8;
    call(gva::GetBallX, self);
    store32(x, fcomp(K(kZero)) == kAbove ? kHalfX : kMinusHalfX);
    fld_f32(arg32(0) + kPosZ);
    store32(z, fcomp(K(kZero)) == kAbove ? kHalfZ : kMinusHalfZ);
    set_target(*this, arg32(0), load32(x), 0, load32(z), self);
    frame_leave();
    ret();
}

// (record): beside the player of the ball's word, when it names one; else the old target stays.
GUEST_FUNCTION(SetTargetBesideBallWordPlayer, 0x12F3DB) {
    constexpr GuestVa self = gva::SetTargetBesideBallWordPlayer;
    frame_enter(12);
    const uint32_t index = call_cdecl(*this, gva::GetBallWord130, self, {});
    if (index != kNoIndex) {
        const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {index});
        if (call_cdecl(*this, gva::IsPlayer, self, {player}) != 0)
            beside(*this, arg32(0), player + kPosition, cpu.ebp - 12, kBesidePlayer, self);
    }
    frame_leave();
    ret();
}

// (record): beside the flow position.
GUEST_FUNCTION(SetTargetBesideFlowPos, 0x12F488) {
    constexpr GuestVa self = gva::SetTargetBesideFlowPos;
    frame_enter(12);
    const GuestVa p = call_cdecl(*this, gva::GetFlowPosAddr, self, {});
    beside(*this, arg32(0), p, cpu.ebp - 12, kBesideFlowPos, self);
    frame_leave();
    ret();
}

// (record): a goal-line point by the ball's word: 0, 1 the near ends of x -1800, 2 and any other
// those of x 1800.
GUEST_FUNCTION(SetTargetGoalLine, 0x12F500) {
    constexpr GuestVa self = gva::SetTargetGoalLine;
    frame_enter();
    switch (call_cdecl(*this, gva::GetBallWord138, self, {})) {
    case 0: set_target(*this, arg32(0), kMinusGoalX, 0, kMinusPost, self); break;
    case 1: set_target(*this, arg32(0), kMinusGoalX, 0, kPost, self); break;
    case 2: set_target(*this, arg32(0), kGoalX, 0, kMinusPost, self); break;
    default: set_target(*this, arg32(0), kGoalX, 0, kPost, self); break;
    }
    frame_leave();
    ret();
}

// (record): level with the ball's half at the official's own z; with no ball owner the official
// stops where it stands.
GUEST_FUNCTION(SetTargetLevelWithBall, 0x12F59E) {
    constexpr GuestVa self = gva::SetTargetLevelWithBall;
    frame_enter(12);
    const GuestVa ball = cpu.ebp - 12;
    const GuestVa owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self, {});
    if (call_cdecl(*this, gva::IsPlayer, self, {owner}) == 0) {
        stay(*this, arg32(0), self);
        call_cdecl(*this, gva::ResetPlayerMarks, self, {arg32(0)});
    } else {
        call_cdecl(*this, gva::Vec3Copy, self, {ball, call_cdecl(*this, gva::GetBallState, self, {})});
        fld_f32(ball + 0);
        const uint32_t x = (fcomp(K(kZero)) & (kBelow | kEqual)) ? kMinusPost : kPost;
        set_target(*this, arg32(0), x, 0, load32(arg32(0) + kPosZ), self);
    }
    frame_leave();
    ret();
}

// (record): (0, 0, -210).
GUEST_FUNCTION(SetTargetFixedPoint, 0x12F653) {
    frame_enter();
    set_target(*this, arg32(0), 0, 0, kFixedZ, gva::SetTargetFixedPoint);
    frame_leave();
    ret();
}

// (record): 450 units from the focus of play (the ball's sixth vector at a restart with a slot-3
// player, else the ball owner, else the ball) along a diagonal chosen by the focus's z band and
// the official's side of it in x, x held inside the clamp limits; within the idle limit of the
// focus, or just after phase 8 at a restart, the official stays.
GUEST_FUNCTION(SetTargetFollowPlay, 0x12F672) {
    constexpr GuestVa self = gva::SetTargetFollowPlay;
    frame_enter(44);
    const GuestVa focus = cpu.ebp - 12, d = cpu.ebp - 24, dir = cpu.ebp - 40, angle = cpu.ebp - 44;
    const GuestVa record = arg32(0);
    const uint32_t phase = call_cdecl(*this, gva::GetMatchPhase, self, {});
    const GuestVa owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self, {});
    const GuestVa slot3 = call_cdecl(*this, gva::GetMatchSlot3Player, self, {});
    if (phase == kPhaseRestart && call_cdecl(*this, gva::GetPrevMatchPhase, self, {}) == kPhaseAfter) {
        stay(*this, record, self);
        frame_leave();
        return ret();
    }
    if (phase == kPhaseRestart && call_cdecl(*this, gva::IsPlayer, self, {slot3}) != 0)
        call_cdecl(*this, gva::Vec3Copy, self, {focus, call_cdecl(*this, gva::GetBallVec6, self, {})});
    else if (call_cdecl(*this, gva::IsPlayer, self, {owner}) != 0)
        call_cdecl(*this, gva::Vec3Copy, self, {focus, owner + kPosition});
    else
        call_cdecl(*this, gva::Vec3Copy, self, {focus, call_cdecl(*this, gva::GetBallState, self, {})});
    call_cdecl(*this, gva::Vec3Sub, self, {d, focus, record + kPosition});
    call_cdecl(*this, gva::Vec3Length, self, {d});
    if (fcomp(K(kIdleLimit)) & (kBelow | kUnordered)) {
        stay(*this, record, self);
        frame_leave();
        return ret();
    }
    fld_f32(focus + 8);
    unsigned band = 2;
    if (fcomp(K(kLowBand)) & (kBelow | kEqual)) {
        band = 0;
    } else {
        fld_f32(focus + 8);
        if (fcomp(K(kHighBand)) == kBelow) band = 1;
    }
    fld_f32(record + kPosX);
    const unsigned side = fcomp(loadf32(focus + 0)) == kBelow ? 0 : 1;
    store32(angle, kAngles[band][side]);
    push32(load32(angle));
    call(gva::WrapAngle, self);
    pop_args(4);
    fstp_f32(angle);
    official_steps::heading_direction(*this, dir, load32(angle), self);
    call_cdecl(*this, gva::Vec3Normalize, self, {dir});
    call_cdecl(*this, gva::Vec3AddScaled, self, {record + kTarget, focus, dir, kOffset});
    fld_f32(record + kTargetX);
    if (fcomp(K(kLeftClamp)) == kBelow) {
        store32(record + kTargetX, kMinusClampX);
    } else {
        fld_f32(record + kTargetX);
        if (fcomp(K(kRightClamp)) == kAbove) store32(record + kTargetX, kClampX);
    }
    frame_leave();
    ret();
}

// (record): unless busy, stopped, gesture state 539, busy, and the camera's shot of the official
// 15 frames on.
GUEST_FUNCTION(PlayGestureWithShot, 0x12F1BA) {
    constexpr GuestVa self = gva::PlayGestureWithShot;
    frame_enter();
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {arg32(0), kBusy}) == 0) {
        call_cdecl(*this, gva::ResetPlayerMarks, self, {arg32(0)});
        start_gesture(*this, arg32(0), kShotState, self);
        call_cdecl(*this, gva::SetCameraShotDelay, self, {kShotDelay});
        call_cdecl(*this, gva::SetPendingCameraShot, self, {gva::CameraShotRestartDecision});
    }
    frame_leave();
    ret();
}

// (record): unless busy, the restart's gesture by flow word E (1, 0, other) and the restart
// cues of the counted player with kinds 2, 1, 0.
GUEST_FUNCTION(PlayRestartGesture, 0x12F224) {
    constexpr GuestVa self = gva::PlayRestartGesture;
    frame_enter(4);
    const GuestVa counted = cpu.ebp - 4;
    store32(counted, call_cdecl(*this, gva::GetRestartCountedPlayer, self, {}));
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {arg32(0), kBusy}) == 0) {
        uint32_t state = kStateOther, kind = 0;
        if (call_cdecl(*this, gva::GetFlowWordE, self, {}) == 1) {
            state = kStateWordE1;
            kind = 2;
        } else if (call_cdecl(*this, gva::GetFlowWordE, self, {}) == 0) {
            state = kStateWordE0;
            kind = 1;
        }
        start_gesture(*this, arg32(0), state, self);
        call_cdecl(*this, gva::PlayRestartStateCues, self, {kind, load32(counted)});
    }
    frame_leave();
    ret();
}
