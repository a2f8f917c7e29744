/*
 * Checks the guest's basic 3-vector arithmetic, products, normalising, copying and setting,
 * together with matrix row reads and unit-point transforms. Inputs go into scratch records, the
 * routine is called by address and the output is read back, often with out equal to an input and
 * with a marker float behind the vector to catch a write that is too wide. Some tests set
 * cpu.x87_control to choose the precision of intermediate results. Others put a ScopedFake at a
 * callee to observe its return address and arguments.
 */
#include <array>
#include <cmath>

#include "tests/title/math/math_fixture.h"

GUEST_EXTERN(InvSqrtFast, 0x066F20)
GUEST_EXTERN(Mat4GetRow1, 0x04EA8F)
GUEST_EXTERN(Mat4GetRow2, 0x04EAB7)
GUEST_EXTERN(Mat4TransformUnitX, 0x04F68A)
GUEST_EXTERN(Mat4TransformUnitY, 0x04F6C3)
GUEST_EXTERN(Mat4TransformUnitZ, 0x04F6FD)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3AddNormalize, 0x06E228)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)
GUEST_EXTERN(Vec3AddXYZ, 0x06E1F8)
GUEST_EXTERN(Vec3AddXYZNormalize, 0x06E26C)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)
GUEST_EXTERN(Vec3Negate, 0x06E52B)
GUEST_EXTERN(Vec3NegateCopy, 0x06E558)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3NormalizeCopy, 0x06E63F)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Set, 0x06E2CF)
GUEST_EXTERN(Vec3SetAxisX, 0x06E70C)
GUEST_EXTERN(Vec3SetAxisY, 0x06E72E)
GUEST_EXTERN(Vec3SetAxisZ, 0x06E750)
GUEST_EXTERN(Vec3SetNegated, 0x06E585)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)
GUEST_EXTERN(Vec3SubXYZ, 0x06E7CC)
GUEST_EXTERN(Vec3SubXYZNormalize, 0x06E840)
GUEST_EXTERN(Vec3Zero, 0x04E88C)

