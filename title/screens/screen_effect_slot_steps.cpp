// The 22 screen effect slots the front-end screens decorate themselves with: each frame a slot
// asked to start (state 2) starts its effect once, and a slot whose time reaches its period
// restarts it; the slots are reset between screens, their effects placed on screen points, and
// the ids of the standard item effects written. Beside them the front-end camera's rest. Each
// call pushes the routine's own entry as its return address.
#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_b_names.h"

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kSlots = 22;
constexpr uint16_t kNoEffect = 0xFFFF, kStarted = 1, kIdle = 0;
constexpr uint32_t kResetPeriod = 0x497423F0;  // 999999.0

uint32_t running_effect(Routine& rt, GuestVa slot, GuestVa self) {
    return call_cdecl(rt, gva::IsValidEffectId, self, {static_cast<uint32_t>(load_s16(slot + kSlotEffect))});
}

// The effect stopped, its group put back two ticks and made active again.
void restart(Routine& rt, uint32_t effect, GuestVa self) {
    call_cdecl(rt, gva::StopEffect, self, {effect});
    call_cdecl(rt, gva::UpdateEffectGroup, self, {effect, 2});
    call_cdecl(rt, gva::SetEffectActive, self, {effect, 1});
}
}  // namespace
}  // namespace guest

// (): every slot's running effect stopped; periods never, times and states cleared, ids kept.
GUEST_FUNCTION(ResetScreenEffectSlots, 0x0ADB17) {
    constexpr GuestVa self = gva::ResetScreenEffectSlots;
    for (uint32_t n = 0; n < kSlots; ++n) {
        const GuestVa slot = effect_slot(n);
        if (load16(slot + kSlotEffect) != kNoEffect) {
            const uint32_t effect = running_effect(*this, slot, self);
            if (effect != 0) call_cdecl(*this, gva::StopEffect, self, {effect});
        }
        store32(slot + kSlotPeriod, kResetPeriod);
        store32(slot + kSlotTime, 0);
        store16(slot + kSlotState, kIdle);
    }
    ret();
}

// (): a slot asked to start starts its effect once (before its period), a slot at its period
// restarts it and begins again; every slot's time grows by the frame step.
GUEST_FUNCTION(UpdateScreenEffectSlots, 0x0ADD23) {
    constexpr GuestVa self = gva::UpdateScreenEffectSlots;
    for (uint32_t n = 0; n < kSlots; ++n) {
        const GuestVa slot = effect_slot(n);
        fld_f32(slot + kSlotTime);
        if (fcomp(loadf32(slot + kSlotPeriod)) & (kBelow | kUnordered)) {
            if (load16(slot + kSlotState) == kSlotStartOnce) {
                const uint32_t effect = running_effect(*this, slot, self);
                if (effect != 0) restart(*this, effect, self);
                store16(slot + kSlotState, kStarted);
            }
        } else {
            const uint32_t effect = running_effect(*this, slot, self);
            if (effect != 0) restart(*this, effect, self);
            store32(slot + kSlotTime, 0);
        }
        fld_f32(slot + kSlotTime);
        fadd(K(kFrameStep));
        fstp_f32(slot + kSlotTime);
    }
    ret();
}

// (slot, x, y): the slot's running effect placed at the screen point in effect space; it is
// neither started nor stopped.
GUEST_FUNCTION(StartScreenItemEffect, 0x0ADCCC) {
    constexpr GuestVa self = gva::StartScreenItemEffect;
    frame_enter(8);
    const uint32_t effect = running_effect(*this, effect_slot(arg32(0)), self);
    if (effect != 0) {
        fld_f32(arg_addr(2));
        fdiv(K(kEffectDivisorY));
        fstp_f32(cpu.ebp - 8);
        fld_f32(arg_addr(1));
        fdiv(K(kEffectDivisorX));
        fstp_f32(cpu.ebp - 4);
        call_cdecl(*this, gva::SetEffectPos, self, {effect, load32(cpu.ebp - 4), load32(cpu.ebp - 8), 0});
    }
    frame_leave();
    ret();
}

// (): the ids of the standard item effects, the first two placed; states and periods stay.
GUEST_FUNCTION(StartScreenItemEffects, 0x0ADB98) {
    constexpr GuestVa self = gva::StartScreenItemEffects;
    const auto id = [](uint32_t n, uint16_t e) { store16(effect_slot(n) + kSlotEffect, e); };
    id(0, 97);
    call_cdecl(*this, gva::StartScreenItemEffect, self, {0, 0x41200000, 0x41C80000});  // 10, 25
    id(1, 94);
    call_cdecl(*this, gva::StartScreenItemEffect, self, {1, 0xC2BE0000, 0x41C00000});  // -95, 24
    const std::pair<uint32_t, uint16_t> ids[] = {{10, 94}, {11, 95}, {18, 109}, {21, 110}, {19, 111},
                                                 {16, 106}, {20, 107}, {17, 108}};
    for (const auto& [n, e] : ids) id(n, e);
    ret();
}

// (): eye (600, 0, 0), target the origin, up (0, 1, 0).
GUEST_FUNCTION(SetScreenCamera, 0x0AE969) {
    constexpr GuestVa self = gva::SetScreenCamera;
    call_cdecl(*this, gva::SetCameraPointA, self, {0x44160000, 0, 0});
    call_cdecl(*this, gva::SetCameraPointB, self, {0, 0, 0});
    call_cdecl(*this, gva::SetCameraPointC, self, {0, 0x3F800000, 0});
    ret();
}
