// Two small helpers that the front-end screens, the name texts and the tournament each carry
// copies of: the profile entry number of a custom team id, and the exchange of two words.
#include <cstdint>

#include "host/core/translated.h"

// (value): (value & 0xFF) - 4, the custom team entry of a profile team id.
GUEST_FUNCTION(LowByteMinus4, 0x0AC01C, 0x0E19CE, 0x0EAB18, 0x0F7C65, 0x0F8CCA, 0x15BD9E) {
    cpu.eax = (stack_arg32(0) & 0xFF) - 4;
    ret();
}

// (a, b): exchanges the 32-bit words at the two addresses.
GUEST_FUNCTION(SwapWords, 0x0AC32B, 0x0E14E5, 0x15C15F, 0x15C53B, 0x16E740) {
    const uint32_t a = load32(stack_arg32(0));
    store32(stack_arg32(0), load32(stack_arg32(1)));
    store32(stack_arg32(1), a);
    ret();
}
