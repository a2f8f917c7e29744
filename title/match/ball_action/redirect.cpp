// Target 0x08FA30 of the ball action routine: a player redirects the ball. An active player (word
// +684 set) sends it along his motion at a random speed with a random upward velocity. Otherwise
// it rebounds along vec10 at a share of its speed (at least a least speed), or back along its own
// path when vec10 gives nothing; after a flight of ball mode 16 it may be turned about the
// vertical by a random angle, by the player's side and vec10's direction along the pitch; its
// vertical velocity is held to a band and effect 2 is started on the ball. Both ways the
// player's word +700 becomes 15; then the spin. Each use of the frame step asks for it afresh.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/match/ball_action/ball_action_bodies.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The flow's frame step, random draw and end swap, a family above this one; the math family's
// routines.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(Vec3NegateNormalize, 0x06EF17)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kActiveSpeed = 0x232008, kShareDivisor = 0x231248, kActiveLift = 0x2313E8, kKeptShare = 0x232020,
                  kLeastSpeed = 0x23201C, kZero = 0x2311D8, kOne = 0x2311C8, kTurnXSide = 0x23120C,
                  kTurnXOther = 0x23135C, kAngleDivisor = 0x23122C, kAngleSpan = 0x232018, kAngleHigh = 0x232014,
                  kMostLift = 0x232010, kLeastLift = 0x23200C;
constexpr uint32_t kSpeedDraw = 4, kLiftDraw = 1000, kShareDraw = 150, kTurnDraw = 100, kTurnHalf = 50;
constexpr uint32_t kTurnMode = 16, kBallEffect = 2, kTouched = 15;

// st(0) = the frame step times the constant at k.
void step_times(Routine& rt, GuestVa k, GuestVa self) {
    rt.call(gva::GetFrameStep, self);
    rt.fmul(K(k));
}
}  // namespace

