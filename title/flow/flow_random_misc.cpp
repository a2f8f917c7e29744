// The game flow's draws from the engine's random generator, seeded from the flow's seed word,
// and small helpers reached through the title's data: a zero test and the animation speed.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/random/random_names.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
// The last speed read by GetAnimSpeedOrDefault.
constexpr GuestVa kLastAnimSpeed = 0x368330;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FlowRandomReseed, 0x0EA9C5) {
    call_cdecl(*this, gva::EngRandomSeed, gva::FlowRandomReseed, {load32(flow_block::kRandomSeed)});
    ret();
}

// (): the generator's next 32-bit output.
GUEST_FUNCTION(FlowRandomNext, 0x0EA9D8) {
    call(gva::EngRandomNext, gva::FlowRandomNext);
    ret();
}

// (n): the next output modulo n (unsigned); 0 without drawing for n = 0, as RandomBelow does,
// where the division would fault.
GUEST_FUNCTION(FlowRandomBelow, 0x0EA9E2) {
    if (stack_arg32(0) == 0) {
        cpu.eax = 0;
    } else {
        call(gva::FlowRandomNext, gva::FlowRandomBelow);
        cpu.edx = cpu.eax % stack_arg32(0);  // xor edx, edx; div dword [esp+4]
        cpu.eax = cpu.edx;
    }
    ret();
}

// (value): 1 for 0, else 0.
GUEST_FUNCTION(IsZeroValue, 0x0E9FD4) {
    cpu.eax = stack_arg32(0) == 0 ? 1 : 0;
    ret();
}

// (): the animation speed, kept at its word; a speed not above the floor constant (NaN too)
// answers the default constant instead.
GUEST_FUNCTION(GetAnimSpeedOrDefault, 0x0E9F56) {
    call(gva::GetAnimSpeed, gva::GetAnimSpeedOrDefault);
    fstp_f32(kLastAnimSpeed);
    fld_f32(kLastAnimSpeed);
    if (fcomp(K(0x2311D8)) & kAbove) {
        fld_f32(kLastAnimSpeed);
    } else {
        fld(K(0x2311C8));
    }
    ret();
}

// (speed)
GUEST_FUNCTION(ApplyAnimSpeed, 0x0E9F87) {
    call_cdecl(*this, gva::SetAnimSpeed, gva::ApplyAnimSpeed, {stack_arg32(0)});
    ret();
}
