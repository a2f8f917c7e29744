#include <cmath>

#include "tests/title/math/math_fixture.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(CosAccurate, 0x067A48)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(CosSinAccurate, 0x067EE0)
GUEST_EXTERN(CosSinFast, 0x067C68)
GUEST_EXTERN(SinAccurate, 0x068402)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(TanAccurate, 0x0687EE)
GUEST_EXTERN(TanFast, 0x068633)

namespace {
class TrigTest : public MathTest {
protected:
    double cosf_(float a) { return call_guest_f(gva::CosFast, {fw(a)}); }
    double sinf_(float a) { return call_guest_f(gva::SinFast, {fw(a)}); }
};

const float kPiF = float(M_PI);

TEST_F(TrigTest, ApproximatesSineAndCosineInEveryQuadrant) {
    for (float a : {-7.0f, -3.0f, -2.0f, -1.2f, -0.3f, 0.0f, 0.4f, 1.5f, 2.5f, 3.1f, 5.0f, 20.0f}) {
        EXPECT_NEAR(cosf_(a), std::cos(a), 1e-3) << a;
        EXPECT_NEAR(sinf_(a), std::sin(a), 1e-3) << a;
        EXPECT_NEAR(call_guest_f(gva::CosAccurate, {fw(a)}), std::cos(a), 2e-6) << a;
        EXPECT_NEAR(call_guest_f(gva::SinAccurate, {fw(a)}), std::sin(a), 2e-6) << a;
        for (GuestVa fn : {gva::CosSinFast, gva::CosSinAccurate}) {
            call_guest_v(fn, {fw(a), kRecOut, kRecOut2});
            EXPECT_NEAR(f(kRecOut), std::cos(a), 1e-3) << a;
            EXPECT_NEAR(f(kRecOut2), std::sin(a), 1e-3) << a;
        }
    }
}

TEST_F(TrigTest, NanInfiniteAndInadmissibleAnglesActAsZero) {
    set_k(0x2311C8, 2.0f);  // c0 comes from the title constants
    for (float a : {std::nanf(""), INFINITY, -INFINITY, std::nextafter(1.0e5f, 2e5f), std::nextafter(-1.0e5f, -2e5f)}) {
        EXPECT_EQ(cosf_(a), 2.0) << a;
        EXPECT_EQ(sinf_(a), 0.0) << a;
        EXPECT_EQ(last_arg(0), 0u);
        call_guest_v(gva::CosSinAccurate, {fw(a), kRecOut, kRecOut2});
        EXPECT_EQ(f(kRecOut), 2.0f);
        EXPECT_EQ(f(kRecOut2), 0.0f);
    }
    // Equal to HI is reduced normally.
    sinf_(1.0e5f);
    EXPECT_NE(last_arg(0), 0u);
}

// The NaN test runs in place while the run-time's routine sits at its address; a fake there
// still sees the call and decides.
TEST_F(TrigTest, FakeNanTestStillDecides) {
    GuestVa seen_return = 0;
    double seen_angle = 0;
    ScopedFake is_nan(gva::CrtIsNan, [&] {
        seen_return = load32(cpu.esp);
        seen_angle = loadf64(cpu.esp + 4);
        answer_eax(1);  // "NaN"
        ret();
    });
    EXPECT_EQ(sinf_(0.5f), 0.0);
    EXPECT_EQ(last_arg(0), 0u);
    EXPECT_EQ(seen_angle, 0.5);
    EXPECT_EQ(seen_return, gva::SinFast + 0x12);
    EXPECT_EQ(is_nan.calls(), 1u);
    // CosSinFast as well: both outputs of the zeroed angle.
    call_guest_v(gva::CosSinFast, {fw(0.5f), kRecOut, kRecOut2});
    EXPECT_EQ(seen_return, gva::CosSinFast + 0x12);
    EXPECT_EQ(is_nan.calls(), 2u);
    EXPECT_EQ(f(kRecOut), 1.0f);
    EXPECT_EQ(f(kRecOut2), 0.0f);
}

// After the routine the condition bits and ax are those of the guest's last compare (the
// others are overwritten), whichever branch it took; the words before the call would show
// through if it left them.
TEST_F(TrigTest, ConditionBitsAndAxAreTheLastComparesOnes) {
    const struct {
        GuestVa fn;
        float angle;
        uint16_t status;  // the last compare's condition bits
    } cases[] = {
        {gva::SinFast, 0.5f, 0x0100},    // below the quarter turn
        {gva::SinFast, -0.5f, 0x0000},   // above minus the quarter turn
        {gva::SinFast, kPiF, 0x4000},    // equal to the half turn: folded
        {gva::SinFast, -7.0f, 0x0000},   // wrapped up once, then as -0.72
        {gva::CosFast, -2.0f, 0x0000},   // above minus the half turn: folded
        {gva::TanFast, -1.5f, 0x4000},   // equal to the lowest computed angle
        {gva::TanFast, 0.5f, 0x0100},    // below the first angle no longer computed
        {gva::TanFast, 1.55f, 0x0100},   // below the quarter turn: the bound returned
        {gva::TanFast, 3.0f, 0x0000},    // wrapped down by a half turn, then as -0.14
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.fn << " " << c.angle);
        cpu.x87_status = 0x4500;
        cpu.eax = 0xFFFFFFFF;
        call_guest_f(c.fn, {fw(c.angle)});
        EXPECT_EQ(cpu.x87_status, c.status);
        EXPECT_EQ(cpu.eax, c.status | (cpu.x87_top << 11));  // eax was the NaN test's 0
    }
}

