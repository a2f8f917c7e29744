// The x87 helpers against the host CPU's own x87 unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_window.h"

namespace {

struct Ext80 {
    uint64_t mantissa;
    uint16_t se;
};

uint64_t bits_of(double d) { uint64_t u; std::memcpy(&u, &d, 8); return u; }
double from_bits(uint64_t u) { double d; std::memcpy(&d, &u, 8); return d; }

// Same value, or both NaN.
::testing::AssertionResult SameDouble(double expected, double actual) {
    if ((std::isnan(expected) && std::isnan(actual)) || bits_of(expected) == bits_of(actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << " (0x" << std::hex << bits_of(expected)
                                         << ") got " << actual << " (0x" << bits_of(actual) << ")";
}

double host_load80(Ext80 e) {
    unsigned char buf[10];
    std::memcpy(buf, &e.mantissa, 8);
    std::memcpy(buf + 8, &e.se, 2);
    double r;
    asm volatile("fldt %1\n\tfstpl %0" : "=m"(r) : "m"(buf));
    return r;
}

Ext80 host_store80(double x) {
    unsigned char buf[10];
    asm volatile("fldl %1\n\tfstpt %0" : "=m"(buf) : "m"(x));
    Ext80 e;
    std::memcpy(&e.mantissa, buf, 8);
    std::memcpy(&e.se, buf + 8, 2);
    return e;
}

// frndint, or fsqrt where `root`, under the given control word (exceptions masked).
double host_under_control(double x, uint16_t cw, bool root = false) {
    uint16_t old;
    double r;
    asm volatile("fnstcw %0" : "=m"(old));
    if (root)
        asm volatile("fldcw %1\n\tfldl %2\n\tfsqrt\n\tfstpl %0\n\tfldcw %3" : "=m"(r) : "m"(cw), "m"(x), "m"(old));
    else
        asm volatile("fldcw %1\n\tfldl %2\n\tfrndint\n\tfstpl %0\n\tfldcw %3" : "=m"(r) : "m"(cw), "m"(x), "m"(old));
    return r;
}
double host_frndint(double x, uint16_t cw) { return host_under_control(x, cw); }
double host_fsqrt(double x, uint16_t cw) { return host_under_control(x, cw, true); }

double host_fscale(double a, double b) {
    double r;
    asm volatile("fldl %2\n\tfldl %1\n\tfscale\n\tfstpl %0\n\tfstp %%st(0)" : "=m"(r) : "m"(a), "m"(b));
    return r;
}

uint16_t host_fxam(double x) {
    uint16_t sw;
    asm volatile("fldl %1\n\tfxam\n\tfnstsw %0\n\tfstp %%st(0)" : "=m"(sw) : "m"(x));
    return sw & 0x4700;
}

// a op b under the control word cw.
double host_op(double a, double b, char op, uint16_t cw) {
    uint16_t old;
    double r;
    asm volatile("fnstcw %0" : "=m"(old));
    asm volatile("fldcw %0" : : "m"(cw));
    switch (op) {
        case '+': asm volatile("fldl %1\n\tfaddl %2\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b)); break;
        case '-': asm volatile("fldl %1\n\tfsubl %2\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b)); break;
        case '*': asm volatile("fldl %1\n\tfmull %2\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b)); break;
        default: asm volatile("fldl %1\n\tfdivl %2\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b)); break;
    }
    asm volatile("fldcw %0" : : "m"(old));
    return r;
}
// a op b with the precision control at single (control word 0x007F).
double host_single(double a, double b, char op) { return host_op(a, b, op, 0x007F); }

double host_fsin(double x) {
    double r;
    asm volatile("fldl %1\n\tfsin\n\tfstpl %0" : "=m"(r) : "m"(x));
    return r;
}

// fcomi and friends on the host with the condition bits preset: the status word (condition
// bits and TOP) and the arithmetic flags after the compare.
struct HostFlags {
    uint16_t status;
    uint32_t eflags;
};
enum class Fcomi { kFcomi, kFcomip, kFucomi, kFucomip };
HostFlags host_fcomi(Fcomi kind, double a, double b, uint16_t preset) {
    unsigned char env[28];
    asm volatile("fninit\n\tfldl %1\n\tfldl %2\n\tfnstenv %0" : "=m"(env) : "m"(b), "m"(a));
    uint16_t sw;
    std::memcpy(&sw, env + 4, 2);
    sw = static_cast<uint16_t>((sw & ~0x4700) | preset);
    std::memcpy(env + 4, &sw, 2);
    uint64_t flags = 0;
    switch (kind) {
        case Fcomi::kFcomi: asm volatile("fldenv %2\n\tfcomi %%st(1), %%st\n\tpushfq\n\tpopq %1\n\tfnstsw %0\n\tfstp %%st(0)" : "=m"(sw), "=r"(flags) : "m"(env)); break;
        case Fcomi::kFcomip: asm volatile("fldenv %2\n\tfcomip %%st(1), %%st\n\tpushfq\n\tpopq %1\n\tfnstsw %0" : "=m"(sw), "=r"(flags) : "m"(env)); break;
        case Fcomi::kFucomi: asm volatile("fldenv %2\n\tfucomi %%st(1), %%st\n\tpushfq\n\tpopq %1\n\tfnstsw %0\n\tfstp %%st(0)" : "=m"(sw), "=r"(flags) : "m"(env)); break;
        case Fcomi::kFucomip: asm volatile("fldenv %2\n\tfucomip %%st(1), %%st\n\tpushfq\n\tpopq %1\n\tfnstsw %0" : "=m"(sw), "=r"(flags) : "m"(env)); break;
    }
    asm volatile("fninit");
    return {sw, static_cast<uint32_t>(flags)};
}

// fprem of a by b on the host: the remainder and the status word.
double host_fprem(double a, double b, uint16_t* status) {
    double r;
    asm volatile("fninit\n\tfldl %3\n\tfldl %2\n\tfprem\n\tfnstsw %1\n\tfstpl %0\n\tfninit"
                 : "=m"(r), "=m"(*status) : "m"(a), "m"(b));
    return r;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kSNaN = std::numeric_limits<double>::signaling_NaN();
const double kDenorm = 4.9406564584124654e-324;

}  // namespace

TEST(X87Extended, LoadMatchesHost) {
    const Ext80 cases[] = {
        {0x8000000000000000ull, 0x3FFF},  // 1.0
        {0xC000000000000000ull, 0xBFFF},  // -1.5
        {0xFFFFFFFFFFFFFFFFull, 0x3FFF},  // rounds up to 2.0
        {0x8000000000000400ull, 0x3FFF},  // tie, even stays
        {0x8000000000000C00ull, 0x3FFF},  // tie, odd rounds up
        {0x8000000000000401ull, 0x4000},  // just above a tie
        {0x8000000000000000ull, 0x7FFF},  // infinity
        {0x8000000000000000ull, 0xFFFF},  // -infinity
        {0xC000000000000001ull, 0x7FFF},  // NaN
        {0x0000000000000000ull, 0x0000},  // zero
        {0x0000000000000000ull, 0x8000},  // -zero
        {0x8000000000000000ull, 0x7000},  // beyond double: infinity
        {0x8000000000000000ull, 0x0001},  // far below double: zero
        {0x8000000000000000ull, 0x3C01},  // smallest normal double
    };
    for (const Ext80& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mantissa << " " << c.se);
        EXPECT_TRUE(SameDouble(host_load80(c), x87_load_extended(c.mantissa, c.se)));
    }
}

TEST(X87Extended, StoreMatchesHost) {
    const double cases[] = {1.0, -0.0, 0.0, -1.5, 3.141592653589793, 1e300, -1e-300, kDenorm, -2.2250738585072014e-308,
                            kInf, -kInf, kNaN, -kNaN, kSNaN, from_bits(0x7FF0000000000123ull), 123456789.0};
    for (double x : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << bits_of(x));
        Ext80 host = host_store80(x);
        uint64_t m = 0;
        uint16_t se = x87_store_extended(x, &m);
        EXPECT_EQ(host.mantissa, m);
        EXPECT_EQ(host.se, se);
        if (!std::isnan(x)) {
            EXPECT_TRUE(SameDouble(x, x87_load_extended(m, se)));  // round trip
        }
    }
}

TEST(X87Frndint, EveryRoundingModeMatchesHost) {
    const double cases[] = {2.5, 3.5, -2.5, -3.5, 0.5, -0.5, -0.4, 0.4, 1.5, -1.5, 0.49999999999999994,
                            4503599627370495.5, -4503599627370495.5, 1e300, -0.0, 0.0, kDenorm, -kDenorm,
                            kInf, -kInf, kNaN, 7.0};
    for (uint16_t rc = 0; rc < 4; ++rc) {
        uint16_t cw = static_cast<uint16_t>(0x037F | (rc << 10));
        for (double x : cases) {
            SCOPED_TRACE(::testing::Message() << "rc " << rc << " x " << x);
            EXPECT_TRUE(SameDouble(host_frndint(x, cw), x87_frndint(x, cw)));
        }
    }
}

TEST(X87Fscale, MatchesHost) {
    const double cases[][2] = {{1, 5000},      {1, -5000},   {0, kInf},     {-0.0, kInf},  {3, kInf},
                               {-3, kInf},     {kInf, -kInf}, {3, -kInf},   {-3, -kInf},   {1, 2.9},
                               {1, -2.9},      {1.5, 1023},  {1.5, 1024},   {1, -1074},    {1, -1075},
                               {kNaN, 1},      {1, kNaN},    {kDenorm, 60}, {-0.75, -3.5}, {2, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c[0] << " scaled by " << c[1]);
        EXPECT_TRUE(SameDouble(host_fscale(c[0], c[1]), x87_fscale(c[0], c[1])));
    }
}

TEST(X87Fxam, MatchesHost) {
    const double cases[] = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, -kNaN, kDenorm, -kDenorm, 1e308};
    for (double x : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << bits_of(x));
        EXPECT_EQ(host_fxam(x), x87_fxam(x));
    }
    EXPECT_EQ(x87_fxam(-0.0), 0x4200);
    EXPECT_EQ(x87_fxam(-kInf), 0x0700);
}

TEST(X87RoundToSingle, MatchesHostPrecisionControl) {
    // Single-precision operands: the host double result is exact or correctly rounded, so one
    // more rounding to 24 bits equals the x87 result under single precision.
    const float v[] = {1.0f, 3.0f, 0.1f, 1e20f, 1e-20f, 3.4e38f, 1.17549435e-38f, 16777215.0f, 1e-30f, 7.0f, -2.5f, 1.0000001f};
    for (float a : v)
        for (float b : v)
            for (char op : {'+', '-', '*', '/'}) {
                double exact = op == '+' ? double(a) + b : op == '-' ? double(a) - b : op == '*' ? double(a) * b : double(a) / b;
                SCOPED_TRACE(::testing::Message() << a << op << b);
                EXPECT_TRUE(SameDouble(host_single(a, b, op), round_to_single(exact)));
            }
    // Beyond the single range the magnitude is kept with a 24-bit significand.
    double tiny = round_to_single(1e-40);
    EXPECT_NEAR(tiny, 1e-40, 1e-46);
    int e = 0;
    double m = std::frexp(tiny, &e);
    EXPECT_EQ(m, static_cast<double>(static_cast<float>(m)));  // 24-bit significand, not a single denormal
    EXPECT_NE(tiny, static_cast<double>(static_cast<float>(1e-40)));
    EXPECT_TRUE(std::isfinite(round_to_single(1e39)));
}

// Values of any double exponent, rounded alone (x * 1 on the host under single precision): the
// edges of the single range, where the inline test hands over to the wide rounding, are where
// a wrong bound shows.
TEST(X87RoundToSingle, MatchesHostAtTheEdgesOfTheSingleRange) {
    const double flt_min = 0x1p-126, ulp_below = 0x1p-150;
    std::vector<double> cases = {0.0, -0.0, kInf, -kInf, flt_min, flt_min - ulp_below, flt_min - ulp_below / 2,
                                 flt_min - ulp_below * 1.5, flt_min - ulp_below / 4, flt_min + ulp_below,
                                 0x1p-125 - ulp_below / 2, 0x1p-127, 0x1.fffffep127, 0x1.ffffffp127,
                                 0x1.fffffe8p127, 0x1.fffffefp127, 0x1p128, 0x1p-149, 0x1p-150, 1e-300, 1e300};
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Exponents from 2^-140 to 2^140, random significands, both signs.
        const uint64_t e = 1023 - 140 + rng() % 281;
        cases.push_back(from_bits((rng() & (1ull << 63)) | e << 52 | (rng() & 0xFFFFFFFFFFFFFull)));
    }
    for (double x : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        EXPECT_TRUE(SameDouble(host_single(x, 1.0, '*'), round_to_single(x)));
    }
}

// The wide rounding works on the double's bits: double denormals (scaled up and back), the carry
// of a rounding into the exponent up to infinity past the largest double, ties at the cut, and
// NaN and infinity. Each against the host under single precision.
TEST(X87RoundToSingle, MatchesHostAcrossTheDoubleRange) {
    std::vector<double> cases = {0x1p-1074, -0x1p-1074, 0x1.8p-1050, 0x1.fffffffffffffp-1023, 0x1p-1022,
                                 0x1.fffffffffffffp1023, -0x1.fffffffffffffp1023, 0x1.fffffe8p1023,
                                 0x1.fffffdp1023, 0x1.0000018p0, 0x1.0000028p0, 0x1.00000080000001p0,
                                 -kNaN, kNaN};
    std::mt19937_64 rng(11);
    const uint64_t exponents[] = {0, 1, 2, 0x7FD, 0x7FE, 0x7FF};
    for (int i = 0; i < 6000; ++i) {
        const uint64_t e = i % 2 ? exponents[i / 2 % 6] : rng() % 0x800;
        uint64_t f = rng() & 0xFFFFFFFFFFFFFull;
        if (i % 3 == 0) f = (f & ~0x1FFFFFFFull) | 0x10000000;  // a tie at the 24th bit
        cases.push_back(from_bits((rng() & (1ull << 63)) | e << 52 | f));
    }
    for (double x : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        EXPECT_TRUE(SameDouble(host_single(x, 1.0, '*'), round_to_single(x)));
        EXPECT_TRUE(SameDouble(host_single(x, 1.0, '*'), round_to_single_wide(x)));
    }
}

// The translated operations under single precision where the float result is zero: an exact zero
// (x - x, 0 * y, 0 / y, 1 / inf) with its sign, and an exact result too small for a float, which
// keeps its magnitude instead. Float operands (which the compiler may turn into float arithmetic)
// and double ones.
struct ZeroCase {
    double a, b;
    char op;
};
static double single_op_of_floats(float a, float b, char op) {
    return op == '+' ? x87_add(a, b) : op == '-' ? x87_sub(a, b) : op == '*' ? x87_mul(a, b) : x87_div(a, b);
}
static double single_op_of_doubles(double a, double b, char op) {
    return op == '+' ? x87_add(a, b) : op == '-' ? x87_sub(a, b) : op == '*' ? x87_mul(a, b) : x87_div(a, b);
}
TEST(X87RoundToSingle, ZeroResultsAndUnderflowsMatchHost) {
    guest_cpu_reset();
    cpu.x87_control = 0x007F;
    const ZeroCase floats[] = {
        {1.5, -1.5, '+'}, {-0.0, -0.0, '+'}, {0.0, -0.0, '+'}, {-0.0, 0.0, '+'}, {0x1p-149, -0x1p-149, '+'},
        {2.5, 2.5, '-'}, {-0.0, 0.0, '-'}, {0.0, 0.0, '-'}, {-0.0, -0.0, '-'}, {0x1p-148, 0x1p-149, '-'},
        {0.0, -3.0, '*'}, {-0.0, -0.0, '*'}, {-7.0, 0.0, '*'}, {0.0, kInf, '*'}, {1e-30, 1e-30, '*'},
        {-1e-30, 1e-30, '*'}, {0x1p-149, 0x1p-10, '*'}, {0x1p-149, 0.5, '*'},
        {0.0, 5.0, '/'}, {-0.0, 5.0, '/'}, {0.0, -5.0, '/'}, {1.0, kInf, '/'}, {-1.0, kInf, '/'},
        {0.0, 0.0, '/'}, {1e-30, 1e30, '/'}, {0x1p-149, 4.0, '/'}, {-0x1p-149, 0x1p100, '/'},
    };
    for (const ZeroCase& c : floats) {
        const float a = static_cast<float>(c.a), b = static_cast<float>(c.b);
        SCOPED_TRACE(::testing::Message() << std::hexfloat << a << c.op << b);
        EXPECT_TRUE(SameDouble(host_single(a, b, c.op), single_op_of_floats(a, b, c.op)));
    }
    const ZeroCase doubles[] = {
        {1e-300, -1e-300, '+'}, {1e-300, 0.0, '+'}, {0x1p-1074, -0x1p-1074, '+'}, {-0x1p-1074, -0.0, '+'},
        {1e-300, 1e-300, '-'}, {1e-300, 2e-300, '-'}, {0.1, 0.1, '-'},
        {1e-200, 1e-200, '*'}, {-1e-200, 1e-200, '*'}, {1e-160, 1e-160, '*'}, {-0.0, 1e-300, '*'},
        {1e-300, 1e10, '/'}, {-0.0, 1e-300, '/'}, {3.0, -kInf, '/'},
    };
    for (const ZeroCase& c : doubles) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.a << c.op << c.b);
        EXPECT_TRUE(SameDouble(host_single(c.a, c.b, c.op), single_op_of_doubles(c.a, c.b, c.op)));
    }
}

