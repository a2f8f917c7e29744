// What the side mode of a side gives its markers (how many frames a decision holds, the distance
// of the cover point), and a chosen marking option made a side entry's motion: its kind, flag
// mask and hold counter, and for the options that are not moves onto the opponent its target
// point, heading and arrival. Each call inside a routine pushes the routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/motion/motion_steps.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)

using namespace motion_fields;

namespace guest {
namespace {
using motion::kOptionFlags;
using motion::kOptionKind;
using motion::kOptionPoint;
using player_record::kNoAngleBits;
// The marking range's switch over the side mode: its table and the four case blocks, in code
// order 126, 144, 162 and 180.
constexpr GuestVa kRangeCases = 0x0BB42E;
constexpr GuestVa kRange126 = 0x0BB405, kRange144 = 0x0BB40E, kRange162 = 0x0BB417, kRange180 = 0x0BB420;
// A new point no farther than kKeepDistance from the target keeps the target; a target no farther
// than kArrival from the player is reached.
constexpr GuestVa kKeepDistance = 0x2322E8, kArrival = 0x231F5C;
using motion::kRefresh60;
}  // namespace

void motion::measure_to_target(Routine& rt, GuestVa entry, GuestVa to_target, GuestVa length, GuestVa self) {
    const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(entry + kEntryPlayer)});
    const GuestVa position = call_cdecl(rt, gva::PlayerPositionAddr, self, {player});
    call_cdecl(rt, gva::Vec3Sub, self, {to_target, entry + kEntryTarget, position});
    call_cdecl(rt, gva::Vec3Length, self, {to_target});
    rt.fstp_f32(length);
}

void motion::retarget(Routine& rt, GuestVa entry, GuestVa point, GuestVa to_target, GuestVa length, GuestVa self) {
    call_cdecl(rt, gva::Vec3Copy, self, {entry + kEntryTarget, point});
    measure_to_target(rt, entry, to_target, length, self);
    rt.fld_f32(length);
    if (rt.fcomp(K(kArrival)) & (kBelow | kEqual)) {
        store32(entry + kEntryHeading, kNoAngleBits);
        store32(entry + kEntryArrived, 1);
    } else {
        call_cdecl(rt, gva::Vec3AngleXZ, self, {to_target});
        rt.fstp_f32(entry + kEntryHeading);
        store32(entry + kEntryArrived, 0);
    }
}
}  // namespace guest

// (side): eax = the frames a marking decision holds: 12 for side modes 0 and 1, 10 for the others
// at a refresh rate of 60, two fewer otherwise.
GUEST_FUNCTION(SideReactionFrames, 0x0BA286) {
    constexpr GuestVa self = gva::SideReactionFrames;
    frame_enter();
    const uint32_t mode = load32(arg32(0) + kSideMode);
    uint32_t at_60 = 10, otherwise = 8;
    if (mode == 0 || mode == 1) {
        at_60 = 12;
        otherwise = 10;
    }
    cpu.eax = call_cdecl(*this, gva::GetRefreshRate, self) == kRefresh60 ? at_60 : otherwise;
    frame_leave();
    ret();
}

// (side): the distance of a marker's cover point from its opponent, on the x87 stack: the case of
// the side mode in the title's table (126, 144, 162, 180 in mode order). A mode above 3 takes mode
// 3's case, where the guest returns a slot it never wrote.
GUEST_FUNCTION(SideMarkingRange, 0x0BB3E6) {
    frame_enter(8);
    const GuestVa result = cpu.ebp - 4, mode = cpu.ebp - 8;
    store32(mode, load32(arg32(0) + kSideMode));
    const uint32_t index = motion::side_mode_case(load32(mode));
    switch (GuestVa entry = jump_table_entry(kRangeCases, index)) {
        case kRange126:
            store32(result, float_arg(126.0f));
            break;
        case kRange144:
            store32(result, float_arg(144.0f));
            break;
        case kRange162:
            store32(result, float_arg(162.0f));
            break;
        case kRange180:
            store32(result, float_arg(180.0f));
            break;
        default:
            frame_leave();
            return jump_indirect(entry);
    }
    fld_f32(result);
    frame_leave();
    ret();
}

// (entry, option): the option becomes the entry's motion. A move onto the opponent (kinds 25..29)
// only clears the arrival. Any other option re-targets the entry unless its point lies within the
// keep distance of the current target (a station option onto an entry of another kind always
// re-targets); a kept target loses its heading when the entry has arrived. A new target within
// the arrival distance of the player is reached at once, with no heading. Then the kind and the
// flag mask are the option's, the hold counter the side's reaction frames less one, and the
// match core's entry step runs.
GUEST_FUNCTION(ApplyMarkerOption, 0x0BB43E) {
    constexpr GuestVa self = gva::ApplyMarkerOption;
    frame_enter(36);
    const GuestVa change = cpu.ebp - 16, to_target = cpu.ebp - 32, length = cpu.ebp - 36;
    const uint32_t kind = load32(arg32(1) + kOptionKind);
    if (kind >= kKindOntoFirst && kind <= kKindOntoLast) {
        store32(arg32(0) + kEntryArrived, 0);
    } else {
        call_cdecl(*this, gva::Vec3Sub, self, {change, arg32(1) + kOptionPoint, arg32(0) + kEntryTarget});
        bool retarget = true;
        if (load32(arg32(1) + kOptionKind) != kKindStation || load32(arg32(0) + kEntryKind) == kKindStation) {
            call_cdecl(*this, gva::Vec3Length, self, {change});
            if (fcomp(K(kKeepDistance)) & (kBelow | kEqual)) {
                if (load32(arg32(0) + kEntryArrived) == 1) store32(arg32(0) + kEntryHeading, kNoAngleBits);
                retarget = false;
            }
        }
        if (retarget) motion::retarget(*this, arg32(0), arg32(1) + kOptionPoint, to_target, length, self);
    }
    store32(arg32(0) + kEntryKind, load32(arg32(1) + kOptionKind));
    store32(arg32(0) + kEntryFlags, load32(arg32(1) + kOptionFlags));
    store32(arg32(0) + kEntryHold,
            call_cdecl(*this, gva::SideReactionFrames, self, {load32(arg32(0) + kEntrySide)}) - 1);
    call_cdecl(*this, gva::SideEntryStep, self, {arg32(0)});
    frame_leave();
    ret();
}
