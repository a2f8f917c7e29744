// Ten millisecond timers taken and released by index (-1 stands for no timer), and the texture
// callback that counts what a dictionary walk destroyed. A slot is {inUse, Stopwatch}; the
// timing itself is the stopwatch pair of the main loop.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
constexpr GuestVa kSlots = 0x3B80B8;
constexpr uint32_t kSlotBytes = 12, kSlotCount = 10, kSlotStopwatch = 4;
constexpr uint32_t kNoTimer = 0xFFFFFFFF;

GuestVa slot(uint32_t index) { return kSlots + kSlotBytes * index; }

void clear_slots() {
    for (uint32_t i = 0; i < kSlotCount; ++i) store32(slot(i), 0);
}

}  // namespace
}  // namespace guest

// (texture, counter): the dictionary walk's callback; destroys the texture and counts it.
// Answers the texture, non-zero, so the walk goes on.
GUEST_FUNCTION(DestroyTextureCounted, 0x15B7C0) {
    call_cdecl(*this, gva::EngTextureDestroy, gva::DestroyTextureCounted, {stack_arg32(0)});
    store32(stack_arg32(1), load32(stack_arg32(1)) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// (): frees every slot at start-up; answers 1.
GUEST_FUNCTION(TitleStartHook, 0x15B7F0) {
    clear_slots();
    call(gva::ReturnOne, gva::TitleStartHook);
    ret();
}

// (): the lowest free slot, started, or -1 when all ten are taken.
GUEST_FUNCTION(TimerCreate, 0x15B827) {
    call(gva::TimerFindFree, gva::TimerCreate);
    const uint32_t index = cpu.eax;
    if (index != kNoTimer) {
        store32(slot(index), 1);
        call_cdecl(*this, gva::StopwatchStart, gva::TimerCreate, {slot(index) + kSlotStopwatch});
    }
    cpu.eax = index;
    ret();
}

// (): the lowest free slot, or -1.
GUEST_FUNCTION(TimerFindFree, 0x15B865) {
    cpu.eax = kNoTimer;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (load32(slot(i)) == 0) {
            cpu.eax = i;
            break;
        }
    }
    ret();
}

// (): the millisecond tick count.
GUEST_FUNCTION(ReadTickCount, 0x15B8AA) {
    jump(gva::TitleGetTickCount);
}

// (index): milliseconds since the slot's previous lap or its creation; 0 for no taken slot.
GUEST_FUNCTION(TimerLap, 0x15B8B4) {
    call_cdecl(*this, gva::TimerIndexValid, gva::TimerLap, {stack_arg32(0)});
    if (cpu.eax != 0 && load32(slot(stack_arg32(0))) != 0) {
        call_cdecl(*this, gva::StopwatchLap, gva::TimerLap, {slot(stack_arg32(0)) + kSlotStopwatch});
    } else {
        cpu.eax = 0;
    }
    ret();
}

// (index): 1 for 0..9, else 0.
GUEST_FUNCTION(TimerIndexValid, 0x15B8FD) {
    const int32_t index = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = (index >= 0 && index <= 9) ? 1 : 0;
    ret();
}

// (index): frees the slot; its stopwatch keeps its ticks until the slot is taken again.
GUEST_FUNCTION(TimerRelease, 0x15B924) {
    call_cdecl(*this, gva::TimerIndexValid, gva::TimerRelease, {stack_arg32(0)});
    if (cpu.eax != 0) {
        store32(slot(stack_arg32(0)), 0);
        call_cdecl(*this, gva::EmptyStub, gva::TimerRelease, {slot(stack_arg32(0)) + kSlotStopwatch});
    }
    ret();
}

// (): frees every slot at shutdown.
GUEST_FUNCTION(TitleStopHook, 0x15B95E) {
    clear_slots();
    call(gva::EmptyStub, gva::TitleStopHook);
    ret();
}
