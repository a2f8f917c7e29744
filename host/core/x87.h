#pragma once
// What host doubles do not give the translated x87 code directly: single-precision rounding
// under the precision control, the 80-bit format in memory, FSAVE/FRSTOR images, FRNDINT,
// FSCALE, FXAM, the FSIN/FCOS range rule and pi error, and the x86 parity flag.
#include <cstdint>

#include "host/core/guest_types.h"

// x rounded to a 24-bit significand with the exponent left as it is, as the x87 rounds under
// precision control single: no overflow at the single range and no single denormal. The double's
// significand is cut to 24 bits, rounded to nearest even (a carry into the exponent is the next
// binade, or infinity past the largest double); a double denormal is first scaled up exactly and
// the result scaled back, which rounds it to the denormal grid; NaN and infinity come out as the
// conversion to float gives them (a NaN quieted, its payload cut to a float's). Zero stays zero
// (the callers return an exact zero before, which is the common case among the rare ones).
// It is the rare case of the rounding steps and makes no call, so the common case around it can
// keep its values in caller-saved registers instead of saving registers at every routine's entry.
inline double round_to_single_wide(double x) {
    uint64_t b;
    __builtin_memcpy(&b, &x, sizeof b);
    const uint64_t exponent = b & 0x7FF0000000000000u;
    if (exponent == 0x7FF0000000000000u) return static_cast<float>(x);
    const bool denormal = exponent == 0;
    double y = denormal ? x * 0x1p64 : x;
    __builtin_memcpy(&b, &y, sizeof b);
    b = (b + 0x0FFFFFFFu + ((b >> 29) & 1)) & ~uint64_t{0x1FFFFFFF};
    __builtin_memcpy(&y, &b, sizeof y);
    return denormal ? y * 0x1p-64 : y;
}

// x rounded to a 24-bit significand. Values outside the single normal range keep their
// magnitude (no overflow, no single denormal), as with the x87 precision control at single.
// Translated arithmetic calls it after every result under single precision, so the common case
// is inline and short: the conversion to float, then one test of its exponent field. A field
// of 2..254 means x lay inside the single normal range, where the conversion rounds as the
// precision control does (the lowest binade is left out: a value just below it can convert up
// into it). Zero, NaN, infinity and the rest go on; the rare case reads and writes no memory,
// which lets the compiler keep the guest context in registers across it.
inline double round_to_single(double x) {
    const float f = static_cast<float>(x);
    uint32_t b;
    __builtin_memcpy(&b, &f, sizeof b);
    if ((b << 1) - 0x02000000u < 0xFD000000u) [[likely]]
        return f;
    return x == 0 ? x : round_to_single_wide(x);
}

// round_to_single(op(v...)), given the operation and its operands rather than the double it
// produces. The common case converts op's result to float at once, and where every operand is a
// widened float (a float load, a float constant) the compiler shortens that to the float
// operation itself: for +, -, *, / and the square root, the double result of float operands
// rounded to float is the float operation's result, since a double has more than twice a float's
// bits. The rare case works op out again on operands the compiler cannot see through, so that
// it does not merge the two into one double result and then keep the double operation.
template <class V>
inline V x87_opaque(V v) {
    asm("" : "+x"(v));
    return v;
}
template <class Op, class... V>
inline double round_to_single_of(Op op, V... v) {
    const float f = static_cast<float>(op(v...));
    uint32_t b;
    __builtin_memcpy(&b, &f, sizeof b);
    if ((b << 1) - 0x02000000u < 0xFD000000u) [[likely]]
        return f;
    const double x = op(x87_opaque(v)...);
    return x == 0 ? x : round_to_single_wide(x);
}

// round_to_single_of for a sum (Subtract false) or a difference. A zero that leaves the other
// operand as it is (a - +0, a + -0, -0 + b, under round to nearest also for zero and infinite
// operands) leaves a single as it is, and a NaN as the conversion quiets it, as the x87 does:
// where the compiler sees such a zero as a constant (a coordinate the guest sets to 0), a widened
// single operand needs no rounding and so no test, the zero results of a plane's coordinates
// among them. Other operands, and other values of a constant, take round_to_single_of.
template <class V>
inline bool x87_widened_single(V v) {
    return !__builtin_islessgreater(static_cast<double>(static_cast<float>(v)), static_cast<double>(v));
}
// Whether v is the zero of the given sign.
template <class V>
inline bool x87_is_zero_of_sign(V v, bool negative) {
    return v == 0 && (__builtin_signbit(v) != 0) == negative;
}
template <bool Subtract, class Op, class A, class B>
inline double round_to_single_of_sum(Op op, A a, B b) {
    // (The argument of __builtin_constant_p is the bare operand: one with a call in it would be
    // taken for a side effect and answered no at once.)
    if (__builtin_constant_p(b) && x87_is_zero_of_sign(b, !Subtract) && x87_widened_single(a))
        return static_cast<float>(a);
    if (!Subtract && __builtin_constant_p(a) && x87_is_zero_of_sign(a, true) && x87_widened_single(b))
        return static_cast<float>(b);
    return round_to_single_of(op, a, b);
}

// round_to_single_of for a product. A factor the compiler sees as a constant zero (either sign)
// makes the product an exact zero, signed by both factors, for any finite other factor, and the
// NaN the x87 gives for a NaN or an infinity: each is what the conversion of the product to float
// gives, as the rare case of round_to_single_of returns it, so it is returned with no test (the
// zero products of a vector with a zero coordinate the guest sets, among them). Other factors
// take round_to_single_of.
template <class Op, class A, class B>
inline double round_to_single_of_product(Op op, A a, B b) {
    if (__builtin_constant_p(b) && b == 0) return static_cast<float>(op(a, b));
    if (__builtin_constant_p(a) && a == 0) return static_cast<float>(op(a, b));
    return round_to_single_of(op, a, b);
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