// A sum or difference with a constant zero: the zeros that leave the other operand as it is
// (x - +0, x + -0, -0 + x), which take a single without a test, and the others (x + +0, x - -0,
// +0 + x), against the host under single precision, over singles (zeros, denormals, the ends of
// the range, NaN and infinity) given as floats and as doubles, and doubles that are no single.
static double minus_plus_zero(float x) { return x87_sub(x, 0.0f); }
static double plus_minus_zero(float x) { return x87_add(x, -0.0f); }
static double minus_zero_plus(float x) { return x87_add(-0.0f, x); }
static double plus_plus_zero(float x) { return x87_add(x, 0.0f); }
static double minus_minus_zero(float x) { return x87_sub(x, -0.0f); }
static double plus_zero_plus(float x) { return x87_add(0.0f, x); }
static double minus_plus_zero_d(double x) { return x87_sub(x, 0.0); }
static double plus_minus_zero_d(double x) { return x87_add(x, -0.0); }
static double minus_zero_plus_d(double x) { return x87_add(-0.0, x); }
TEST(X87RoundToSingle, SumsWithAConstantZeroMatchHost) {
    guest_cpu_reset();
    cpu.x87_control = 0x007F;
    const float singles[] = {0.0f, -0.0f, 1.5f, -3.25f, 0x1p-149f, -0x1p-149f, 0x1.fffffcp-127f, 0x1p-126f,
                             0x1.000002p-126f, 0x1.fffffep127f, -0x1.fffffep127f, 16777215.0f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    for (float x : singles) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        EXPECT_TRUE(SameDouble(host_single(x, 0.0, '-'), minus_plus_zero(x)));
        EXPECT_TRUE(SameDouble(host_single(x, -0.0, '+'), plus_minus_zero(x)));
        EXPECT_TRUE(SameDouble(host_single(-0.0, x, '+'), minus_zero_plus(x)));
        EXPECT_TRUE(SameDouble(host_single(x, 0.0, '+'), plus_plus_zero(x)));
        EXPECT_TRUE(SameDouble(host_single(x, -0.0, '-'), minus_minus_zero(x)));
        EXPECT_TRUE(SameDouble(host_single(0.0, x, '+'), plus_zero_plus(x)));
        EXPECT_TRUE(SameDouble(host_single(x, 0.0, '-'), minus_plus_zero_d(x)));
        EXPECT_TRUE(SameDouble(host_single(x, -0.0, '+'), plus_minus_zero_d(x)));
        EXPECT_TRUE(SameDouble(host_single(-0.0, x, '+'), minus_zero_plus_d(x)));
    }
    // Doubles of more than 24 significant bits, or beyond the single range: rounded as ever.
    const double others[] = {1.0 + 0x1p-40, -0.1, 1e-50, -1e-300, 1e300, 0x1.fffffffp127, 0x1p-1074};
    for (double x : others) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        EXPECT_TRUE(SameDouble(host_single(x, 0.0, '-'), minus_plus_zero_d(x)));
        EXPECT_TRUE(SameDouble(host_single(x, -0.0, '+'), plus_minus_zero_d(x)));
        EXPECT_TRUE(SameDouble(host_single(-0.0, x, '+'), minus_zero_plus_d(x)));
    }
}

