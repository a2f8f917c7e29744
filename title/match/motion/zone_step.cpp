// The zone root: the per-frame motion step of a side entry that defends a zone against the
// opposing side's focus player, its one option (the zone point, or a point goal-side of an
// opponent standing in the zone) and that option made the entry's motion with a hold counter of
// a standing time or of the travel time to the target. Each call inside a routine pushes the
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/motion/motion_steps.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)

using namespace motion_fields;

namespace guest {
namespace {
using motion::kOptionFlags;
using motion::kOptionKind;
using motion::kOptionPoint;
// A new point no farther than kKeepDistance from the target keeps the target (the arrival distance
// is the marking option's).
constexpr GuestVa kKeepDistance = 0x231F50;
using player_record::kNoAngle;
using player_record::kNoAngleBits;

// The frames a standing zone entry holds: 30 at 60 Hz, else 25.
uint32_t standing_frames(Routine& rt, GuestVa self) {
    return call_cdecl(rt, gva::GetRefreshRate, self) == motion::kRefresh60 ? 30 : 25;
}
}  // namespace
}  // namespace guest

// (entry, side): the zone root. The player's arrival at the target (then standing: no flag mask,
// no heading, a standing hold); while the hold counter runs it is counted down, in the frame of
// arrival too; then a new decision: the match core's role decision may end the step, match
// situation 5 parks the player where he stands, an entry the marking assignment takes goes to the
// marking role, and otherwise the entry defends its zone against the opposing side's focus
// player. With no focus player, or none with an entry, the entry goes to role 6.
GUEST_FUNCTION(ZoneEntryStep, 0x0BB5DA) {
    constexpr GuestVa self = gva::ZoneEntryStep;
    frame_enter(8);
    const GuestVa focus = cpu.ebp - 4, focus_entry = cpu.ebp - 8;
    if (load32(arg32(0) + kEntryArrived) == 0) {
        if (motion::reached_target(*this, arg32(0), self)) {
            store32(arg32(0) + kEntryArrived, 1);
            store32(arg32(0) + kEntryFlags, 0);
            store32(arg32(0) + kEntryHeading, kNoAngleBits);
            store32(arg32(0) + kEntryHold, standing_frames(*this, self));
        } else {
            call_cdecl(*this, gva::UpdateEntryHeading, self, {arg32(0)});
        }
    }
    if (static_cast<int32_t>(load32(arg32(0) + kEntryHold)) > 0) {
        store32(arg32(0) + kEntryHold, load32(arg32(0) + kEntryHold) - 1);
        return frame_leave(), ret();
    }
    if (call_cdecl(*this, gva::DecideSideEntryRole, self, {arg32(0), arg32(1)}) != 0) return frame_leave(), ret();
    if (call_cdecl(*this, gva::GetMatchSituation, self) == motion::kSituationParked) {
        motion::park_in_place(*this, arg32(0), self);
        return frame_leave(), ret();
    }
    if (call_cdecl(*this, gva::AssignMarkerTarget, self, {arg32(0), arg32(1)}) != 0) {
        motion::hand_over(arg32(0), kRoleMarking);
        return frame_leave(), ret();
    }
    store32(focus, call_cdecl(*this, gva::GetFocusPlayerIndex, self, {load32(arg32(1) + kSideOpponent)}));
    if (load32(focus) == 0xFFFFFFFF) {
        motion::hand_over(arg32(0), kRoleNone);
        return frame_leave(), ret();
    }
    store32(focus_entry,
            call_cdecl(*this, gva::FindSideEntry, self, {load32(focus), load32(arg32(1) + kSideOpponent)}));
    if (load32(focus_entry) == 0) {
        motion::hand_over(arg32(0), kRoleNone);
        return frame_leave(), ret();
    }
    call_cdecl(*this, gva::ChooseZoneOption, self, {arg32(0), arg32(1), load32(focus_entry)});
    frame_leave();
    ret();
}

