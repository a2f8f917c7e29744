// Small routines that much of the title calls: the game-state getter, the bounded random
// number and the single-precision square root.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/random/random_names.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
constexpr GuestVa kGameState = 0x294268;  // signed, 0..11, written by the game flow
}  // namespace
}  // namespace guest

GUEST_FUNCTION(GetGameState, 0x06F4E0) {
    cpu.eax = load32(kGameState);
    ret();
}

// RandomBelow(n): the engine generator's next output modulo n (unsigned, no rejection of
// the bias); 0 for n = 0 without drawing.
GUEST_FUNCTION(RandomBelow, 0x0710C0) {
    frame_enter();
    if (arg32(0) == 0) {
        cpu.eax = 0;
    } else {
        call(gva::EngRandomNext, gva::RandomBelow);
        cpu.edx = cpu.eax % arg32(0);  // xor edx, edx; div dword [ebp+8]
        cpu.eax = cpu.edx;
    }
    frame_leave();
    ret();
}

// SqrtF(x): sqrt((double)x) through the run-time; the result is also stored in a float local
// but returned as it stands on the x87 stack.
GUEST_FUNCTION(SqrtF, 0x0710A0) {
    frame_enter(4);
    fld_f32(arg_addr(0));
    cpu.esp -= 8;
    fstp_f64(cpu.esp);
    call(gva::CrtSqrt, gva::SqrtF);
    pop_args(8);
    fst_f32(cpu.ebp - 4);
    frame_leave();
    ret();
}
