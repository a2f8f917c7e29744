/*
 * Runs the translated exponential on each input from a freshly prepared CPU state and compares the
 * result with std::exp. A check passes only if the value is close enough and the registers and x87
 * stack come back as expected. It overwrites the CPU state and guest memory at 0x7FFC00..0x7FFFFF.
 */
#include "host/core/self_check.h"

#include <cmath>
#include <cstdio>

#include "host/core/translated.h"

namespace {

// The large inputs straddle the limits of a double: exp(700) is finite, exp(740) overflows to
// infinity, exp(-740) is subnormal and exp(-1000) is zero.
constexpr double kInputs[] = {0,   -0.0, 1e-12, -1e-12, 0.5,   -0.5,  1,     -1,    10,    -10,
                              100, -100, 700,   -700,   740,   -740,  1000,  -1000, 30000, -30000};

// One run of the continuation on a prepared frame: st(0) = x with a sentinel in st(1).
double run_continuation(double x) {
    for (GuestVa a = 0x7FFC00; a < 0x800000; a += 4) store32(a, 0);
    cpu.esp = 0x7FFD00;
    store32(cpu.esp, 0x12345678);  // the return address the continuation pops
    set_ebp(0x800000);
    cpu.x87_top = 4;
    cpu.x87_regs[4] = x;
    cpu.x87_regs[5] = 123.25;
    cpu.x87_control = 0x037F;
    cpu.x87_status = 0;
    cpu.x87_compare_result = 0;
    cpu.ecx = 0x1234FF00;
    cpu.edx = 0;
    guest::x87_exp_continuation();
    return st(0);
}

}  // namespace

int runtime_self_check() {
    unsigned checks = 0;
    int failures = 0;
    for (double x : kInputs) {
        const double reference = std::exp(x);
        const double v = run_continuation(x);
        bool value_ok;
        if (std::isinf(reference))
            value_ok = std::isinf(v) && v > 0;
        else if (reference == 0)
            value_ok = v == 0;
        else
            value_ok = std::fabs(v - reference) <= std::fabs(reference) * 3e-13 + 5e-324;
        // The esp of 0x7FFD04 is the start value plus the popped return address. An unchanged top
        // and sentinel show that the result replaced x without disturbing st(1).
        const bool state_ok = cpu.x87_top == 4 && cpu.esp == 0x7FFD04 && cpu.ebp == 0x800000 &&
                              cpu.ebp_frame == 0x800000 && cpu.x87_regs[5] == 123.25 &&
                              cpu.x87_control == 0x037F;
        const bool pass = value_ok && state_ok;
        std::printf("[CRT CHECK] exp(%g) %s: %.17g expected %.17g top=%d esp=%08X\n", x, pass ? "PASS" : "FAIL",
                    v, reference, static_cast<int>(cpu.x87_top), cpu.esp);
        ++checks;
        if (!pass) ++failures;
    }
    std::printf("[CRT CHECK] %u checks, %d failures\n", checks, failures);
    return failures ? 1 : 0;
}