namespace {
class Vec3BasicTest : public MathTest {};

// One row describes a routine that applies the same formula separately to x, y and z, so a single
// expect function serves all three components.
struct ComponentCase {
    const char* name;
    GuestVa fn;
    bool scalar;  // takes a float after the records
    // The test passes s to every row; add and sub ignore it.
    float (*expect)(float a, float b, float s);
};

// a = (1.5, -2, 3), b = (0.25, 4, -8), s = 0.75; each row also runs with out = a and out = b.
TEST_F(Vec3BasicTest, ComponentWiseRoutinesWorkWithOutputAliasingAnInput) {
    // The lerp and add-scaled formulas widen to double and round once at the end, matching a
    // single rounding at the store. For x, lerp gives (0.25 - 1.5) x 0.75 + 1.5 = 0.5625.
    const ComponentCase cases[] = {
        {"add", gva::Vec3Add, false, [](float a, float b, float) { return a + b; }},
        {"sub", gva::Vec3Sub, false, [](float a, float b, float) { return a - b; }},
        {"lerp", gva::Vec3Lerp, true, [](float a, float b, float s) { return float((double(b) - a) * s + a); }},
        {"add scaled", gva::Vec3AddScaled, true, [](float a, float b, float s) { return float(double(s) * b + a); }},
    };
    for (const auto& c : cases) {
        for (GuestVa out : {kRecOut, kRecA, kRecB}) {
            // Reloaded on every pass because an aliased call overwrites an input. The fourth
            // floats 99, 98 and 97 differ, so the check below can tell whose marker should have
            // survived.
            put_vec(kRecA, {1.5f, -2.0f, 3.0f, 99.0f});
            put_vec(kRecB, {0.25f, 4.0f, -8.0f, 98.0f});
            put_vec(kRecOut, {0, 0, 0, 97.0f});
            // Expected values come from host copies, since the guest record may already hold the
            // output.
            const float a[3] = {1.5f, -2.0f, 3.0f}, b[3] = {0.25f, 4.0f, -8.0f};
            if (c.scalar)
                call_guest_v(c.fn, {out, kRecA, kRecB, fw(0.75f)});
            else
                call_guest_v(c.fn, {out, kRecA, kRecB});
            for (int i = 0; i < 3; ++i) EXPECT_EQ(f(out + 4 * i), c.expect(a[i], b[i], 0.75f)) << c.name << i;
            EXPECT_EQ(f(out + 12), out == kRecOut ? 97.0f : out == kRecA ? 99.0f : 98.0f) << "fourth float";
        }
    }
}

TEST_F(Vec3BasicTest, ScalarArgumentRoutines) {
    put_vec(kRecA, {1, 2, 3});
    call_guest_v(gva::Vec3AddXYZ, {kRecOut, kRecA, fw(10), fw(20), fw(30)});
    EXPECT_EQ(f(kRecOut + 8), 33.0f);
    call_guest_v(gva::Vec3SubXYZ, {kRecOut, kRecA, fw(10), fw(20), fw(30)});
    EXPECT_EQ(f(kRecOut + 4), -18.0f);
    call_guest_v(gva::Vec3Scale, {kRecA, kRecA, fw(-2)});
    EXPECT_EQ(f(kRecA + 8), -6.0f);
    call_guest_v(gva::Vec3SetNegated, {kRecOut, fw(1), fw(-2), fw(0)});
    // Negating +0 gives -0, which a float comparison could not tell from +0.
    EXPECT_EQ(bits(kRecOut + 8), 0x80000000u);
    // kRecOut holds (-1, 2, -0) at this point, so the copy is (1, -2, 0), and negating that in
    // place turns y back into 2.
    call_guest_v(gva::Vec3NegateCopy, {kRecB, kRecOut});
    EXPECT_EQ(f(kRecB), 1.0f);
    call_guest_v(gva::Vec3Negate, {kRecB});
    EXPECT_EQ(f(kRecB + 4), 2.0f);
}

TEST_F(Vec3BasicTest, MovesKeepBitPatternsAndWidths) {
    put_vec(kRecOut, {7, 7, 7, 7, 7});
    // The arguments are raw words, not fw values. An x87 float load and store would quiet the
    // signalling NaN 0x7F800001, so its survival shows a plain word move.
    call_guest_v(gva::Vec3Set, {kRecOut, 0x80000000u, 0x7F800001u, fw(2)});
    EXPECT_EQ(bits(kRecOut), 0x80000000u);
    EXPECT_EQ(bits(kRecOut + 4), 0x7F800001u);  // signalling NaN unchanged
    EXPECT_EQ(f(kRecOut + 12), 7.0f);
    call_guest_v(0x16110D, {kRecOut, fw(1), fw(2), fw(3)});  // the state-object copy
    EXPECT_EQ(f(kRecOut + 8), 3.0f);
    // Takes only three floats and fills the fourth word with 1.0 itself; the 7 in the fifth float
    // must remain.
    call_guest_v(gva::Vec4Set, {kRecOut, fw(4), fw(5), fw(6)});
    EXPECT_EQ(bits(kRecOut + 12), 0x3F800000u);
    EXPECT_EQ(f(kRecOut + 16), 7.0f);
    const GuestVa axes[3] = {gva::Vec3SetAxisX, gva::Vec3SetAxisY, gva::Vec3SetAxisZ};
    for (int a = 0; a < 3; ++a) {
        call_guest_v(axes[a], {kRecOut});
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(kRecOut + 4 * i), i == a ? 0x3F800000u : 0u);
        // This 1.0 was left by Vec4Set above, so its survival shows that the axis setters write
        // only three words.
        EXPECT_EQ(bits(kRecOut + 12), 0x3F800000u);
    }
}

TEST_F(Vec3BasicTest, CrossHandlesOutputEqualToAnInputButNotOverlap) {
    // Both inputs are reloaded for each run, because an aliased run destroys one of them.
    auto run = [&](GuestVa out_offset_rec, uint32_t out_shift) {
        put_vec(kRecA, {1, 2, 3, 0, 0});
        put_vec(kRecB, {-4, 5, 0.5f});
        call_guest_v(gva::Vec3Cross, {out_offset_rec + out_shift, kRecA, kRecB});
        return std::array<float, 3>{f(out_offset_rec + out_shift), f(out_offset_rec + out_shift + 4),
                                    f(out_offset_rec + out_shift + 8)};
    };
    auto sep = run(kRecOut, 0);
    // The product is (1 - 15, -12 - 0.5, 5 + 8) = (-14, -12.5, 13).
    EXPECT_EQ(sep, (std::array<float, 3>{2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4}));
    EXPECT_EQ(run(kRecA, 0), sep);
    EXPECT_EQ(run(kRecB, 0), sep);
    EXPECT_NE(run(kRecA, 4), sep);  // a + 4 is not recognised and reads overwritten values
}