// A product with a constant zero factor of either sign, on either side: the zero signed by both
// factors, or the NaN a NaN or an infinity gives, against the host under single precision, over
// singles given as floats and as doubles, and doubles that are no single.
static double times_plus_zero(float x) { return x87_mul(x, 0.0f); }
static double times_minus_zero(float x) { return x87_mul(x, -0.0f); }
static double plus_zero_times(float x) { return x87_mul(0.0f, x); }
static double minus_zero_times(float x) { return x87_mul(-0.0f, x); }
static double times_plus_zero_d(double x) { return x87_mul(x, 0.0); }
static double minus_zero_times_d(double x) { return x87_mul(-0.0, x); }
TEST(X87RoundToSingle, ProductsWithAConstantZeroMatchHost) {
    guest_cpu_reset();
    cpu.x87_control = 0x007F;
    const double cases[] = {0.0, -0.0, 1.5, -3.25, 0x1p-149, -0x1p-149, 0x1p-126, 0x1.fffffep127, -0x1.fffffep127,
                            kInf, -kInf, kNaN, -kNaN, 1.0 + 0x1p-40, -1e-300, 1e300, 0x1p-1074};
    for (double x : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        EXPECT_TRUE(SameDouble(host_single(x, 0.0, '*'), times_plus_zero_d(x)));
        EXPECT_TRUE(SameDouble(host_single(-0.0, x, '*'), minus_zero_times_d(x)));
        const float f = static_cast<float>(x);
        if (static_cast<double>(f) != x && !std::isnan(x)) continue;
        EXPECT_TRUE(SameDouble(host_single(f, 0.0, '*'), times_plus_zero(f)));
        EXPECT_TRUE(SameDouble(host_single(f, -0.0, '*'), times_minus_zero(f)));
        EXPECT_TRUE(SameDouble(host_single(0.0, f, '*'), plus_zero_times(f)));
        EXPECT_TRUE(SameDouble(host_single(-0.0, f, '*'), minus_zero_times(f)));
    }
}

