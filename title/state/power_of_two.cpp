// Sizes turned into a power of two no larger than 1024: 0 stays 0, anything above 1024 taken
// unsigned (negative sizes too) gives 1024, else the highest set bit found from bit 10 down, kept
// by the downward routine and doubled by the upward one unless n is that power already.
#include <cstdint>

#include "host/core/translated.h"
#include "title/state/state_names.h"

namespace {
constexpr uint32_t kLimit = 0x400;
constexpr unsigned kHighestBit = 10;
}  // namespace

namespace guest {
namespace {
// The highest power of two present in n (1 <= n <= 1024), testing bit 10 first.
uint32_t highest_power(uint32_t n) {
    for (unsigned bit = kHighestBit + 1; bit-- > 0;)
        if (n & (1u << bit)) return 1u << bit;
    return 0;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(RoundUpToPowerOfTwo, 0x1619AE) {
    const uint32_t n = stack_arg32(0);
    uint32_t result = 0;
    if (n > kLimit) {
        result = kLimit;
    } else if (n != 0) {
        const uint32_t p = highest_power(n);
        result = n == p ? n : 2 * p;
    }
    cpu.eax = result;
    ret();
}

GUEST_FUNCTION(RoundDownToPowerOfTwo, 0x161A1B) {
    const uint32_t n = stack_arg32(0);
    cpu.eax = n > kLimit ? kLimit : n != 0 ? highest_power(n) : 0;
    ret();
}
