#include "tests/title/math/math_fixture.h"

#include <cmath>
#include <vector>

#include "tests/support/guest_window.h"

namespace {
constexpr GuestVa kStackTop = 0x00300000;
const double kPi = 3.14159265358979323846;

void k(GuestVa va, double v) { guest_store<float>(va, static_cast<float>(v)); }
}  // namespace

void math_fixture_write_constants() {
    test_guest_window();
    test_guest_clear(0x231000, 0x1000);
    k(0x2311D8, 0.0);  // zero
    k(0x2311C8, 1.0);  // one
    k(0x23120C, 0.5);
    k(0x2311E4, 1e-6);
    k(0x2311DC, 2.0);
    // square root refinement
    k(0x231288, 3.0);
    k(0x231290, 0.0625);
    k(0x23128C, 12.0);
    // angles: half turn, quarter turns, full turn, admissible range
    k(0x2311F0, kPi / 2);
    k(0x231218, -kPi / 2);
    k(0x23121C, kPi);
    k(0x231220, 2 * kPi);
    k(0x231224, -kPi);
    k(0x231250, -1.0e5);
    k(0x231254, 1.0e5);
    k(0x231388, -1.5);
    k(0x23138C, 1.5);
    // cosine and sine Taylor coefficients
    const double cc[6] = {-1.0 / 2, 1.0 / 24, -1.0 / 720, 1.0 / 40320, -1.0 / 3628800, 1.0 / 479001600};
    const GuestVa ca[6] = {0x23135C, 0x231360, 0x231364, 0x231368, 0x23136C, 0x231370};
    const double sc[6] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800, 1.0 / 6227020800.0};
    const GuestVa sa[6] = {0x231294, 0x231374, 0x231378, 0x23137C, 0x231380, 0x231384};
    for (int i = 0; i < 6; ++i) {
        k(ca[i], cc[i]);
        k(sa[i], sc[i]);
    }
    k(0x231228, -1.0);
    k(0x231270, 0.0);
    k(0x231280, 4.0);
    k(0x231390, 3.0);
    k(0x231394, 5.0);
    k(0x23139C, -0.99999);
    k(0x2313A0, 0.99999);
    guest_store<double>(0x2313A8, 1e-12);
    guest_store<double>(0x231278, 0.0);

    // Seed table: entry i holds the mantissa bits 8-22 of the square root of the middle of its interval.
    for (uint32_t i = 0; i < 8192; ++i) {
        uint32_t e = 126 + (i >> 12);
        float x = f32_from_bits((e << 23) | ((i & 0xFFF) << 11) | 0x400);
        uint32_t s = f32_bits(std::sqrt(x));
        store16(0x244E80 + 2 * i, static_cast<uint16_t>((s >> 8) & 0x7FFF));
    }
}

void MathTest::SetUp() {
    math_fixture_write_constants();
    test_guest_clear(kRecA, 0x1000);
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = kPcDouble;
}

void MathTest::put_vec(GuestVa va, std::initializer_list<float> v) {
    for (float x : v) {
        guest_store<float>(va, x);
        va += 4;
    }
}

uint32_t MathTest::call_guest(GuestVa va, std::initializer_list<uint32_t> args) {
    const uint32_t esp0 = cpu.esp;
    std::vector<uint32_t> a(args);
    for (size_t i = a.size(); i-- > 0;) push32(a[i]);
    last_args_ = cpu.esp;
    push32(kTestReturn);
    GuestFn fn = dispatch_lookup(va);
    EXPECT_NE(fn, nullptr) << std::hex << va;
    if (!fn) return 0;
    const uint32_t ebp0 = cpu.ebp;
    fn();
    EXPECT_EQ(cpu.esp, last_args_) << "stack not balanced";
    EXPECT_EQ(cpu.ebp, ebp0) << "ebp not restored";
    cpu.esp = esp0;
    return cpu.eax;
}

double MathTest::call_guest_f(GuestVa va, std::initializer_list<uint32_t> args) {
    const uint32_t top0 = cpu.x87_top;
    call_guest(va, args);
    EXPECT_EQ(cpu.x87_top, (top0 - 1) & 7) << "one value expected on the x87 stack";
    double v = st(0);
    cpu.x87_top = top0;
    return v;
}

void MathTest::call_guest_v(GuestVa va, std::initializer_list<uint32_t> args) {
    const uint32_t top0 = cpu.x87_top;
    call_guest(va, args);
    EXPECT_EQ(cpu.x87_top, top0) << "x87 stack not balanced";
}