// fsqrt: the negative case (the default NaN, -0 excepted), NaN, the infinities and results beyond
// the single range, bit for bit under single and double precision. (Under single a NaN's payload
// is cut to a float's, as every rounding to single does: only payload-free NaNs there.)
static double sqrt_of_float(float x) { return x87_sqrt(x); }
TEST(X87Sqrt, MatchesHostUnderSingleAndDoublePrecision) {
    guest_cpu_reset();
    const double cases[] = {-1.0, -0x1p-1074, -1e300, -kInf, -0.0, 0.0, kInf, kNaN, -kNaN, 2.0, 0.25,
                            0x1p-1074, 1e-300, 0x1p-149, 1e300, 0x1.fffffep127, 3.0000001};
    for (uint16_t cw : {uint16_t{0x007F}, uint16_t{0x027F}}) {
        cpu.x87_control = cw;
        for (double x : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << cw << " " << std::hexfloat << x);
            EXPECT_EQ(bits_of(host_fsqrt(x, cw)), bits_of(x87_sqrt(x)));
            const float f = static_cast<float>(x);
            EXPECT_EQ(bits_of(host_fsqrt(f, cw)), bits_of(sqrt_of_float(f)));
        }
    }
    cpu.x87_control = 0x027F;
    for (double x : {kSNaN, from_bits(0xFFF0000000000123ull)}) EXPECT_EQ(bits_of(host_fsqrt(x, 0x027F)), bits_of(x87_sqrt(x)));
}

