// Detail levels and fades of a group's members, and the sphere test against the view.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/math/x87_steps.h"

using namespace eng_group_view;

namespace guest {
namespace {
inline GuestVa member_at(GuestVa group, uint32_t i) { return load32(group + kMembers) + kMemberSize * i; }
inline void leave_with(uint32_t eax) {
    cpu.eax = eax;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngGroupSetLevelView, 0xFE124420) {
    store32(stack_arg32(0) + kLevelView, stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngGroupGetLevelView, 0xFE124424) {
    cpu.eax = load32(stack_arg32(0) + kLevelView);
    ret();
}

// (group, distance) -> group; the level scale becomes numerator / distance.
GUEST_FUNCTION(EngGroupSetLevelDistance, 0x172E1D) {
    frame_enter();
    store32(arg32(0) + kLevelDistance, arg32(1));
    fld(K(kLevelNumerator));
    fdiv(argf32(1));
    fstp_f32(arg32(0) + kLevelScale);
    guest::leave_with(arg32(0));
}
GUEST_FUNCTION(EngGroupGetLevelDistance, 0xFE124428) {
    fld_f32(stack_arg32(0) + kLevelDistance);
    ret();
}

GUEST_FUNCTION(EngGroupSetLevelCallback, 0x172E3D) {
    store32(stack_arg32(0) + kLevelCallback, stack_arg32(1));
    store32(stack_arg32(0) + kLevelData, stack_arg32(2));
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngGroupGetLevelCallback, 0xFE12442C) {
    if (stack_arg32(1) != 0) store32(stack_arg32(1), load32(stack_arg32(0) + kLevelCallback));
    if (stack_arg32(2) != 0) store32(stack_arg32(2), load32(stack_arg32(0) + kLevelData));
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngGroupSetFadeCallback, 0xFE124430) {
    store32(stack_arg32(0) + kFadeCallback, stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngGroupGetFadeCallback, 0xFE124434) {
    if (stack_arg32(1) != 0) store32(stack_arg32(1), load32(stack_arg32(0) + kFadeCallback));
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngGroupSetShadowSet, 0x173717) {
    store32(stack_arg32(0) + kShadowSet, stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngGroupGetShadowSet, 0xFE124444) {
    cpu.eax = load32(stack_arg32(0) + kShadowSet);
    ret();
}

// (group, member index, data) -> level 0..4: the member's depth in front of the level view (or
// the current view) times the group's level scale, truncated. The scaled depth is compared
// with 0 and 4 before the conversion, which would turn 2^31 and beyond into the finest level.
GUEST_FUNCTION(EngGroupDefaultLevel, 0xFE124300) {
    frame_enter(8);
    const GuestVa view_m = cpu.ebp - 4, member_m = cpu.ebp - 8;
    const GuestVa self = gva::EngGroupDefaultLevel;
    GuestVa view = load32(arg32(0) + kLevelView);
    if (view == 0) view = load32(eng::kCurrentView);
    store32(view_m, call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(view + kViewNode)}));
    store32(member_m,
            call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(guest::member_at(arg32(0), arg32(1)) + kNode)}));
    const GuestVa v = load32(view_m), m = load32(member_m);
    fld_f32(m + kRowPos + 0);
    fsub(loadf32(v + kRowPos + 0));
    fmul(loadf32(v + kRowAt + 0));
    fld_f32(m + kRowPos + 4);
    fsub(loadf32(v + kRowPos + 4));
    fmul(loadf32(v + kRowAt + 4));
    faddp(1);
    fld_f32(m + kRowPos + 8);
    fsub(loadf32(v + kRowPos + 8));
    fmul(loadf32(v + kRowAt + 8));
    faddp(1);
    fmul(loadf32(arg32(0) + kLevelScale));
    if (fcom(K(kZero)) == kBelow) {
        fpop();
        guest::leave_with(0);
        return;
    }
    if (fcom(4.0) == kAbove) {
        fpop();
        guest::leave_with(4);
        return;
    }
    call(gva::CrtFloatToInt, self);
    guest::leave_with(cpu.eax);
}

// (view, sphere) -> 2 inside planes 1..5, 1 crossing one of planes 2..5, 0 outside one of them
// or crossing plane 1. Plane 0 is not tested.
GUEST_FUNCTION(EngGroupTestSphere, 0xFE124440) {
    frame_enter();
    uint32_t result = 2;
    const GuestVa sphere = arg32(1);
    for (uint32_t i = 1; i <= 5; ++i) {
        const GuestVa plane = arg32(0) + kViewPlanes + kPlaneSize * i;
        guest::mathsteps::dot(*this, guest::mathsteps::AtRecord{plane}, guest::mathsteps::AtRecord{sphere}, 3);
        fsub(loadf32(plane + kPlaneDistance));
        // s > r: outside.
        if (fcom(loadf32(sphere + 12)) == kAbove) {
            fpop();
            guest::leave_with(0);
            return;
        }
        // s > -r: crossing.
        fld_f32(sphere + 12);
        fchs();
        const bool crossing = fcomp(st(1)) == kBelow;
        fpop();
        if (crossing) {
            if (i == 1) {
                guest::leave_with(0);
                return;
            }
            result = 1;
        }
    }
    guest::leave_with(result);
}

// (group) -> group: each enabled member gets its visible bit from the member test and, when
// visible, the level callback's level; an invisible one fade 0 and levels 3.
GUEST_FUNCTION(EngGroupUpdateLevels, 0xFE124438) {
    frame_enter(4);
    const GuestVa i_slot = cpu.ebp - 4;
    const GuestVa self = gva::EngGroupUpdateLevels;
    for (store32(i_slot, 0); load32(i_slot) < load32(arg32(0) + kMemberCount); store32(i_slot, load32(i_slot) + 1)) {
        const GuestVa member = guest::member_at(arg32(0), load32(i_slot));
        if (!(load32(member + kFlags) & kEnabled)) continue;
        if (guest::eng_group_view_steps::test_member(*this, member, self) != 0) {
            store32(member + kFlags, load32(member + kFlags) | kVisible);
            push32(load32(arg32(0) + kLevelData));
            push32(load32(i_slot));
            push32(arg32(0));
            call_indirect(load32(arg32(0) + kLevelCallback), self);
            pop_args(12);
            store32(guest::member_at(arg32(0), load32(i_slot)) + kLevel, cpu.eax);
        } else {
            store32(member + kFlags, load32(member + kFlags) & ~kVisible);
            store32(member + kFade, 0);
            store32(member + kPrevLevel, 3);
            store32(member + kLevel, 3);
        }
    }
    guest::leave_with(arg32(0));
}

// (group) -> group: every member loses its visible bit and its fade; an enabled one saves its
// level, gets level 3 and, when the test passes, fade 1.0 (own code 0: only its shadows can be
// seen) or the fade callback's value, visible above the threshold.
GUEST_FUNCTION(EngGroupUpdateFades, 0xFE12443C) {
    frame_enter(4);
    const GuestVa i_slot = cpu.ebp - 4;
    const GuestVa self = gva::EngGroupUpdateFades;
    for (store32(i_slot, 0); load32(i_slot) < load32(arg32(0) + kMemberCount); store32(i_slot, load32(i_slot) + 1)) {
        const GuestVa member = guest::member_at(arg32(0), load32(i_slot));
        store32(member + kFlags, load32(member + kFlags) & ~kVisible);
        storef32(member + kFade, 0.0f);
        if (!(load32(member + kFlags) & kEnabled)) continue;
        const uint32_t r = guest::eng_group_view_steps::test_member(*this, member, self);
        store32(member + kPrevLevel, load32(member + kLevel));
        store32(member + kLevel, 3);
        if (r == 0) continue;
        if (load32(member + kOwnCode) != 0) {
            push32(load32(i_slot));
            push32(arg32(0));
            call_indirect(load32(arg32(0) + kFadeCallback), self);
            pop_args(8);
            fstp_f32(member + kFade);
            fld_f32(member + kFade);
            if (fcomp(K(kZero)) == kAbove) store32(member + kFlags, load32(member + kFlags) | kVisible);
        } else {
            storef32(member + kFade, 1.0f);
            store32(member + kFlags, load32(member + kFlags) | kVisible);
        }
    }
    guest::leave_with(arg32(0));
}
