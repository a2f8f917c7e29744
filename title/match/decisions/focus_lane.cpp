// The focus-lane handlers, the fourth case of every group selector: the player goes to his own
// lane (the line of constant z of his lateral offset) at an x ahead of the focus player in the
// side's direction of play, the farther the nearer the focus player is to that lane; in match
// situation 17, or in phase 2 with ball mode 8, farther still. The point is held within the
// pitch's x limits, made a decision by the member's point picker and applied. One body, three
// members differing in the factor of the offset, its variant, the factor of the extra offset and
// the picker.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

namespace guest {
namespace {
using namespace decisions_b;

// The spread factor t = P1 - |focus z - lane z| / P2, replaced by 0.75 below P3; the offset
// P4 (M (dir t)).
constexpr GuestVa kP1 = 0x2311C8, kP2 = 0x231F60, kP3 = 0x231FC0, kP4 = 0x2325F0;
constexpr uint32_t kFarSpreadBits = 0x3F400000;  // 0.75
constexpr uint32_t kForwardLimit = float_arg(1368.0f), kBackLimit = float_arg(-1404.0f);
constexpr uint32_t kSituationAttack = 17, kPhaseExtra = 2, kBallModeExtra = 8;

enum class Variant { kNone, kDoubledForGroup6, kGroup8Factor };
struct FocusLane {
    GuestVa self;
    GuestVa factor;      // M
    Variant variant;
    GuestVa variant_factor;  // M of the group-8 variant
    GuestVa extra;       // G
    GuestVa picker;
};

void focus_lane(Routine& rt, const FocusLane& m) {
    frame_enter(48);
    const GuestVa focus_pos = cpu.ebp - 16, lane_z = cpu.ebp - 20, t = cpu.ebp - 24, target = cpu.ebp - 40,
                  clamped = cpu.ebp - 44, record = cpu.ebp - 48;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto focus_entry = [] { return arg32(2); };
    auto dir = [] { return loadf32(arg32(1) + kDirection); };

    call_cdecl(rt, gva::Vec3Copy, m.self,
               {focus_pos, call_cdecl(rt, gva::PlayerPositionAddr, m.self,
                                      {call_cdecl(rt, gva::GetPlayer, m.self, {load32(focus_entry() + kPlayerIndex)})})});
    rt.fld_f32(entry() + kLaneOffset);
    rt.fchs();
    rt.fmul(dir());
    rt.fadd(loadf32(side() + kLaneShift));
    rt.fstp_f32(lane_z);

    rt.fld_f32(focus_pos + 8);
    rt.fsub(loadf32(lane_z));
    mathsteps::call_st0(rt, gva::AbsF, m.self);
    rt.fdiv(K(kP2));
    rt.fsubr(K(kP1));
    rt.fstp_f32(t);
    rt.fld_f32(t);
    if (rt.fcomp(K(kP3)) == kBelow) store32(t, kFarSpreadBits);

    // Vec4Set(&target, x, 0.0, laneZ), x worked out between the pushes.
    push32(load32(lane_z));
    push32(0);
    const bool doubled = m.variant == Variant::kDoubledForGroup6 && load32(entry() + kGroupIndex) == 6 &&
                         static_cast<int32_t>(load32(side() + kFormationWord2)) > 3;
    if (doubled) {
        rt.fld(dir());
        rt.fmul(loadf32(t));
        rt.fld(dir());
        rt.fmul(loadf32(t));
        rt.faddp(1);
    } else {
        const GuestVa factor = m.variant == Variant::kGroup8Factor && load32(entry() + kGroupIndex) == 8
                                   ? m.variant_factor
                                   : m.factor;
        rt.fld(dir());
        rt.fmul(loadf32(t));
        rt.fmul(K(factor));
    }
    rt.fmul(K(kP4));
    rt.fadd(loadf32(focus_pos + 0));
    mathsteps::push_st0(rt);
    push32(target);
    rt.call(gva::Vec4Set, m.self);
    pop_args(16);

    if (call_cdecl(rt, gva::GetMatchSituation, m.self) == kSituationAttack ||
        (call_cdecl(rt, gva::GetMatchPhase, m.self) == kPhaseExtra &&
         call_cdecl(rt, gva::GetBallMode, m.self) == kBallModeExtra)) {
        rt.fld(dir());
        rt.fmul(loadf32(t));
        rt.fmul(K(m.extra));
        rt.fmul(K(kP4));
        rt.fadd(loadf32(target + 0));
        rt.fstp_f32(target + 0);
    }
    store32(clamped, call_cdecl(rt, gva::ClampXScaled, m.self, {target, kForwardLimit, kBackLimit, load32(side() + kDirection)}));
    store32(record, call_cdecl(rt, m.picker, m.self, {entry(), side(), focus_entry(), target}));
    call_cdecl(rt, gva::ApplyDecision, m.self, {entry(), load32(record)});
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (entry, side, focus entry), for the selectors of groups 1 and 2.
GUEST_FUNCTION(FocusLaneHandlerA, 0x10F830) {
    focus_lane(*this, {gva::FocusLaneHandlerA, 0x232568, Variant::kNone, 0, 0x231238, gva::PickPointDecision3});
}
// For groups 3 and 4: twice the spread for group 6 in a formation whose second word is above 3.
GUEST_FUNCTION(FocusLaneHandlerB, 0x10F95F) {
    focus_lane(*this, {gva::FocusLaneHandlerB, 0x231FCC, Variant::kDoubledForGroup6, 0, 0x232090, gva::PickPointDecision2});
}
// For groups 5, 6 and 7: a factor of its own for group 8.
GUEST_FUNCTION(FocusLaneHandlerC, 0x10FAFA) {
    focus_lane(*this, {gva::FocusLaneHandlerC, 0x232010, Variant::kGroup8Factor, 0x231288, 0x232090, gva::PickPointDecision1});
}