TEST(X87Trig, RangeRuleAndPiErrorFollowTheHost) {
    test_guest_window();
    guest_cpu_reset();
    EXPECT_EQ(x87_trig_range_check(9223372036854775808.0), 0);
    EXPECT_EQ(cpu.x87_status & 0x0400, 0x0400);
    EXPECT_EQ(x87_trig_range_check(-4611686018427387904.0), 1);
    EXPECT_EQ(cpu.x87_status & 0x0400, 0);

    // Near multiples of pi the x87's 66-bit pi shows; the corrected sine follows the host x87.
    for (double x : {3.141592653589793, 6.283185307179586, 1e10, 100.0, 0.5, -3.141592653589793, 1e15}) {
        SCOPED_TRACE(x);
        double host = host_fsin(x);
        EXPECT_NEAR(x87_fsin(x), host, std::fabs(host) * 1e-13 + 1e-300);
    }
    // ...and differs from the exact sine there.
    EXPECT_GT(std::fabs(x87_fsin(3.141592653589793) - std::sin(3.141592653589793)), 1e-6 * std::sin(3.141592653589793));
}

TEST(X87Fsave, ImageMatchesHostAndRestores) {
    test_guest_window();
    guest_cpu_reset();
    const double a = 1.25, b = -3e100, c = kInf;
    unsigned char host[108];
    asm volatile("fninit\n\tfldl %1\n\tfldl %2\n\tfldl %3\n\tfnsave %0\n\tfninit"
                 : "=m"(host) : "m"(c), "m"(b), "m"(a));
    fninit();
    fld(c);
    fld(b);
    fld(a);
    const GuestVa va = 0x200000;
    x87_fsave(va, 0);
    EXPECT_EQ(0, std::memcmp(host, guest_ptr(va), 2));          // control word
    EXPECT_EQ(0, std::memcmp(host + 4, guest_ptr(va + 4), 2));  // status word with TOP
    EXPECT_EQ(0, std::memcmp(host + 28, guest_ptr(va + 28), 30));
    EXPECT_EQ(cpu.x87_control, 0x037F);
    EXPECT_EQ(cpu.x87_top, 0u);

    // 16-bit form: round trip of top, condition bits and registers.
    guest_cpu_reset();
    cpu.x87_control = 0x0C7F;
    fld(2.0);
    fld(-0.0);
    fld(kNaN);
    x87_compare(1.0, kNaN);
    const uint32_t top = cpu.x87_top;
    x87_fsave(va, 1);
    EXPECT_EQ(cpu.x87_control, 0x037F);
    fld(99.0);
    x87_frstor(va, 1);
    EXPECT_EQ(cpu.x87_top, top);
    EXPECT_EQ(cpu.x87_status, 0x4500);
    EXPECT_EQ(cpu.x87_compare_result, 2);
    EXPECT_EQ(cpu.x87_control, 0x0C7F);
    EXPECT_TRUE(std::isnan(st(0)));
    EXPECT_TRUE(SameDouble(-0.0, st(1)));
    EXPECT_EQ(st(2), 2.0);
}

// The register file as the guest sees it after pushes, pops, exchanges and FNINIT: the FSAVE
// image (TOP in the status word, all eight registers in stack order, popped values included)
// against the host's. Both start from eight known registers and an FNINIT, so no register
// holds anything left over.
struct StackCase {
    const char* name;
    void (*host)(unsigned char* image, const double* v);
    void (*guest)(const double* v);
};

#define HOST_STACK_CASE(ops)                                                                    \
    [](unsigned char* image, const double* v) {                                                \
        asm volatile("fninit\n\t"                                                              \
                     "fldl 64(%1)\n\tfldl 72(%1)\n\tfldl 80(%1)\n\tfldl 88(%1)\n\t"          \
                     "fldl 96(%1)\n\tfldl 104(%1)\n\tfldl 112(%1)\n\tfldl 120(%1)\n\t"       \
                     "fninit\n\t" ops "\n\tfnsave %0\n\tfninit"                                \
                     : "=m"(*reinterpret_cast<unsigned char(*)[108]>(image))                   \
                     : "r"(v), "m"(*reinterpret_cast<const double(*)[16]>(v)));                \
    }

// Runs each case on the host and the guest from the same start and compares the FSAVE images.
template <size_t N>
void expect_register_files_match(const StackCase (&cases)[N], const double* v) {
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char host[108];
        c.host(host, v);
        guest_cpu_reset();
        for (int i = 8; i < 16; ++i) fld(v[i]);
        fninit();
        c.guest(v);
        const GuestVa va = 0x200000;
        x87_fsave(va, 0);
        EXPECT_EQ(0, std::memcmp(host + 4, guest_ptr(va + 4), 2));    // status word with TOP
        EXPECT_EQ(0, std::memcmp(host + 28, guest_ptr(va + 28), 80));  // st(0)..st(7)
    }
}

TEST(X87Stack, RegisterFileMatchesHostAfterPushesAndPops) {
    test_guest_window();
    const double v[16] = {1.5, -2.25, 3e100, -0.0, kInf, 6.0, 7.125, -8e-300,
                          11, 12, 13, 14, 15, 16, 17, 18};
    const StackCase cases[] = {
        {"push three, pop two: the popped values stay below TOP",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfldl 16(%1)\n\tfstp %%st(0)\n\tfstp %%st(0)"),
         [](const double* v) { fld(v[0]); fld(v[1]); fld(v[2]); fpop(); fpop(); }},
        {"exchange, then store into st(1) and pop",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfldl 16(%1)\n\tfxch %%st(2)\n\tfstp %%st(1)"),
         [](const double* v) { fld(v[0]); fld(v[1]); fld(v[2]); fxch(2); fstp_st(1); }},
        {"eight pushes and eight pops wrap TOP around",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfldl 16(%1)\n\tfldl 24(%1)\n\tfldl 32(%1)\n\t"
                         "fldl 40(%1)\n\tfldl 48(%1)\n\tfldl 56(%1)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
                         "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
                         "fstp %%st(0)\n\tfldl 16(%1)"),
         [](const double* v) {
             for (int i = 0; i < 8; ++i) fld(v[i]);
             for (int i = 0; i < 8; ++i) fpop();
             fld(v[2]);
         }},
        {"FNINIT in mid-stack keeps every register's value",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfninit\n\tfldl 16(%1)"),
         [](const double* v) { fld(v[0]); fld(v[1]); fninit(); fld(v[2]); }},
    };
    expect_register_files_match(cases, v);
}

