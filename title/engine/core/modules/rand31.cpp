// The engine's additive random-number module (id 0x10C): a lagged-Fibonacci generator of
// degree 31 and separation 3 whose 31-word table lives from the device start to its stop and is
// seeded the same way at every start, so every start restarts the same sequence.
//
// Module part (16 bytes): +0 table, +4 front (the word that receives the sum), +8 rear, +12 end.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/modules/modules_names.h"
#include "title/engine/upper/billboard/billboard_names.h"

GUEST_EXTERN(EngRand31Open, 0x1A24B6)
GUEST_EXTERN(EngRand31Close, 0x1A247B)
GUEST_EXTERN(EngRand31Seed, 0x1A2290)

namespace guest {
namespace {
constexpr GuestVa kPartOffset = 0x3BD768;
constexpr uint32_t kModuleId = 0x10C, kPartSize = 16, kWords = 31, kSeed = 0x9A319039u, kWarmUp = 310;

GuestVa part() { return eng::kGlobals + load32(kPartOffset); }
}  // namespace
}  // namespace guest

// () -> 1 when the module is registered, else 0.
GUEST_FUNCTION(EngRand31Attach, 0x1A2446) {
    constexpr GuestVa self = gva::EngRand31Attach;
    push32(gva::EngRand31Close);
    push32(gva::EngRand31Open);
    push32(kModuleId);
    push32(kPartSize);
    call(gva::EngRegisterModule, self);
    pop_args(16);
    store32(kPartOffset, cpu.eax);
    cpu.eax = static_cast<int32_t>(cpu.eax) >= 0 ? 1 : 0;
    ret();
}

// (block, offset, size) -> block, or 0 when the table cannot be allocated.
GUEST_FUNCTION(EngRand31Open, 0x1A24B6) {
    constexpr GuestVa self = gva::EngRand31Open;
    frame_enter();
    const GuestVa state = eng_steps::mem_alloc(*this, kWords * 4, self);
    store32(part() + 0, state);
    if (state == 0) {
        cpu.eax = 0;
    } else {
        store32(part() + 4, state + 12);
        store32(part() + 8, state);
        store32(part() + 12, state + kWords * 4);
        push32(kSeed);
        call(gva::EngRand31Seed, self);
        pop_args(4);
        cpu.eax = arg32(0);
    }
    frame_leave();
    ret();
}

// (block, offset, size) -> block; the table goes back to the memory table.
GUEST_FUNCTION(EngRand31Close, 0x1A247B) {
    frame_enter();
    if (load32(part() + 0) != 0) {
        eng_steps::mem_free(*this, load32(part() + 0), gva::EngRand31Close);
        store32(part() + 0, 0);
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (seed): fills the table by the linear congruence and discards 310 draws.
GUEST_FUNCTION(EngRand31Seed, 0x1A2290) {
    constexpr GuestVa self = gva::EngRand31Seed;
    frame_enter();
    const GuestVa state = load32(part() + 0);
    store32(state, arg32(0));
    for (uint32_t i = 1; i < kWords; ++i) store32(state + 4 * i, load32(state + 4 * (i - 1)) * 1103515245u + 12345u);
    store32(part() + 4, state + 12);
    store32(part() + 8, state);
    for (uint32_t i = 0; i < kWarmUp; ++i) call(gva::EngRand31Next, self);
    frame_leave();
    ret();
}

// () -> the next number, 0 to 0x7FFFFFFF.
GUEST_FUNCTION(EngRand31Next, 0x1A2346) {
    const GuestVa p = part();
    GuestVa front = load32(p + 4), rear = load32(p + 8);
    const uint32_t sum = load32(front) + load32(rear);
    store32(front, sum);
    front += 4;
    if (front >= load32(p + 12)) {
        front = load32(p + 0);
        rear += 4;
    } else {
        rear += 4;
        if (rear >= load32(p + 12)) rear = load32(p + 0);
    }
    store32(p + 4, front);
    store32(p + 8, rear);
    cpu.eax = sum >> 1;
    ret();
}
