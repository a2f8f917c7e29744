// The two cases of the ball's step while a player owns it. The held ball sits half way between
// two parts of the owner's model while he holds it (lifted in phase 13), and otherwise drifts by
// its velocity with only the ground test. The rolled ball runs ahead of its owner along vec11 from
// its step's start, at a start speed from the planned distance and ticks and a constant
// deceleration from the owner's speed; when the owner turns, the start point turns about his
// +252 point and the direction with it. Both run in AdvanceBall's frame.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/ball_gravity.h"
#include "title/match/state/ball_task_cases.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The flow's frame step, a family above this one; the math family's routines.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)

namespace guest {
namespace {
using namespace match_block;

constexpr uint32_t kHolds = 0x8000, kHeld = 0x80, kRollA = 0x20, kRollB = 0x200000, kKeepsHeading = 0x100;
constexpr uint32_t kNoPart = 0xFFFFFFFF, kLiftPhase = 13, kHalfBits = 0x3F000000;
constexpr uint32_t kPartA = 644, kPartB = 648;
constexpr GuestVa kLift = 0x2311DC, kZero = 0x2311D8, kDecelDivisor = 0x23207C, kHalf = 0x23120C;
}  // namespace

void ball_task::held_ball(Routine& rt, const Step& st) {
    const GuestVa self = st.self;
    const GuestVa player = st.local(0), second = st.local(16);
    if (load32(st.owner) == kNoPlayer) return;
    store32(player, call_cdecl(rt, gva::GetPlayer, self, {load32(st.owner)}));
    if (call_cdecl(rt, gva::ObjTestFlags, self, {load32(player), kHolds}) != 0) {
        call_cdecl(rt, gva::Vec4Set, self, {kVec4, 0, 0, 0});
        if (load32(load32(player) + kPartA) == kNoPart) return;
        call_cdecl(rt, gva::GetModelPartPos, self, {load32(player), load32(load32(player) + kPartA), kVec0});
        if (load32(load32(player) + kPartB) == kNoPart) return;
        call_cdecl(rt, gva::GetModelPartPos, self, {load32(player), load32(load32(player) + kPartB), second});
        call_cdecl(rt, gva::Vec3Lerp, self, {kVec0, kVec0, second, kHalfBits});
        if (load32(st.phase) == kLiftPhase) {
            rt.fld_f32(kVec0 + 4);
            rt.fadd(K(kLift));
            rt.fstp_f32(kVec0 + 4);
        }
        return;
    }
    drift(rt, st);
    call_cdecl(rt, gva::Vec3Copy, self, {st.prev, kVec0});
    const GuestVa end =
        call_cdecl(rt, gva::ResolveBallGroundContact, self, {st.out, st.next, st.prev, 0}) != 0 ? st.out : st.next;
    call_cdecl(rt, gva::Vec3Copy, self, {kVec0, end});
}

void ball_task::rolled_ball(Routine& rt, const Step& st) {
    const GuestVa self = st.self;
    const GuestVa player = st.local(0), start = st.local(16), m = st.local(32), n = st.local(96), h = st.local(100),
                  d = st.local(104), a = st.local(108), sp0 = st.local(112);
    if (load32(st.owner) == kNoPlayer) {
        call_cdecl(rt, gva::SetMatchPhase, self, {2});
        return;
    }
    store32(player, call_cdecl(rt, gva::GetPlayer, self, {load32(st.owner)}));
    if (call_cdecl(rt, gva::ObjTestFlags, self, {load32(player), kHeld}) != 0) return;
    if (call_cdecl(rt, gva::ObjTestFlags, self, {load32(player), kRollA}) == 0 &&
        call_cdecl(rt, gva::ObjTestFlags, self, {load32(player), kRollB}) == 0)
        return;
    if (!advance_steps(rt, n)) return;
    call_cdecl(rt, gva::Vec3Copy, self, {start, kVec2});
    // The owner's turn since the last tick, unless he keeps his heading.
    if (call_cdecl(rt, gva::ObjTestFlags, self, {load32(player), kKeepsHeading}) == 0) {
        call_cdecl(rt, gva::Vec3AngleXZ, self, {call_cdecl(rt, gva::PlayerVec284Addr, self, {load32(player)})});
        rt.fstp_f32(h);
        rt.fld_f32(h);
        rt.fsub(loadf32(kOwnerHeading));
        rt.fstp_f32(d);
        store32(kOwnerHeading, load32(h));
    } else {
        store32(d, 0);
    }
    rt.fld_f32(d);
    if (rt.fcomp(K(kZero)) != kEqual) {
        call_cdecl(rt, gva::WrapAngle, self, {load32(d)});
        rt.fstp_f32(d);
        call_cdecl(rt, gva::Mat4RotationY, self, {m, load32(d)});
        call_cdecl(rt, gva::Vec3Sub, self, {start, start, call_cdecl(rt, gva::PlayerVec252Addr, self, {load32(player)})});
        call_cdecl(rt, gva::MatMulVec, self, {start, m, start});
        call_cdecl(rt, gva::Vec3Add, self, {start, start, call_cdecl(rt, gva::PlayerVec252Addr, self, {load32(player)})});
        call_cdecl(rt, gva::MatMulVec, self, {kVec11, m, kVec11});
    }
    call_cdecl(rt, gva::Vec3Copy, self, {st.prev, start});
    // a = 0 for an owner whose motion is exactly zero, else -(speed) / c; sp0 = E0 / C8 - C8 (a c').
    if (call_cdecl(rt, gva::Vec3IsZero, self, {call_cdecl(rt, gva::PlayerVec284Addr, self, {load32(player)}), 0}) != 0) {
        store32(a, 0);
    } else {
        rt.fld_f32(load32(player) + player_record::kSpeed);
        rt.fchs();
        rt.fdiv(K(kDecelDivisor));
        rt.fstp_f32(a);
    }
    rt.fld_f32(kPushDistance);
    rt.fdiv(loadf32(kPlannedSteps));
    rt.fld_f32(a);
    rt.fmul(K(kHalf));
    rt.fmul(loadf32(kPlannedSteps));
    rt.fsubp(1);
    rt.fstp_f32(sp0);
    // vec9 (x, z) = vec11 (sp0 + n a)
    for (const uint32_t c : {0u, 8u}) {
        rt.fld_f32(n);
        rt.fmul(loadf32(a));
        rt.fadd(loadf32(sp0));
        rt.fmul(loadf32(kVec11 + c));
        rt.fstp_f32(kVec9 + c);
    }
    // next = L + (vec9 + vec11 (a c')), y L.y + (vec9.y + Gp)
    for (const uint32_t c : {0u, 4u, 8u}) {
        if (c == 4) {
            rt.fld_f32(kVec9 + 4);
            ball_gravity::push_gp(rt, gva::GetFrameStep, self);
            rt.faddp(1);
        } else {
            rt.fld_f32(a);
            rt.fmul(K(kHalf));
            rt.fmul(loadf32(kVec11 + c));
            rt.fadd(loadf32(kVec9 + c));
        }
        rt.fadd(loadf32(start + c));
        rt.fstp_f32(st.next + c);
    }
    if (call_cdecl(rt, gva::CollideBallWithGoalNet, self, {st.out, st.next, st.prev}) != 0 ||
        call_cdecl(rt, gva::ResolveBallGroundContact, self, {st.out, st.next, st.prev, 0}) != 0) {
        call_cdecl(rt, gva::Vec3Copy, self, {kVec0, st.out});
    } else {
        call_cdecl(rt, gva::Vec3Copy, self, {kVec0, st.next});
        add_gravity(rt, st);
    }
    call_cdecl(rt, gva::Vec3Copy, self, {kVec2, kVec0});
}
}  // namespace guest