// The same for the steps of a routine, which keep their values in host registers (Routine): the
// register file after the routine has written them back is the x87's, also where it works on
// values pushed before it, pops below where it started, calls a routine or runs FNINIT.
constexpr GuestVa kStretchCallee = 0x0A0100;

// Steps compiled as a routine is, as one function: only then does the compiler know the depth at
// each step and keep the values in host registers (elsewhere every step works on the file).
#define ROUTINE_STEPS __attribute__((flatten))

// On data the compiler cannot see.
bool g_long_path;
int g_passes;
[[gnu::noinline]] ROUTINE_STEPS void steps_after_a_join(const double* v) {
    guest::Routine x;
    x.fld(v[0]);
    if (g_long_path) {
        x.fld(v[1]);
        x.fld(v[2]);
    } else {
        x.fld(v[3]);
    }
    x.fld(v[5]);
    x.faddp(2);
    x.fxch(1);
    x.sync();
}
[[gnu::noinline]] ROUTINE_STEPS void steps_of_a_loop(const double* v) {
    guest::Routine x;
    for (int i = 0; i < g_passes; ++i) x.fld(v[i]);
    x.faddp(1);
    x.fld(v[5]);
    x.fmulp(1);
    x.fld(v[4]);
    x.sync();
}

TEST(RoutineSteps, RegisterFileMatchesHost) {
    test_guest_window();
    const double v[16] = {1.5, -2.25, 3e100, -0.0, kInf, 6.0, 7.125, -8e-300,
                          11, 12, 13, 14, 15, 16, 17, 18};
    // The callee adds st(0) and st(1) of what it is handed and pushes the sum.
    dispatch_replace(kStretchCallee, [] {
        fld(st(0));
        fadd(st(2));
        ret();
    });
    const StackCase cases[] = {
        {"pushes and pops: the popped values reach their registers",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfldl 16(%1)\n\tfstp %%st(0)\n\tfstp %%st(0)"),
         [](const double* v) ROUTINE_STEPS {
             guest::Routine x;
             x.fld(v[0]);
             x.fld(v[1]);
             x.fld(v[2]);
             x.fpop();
             x.fpop();
             x.sync();
         }},
        {"a value pushed before is exchanged, added into and stored over",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfxch %%st(1)\n\tfaddp %%st, %%st(1)\n\t"
                         "fldl 16(%1)\n\tfstp %%st(1)\n\tfldl 24(%1)"),
         [](const double* v) ROUTINE_STEPS {
             fld(v[0]);
             guest::Routine x;
             x.fld(v[1]);
             x.fxch(1);
             x.faddp(1);
             x.fld(v[2]);
             x.fstp_st(1);
             x.fld(v[3]);
             x.sync();
         }},
        {"pops below where the routine started, then pushes",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
                         "fldl 16(%1)\n\tfldl 24(%1)\n\tfstp %%st(0)"),
         [](const double* v) ROUTINE_STEPS {
             fld(v[0]);
             fld(v[1]);
             guest::Routine x;
             x.fpop();
             x.fpop();
             x.fld(v[2]);
             x.fld(v[3]);
             x.fpop();
             x.sync();
         }},
        {"a call sees the values pushed and its own push is used after it",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfld %%st(0)\n\tfadd %%st(2), %%st\n\t"
                         "faddp %%st, %%st(1)"),
         [](const double* v) ROUTINE_STEPS {
             cpu.esp = 0x180000;
             guest::Routine x;
             x.fld(v[0]);
             x.fld(v[1]);
             x.call(kStretchCallee, 0x0A0010);
             x.faddp(1);
             x.sync();
         }},
        {"FNINIT keeps every register's value", HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfninit\n\tfldl 16(%1)"),
         [](const double* v) ROUTINE_STEPS {
             guest::Routine x;
             x.fld(v[0]);
             x.fld(v[1]);
             x.fninit();
             x.fld(v[2]);
             x.sync();
         }},
        // Where paths of different depths join, or a loop changes the depth, the compiler cannot
        // tell the depth and the routine writes itself back before the next step.
        {"the longer of two paths joins the steps after it",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfldl 16(%1)\n\tfldl 40(%1)\n\tfaddp %%st, %%st(2)\n\t"
                         "fxch %%st(1)"),
         [](const double* v) {
             g_long_path = true;
             steps_after_a_join(v);
         }},
        {"the shorter of two paths joins the steps after it",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 24(%1)\n\tfldl 40(%1)\n\tfaddp %%st, %%st(2)\n\tfxch %%st(1)"),
         [](const double* v) {
             g_long_path = false;
             steps_after_a_join(v);
         }},
        {"a loop that pushes on every pass",
         HOST_STACK_CASE("fldl (%1)\n\tfldl 8(%1)\n\tfaddp %%st, %%st(1)\n\tfldl 40(%1)\n\t"
                         "fmulp %%st, %%st(1)\n\tfldl 32(%1)"),
         [](const double* v) {
             g_passes = 2;
             steps_of_a_loop(v);
         }},
    };
    expect_register_files_match(cases, v);
}

// Inside a routine, the status word (fnstsw) carries the TOP of the values pushed so far.
struct StatusInside {
    uint32_t ax_top;
    double st0, st1;
};
ROUTINE_STEPS StatusInside status_word_inside_a_routine() {
    guest::Routine x;
    x.fld(2.0);
    x.fld(3.0);
    x.fnstsw_ax();
    const uint32_t ax_top = (cpu.eax >> 11) & 7;
    x.fpop();
    const StatusInside seen{ax_top, x.st(0), x.st(1)};
    x.sync();
    return seen;
}
TEST(RoutineSteps, StatusWordCarriesTheTopOfThePushes) {
    test_guest_window();
    guest_cpu_reset();
    fld(1.0);
    const StatusInside seen = status_word_inside_a_routine();
    EXPECT_EQ(seen.ax_top, 5u);
    EXPECT_EQ(seen.st0, 2.0);
    EXPECT_EQ(seen.st1, 1.0);
    EXPECT_EQ(cpu.x87_top, 6u);
    EXPECT_EQ(st(0), 2.0);
    EXPECT_EQ(st(7), 3.0);  // popped, still in its register
}

