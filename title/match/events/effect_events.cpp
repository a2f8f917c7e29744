// The effect events: an animation starts the effect registered under an effect id, attached to
// one of the player's body parts and/or placed at a position, and stops it again. Effect id 3
// hands over to the routine that places the set-up's effect at the player; ids 5 and 49 are
// chosen by set-up or by player and start only while the player is on screen. Both return 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_trigger_names.h"
#include "title/effects/effects_names.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/logic/logic_names.h"
#include "title/match/player_record.h"

// The effect pool's copy of the matrix-word setter.
GUEST_EXTERN(ObjSetField36_07A1E7, 0x07A1E7)

// Routines of families above this one.
GUEST_EXTERN(GetSetupId, 0x0EA5DA)

using namespace player_record;
using guest::anim_event::leave_zero;
using guest::anim_event::param;
using guest::anim_event::param_va;

namespace guest {
namespace {
// The ids with a behaviour of their own, the set-ups that change id 5, and the first of the
// per-player ids (49 + the player's index).
constexpr uint32_t kIdPlayerSpot = 3, kIdBySetup = 5, kIdByPlayer = 49;
constexpr uint32_t kSetupA = 37, kSetupB = 38, kIdSetupA = 39, kIdSetupB = 87;
// The body parts that can carry an effect.
constexpr int32_t kLastPart = 25;
constexpr GuestVa kZero = 0x2311D8;

// Whether any of the three position words differs from the zero constant, tested in order and
// stopped at the first that differs (a NaN differs).
bool position_given(Routine& rt) {
    for (uint32_t n = 2; n <= 4; ++n) {
        rt.fld_f32(param_va(n));
        if (rt.fcomp(K(kZero)) != kEqual) return true;
    }
    return false;
}
}  // namespace
}  // namespace guest

// (p0 effect id, p1 body part, p2..p4 position).
GUEST_FUNCTION(OnAnimEvent191, 0x08E30D) {
    constexpr GuestVa self = gva::OnAnimEvent191;
    frame_enter(16);
    const GuestVa record = cpu.ebp - 4, effect = cpu.ebp - 8, start = cpu.ebp - 12, setup = cpu.ebp - 16;
    store32(record, guest::anim_event::owner(*this, self));
    store32(effect, 0);
    store32(start, 0);
    store32(setup, call_cdecl(*this, gva::GetSetupId, self));
    if (load32(record) == 0) return leave_zero();
    store32(effect, call_cdecl(*this, gva::IsValidEffectId, self, {param(0)}));
    switch (param(0)) {
        case guest::kIdPlayerSpot:
            call_cdecl(*this, gva::StartPlayerSpotEffect, self, {load32(load32(record) + kOwnIndex)});
            store32(start, 0);
            break;
        case guest::kIdBySetup: {
            const uint32_t s = load32(setup);
            const uint32_t id = s == guest::kSetupA ? guest::kIdSetupA : s == guest::kSetupB ? guest::kIdSetupB : guest::kIdBySetup;
            store32(effect, call_cdecl(*this, gva::IsValidEffectId, self, {id}));
            call_cdecl(*this, gva::IsPlayerOnScreen, self, {load32(record), start});
            break;
        }
        case guest::kIdByPlayer:
            store32(effect, call_cdecl(*this, gva::IsValidEffectId, self,
                                       {load32(load32(record) + kOwnIndex) + guest::kIdByPlayer}));
            call_cdecl(*this, gva::IsPlayerOnScreenForSet, self, {load32(record), start});
            break;
        default:
            store32(start, 1);
            break;
    }
    if (load32(start) == 1 && load32(effect) != 0) {
        store32(start, 0);
        const int32_t part = static_cast<int32_t>(param(1));
        if (part >= 0 && part <= guest::kLastPart) {
            const GuestVa m = call_cdecl(*this, gva::GetObjectPartMatrix, self, {load32(record), param(1)});
            if (m != 0) {
                call_cdecl(*this, gva::ObjSetField36_07A1E7, self, {load32(effect), m});
                store32(start, 1);
            }
        }
        if (guest::position_given(*this)) {
            call_cdecl(*this, gva::SetEffectPos, self, {load32(effect), param(2), param(3), param(4)});
            store32(start, 1);
        }
        if (load32(start) == 1) call_cdecl(*this, gva::SetEffectActive, self, {load32(effect), 1});
    }
    leave_zero();
}

// (p0 effect id, p1 reset flag): a known effect stopped with the reset mark when p1 is non-zero,
// then deactivated in every case.
GUEST_FUNCTION(OnAnimEvent192, 0x08E4F6) {
    constexpr GuestVa self = gva::OnAnimEvent192;
    frame_enter(4);
    const GuestVa effect = cpu.ebp - 4;
    guest::anim_event::owner(*this, self);
    store32(effect, call_cdecl(*this, gva::IsValidEffectId, self, {param(0)}));
    if (load32(effect) != 0) {
        if (param(1) != 0) call_cdecl(*this, gva::StopEffect, self, {load32(effect)});
        call_cdecl(*this, gva::SetEffectActive, self, {load32(effect), 0});
    }
    leave_zero();
}