void ball_action::redirect(Routine& rt, const Frame& f) {
    const GuestVa w = f.local(0), sp = f.local(16), angle = f.local(20), effect = f.local(24), r = f.local(28),
                  q = f.local(32), len = f.local(36), factor = f.local(40), m = f.local(48);
    const GuestVa self = f.self;
    if (call_cdecl(rt, gva::PlayerInactive, self, {f.player}) == 0) {
        call_cdecl(rt, gva::Vec3Copy, self, {w, call_cdecl(rt, gva::PlayerVec284Addr, self, {f.player})});
        call_cdecl(rt, gva::Vec3Normalize, self, {w});
        store32(r, call_cdecl(rt, gva::RandomBelow, self, {kSpeedDraw}));
        rt.fild32(r);
        rt.fadd(K(kActiveSpeed));
        rt.fstp_f32(factor);
        call_cdecl(rt, gva::Vec3Scale, self, {kVec9, w, load32(factor)});
        store32(r, call_cdecl(rt, gva::RandomBelow, self, {kLiftDraw}));
        rt.fild32(r);
        rt.fdiv(K(kShareDivisor));
        rt.fadd(K(kActiveLift));
        rt.fstp_f32(kVec9 + 4);
    } else {
        call_cdecl(rt, gva::Vec3Length, self, {kVec9});
        rt.fstp_f32(sp);
        store32(r, call_cdecl(rt, gva::RandomBelow, self, {kShareDraw}));
        rt.fld_f32(kKeptShare);
        rt.fild32(r);
        rt.fdiv(K(kShareDivisor));
        rt.fsubp(1);
        rt.fmul(loadf32(sp));
        rt.fstp_f32(sp);
        step_times(rt, kLeastSpeed, self);
        if (rt.fcomp(loadf32(sp)) == kAbove) {
            step_times(rt, kLeastSpeed, self);
            rt.fstp_f32(sp);
        }
        call_cdecl(rt, gva::Vec3Scale, self, {w, call_cdecl(rt, gva::GetBallVec10, self), load32(sp)});
        if (call_cdecl(rt, gva::Vec3IsZero, self, {w, 0}) == 0) {
            call_cdecl(rt, gva::Vec3Scale, self, {kVec9, call_cdecl(rt, gva::GetBallVec10, self), load32(sp)});
        } else {
            call_cdecl(rt, gva::Vec3Copy, self, {w, kVec9});
            call_cdecl(rt, gva::Vec3NegateNormalize, self, {w});
            store32(w + 4, load32(kVec9 + 4));
            call_cdecl(rt, gva::Vec3Scale, self, {kVec9, w, load32(sp)});
        }
        if (load32(f.prev_mode) == kTurnMode) {
            call_cdecl(rt, gva::Vec3Copy, self, {w, call_cdecl(rt, gva::GetBallVec10, self)});
            store32(w + 4, 0);
            call_cdecl(rt, gva::Vec3Length, self, {w});
            rt.fstp_f32(len);
            rt.fld_f32(len);
            if (rt.fcomp(K(kZero)) != kEqual) {
                rt.fld_f32(kOne);
                rt.fdiv(loadf32(len));
                rt.fstp_f32(factor);
                call_cdecl(rt, gva::Vec3Scale, self, {w, w, load32(factor)});
            }
            store32(angle, 0);
            const uint32_t side = load32(f.player + player_record::kSide);
            bool turn = false;
            if (side == (call_cdecl(rt, gva::PeriodSwapsEnds, self) != 0 ? 1u : 0u)) {
                rt.fld_f32(w + 0);
                turn = rt.fcomp(K(kTurnXSide)) == kAbove;
            }
            if (!turn && side == 1 - (call_cdecl(rt, gva::PeriodSwapsEnds, self) != 0 ? 1u : 0u)) {
                rt.fld_f32(w + 0);
                turn = rt.fcomp(K(kTurnXOther)) == kBelow;
            }
            if (turn) {
                const bool low = static_cast<int32_t>(call_cdecl(rt, gva::RandomBelow, self, {kTurnDraw})) <
                                 static_cast<int32_t>(kTurnHalf);
                store32(q, call_cdecl(rt, gva::RandomBelow, self, {kTurnDraw}));
                if (low) {
                    rt.fild32(q);
                    rt.fdiv(K(kAngleDivisor));
                    rt.fmul(K(kAngleSpan));
                    rt.fadd(K(kAngleSpan));
                } else {
                    rt.fld_f32(kAngleHigh);
                    rt.fild32(q);
                    rt.fdiv(K(kAngleDivisor));
                    rt.fmul(K(kAngleSpan));
                    rt.fsubp(1);
                }
                rt.fstp_f32(angle);
            }
            call_cdecl(rt, gva::Mat4RotationY, self, {m, load32(angle)});
            call_cdecl(rt, gva::MatMulVec, self, {kVec9, m, kVec9});
        }
        step_times(rt, kMostLift, self);
        if (rt.fcomp(loadf32(kVec9 + 4)) == kBelow) {
            step_times(rt, kMostLift, self);
            rt.fstp_f32(kVec9 + 4);
        } else {
            step_times(rt, kLeastLift, self);
            if (rt.fcomp(loadf32(kVec9 + 4)) == kAbove) {
                step_times(rt, kLeastLift, self);
                rt.fstp_f32(kVec9 + 4);
            }
        }
        store32(effect, call_cdecl(rt, gva::IsValidEffectId, self, {kBallEffect}));
        if (load32(effect) != 0) {
            call_cdecl(rt, gva::AttachEffectToVec, self, {load32(effect), kVec0});
            call_cdecl(rt, gva::SetEffectActive, self, {load32(effect), 1});
        }
    }
    call_cdecl(rt, gva::SetPlayerField700, self, {f.player, kTouched});
    call_cdecl(rt, gva::UpdateBallSpin, self);
}
}  // namespace guest