// call_inline: the callee's steps run on the caller's Routine while the table holds the callee,
// a fake runs on the register file instead, and the caller goes on with the same values either
// way, whatever count of values left behind it gave.
constexpr GuestVa kPushingRoutine = 0x0A0200;
void push_two_and_a_half_steps(guest::Routine& rt) {
    rt.fld(2.5);
    ret();
}
void push_two_and_a_half_routine() { guest::as_routine<push_two_and_a_half_steps>(); }

template <int32_t Leaves>
ROUTINE_STEPS void routine_around_inline_call() {
    guest::Routine x;
    x.fld(7.0);
    x.call_inline<push_two_and_a_half_routine, Leaves, push_two_and_a_half_steps>(kPushingRoutine, 0x0A0010);
    x.faddp(1);
    x.sync();
}

TEST(RoutineSteps, InlineCallsGoOnWithTheSameValuesEitherWay) {
    test_guest_window();
    for (bool fake : {false, true}) {
        SCOPED_TRACE(fake ? "a fake at the address" : "the routine at the address");
        if (fake)
            dispatch_replace(kPushingRoutine, [] {
                fld(2.5);
                ret();
            });
        else
            dispatch_replace(kPushingRoutine, push_two_and_a_half_routine);
        for (int leaves : {0, 1, 2}) {
            SCOPED_TRACE(leaves);
            guest_cpu_reset();
            cpu.esp = 0x180000;
            fld(1.0);
            if (leaves == 0) routine_around_inline_call<0>();
            if (leaves == 1) routine_around_inline_call<1>();
            if (leaves == 2) routine_around_inline_call<2>();
            EXPECT_EQ(cpu.esp, 0x180000u);  // the return address pushed, and popped by the callee
            EXPECT_EQ(x87_status_word() >> 11 & 7, 6u);
            EXPECT_EQ(st(0), 9.5);
            EXPECT_EQ(st(1), 1.0);
            EXPECT_EQ(st(7), 2.5);  // popped by faddp, still in its register
        }
    }
}

// A chain of steps held by a Routine, under single and under double precision: float loads,
// results inside the single range and results that leave it (the x87 keeps its wider exponent
// there, so the next steps work on a value no float holds, and a later step can bring it back
// into range), zeros, infinities and NaNs, on one held value and on two. Each intermediate goes
// to memory as a double (exact: 24-bit significands, exponents well inside the double's), and
// the host's x87 works the same chain out step by step under the same control word.
namespace {
constexpr GuestVa kChainIn = 0x210000, kChainOut = 0x210100;
enum ChainOperand : unsigned { kA, kB, kC, kD, kE, kF };
constexpr unsigned kChainStores = 8;
[[gnu::noinline]] ROUTINE_STEPS void single_chain() {
    using guest::loadf32;
    const auto in = [](unsigned n) { return kChainIn + 4 * n; };
    const auto out = [](unsigned n) { return kChainOut + 8 * n; };
    guest::Routine x;
    x.fld_f32(in(kA));
    x.fmul(loadf32(in(kB)));  // a b: both floats
    x.fst_f64(out(0));
    x.fadd(loadf32(in(kC)));  // + c, also after a result outside the range
    x.fst_f64(out(1));
    x.fld_f32(in(kD));
    x.fmul(loadf32(in(kE)));  // d e, held above the sum
    x.fst_f64(out(2));
    x.fsubp(1);               // (a b + c) - d e: two held values
    x.fst_f64(out(3));
    x.fdiv(loadf32(in(kF)));
    x.fst_f64(out(4));
    x.fchs();                 // exact, also outside the single range
    x.fld_f32(in(kE));
    x.fxch(1);
    x.fmul_to(1);             // -(...) / f times e, into st(1)
    x.fstp_st(0);
    x.fst_f64(out(5));
    x.fabs_();
    x.fsqrt();
    x.fst_f64(out(6));
    x.fld_st(0);
    x.fdivrp(1);              // the root over itself
    x.fstp_f64(out(7));
    x.sync();
}

// The chain's stores as the host's x87 gives them.
std::vector<double> host_chain(const float (&v)[6], uint16_t cw) {
    std::vector<double> s(kChainStores);
    s[0] = host_op(v[kA], v[kB], '*', cw);
    s[1] = host_op(s[0], v[kC], '+', cw);
    s[2] = host_op(v[kD], v[kE], '*', cw);
    s[3] = host_op(s[1], s[2], '-', cw);
    s[4] = host_op(s[3], v[kF], '/', cw);
    s[5] = host_op(-s[4], v[kE], '*', cw);
    s[6] = host_fsqrt(std::fabs(s[5]), cw);
    s[7] = host_op(s[6], s[6], '/', cw);
    return s;
}
}  // namespace

