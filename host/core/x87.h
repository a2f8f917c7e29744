#pragma once
// What host doubles do not give the translated x87 code directly: single-precision rounding
// under the precision control, the 80-bit format in memory, FSAVE/FRSTOR images, FRNDINT,
// FSCALE, FXAM, the FSIN/FCOS range rule and pi error, and the x86 parity flag.
#include <cstdint>

#include "host/core/guest_types.h"

// x rounded to a 24-bit significand. Values outside the single normal range keep their
// magnitude (no overflow, no single denormal), as with the x87 precision control at single.
// Translated arithmetic calls it after every result under single precision, so the common case
// is inline and short: the conversion to float, then one test of its exponent field. A field
// of 2..254 means x lay inside the single normal range, where the conversion rounds as the
// precision control does (the lowest binade is left out: a value just below it can convert up
// into it). Zero, NaN, infinity and the rest go on; the rare case reads and writes no memory,
// which lets the compiler keep the guest context in registers across it.
[[gnu::const, gnu::cold]] double round_to_single_wide(double x);
inline double round_to_single(double x) {
    const float f = static_cast<float>(x);
    uint32_t b;
    __builtin_memcpy(&b, &f, sizeof b);
    if ((b << 1) - 0x02000000u < 0xFD000000u) [[likely]]
        return f;
    return x == 0 ? x : round_to_single_wide(x);
}

// 1 when the low byte has an even number of set bits.
inline uint32_t x86_parity_flag(uint32_t v) {
    return (__builtin_popcount(v & 0xFFu) & 1u) ? 0u : 1u;
}

double x87_load_extended(uint64_t mantissa, uint16_t sign_exponent);
uint16_t x87_store_extended(double x, uint64_t* mantissa);

// FSAVE/FNSAVE and FRSTOR on the calling thread's context. A non-zero operand-size flag
// selects the 16-bit (14-byte environment) form.
void x87_fsave(GuestVa va, int operand_size_16);
void x87_frstor(GuestVa va, int operand_size_16);

[[gnu::const]] double x87_frndint(double x, uint16_t control_word);
[[gnu::const]] double x87_fscale(double a, double b);
[[gnu::const]] uint16_t x87_fxam(double x);
// fprem: the low three bits of the exact integer quotient trunc(a / b), also where the
// quotient is too large for a double to hold it exactly.
[[gnu::const]] uint32_t x87_fprem_quotient_bits(double a, double b);
// 1 when the operand is usable (C2 cleared), 0 when |x| >= 2^63 (C2 set; the x87 then leaves
// the operand unchanged).
int x87_trig_range_check(double x);
double x87_fsin(double x);
double x87_fcos(double x);
void x87_fsincos(double x, double* sine, double* cosine);