TEST_F(TrigTest, QuadrantBoundaries) {
    // -0.0 is on the positive side: the sine is -0.0 times c0.
    double s = sinf_(-0.0f);
    EXPECT_EQ(s, 0.0);
    EXPECT_TRUE(std::signbit(s));
    // H is in P2 with x = 0: cosine -c0, sine 0.
    EXPECT_EQ(cosf_(kPiF), -1.0);
    EXPECT_EQ(last_arg(0), fw(float(double(kPiF) - kPiF)));
    // Hn is in N2 with x = H + Hn.
    EXPECT_EQ(call_guest_f(gva::CosAccurate, {fw(-kPiF)}), -1.0);
    // Qn is in N1: the sine members leave the negated angle in the slot.
    const float qn = float(-M_PI / 2);
    sinf_(qn);
    EXPECT_EQ(last_arg(0), fw(-qn));
    call_guest_v(gva::CosSinFast, {fw(qn), kRecOut, kRecOut2});
    EXPECT_EQ(last_arg(0), fw(-qn));
    EXPECT_EQ(cpu.ecx, kRecOut);
    EXPECT_EQ(cpu.edx, kRecOut2);
    cosf_(qn);
    EXPECT_EQ(last_arg(0), fw(qn));
    // Qp is in P2: x = H - Qp.
    cosf_(float(M_PI / 2));
    EXPECT_EQ(last_arg(0), fw(float(double(kPiF) - float(M_PI / 2))));
    call_guest_v(gva::CosSinFast, {fw(float(M_PI / 2)), kRecOut, kRecOut2});
    EXPECT_EQ(cpu.edx, kRecOut);
    EXPECT_EQ(cpu.eax, kRecOut2);
    // cosOut equal to sinOut keeps the sine.
    call_guest_v(gva::CosSinFast, {fw(0.5f), kRecOut, kRecOut});
    EXPECT_NEAR(f(kRecOut), std::sin(0.5), 1e-3);
    EXPECT_EQ(cpu.eax, kRecOut);
}

// cosOut at the angle's own argument slot: the sine's last factor is read from the slot after the
// cosine went there. With t = 0 both polynomials are c0 = 1, so the sine is 1 (the cosine) where
// the angle (0, -1e-30) would give 0 or -1e-30; N1 negates the cosine in the slot and the result.
TEST_F(TrigTest, CosineStoredOverTheAngleIsTheSinesFactor) {
    for (GuestVa fn : {gva::CosSinFast, gva::CosSinAccurate})
        for (float a : {0.0f, -1e-30f}) {
            const GuestVa slot = cpu.esp - 12;  // argument 0 of the call below
            call_guest_v(fn, {fw(a), slot, kRecOut2});
            EXPECT_EQ(f(kRecOut2), 1.0f) << a;
        }
}

// Each wrap step is stored as a float; the slot ends with the last reduced angle.
TEST_F(TrigTest, WrapStepsAreFloatStores) {
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        for (float a : {kPiF + 0.5f, 3 * kPiF + 0.25f, -7.5f, 1234.567f, -98765.4f}) {
            float r = a;
            while (r > kPiF) r = float(double(r) - double(float(2 * M_PI)));
            while (r < -kPiF) r = float(double(r) + double(float(2 * M_PI)));
            double c = call_guest_f(gva::CosAccurate, {fw(a)});
            EXPECT_EQ(c, call_guest_f(gva::CosAccurate, {fw(r)})) << a;
        }
    }
}