TEST(RoutineSteps, SingleChainsMatchHostInAndOutOfTheSingleRange) {
    test_guest_window();
    const float big = 0x1p100f, tiny = 0x1p-100f, fmax = 0x1.fffffep127f, fmin = 0x1p-126f, den = 0x1p-140f;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::array<float, 6>> cases = {
        {1.5f, 2.25f, 0.1f, 3.0f, 7.0f, 1.1f},      // inside the range throughout
        {big, big, 1.0f, 0.5f, 0.25f, big},          // a b overflows a float, / f brings it back
        {fmax, 2.0f, -fmax, fmax, 1.0f, 4.0f},       // just past the largest float, then inside again
        {tiny, tiny, 0.0f, tiny, tiny, tiny},        // underflows: both held values outside the range
        {tiny, tiny, 0.0f, 1.0f, 1.0f, tiny},        // one held value outside, one inside
        {fmin, 0.5f, 0.0f, 1.0f, 0.0f, 0.5f},        // into the single denormal range, kept normal
        {den, 1.0f, 0.0f, den, 0.5f, 0x1p-20f},      // a float denormal operand
        {fmin, 1.0f, -fmin, 0.0f, 1.0f, 1.0f},       // an exact zero, then 0 / 1 and the root of 0
        {-0.0f, 1.0f, -0.0f, 0.0f, 1.0f, -1.0f},     // signed zeros
        {inf, 1.0f, 1.0f, inf, 1.0f, 2.0f},          // inf - inf: the default NaN
        {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},        // 1 0 / ... then 1 / 0
        {2.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0.0f},        // divided by zero
        {nan, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},         // a NaN operand
        {1.0000001f, 1.0000001f, -1.0f, 0x1p-30f, 0x1p-30f, 0x1p-70f},  // cancellation into tiny
        {0x1p127f, 0x1p127f, 0x1p127f, 0x1p127f, 0x1p127f, 0x1p-127f},  // far beyond the largest float
    };
    std::mt19937 rng(5);
    std::uniform_int_distribution<uint32_t> exponent(64, 190), field(0, 0x7FFFFF), edge(0, 9);
    for (int i = 0; i < 4000; ++i) {
        std::array<float, 6> v;
        for (float& f : v) {
            // Mostly moderate exponents, now and then one near either end of the single range.
            const uint32_t e = edge(rng) == 0 ? (rng() % 2 ? 1 + rng() % 10 : 244 + rng() % 10) : exponent(rng);
            const uint32_t bits = (rng() & 0x80000000u) | e << 23 | field(rng);
            std::memcpy(&f, &bits, 4);
        }
        cases.push_back(v);
    }
    for (uint16_t cw : {uint16_t{0x007F}, uint16_t{0x027F}}) {
        for (const auto& c : cases) {
            float v[6];
            std::copy(c.begin(), c.end(), v);
            SCOPED_TRACE(::testing::Message() << std::hex << cw << std::hexfloat << " a " << v[0] << " b " << v[1]
                                              << " c " << v[2] << " d " << v[3] << " e " << v[4] << " f " << v[5]);
            for (unsigned n = 0; n < 6; ++n) store32(kChainIn + 4 * n, std::bit_cast<uint32_t>(v[n]));
            guest_cpu_reset();
            cpu.x87_control = cw;
            single_chain();
            const std::vector<double> host = host_chain(v, cw);
            for (unsigned n = 0; n < kChainStores; ++n) {
                SCOPED_TRACE(n);
                const double guest = loadf64(kChainOut + 8 * n);
                // NaNs: the payload the x87 and the host's float unit keep differ, so only NaN-ness.
                if (std::isnan(host[n]))
                    EXPECT_TRUE(std::isnan(guest));
                else
                    EXPECT_EQ(bits_of(host[n]), bits_of(guest));
            }
            EXPECT_EQ(cpu.x87_top, 0u);
        }
    }
}

// The compares into EFLAGS set ZF, PF and CF (and clear OF, SF, AF) and leave the condition bits
// of the status word as an earlier instruction left them.
TEST(X87Fcomi, FlagsAndStatusWordMatchHost) {
    const double pairs[][2] = {{1, 2}, {2, 1}, {1.5, 1.5}, {-0.0, 0.0}, {kNaN, 1}, {1, kNaN}, {kInf, -kInf}, {kDenorm, 0}};
    const uint16_t presets[] = {0x0000, 0x4500, 0x4700, 0x0200, 0x0100, 0x4000};
    const Fcomi kinds[] = {Fcomi::kFcomi, Fcomi::kFcomip, Fcomi::kFucomi, Fcomi::kFucomip};
    for (Fcomi kind : kinds) {
        for (const auto& p : pairs) {
            for (uint16_t preset : presets) {
                SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " a " << p[0] << " b "
                                                  << p[1] << " preset 0x" << std::hex << preset);
                const HostFlags host = host_fcomi(kind, p[0], p[1], preset);
                guest_cpu_reset();
                cpu.eflags = 0x8D7;  // OF SF ZF AF PF CF set beforehand, and bit 1
                fld(p[1]);
                fld(p[0]);
                cpu.x87_status = preset;
                switch (kind) {
                    case Fcomi::kFcomi: fcomi(1); break;
                    case Fcomi::kFcomip: fcomip(1); break;
                    case Fcomi::kFucomi: fucomi(1); break;
                    case Fcomi::kFucomip: fucomip(1); break;
                }
                EXPECT_EQ(x87_status_word(), host.status & 0x7F00);
                EXPECT_EQ(cpu.eflags & 0x8D5, host.eflags & 0x8D5);
            }
        }
    }
}

// fprem's C0, C3 and C1 are bits 2, 1 and 0 of the exact quotient, also beyond 2^53 where the
// quotient has no exact double.
TEST(X87Fprem, QuotientBitsAndRemainderMatchHost) {
    const double two63 = 9223372036854775808.0, two60 = 1152921504606846976.0;
    const double cases[][2] = {
        {7, 2},   {-7, 2},  {7, -2},         {5.5, 1.25},     {1, 3},           {12, 4},
        {two63, 1.5}, {two63, 3},  {two60 + 256, 7}, {-two60, 7},     {two63 * 1.75, 5.5}, {1e18, 0.3},
        {3.25, kInf}, {0.0, 2},  {-0.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c[0] << " fprem " << c[1]);
        uint16_t host_status = 0;
        const double host_r = host_fprem(c[0], c[1], &host_status);
        guest_cpu_reset();
        cpu.x87_status = 0;
        fld(c[1]);
        fld(c[0]);
        fprem();
        EXPECT_EQ(cpu.x87_status & 0x4700, host_status & 0x4700);
        EXPECT_TRUE(SameDouble(host_r, st(0)));
    }
}

TEST(X87Parity, LowByteOnly) {
    EXPECT_EQ(x86_parity_flag(0), 1u);
    EXPECT_EQ(x86_parity_flag(1), 0u);
    EXPECT_EQ(x86_parity_flag(3), 1u);
    EXPECT_EQ(x86_parity_flag(0x100), 1u);
    EXPECT_EQ(x86_parity_flag(0xFF), 1u);
    EXPECT_EQ(x86_parity_flag(0x7F), 0u);
}