TEST_F(Vec3BasicTest, CrossReachesItsCopyThroughTheDispatchTable) {
    ScopedFake copy(gva::Vec3Copy, [] {
        // The word at esp is the return address, which ties the call to one place inside
        // Vec3Cross.
        EXPECT_EQ(load32(cpu.esp), 0x06E364u);
        // (out, the local holding the product)
        EXPECT_EQ(load32(cpu.esp + 4), kRecA);
        // The product (-3, 6, -3) has to be checked inside the fake, because the local belongs to
        // the stack frame of the running Vec3Cross.
        const GuestVa local = load32(cpu.esp + 8);
        EXPECT_EQ(f(local), 2 * 6 - 3 * 5.0f);
        EXPECT_EQ(f(local + 4), 3 * 4 - 1 * 6.0f);
        EXPECT_EQ(f(local + 8), 1 * 5 - 2 * 4.0f);
        ret();
    });
    put_vec(kRecA, {1, 2, 3});
    put_vec(kRecB, {4, 5, 6});
    // With a separate out no copy is made; only the aliased call below goes through the local and
    // Vec3Copy.
    call_guest_v(gva::Vec3Cross, {kRecOut, kRecA, kRecB});
    EXPECT_EQ(copy.calls(), 0u);
    call_guest_v(gva::Vec3Cross, {kRecA, kRecA, kRecB});
    EXPECT_EQ(copy.calls(), 1u);
    EXPECT_EQ(f(kRecA), 1.0f);  // the fake copied nothing
}

TEST_F(Vec3BasicTest, DotIsLeftUnroundedAtThePrecisionOfTheMoment) {
    // e squared is 1 + 2^-11 + 2^-24. The last term is half a float step above 1, so single
    // precision rounds it away to even, while double precision keeps it.
    const float e = 1.0f + 1.0f / 4096;
    put_vec(kRecA, {e, 0, 0});
    cpu.x87_control = kPcDouble;
    EXPECT_EQ(call_guest_f(gva::Vec3Dot, {kRecA, kRecA}), double(e) * e);
    cpu.x87_control = kPcSingle;
    EXPECT_EQ(call_guest_f(gva::Vec3Dot, {kRecA, kRecA}), double(float(double(e) * e)));
}

TEST_F(Vec3BasicTest, NormalizeScalesOnlyAboveTheFloor) {
    put_vec(kRecA, {3, 0, 4});
    call_guest_v(gva::Vec3Normalize, {kRecA});
    EXPECT_NEAR(f(kRecA), 0.6f, 1e-5);
    EXPECT_NEAR(f(kRecA + 8), 0.8f, 1e-5);

    // 9 + 16 is exactly 25, so a floor of 25 tests the equal case.
    set_k(0x2311D8, 25.0f);
    put_vec(kRecA, {3, 0, 4});
    call_guest_v(gva::Vec3Normalize, {kRecA});  // equal to the floor: unchanged
    EXPECT_EQ(f(kRecA), 3.0f);
    // The squared length is NaN and not above the floor, so even the finite components stay
    // unscaled.
    put_vec(kRecA, {3, 0, std::nanf("")});
    call_guest_v(gva::Vec3Normalize, {kRecA});  // NaN: unchanged
    EXPECT_EQ(f(kRecA), 3.0f);
}

// The unrounded dot product passes the test while its single rounding sits on the floor, so
// InvSqrtFast returns the floor itself and v is scaled by it.
TEST_F(Vec3BasicTest, NormalizeTestsTheUnroundedDotButScalesByItsSingle) {
    set_k(0x2311D8, 4.0f);
    // tiny squared is 2^-28, far below the float spacing of 2^-21 at 4. The sum is therefore above
    // 4 as a double but exactly 4 as a float, and x becomes 2 x 4 = 8.
    const float tiny = 1.0f / 16384;
    cpu.x87_control = kPcDouble;
    put_vec(kRecA, {2, tiny, 0});
    call_guest_v(gva::Vec3Normalize, {kRecA});
    EXPECT_EQ(f(kRecA), 8.0f);
    EXPECT_EQ(f(kRecA + 4), 4 * tiny);
    cpu.x87_control = kPcSingle;  // the dot rounds to the floor already: not above it
    put_vec(kRecA, {2, tiny, 0});
    call_guest_v(gva::Vec3Normalize, {kRecA});
    EXPECT_EQ(f(kRecA), 2.0f);
}

