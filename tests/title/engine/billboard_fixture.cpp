/*
 * Sorts guest memory in place, taking base, count, element size and comparison from the guest
 * stack and swapping neighbours byte by byte.
 */
#include "tests/title/engine/billboard_fixture.h"

namespace billboard_test {
void sort_elements() {
    const GuestVa base = stack_arg32(0), cmp = stack_arg32(3);
    const uint32_t count = stack_arg32(1), size = stack_arg32(2);
    auto at = [&](uint32_t i) { return base + size * i; };
    for (uint32_t i = 1; i < count; ++i)
        for (uint32_t j = i; j > 0; --j) {
            push32(at(j));
            push32(at(j - 1));
            call_indirect(cmp, 0);
            pop_args(8);
            // Stopping on zero too keeps equal elements in their original order and avoids
            // needless swaps.
            if (static_cast<int32_t>(cpu.eax) <= 0) break;
            for (uint32_t b = 0; b < size; ++b) {
                const uint8_t t = load8(at(j) + b);
                store8(at(j) + b, load8(at(j - 1) + b));
                store8(at(j - 1) + b, t);
            }
        }
    ret();
}
}  // namespace billboard_test
