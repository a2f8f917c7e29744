#include "host/core/x87.h"

#include <cmath>
#include <cstring>

#include "host/core/translated.h"

double x87_load_extended(uint64_t mantissa, uint16_t sign_exponent) {
    int exponent = sign_exponent & 0x7FFF;
    bool negative = (sign_exponent & 0x8000) != 0;
    double v;
    if (exponent == 0x7FFF)
        v = (mantissa & 0x7FFFFFFFFFFFFFFFull) ? std::nan("") : INFINITY;
    else
        v = std::ldexp(static_cast<double>(mantissa), exponent - 16446);
    return negative ? -v : v;
}

uint16_t x87_store_extended(double x, uint64_t* mantissa) {
    uint64_t bits;
    std::memcpy(&bits, &x, 8);
    uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    if (std::isnan(x)) {
        // Integer bit and quiet bit set, payload kept.
        *mantissa = (bits | 0xFFF8000000000000ull) << 11;
        return sign | 0x7FFF;
    }
    if (std::isinf(x)) {
        *mantissa = 0x8000000000000000ull;
        return sign | 0x7FFF;
    }
    if (x == 0) {
        *mantissa = 0;
        return sign;
    }
    int e = 0;
    double m = std::frexp(std::fabs(x), &e);  // m in [0.5, 1): the integer bit lands on bit 63
    *mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    return static_cast<uint16_t>(sign | (e + 16382));
}

namespace {

void store_extended_at(GuestVa va, double x) {
    uint64_t m;
    uint16_t se = x87_store_extended(x, &m);
    store64(va, m);
    store16(va + 8, se);
}

double load_extended_at(GuestVa va) { return x87_load_extended(load64(va), load16(va + 8)); }

}  // namespace

void x87_fsave(GuestVa va, int operand_size_16) {
    const uint32_t env = operand_size_16 ? 14 : 28;
    for (uint32_t i = 0; i < env; ++i) store8(va + i, 0);
    store16(va, cpu.x87_control);
    store16(va + (operand_size_16 ? 2 : 4), x87_status_word());
    for (unsigned i = 0; i < 8; ++i) store_extended_at(va + env + 10 * i, st(i));
    // FNINIT: the register values stay where they are.
    cpu.x87_top = 0;
    cpu.x87_status = 0;
    cpu.x87_control = 0x037F;
    cpu.x87_compare_result = 0;
}

void x87_frstor(GuestVa va, int operand_size_16) {
    const uint32_t env = operand_size_16 ? 14 : 28;
    cpu.x87_control = load16(va);
    uint16_t status = load16(va + (operand_size_16 ? 2 : 4));
    cpu.x87_top = (status >> 11) & 7;
    cpu.x87_status = status & 0x4700;
    cpu.x87_compare_result = (status & 0x0400) ? 2 : (status & 0x4000) ? 0 : (status & 0x0100) ? -1 : 1;
    for (unsigned i = 0; i < 8; ++i) st(i) = load_extended_at(va + env + 10 * i);
}

double x87_frndint(double x, uint16_t control_word) {
    if (!std::isfinite(x)) return x;
    double r;
    switch ((control_word >> 10) & 3) {
        case 1: r = std::floor(x); break;
        case 2: r = std::ceil(x); break;
        case 3: r = std::trunc(x); break;
        default: {
            double c = std::floor(x);
            double f = x - c;
            r = (f > 0.5 || (f == 0.5 && std::fmod(c, 2.0) != 0)) ? c + 1 : c;
            break;
        }
    }
    return r == 0 ? std::copysign(0.0, x) : r;
}

double x87_fscale(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return a + b;
    if (std::isinf(b)) {
        if (b > 0) return a == 0 ? std::nan("") : std::copysign(INFINITY, a);
        return std::isinf(a) ? std::nan("") : std::copysign(0.0, a);
    }
    double t = std::trunc(b);
    int n = t > 4096 ? 4096 : t < -4096 ? -4096 : static_cast<int>(t);
    return std::scalbn(a, n);
}

uint32_t x87_fprem_quotient_bits(double a, double b) {
    if (!std::isfinite(a) || std::isnan(b) || b == 0) return 0;
    const double r = std::fmod(a, b);  // exact
    const double b8 = 8 * b;
    if (!std::isfinite(b8)) {
        // |a / b| < 8: the quotient itself is small and exact.
        return static_cast<uint32_t>(std::fabs(std::trunc((a - r) / b))) & 7;
    }
    // a mod 8b and a mod b are exact and differ by (q mod 8) b: the low bits without q itself.
    const double k = std::round((std::fmod(a, b8) - r) / b);
    return static_cast<uint32_t>(std::fabs(k)) & 7;
}

uint16_t x87_fxam(double x) {
    uint16_t c = std::isnan(x) ? 0x0100 : std::isinf(x) ? 0x0500 : x == 0 ? 0x4000 : 0x0400;
    return std::signbit(x) ? c | 0x0200 : c;
}

int x87_trig_range_check(double x) {
    if (std::isfinite(x) && std::fabs(x) >= 9223372036854775808.0) {
        cpu.x87_status |= 0x0400;
        return 0;
    }
    cpu.x87_status &= ~0x0400;
    return 1;
}

void x87_fsincos(double x, double* sine, double* cosine) {
    double s = std::sin(x), c = std::cos(x);
    if (std::isfinite(x) && std::fabs(x) > 0.7853981633974483) {
        // The x87 reduces by a 66-bit pi, so its result is that of the angle x + t. Angle
        // addition from the host's exact sin and cos gives that angle's values.
        double t = x * 1.2874146789751208e-21;
        if (std::fabs(t) < 1.4901161193847656e-8) {
            *sine = t * c + s;
            *cosine = c - t * s;
        } else {
            double h = std::sin(t / 2), k = 2 * h * h, u = std::sin(t);
            *sine = u * c - k * s + s;
            *cosine = c - (k * c + u * s);
        }
        return;
    }
    *sine = s;
    *cosine = c;
}

// Within a quarter turn (and for a NaN) the result is the host's own value, so the one asked for
// is worked out alone rather than both (the host's sin and cos give the same bits as its sincos).
double x87_fsin(double x) {
    if (!(std::fabs(x) > 0.7853981633974483)) return std::sin(x);
    double s, c;
    x87_fsincos(x, &s, &c);
    return s;
}

double x87_fcos(double x) {
    if (!(std::fabs(x) > 0.7853981633974483)) return std::cos(x);
    double s, c;
    x87_fsincos(x, &s, &c);
    return c;
}