// Vec3Normalize runs its callees' steps in place while their routines sit at their addresses;
// fakes there still see the calls.
TEST_F(Vec3BasicTest, NormalizeCallsFakesInPlaceOfItsCallees) {
    GuestVa dot_return = 0, inv_return = 0;
    uint32_t inv_arg = 0;
    // The real dot product would be 9 + 1 + 4 = 14. Answering 4 instead, and 0.5 from the root,
    // means the results below can only come from the fakes: 3 x 0.5 = 1.5.
    ScopedFake dot(gva::Vec3Dot, [&] {
        dot_return = load32(cpu.esp);
        fld(4.0);
        ret();
    });
    ScopedFake inv_sqrt(gva::InvSqrtFast, [&] {
        inv_return = load32(cpu.esp);
        inv_arg = load32(cpu.esp + 4);
        fld(0.5);
        ret();
    });
    put_vec(kRecA, {3, -1, 2});
    call_guest_v(gva::Vec3Normalize, {kRecA});
    EXPECT_EQ(f(kRecA), 1.5f);
    EXPECT_EQ(f(kRecA + 4), -0.5f);
    EXPECT_EQ(f(kRecA + 8), 1.0f);
    // Both return addresses lie just past the start of Vec3Normalize at 0x06E5DD, so a fake sees
    // the call as coming from that routine.
    EXPECT_EQ(dot_return, 0x06E5EEu);
    EXPECT_EQ(inv_return, 0x06E60Au);
    EXPECT_EQ(inv_arg, fw(4.0f));
}

// A fake at one callee alone is called too, the other's steps running as ever.
TEST_F(Vec3BasicTest, NormalizeCallsAFakeAtEitherCalleeAlone) {
    {
        // The inner block ends this fake's lifetime before the dot fake is made, so only one is in
        // place at a time.
        uint32_t inv_arg = 0;
        ScopedFake inv_sqrt(gva::InvSqrtFast, [&] {
            inv_arg = load32(cpu.esp + 4);
            fld(0.5);
            ret();
        });
        put_vec(kRecA, {3, 0, 4});
        call_guest_v(gva::Vec3Normalize, {kRecA});
        // 25 is 9 + 16, so the dot product was computed for real.
        EXPECT_EQ(inv_arg, fw(25.0f));
        EXPECT_EQ(f(kRecA), 1.5f);
        EXPECT_EQ(f(kRecA + 8), 2.0f);
    }
    ScopedFake dot(gva::Vec3Dot, [&] {
        fld(0.0);  // at the floor: v is left as it is
        ret();
    });
    put_vec(kRecA, {3, 0, 4});
    call_guest_v(gva::Vec3Normalize, {kRecA});
    // An unchanged vector alone would not prove that the fake ran, so the call is counted as well.
    EXPECT_EQ(dot.calls(), 1u);
    EXPECT_EQ(f(kRecA), 3.0f);
}

TEST_F(Vec3BasicTest, CompoundRoutinesNormalizeTheirResult) {
    put_vec(kRecA, {3, 0, 1});
    // (3, 0, 1) + (0, 0, 3) is (3, 0, 4), whose z over length 5 is 0.8; subtracting (0, 0, 5)
    // gives (3, 0, -4) and -0.8. The cross product with (0, 0, 3) is (0, -9, 0), so its z is 0.
    const struct {
        GuestVa fn;
        bool xyz;
        float bz, ez;
    } cases[] = {
        {gva::Vec3AddNormalize, false, 3, 0.8f},   {gva::Vec3SubNormalize, false, 5, -0.8f},
        {gva::Vec3AddXYZNormalize, true, 3, 0.8f}, {gva::Vec3SubXYZNormalize, true, 5, -0.8f},
        {gva::Vec3CrossNormalize, false, 3, 0.0f},
    };
    for (const auto& c : cases) {
        put_vec(kRecB, {0, 0, c.bz});
        if (c.xyz)
            call_guest_v(c.fn, {kRecOut, kRecA, fw(0), fw(0), fw(c.bz)});
        else
            call_guest_v(c.fn, {kRecOut, kRecA, kRecB});
        // Measured in double on the host, so the check does not depend on the guest's approximate
        // root.
        double len = std::sqrt(double(f(kRecOut)) * f(kRecOut) + double(f(kRecOut + 4)) * f(kRecOut + 4) +
                               double(f(kRecOut + 8)) * f(kRecOut + 8));
        EXPECT_NEAR(len, 1.0, 1e-5);
        EXPECT_NEAR(f(kRecOut + 8), c.ez, 1e-5);
    }
    // Relies on the last table row having left kRecB at (0, 0, 3); the product (0, -9, 0) then
    // normalises to y = -1.
    call_guest_v(gva::Vec3CrossNormalize, {kRecA, kRecA, kRecB});  // alias case copies, then normalises
    EXPECT_NEAR(f(kRecA + 4), -1.0f, 1e-5);
    put_vec(kRecB, {0, 5, 0});
    call_guest_v(gva::Vec3NormalizeCopy, {kRecOut, kRecB});
    EXPECT_NEAR(f(kRecOut + 4), 1.0f, 1e-5);
    EXPECT_EQ(f(kRecB + 4), 5.0f);
}