// With bounds that let huge and infinite angles through, the guest's wrap loop would never
// end: such angles are reduced by the exact remainder; infinite ones act as 0.0.
TEST_F(TrigTest, WrapLoopsEndForHugeAndInfiniteAngles) {
    set_k(0x231250, -INFINITY);
    set_k(0x231254, INFINITY);
    const double turn = float(2 * M_PI);
    for (float a : {1.0e30f, -3.0e12f, 4.0e9f}) {
        double r = std::fmod(double(a), turn);
        if (r > kPiF) r -= turn;
        if (r < -kPiF) r += turn;
        EXPECT_EQ(cosf_(a), cosf_(float(r))) << a;
        EXPECT_EQ(sinf_(a), sinf_(float(r))) << a;
        EXPECT_NEAR(call_guest_f(gva::TanAccurate, {fw(a)}), std::tan(double(float(r))), 1e-3) << a;
    }
    EXPECT_EQ(cosf_(INFINITY), 1.0);
    EXPECT_EQ(call_guest_f(gva::TanFast, {fw(-INFINITY)}), 0.0);
    // An angle whose loop does end still takes the title's steps.
    float a = 3.0e6f, r = a;
    while (r > kPiF) r = float(double(r) - turn);
    EXPECT_EQ(cosf_(a), cosf_(r));
    // Constants that hand the angle back and forth (a turn wider than the span) still end.
    set_k(0x231220, 10.0f);
    EXPECT_TRUE(std::isfinite(cosf_(4.0f)));
    set_k(0x231224, std::nanf(""));
    EXPECT_TRUE(std::isfinite(cosf_(-3.5f)));
}

TEST_F(TrigTest, TangentRangesAndPoles) {
    set_k(0x231250, -777.0f);  // LO, the result from Qn up to TNn
    set_k(0x231254, 888.0f);   // HI, the result from TNp up to Qp
    const float tnn = -1.5f, tnp = 1.5f, qn = float(-M_PI / 2), qp = float(M_PI / 2);
    for (GuestVa fn : {gva::TanFast, gva::TanAccurate}) {
        EXPECT_NEAR(call_guest_f(fn, {fw(tnn)}), std::tan(-1.5), 0.5);  // computed
        EXPECT_EQ(call_guest_f(fn, {fw(std::nextafter(tnn, -2.0f))}), -777.0);
        EXPECT_EQ(call_guest_f(fn, {fw(qn)}), -777.0);
        EXPECT_EQ(call_guest_f(fn, {fw(tnp)}), 888.0);
        EXPECT_EQ(call_guest_f(fn, {fw(qp)}), 888.0);
        EXPECT_NEAR(call_guest_f(fn, {fw(qp + 0.5f)}), std::tan(double(float(double(qp + 0.5f) - kPiF))), 1e-2);
        EXPECT_NEAR(call_guest_f(fn, {fw(qn - 0.5f)}), std::tan(double(float(double(qn - 0.5f) + kPiF))), 1e-2);
        EXPECT_EQ(call_guest_f(fn, {fw(std::nanf(""))}), 0.0);
        double z = call_guest_f(fn, {fw(-0.0f)});
        EXPECT_TRUE(std::signbit(z));
        call_guest_f(fn, {fw(-0.5f)});
        EXPECT_EQ(last_arg(0), fw(0.5f));  // negated on the negative side
    }
    EXPECT_NEAR(call_guest_f(gva::TanAccurate, {fw(1.0f)}), std::tan(1.0), 1e-5);
}

// Entering TanAccurate's reduction with ebp at a TanAccurate frame finishes that call.
TEST_F(TrigTest, TangentLoopEntriesFinishATanAccurateFrame) {
    const double expect = call_guest_f(gva::TanAccurate, {fw(4.0f)});
    for (GuestVa entry : {GuestVa(0x068A0E), GuestVa(0x068837)}) {
        const uint32_t esp0 = cpu.esp, top0 = cpu.x87_top;
        push32(fw(4.0f));
        push32(kTestReturn);
        frame_enter(12);
        dispatch_lookup(entry)();
        EXPECT_EQ(cpu.esp, esp0 - 4);  // returned through the frame
        EXPECT_EQ(cpu.x87_top, (top0 - 1) & 7);
        EXPECT_EQ(st(0), expect);
        cpu.x87_top = top0;
        cpu.esp = esp0;
    }
}
}  // namespace
