/*
 * Runs two checks that print PASS or FAIL for each case, then a count, and return 1 when a case
 * failed. The first prepares guest registers and a stack by hand, runs the exponential
 * continuation and compares both its result and the registers it leaves. The second presses one
 * key at a time in the shared key state and compares what three successive stages make of it. The
 * first overwrites the global cpu and guest memory without restoring them, so it does not belong
 * in the middle of a running title.
 */
#include "app/self_check.h"

#include <cmath>
#include <cstdio>

#include "host/core/translated.h"
#include "host/devices/host_input.h"
#include "host/devices/key_state.h"
#include "host/devices/keymap.h"
#include "host/devices/usb_pad.h"
#include "title/console/crt/crt_names.h"

namespace {

// The large values reach the ends of a double: exp(700) is finite and exp(740) infinite, exp(-740)
// is subnormal and exp(-1000) is 0.
constexpr double kInputs[] = {0,   -0.0, 1e-12, -1e-12, 0.5,   -0.5,  1,     -1,    10,    -10,
                              100, -100, 700,   -700,   740,   -740,  1000,  -1000, 30000, -30000};

// One run of the continuation on a prepared frame: st(0) = x with a sentinel in st(1).
double run_continuation(double x) {
    // Clears the 1,024 bytes below 0x800000, where the stack pointer starts, so that no run sees
    // what the one before left.
    for (GuestVa a = 0x7FFC00; a < 0x800000; a += 4) store32(a, 0);
    cpu.esp = 0x7FFD00;
    store32(cpu.esp, 0x12345678);  // the return address the continuation pops
    set_ebp(0x800000);
    // With the top at 4, st(0) is x87_regs[4] and st(1) is x87_regs[5]. 123.25 is exact in binary,
    // so a plain comparison later shows whether that slot changed.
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
        // Infinity needs its own case because inf - inf is NaN, which fails every comparison. For
        // exp(-740) the relative tolerance rounds to 0, and 5e-324, the smallest subnormal, still
        // allows one step of difference.
        bool value_ok;
        if (std::isinf(reference))
            value_ok = std::isinf(v) && v > 0;
        else if (reference == 0)
            value_ok = v == 0;
        else
            value_ok = std::fabs(v - reference) <= std::fabs(reference) * 3e-13 + 5e-324;
        // The result replaces x, so the top stays 4, and popping the return address moves esp from
        // 0x7FFD00 to 0x7FFD04.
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

namespace {

// Whether the pressed key reached its control in the key map's state a, the host pad state b
// and the report r.
bool control_right(const KeyMapRow& row, const PadState& a, const PadState& b, const uint8_t* r) {
    switch (row.kind) {
    case KeyKind::Digital: {
        // The report holds the low byte first: r[2] = 0x10 and r[3] = 0x01 give 0x0110.
        uint16_t report_word = static_cast<uint16_t>(r[2] | r[3] << 8);
        return (a.buttons & row.value) && (b.buttons & row.value) && (report_word & row.value);
    }
    case KeyKind::Analog:
        return a.analog[row.value] == 255 && b.analog[row.value] == 255 && r[4 + row.value] == 255;
    case KeyKind::Axis: {
        int16_t d = a.axis[row.value];
        // Axes are 16-bit, low byte first, from byte 12 on: axis 3 is in bytes 18 and 19. Only the
        // direction is checked against the row; the later stages must then carry the same number.
        auto report_axis = static_cast<int16_t>(r[12 + 2 * row.value] | r[13 + 2 * row.value] << 8);
        return row.sign * d > 0 && b.axis[row.value] == d && report_axis == d;
    }
    }
    return false;
}

// Looks at the whole pad, so a control other than the pressed one that stays set fails the case
// too.
bool released(const PadState& a) {
    if (a.buttons) return false;
    for (uint8_t v : a.analog)
        if (v) return false;
    for (int16_t v : a.axis)
        if (v) return false;
    return true;
}

}  // namespace

int input_self_check() {
    // The physical ports are only listed; they do not count towards the result.
    pad_presence_refresh();
    for (unsigned long port = 0; port < 4; ++port)
        std::printf("[INPUT CHECK] physical XInput port %lu: %s\n", port,
                    pad_present(static_cast<uint32_t>(port)) ? "connected" : "not connected");
    unsigned checks = 0, failures = 0;
    for (const KeyMapRow& row : kKeyMapDefaults) {
        for (uint8_t key : {row.key, row.alt}) {
            // 0 means the row has no such key; a row with both keys gives two cases.
            if (!key) continue;
            key_state_clear();
            key_state_set(key, 1);
            PadState a, b;
            keymap_load_and_apply(&a);
            uint32_t rc = host_pad_state(0, &b);
            uint8_t r[kPadReportSize] = {};
            int len = pad_input_report(0, r, sizeof r);
            bool chain = rc == 0 && len == kPadReportSize && r[1] == kPadReportSize;
            bool right = control_right(row, a, b, r);
            key_state_clear();
            keymap_load_and_apply(&a);
            // The release is checked in the key map's state only; b and r still hold the values of
            // the press.
            bool pass = chain && right && released(a);
            std::printf("[INPUT CHECK] %s -> %s: %s\n", row.key_label, row.control_label, pass ? "PASS" : "FAIL");
            ++checks;
            if (!pass) ++failures;
        }
    }
    std::printf("[INPUT CHECK] %u checks, %u failures\n", checks, failures);
    return failures ? 1 : 0;
}
