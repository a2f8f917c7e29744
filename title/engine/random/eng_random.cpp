// EngRandomSeed and EngRandomNext: MT19937 with 69069 seeding, regenerated lazily.
#include "title/engine/random/eng_random.h"

#include <cstdint>

#include "host/core/translated.h"

eng_random::Statics& eng_random::statics() {
    static Statics s;
    return s;
}

namespace guest {
namespace {
using namespace ::eng_random;
constexpr uint32_t kMiddle = 397, kMatrixA = 0x9908B0DF, kUpper = 0x80000000, kLower = 0x7FFFFFFF;

GuestVa word(uint32_t i) { return kWords + 4 * i; }

// Bit 0 of the seed is forced to 1; words 1 to 623 follow by x = x * 69069.
void seed(uint32_t x) {
    x |= 1;
    statics().remaining.store(0, std::memory_order_relaxed);
    store32(word(0), x);
    for (uint32_t i = 1; i < kStateWords; ++i) {
        x *= 69069u;
        store32(word(i), x);
    }
}

uint32_t twist(uint32_t upper_from, uint32_t lower_from, uint32_t far) {
    const uint32_t y = (upper_from & kUpper) | (lower_from & kLower);
    return far ^ (y >> 1) ^ ((lower_from & 1) ? kMatrixA : 0);
}

// The next block in place, in index order: word k + 397 is not yet regenerated for k < 227 and
// already is (as word k - 227) from there on; the last word pairs with the new word 0.
void regenerate() {
    for (uint32_t k = 0; k < kStateWords - 1; ++k)
        store32(word(k), twist(load32(word(k)), load32(word(k + 1)), load32(word((k + kMiddle) % kStateWords))));
    const uint32_t last = kStateWords - 1;
    store32(word(last), twist(load32(word(last)), load32(word(0)), load32(word(kMiddle - 1))));
}

uint32_t temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}
}  // namespace
}  // namespace guest

// (seed): restarts the generator; the next draw regenerates.
GUEST_FUNCTION(EngRandomSeed, 0x1A1F60) {
    seed(stack_arg32(0));
    ret();
}

// () -> the next 32-bit value.
GUEST_FUNCTION(EngRandomNext, 0x1A1FD2) {
    Statics& st = statics();
    const int32_t remaining = st.remaining.load(std::memory_order_relaxed) - 1;
    st.remaining.store(remaining, std::memory_order_relaxed);
    if (remaining >= 0) {
        const GuestVa cursor = st.cursor.load(std::memory_order_relaxed);
        st.cursor.store(cursor + 4, std::memory_order_relaxed);
        cpu.eax = temper(load32(cursor));
        return ret();
    }
    if (remaining < -1) seed(kDefaultSeed);
    st.remaining.store(kStateWords - 1, std::memory_order_relaxed);
    st.cursor.store(word(1), std::memory_order_relaxed);
    regenerate();
    cpu.eax = temper(load32(word(0)));
    ret();
}