TEST_F(Vec3BasicTest, CopyAndRowReadOutsMoveWordsInOrder) {
    put_vec(kRecA, {1, 2, 3, 4, 5});
    call_guest(gva::Vec3Copy, {kRecA + 4, kRecA});  // out 4 above v: every word receives v.x
    EXPECT_EQ(f(kRecA + 4), 1.0f);
    EXPECT_EQ(f(kRecA + 12), 1.0f);
    EXPECT_EQ(f(kRecA + 16), 5.0f);
    // These three addresses must behave alike: copy the words unchanged and return out in eax.
    for (GuestVa alias : {GuestVa(0x04EA68), GuestVa(0x06E2A8), GuestVa(0x1611DD)}) {
        put_vec(kRecB, {1, 2, 3});
        store32(kRecB, 0x7F800001u);
        EXPECT_EQ(call_guest(alias, {kRecOut, kRecB}), kRecOut);
        EXPECT_EQ(bits(kRecOut), 0x7F800001u);
    }
    // Entry i holds the value i, so row 2 starts at 8 and row 1 at 4; their second and third
    // entries are 9 and 6.
    for (int i = 0; i < 16; ++i) guest_store<float>(kRecC + 4 * i, float(i));
    call_guest(gva::Mat4GetRow2, {kRecOut, kRecC});
    EXPECT_EQ(f(kRecOut + 4), 9.0f);
    call_guest(gva::Mat4GetRow1, {kRecC, kRecC});  // in place
    EXPECT_EQ(f(kRecC + 8), 6.0f);
    // A marker behind the vector shows that Vec3Zero clears three words and no more.
    store32(kRecOut + 12, 0x12345678);
    EXPECT_EQ(call_guest(gva::Vec3Zero, {kRecOut}), kRecOut);
    EXPECT_EQ(bits(kRecOut + 8), 0u);
    EXPECT_EQ(bits(kRecOut + 12), 0x12345678u);
}

TEST_F(Vec3BasicTest, UnitPointsAddTheTranslationRowAtThePrecisionOfTheMoment) {
    for (int i = 0; i < 16; ++i) guest_store<float>(kRecC + 4 * i, float(i));
    // Entries 5 and 13 are the y components of rows 1 and 3. Their sum 1 + 2^-30 fits a double but
    // rounds to 1 as a float.
    guest_store<float>(kRecC + 20, 1.0f);
    guest_store<float>(kRecC + 52, 1.0f / (1 << 30));
    // Row 0 becomes NaN, so the Y and Z transforms must not read it, and the X transform shows
    // that it does.
    put_vec(kRecC, {NAN, NAN, NAN});
    cpu.x87_control = kPcDouble;
    call_guest_v(gva::Mat4TransformUnitY, {kRecOut, kRecC});
    EXPECT_EQ(f(kRecOut), 4.0f + 12.0f);
    EXPECT_EQ(f(kRecOut + 4), 1.0f);  // single rounding at the store
    call_guest_v(gva::Mat4TransformUnitZ, {kRecOut, kRecC});
    EXPECT_EQ(f(kRecOut + 8), 10.0f + 14.0f);
    call_guest_v(gva::Mat4TransformUnitX, {kRecOut, kRecC});
    EXPECT_TRUE(std::isnan(f(kRecOut)));
}
}  // namespace
