/*
 * Drives the guest routines for a light's life, colour and cone angle, and compares the light's
 * memory with values worked out on the host. The fixture registers an extension with faked
 * constructor and destructor that log the light they receive, which shows when lights come and go.
 * The cone is stored as the negated cosine of its angle, so the angle tests set either the angle
 * or the stored value and compare the routine's arc cosine with the host's. The last test replaces
 * two registry routines to see which arguments the light and material wrappers hand on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/title/engine/world_fixture.h"

GUEST_EXTERN(EngRegistryAddExtStream, 0x1BAC70)
GUEST_EXTERN(EngRegistrySetExtCallbackA, 0x1BACCA)

using namespace eng_world;

namespace {
constexpr GuestVa kCtor = stream_test::kTestRoutines + 0x400, kDtor = kCtor + 0x10;
constexpr GuestVa kColour = engine_test::kScratch + 0x100;
constexpr double kPi = 3.14159265358979323846;

// Guest arguments are 32-bit words, so a float travels as its bit pattern and not as a converted
// integer.
uint32_t float_arg(float f) { return world_test::float_bits(f); }
}  // namespace

// Lights with a logged extension.
class LightTest : public WorldTest {
protected:
    void register_extensions() override { call_guest(gva::EngLightRegisterExtension, {8, 0x55, kCtor, kDtor, 0}); }
    GuestVa light(uint32_t type = 2) { return call_guest(gva::EngLightCreate, {type}); }
    static float cone(GuestVa l) { return loadf32(l + kLightCone); }
    // Kept as a double so that the tests can measure errors smaller than a float step.
    static double angle(GuestVa l) { return call_guest_f(gva::EngLightGetConeAngle, {l}); }
    static void set_colour(GuestVa l, float r, float g, float b, float a) {
        storef32(kColour + 0, r), storef32(kColour + 4, g), storef32(kColour + 8, b), storef32(kColour + 12, a);
        EXPECT_EQ(call_guest(gva::EngLightSetColor, {l, kColour}), l);
    }

    // The logs stand before the fakes that append to them, so they are built first and destroyed
    // last.
    std::vector<GuestVa> constructed, destructed;
    ScopedFake ctor_{kCtor, [this] { constructed.push_back(stack_arg32(0)), answer_eax(stack_arg32(0)), ret(); }};
    ScopedFake dtor_{kDtor, [this] { destructed.push_back(stack_arg32(0)), answer_eax(stack_arg32(0)), ret(); }};
};

TEST_F(LightTest, NewLightDefaults) {
    // A new light's stamp is one less than this word, 6 for 7. The subtraction is done in 16 bits,
    // so 0 gives 0xFFFF at the end of the test.
    store16(kLightVisitStamp, 7);
    // The argument is wider than the type field: of 0x181 the light keeps the low byte, 0x81.
    const GuestVa l = light(0x181);
    ASSERT_NE(l, 0u);
    EXPECT_EQ(load8(l + kLightObjType), 3u);
    EXPECT_EQ(load8(l + kLightType), 0x81u);
    EXPECT_EQ(load8(l + kLightFlags), 3u);
    EXPECT_EQ(load8(l + kLightGrey), 1u);
    EXPECT_EQ(load32(l + kLightNode), 0u);
    EXPECT_EQ(load32(l + kLightSync), gva::EngLightNodeSyncNone);
    EXPECT_EQ(call_guest(gva::EngLightNodeSyncNone, {l}), l);
    EXPECT_EQ(loadf32(l + kLightRadius), 0.0f);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(loadf32(l + kLightRed + i), 1.0f);
    // The stored 1.0 is -cos(pi), so the default cone is the widest angle.
    EXPECT_EQ(cone(l), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(angle(l)), static_cast<float>(kPi));
    // An empty list is a ring whose two links point back at its own head, whereas the world link
    // of a light outside any world is plain 0.
    EXPECT_EQ(load32(l + kLightSectorLinks), l + kLightSectorLinks);
    EXPECT_EQ(load32(l + kLightSectorLinks + 4), l + kLightSectorLinks);
    EXPECT_EQ(load32(l + kLightWorldLink), 0u);
    EXPECT_EQ(load32(l + kLightWorldLink + 4), 0u);
    EXPECT_EQ(load16(l + kLightStamp), 6u);
    EXPECT_EQ(constructed, std::vector<GuestVa>{l});
    store16(kLightVisitStamp, 0);  // the stamp wraps
    EXPECT_EQ(load16(light() + kLightStamp), 0xFFFFu);
}

// The flag follows floating-point equality and not equal bits: 0.0 and -0.0 count as the same,
// while three identical NaNs do not. Alpha differs from the colour in several cases and has no
// influence.
TEST_F(LightTest, GreyFlagFollowsRedGreenAndBlue) {
    const float nan = std::nanf("");
    const struct {
        float r, g, b, a;
        uint8_t grey;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 0.2f, 1}, {0.5f, 0.5f, 0.4f, 1.0f, 0}, {0.5f, 0.4f, 0.5f, 1.0f, 0},
        {0.0f, -0.0f, 0.0f, 1.0f, 1}, {nan, nan, nan, 1.0f, 0},  {0.5f, 0.5f, nan, 1.0f, 0},
    };
    const GuestVa l = light();
    for (const auto& c : cases) {
        set_colour(l, c.r, c.g, c.b, c.a);
        EXPECT_EQ(load8(l + kLightGrey), c.grey) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(load32(l + kLightAlpha), float_arg(c.a));
    }
}

TEST_F(LightTest, ConeAngleBoundsAreInclusive) {
    const GuestVa l = light(0x81);
    EXPECT_EQ(call_guest(gva::EngLightSetConeAngle, {l, float_arg(0.0f)}), l);
    EXPECT_EQ(cone(l), -1.0f);
    EXPECT_EQ(angle(l), 0.0);
    // The values lie just outside and far outside the range; 3.1416 is slightly more than pi. A
    // refused angle answers 0 and leaves the cone at the -1.0 set before.
    for (float bad : {-1e-7f, -1.0f, 3.1416f, 10.0f}) {
        EXPECT_EQ(call_guest(gva::EngLightSetConeAngle, {l, float_arg(bad)}), 0u) << bad;
        EXPECT_EQ(cone(l), -1.0f);
    }
    // The limit is read from the title's memory, so the test hits the exact float that the routine
    // compares with.
    const float largest = loadf32(kConeMax);
    EXPECT_EQ(call_guest(gva::EngLightSetConeAngle, {l, float_arg(largest)}), l);
    EXPECT_EQ(cone(l), static_cast<float>(-std::cos(static_cast<double>(largest))));
}

TEST_F(LightTest, ConeAngleReadsBackTheAngleSet) {
    const GuestVa l = light(0x82);
    std::mt19937 rng(81);
    std::uniform_real_distribution<float> dist(0.0f, loadf32(kConeMax));
    for (int i = 0; i < 500; ++i) {
        const float a = dist(rng);
        // The guest may run with either x87 precision, so set and read must both meet the same
        // bounds in the two modes.
        cpu.x87_control = i % 2 ? 0x007F : 0x027F;  // single and double precision control
        ASSERT_EQ(call_guest(gva::EngLightSetConeAngle, {l, float_arg(a)}), l);
        EXPECT_EQ(cone(l), static_cast<float>(-std::cos(static_cast<double>(a))));
        // Exact to single precision against the stored value; the angle itself is as close as
        // the rounded cosine allows (which loses most near 0 and pi).
        const double got = angle(l), exact = std::acos(-static_cast<double>(cone(l)));
        EXPECT_NEAR(got, exact, 4e-7 * std::max(1.0, exact)) << a;
        // An error in the cosine grows by 1/sin(a) when turned back into an angle. The floor of
        // 2e-4 stops the bound at about 3e-4 near 0 and pi, where the sine vanishes; at pi/2 it is
        // about 2e-6.
        EXPECT_NEAR(got, a, 6e-8 / std::max(std::sin(static_cast<double>(a)), 2e-4) + 2e-6) << a;
    }
}

TEST_F(LightTest, ArcCosineOverItsRanges) {
    const GuestVa l = light();
    // Written straight into the light, since the setter cannot produce values beyond 1 or -1. The
    // rest sit on both sides of 0.5 and next to 1, where 0.99999994 is the largest float below 1.
    const float values[] = {1.0f,  -1.0f,  1.5f,   -1.5f,  2.0f,  0.0f,   -0.0f,  1e-30f, 0.25f, -0.25f,
                            0.499f, -0.499f, 0.5f,  -0.5f,  0.75f, -0.75f, 0.999f, -0.999f, 0.99999994f,
                            -0.99999994f};
    for (float cone_value : values) {
        storef32(l + kLightCone, cone_value);
        const double x = -static_cast<double>(cone_value);
        // std::acos gives NaN outside -1 to 1, so the expected ends are chosen by hand: a cone of
        // 1.5 means x = -1.5 and gives pi, and -1.5 gives 0.
        const double expected = x >= 1 ? 0.0 : x <= -1 ? kPi : std::acos(x);
        EXPECT_NEAR(angle(l), expected, 4e-7 * std::max(1.0, expected)) << cone_value;
    }
}

TEST_F(LightTest, ArcCosineReadsItsCoefficientsFromTheTitle) {
    const GuestVa l = light();
    storef32(l + kLightCone, -0.3f);
    const double before = angle(l);
    EXPECT_NEAR(before, std::acos(0.3), 3e-7);
    storef32(kAcosP0, 0.2f);  // the numerator's first coefficient
    EXPECT_GT(std::abs(angle(l) - before), 1e-4);
    // A cone of 0.9 means x = -0.9, whose true angle is about 2.69, or pi - 0.451. The limit of
    // 2.6 lies below that, so the changed pi has to show in the result.
    storef32(l + kLightCone, 0.9f);
    storef32(kAcosPi, 3.0f);  // the negative range starts from the title's pi
    EXPECT_LT(angle(l), 3.0 - 0.4);
}

TEST_F(LightTest, DestroyAndCloseReleaseEveryLight) {
    const GuestVa a = light(), b = light(0x80), c = light(1);
    // Gives b a node, so that closing has to release a light that is still attached.
    store32(b + kLightNode, 0x4000);
    EXPECT_EQ(call_guest(gva::EngLightDestroy, {a}), 1u);
    EXPECT_EQ(destructed, std::vector<GuestVa>{a});
    EXPECT_EQ(unlinked, std::vector<GuestVa>{a});
    EXPECT_EQ(light(), a);  // its entry is free again
    // Three lights are alive here, so this word does not count lights.
    EXPECT_EQ(load32(kLightOpenCount), 1u);
    EXPECT_EQ(call_guest(gva::EngLightModuleClose, {engine_test::kGlobals, world_test::kLightPart, 4}),
              engine_test::kGlobals);
    EXPECT_EQ(load32(kLightOpenCount), 0u);
    EXPECT_EQ(load32(engine_test::kGlobals + world_test::kLightPart), 0u);
    EXPECT_EQ(destructed.size(), 4u);
    EXPECT_EQ(unlinked.size(), 4u);
    // The search starts behind the first entry, which came from the explicit destroy. The a found
    // here must therefore be the light that reused its address; the order of release is left open.
    for (GuestVa l : {a, b, c}) EXPECT_NE(std::find(unlinked.begin() + 1, unlinked.end(), l), unlinked.end()) << l;
}

TEST_F(LightTest, ExtensionWrappersNameTheLightRegistry) {
    std::vector<std::vector<uint32_t>> asked;
    ScopedFake add(gva::EngRegistryAddExtStream, [&] {
        asked.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3), stack_arg32(4)});
        answer_eax(40);
        ret();
    });
    ScopedFake set_a(gva::EngRegistrySetExtCallbackA, [&] {
        asked.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2)});
        answer_eax(44);
        ret();
    });
    // The answers 40 and 44 come from the fakes, so getting them back shows that the wrappers pass
    // the registry's result through.
    EXPECT_EQ(call_guest(gva::EngLightRegisterExtStream, {0x55, 0x1C1, 0x1C2, 0x1C3}), 40u);
    EXPECT_EQ(call_guest(gva::EngLightSetExtCallbackA, {0x55, 0x1C4}), 44u);
    EXPECT_EQ(call_guest(gva::EngMaterialRegisterExtStream, {0x66, 0x1C5, 0x1C6, 0x1C7}), 40u);
    EXPECT_EQ(call_guest(gva::EngMaterialSetExtCallbackA, {0x66, 0x1C8}), 44u);
    const std::vector<std::vector<uint32_t>> expected = {
        {kLightRegistry, 0x55, 0x1C1, 0x1C2, 0x1C3},
        {kLightRegistry, 0x55, 0x1C4},
        {kMaterialRegistry, 0x66, 0x1C5, 0x1C6, 0x1C7},
        {kMaterialRegistry, 0x66, 0x1C8},
    };
    EXPECT_EQ(asked, expected);
    // This lookup is not faked and uses the extension registered by the fixture. Its data begins
    // directly at the light's base size, and an unknown id answers all ones.
    EXPECT_EQ(call_guest(gva::EngLightGetExtOffset, {0x55}), static_cast<uint32_t>(world_test::kLightBase));
    EXPECT_EQ(call_guest(gva::EngLightGetExtOffset, {0x56}), 0xFFFFFFFFu);
}
