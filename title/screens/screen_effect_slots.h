#pragma once
// The screen effect slots: 22 records of 12 bytes from 0x34A800 (time, period, state, effect id)
// that the screen update runs each frame. State 2 restarts the slot's effect once; a slot whose
// time reaches its period restarts its effect and begins again.
#include <cstdint>

#include "host/core/translated.h"

namespace screens {
inline constexpr GuestVa kEffectSlots = 0x34A800;
inline constexpr uint32_t kEffectSlotBytes = 12, kSlotTime = 0, kSlotPeriod = 4, kSlotState = 8, kSlotEffect = 10;
inline constexpr GuestVa effect_slot(uint32_t i) { return kEffectSlots + kEffectSlotBytes * i; }
inline constexpr uint16_t kSlotStartOnce = 2;
// Periods as float words: 99999.0 (the slot never restarts by itself) and 2.1.
inline constexpr uint32_t kSlotNever = 0x47C34F80, kSlotTimed = 0x40066666;
}  // namespace screens