// (entry, side, focus): record 1 of the option block becomes the zone point (kind 31), or, with
// an opponent standing in the zone, the point 180 from him towards the opposing side's goal
// (kind 30), with no flag mask, and is applied.
GUEST_FUNCTION(ChooseZoneOption, 0x0BB7F4) {
    constexpr GuestVa self = gva::ChooseZoneOption;
    frame_enter(40);
    const GuestVa zone = cpu.ebp - 16, opponent = cpu.ebp - 32, option = cpu.ebp - 36, marked = cpu.ebp - 40;
    store32(option, motion::option_record(1));
    call_cdecl(*this, gva::ComputeZonePoint, self, {arg32(0), arg32(1), arg32(2), zone});
    store32(marked, call_cdecl(*this, gva::FindZoneOpponent, self, {arg32(0), arg32(1), arg32(2), zone}));
    if (load32(marked) == 0xFFFFFFFF) {
        call_cdecl(*this, gva::Vec3Copy, self, {load32(option) + kOptionPoint, zone});
        store32(load32(option) + kOptionKind, kKindZonePoint);
    } else {
        motion::copy_player_position(*this, opponent, load32(marked), self);
        call_cdecl(*this, gva::PointTowardSideGoal, self,
                   {load32(option) + kOptionPoint, opponent, load32(arg32(1) + kSideOpponent), float_arg(180.0f)});
        store32(load32(option) + kOptionKind, kKindZoneMark);
    }
    store32(load32(option) + kOptionFlags, 0);
    call_cdecl(*this, gva::ApplyZoneOption, self, {arg32(0), load32(option)});
    frame_leave();
    ret();
}

// (entry, option): the option becomes the entry's motion: its kind and flag mask; the target is
// kept when the option's point lies within the keep distance of it (an arrived entry then stands,
// one on its way keeps its heading), else re-targeted (reached at once within the arrival
// distance of the player, with no heading); then the match core's entry step, and the hold
// counter from the heading that step leaves: a standing entry holds 30 frames at 60 Hz, else 25,
// a moving one the travel time to the target held in 14..24 (12..20) less one.
GUEST_FUNCTION(ApplyZoneOption, 0x0BBED5) {
    constexpr GuestVa self = gva::ApplyZoneOption;
    frame_enter(36);
    const GuestVa change = cpu.ebp - 16, to_target = cpu.ebp - 32, length = cpu.ebp - 36;
    store32(arg32(0) + kEntryKind, load32(arg32(1) + kOptionKind));
    store32(arg32(0) + kEntryFlags, load32(arg32(1) + kOptionFlags));
    call_cdecl(*this, gva::Vec3Sub, self, {change, arg32(1) + kOptionPoint, arg32(0) + kEntryTarget});
    call_cdecl(*this, gva::Vec3Length, self, {change});
    if (fcomp(K(kKeepDistance)) & (kBelow | kEqual)) {
        if (load32(arg32(0) + kEntryArrived) == 1)
            store32(arg32(0) + kEntryHeading, kNoAngleBits);
        else
            motion::measure_to_target(*this, arg32(0), to_target, length, self);
    } else {
        motion::retarget(*this, arg32(0), arg32(1) + kOptionPoint, to_target, length, self);
    }
    call_cdecl(*this, gva::SideEntryStep, self, {arg32(0)});
    fld_f32(arg32(0) + kEntryHeading);
    if (fcomp(K(kNoAngle)) & kEqual) {
        store32(arg32(0) + kEntryHold, standing_frames(*this, self));
    } else {
        // The bounds pushed last first: the most frames, then the fewest.
        push32(call_cdecl(*this, gva::GetRefreshRate, self) == motion::kRefresh60 ? 24 : 20);
        push32(call_cdecl(*this, gva::GetRefreshRate, self) == motion::kRefresh60 ? 14 : 12);
        push32(load32(length));
        push32(arg32(0));
        call(gva::EntryTravelTime, self);
        pop_args(16);
        store32(arg32(0) + kEntryHold, cpu.eax - 1);
    }
    frame_leave();
    ret();
}
