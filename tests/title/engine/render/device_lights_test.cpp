// Device lights: global lights to directional device lights and the ambient state, positioned
// lights to point and spot lights, and the enable bits kept in step with the enabled count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/title/engine/render/render_fixture.h"

using namespace render_test;
using Lines = std::vector<std::string>;

namespace {
constexpr float kWhite[4] = {1, 1, 1, 1};
uint32_t global_lights(uint32_t mask) {
    // The routine takes the next free device light from this word and advances it, so a run has to
    // start from 0.
    store32(kIndex, 0);
    return call_guest(gva::EngSetGlobalLights, {kIndex, mask});
}
}  // namespace

class DeviceLightsTest : public RenderTest {};

TEST_F(DeviceLightsTest, NoMatchingGlobalLightSetsAmbientZero) {
    EXPECT_EQ(global_lights(2), 0u);
    add_global(make_light(0, 2, 1, kWhite));
    add_global(make_light(1, 1, 1, kWhite));
    // 0x102 & 0xFF is 2, which neither light's mask of 1 shares. The ambient state is still set,
    // once per call, which gives the two lines below.
    EXPECT_EQ(global_lights(0x102), 0u);  // only the low byte is the mask
    EXPECT_EQ(calls, (Lines{"rs(106, 0)", "rs(106, 0)"}));
    EXPECT_EQ(load32(kIndex), 0u);
}

TEST_F(DeviceLightsTest, AmbientSumScaledThenClampedByItsBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float first, second;
        uint32_t channel;
    } cases[] = {
        {0.2f, 0.1f, 76},  // summed, scaled by 255, truncated
        {-0.5f, 0.1f, 0},  // negative
        {-0.0f, 0.0f, 0},
        {1.0f, 0.0f, 255},  // exactly 255.0
        {1.0f, 1.0f, 255},  // above
        {nan, 0.0f, 255},   // NaN with a clear sign bit
        {-nan, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Global lights add up, so those of the previous case have to go first.
        clear_globals();
        calls.clear();
        const float a[4] = {c.first, 0.4f, 0.6f, 1.0f}, b[4] = {c.second, 0, 0, 0};
        add_global(make_light(0, 2, 2, a));
        add_global(make_light(1, 129, 2, b));  // any kind but directional adds up
        EXPECT_EQ(global_lights(2), 1u);
        // The constant holds full alpha, green 0.4 * 255 = 0x66 and blue 0.6 * 255 = 0x99. Red is
        // the channel under test and goes to bits 16 to 23.
        EXPECT_EQ(calls, (Lines{"rs(106, " + std::to_string(0xFF006699u | c.channel << 16) + ")"}));
    }
}

TEST_F(DeviceLightsTest, DirectionalLightsTakeDeviceLightsInListOrder) {
    const float red[4] = {1, 0, 0, 0.5f}, blue[4] = {0, 0, 1, 1};
    // Mask 3 shares bit 0 with the requested mask 1: one common bit is enough, the masks need not
    // be equal.
    add_global(make_light(0, 1, 3, red));
    add_global(make_light(1, 2, 1, kWhite));  // ambient, not a device light
    add_global(make_light(2, 1, 1, blue));
    add_global(make_light(3, 1, 2, kWhite));  // other mask
    // The answer is 1 although several lights match, so it is not a count.
    EXPECT_EQ(global_lights(1), 1u);
    // Only the two directional lights used up an index; the ambient light between them left no
    // gap.
    EXPECT_EQ(load32(kIndex), 2u);
    ASSERT_EQ(device_lights.size(), 2u);
    const DeviceLight &d0 = device_lights[0], &d1 = device_lights[1];
    EXPECT_EQ(d0.index, 0u);
    EXPECT_EQ(d1.index, 1u);
    EXPECT_EQ(d0.diffuse[3], 0.5f);
    EXPECT_EQ(d1.diffuse[2], 1.0f);
    EXPECT_EQ(d1.direction[0], 2.0f);  // the at row of light 2's node
    EXPECT_EQ(d1.direction[1], 2.5f);
    EXPECT_EQ(d1.direction[2], -1.0f);
    // The white ambient light alone gives this value, and the state is set after the device
    // lights.
    EXPECT_EQ(calls.back(), "rs(106, " + std::to_string(0xFFFFFFFFu) + ")");
}

TEST_F(DeviceLightsTest, PositionedLightsByKind) {
    // Kind 128 becomes a device light of type 1, kinds 129 and 130 of type 2. The two type 2 kinds
    // differ in the inner angle: equal to the outer one for 129, zero for 130. Kinds 1 and 2 are
    // refused with 0.
    struct Case {
        uint8_t kind;
        uint32_t result, type;
        float inner, outer;
    } cases[] = {
        {128, 1, 1, 0, 0},
        {129, 1, 2, 2 * kConeAngle, 2 * kConeAngle},
        {130, 1, 2, 0, 2 * kConeAngle},
        {2, 0, 0, 0, 0},
        {1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        device_lights.clear();
        // Starts above 0 to show that the light takes the index found here and leaves the next
        // one, 4. A refused kind leaves 3.
        store32(kIndex, 3);
        const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
        const GuestVa light = make_light(1, c.kind, 2, colour, 2.0f);
        EXPECT_EQ(call_guest(gva::EngSetLocalLight, {light, kIndex}), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(device_lights.empty());
            EXPECT_EQ(load32(kIndex), 3u);
            continue;
        }
        ASSERT_EQ(device_lights.size(), 1u);
        const DeviceLight& d = device_lights[0];
        EXPECT_EQ(d.index, 3u);
        EXPECT_EQ(load32(kIndex), 4u);
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.diffuse[1], 0.5f);
        EXPECT_EQ(d.position[0], 10.0f);
        EXPECT_EQ(d.direction[1], 1.5f);
        EXPECT_EQ(d.range, 2.0f);
        EXPECT_EQ(d.attenuation[0], 1.0f);
        EXPECT_EQ(d.attenuation[1], 0.0f);
        // The radius is 2, so 3 / 4.
        EXPECT_EQ(d.attenuation[2], 0.75f);  // 3 / r^2
        if (c.type == 2) {
            EXPECT_EQ(d.inner, c.inner);
            EXPECT_EQ(d.outer, c.outer);
        }
    }
}

TEST_F(DeviceLightsTest, EnableFollowsTheEnabledCount) {
    // The count starts at 0, so the lights 0 to 2 are switched on in rising order before lighting
    // itself.
    call_guest(gva::EngEnableLights, {3, 1});
    EXPECT_EQ(calls, (Lines{"enable(0, 1)", "enable(1, 1)", "enable(2, 1)", "rs(93, 1)"}));
    calls.clear();
    call_guest(gva::EngEnableLights, {5, 0});  // lighting off, bits left alone
    EXPECT_EQ(calls, (Lines{"rs(93, 0)"}));
    EXPECT_EQ(load32(eng_render::kEnabledLightCount), 3u);
    calls.clear();
    // The stored count is still 3. Going down to 1 switches off only the surplus lights, from the
    // highest index down, and light 0 is not touched.
    call_guest(gva::EngEnableLights, {1, 1});
    EXPECT_EQ(calls, (Lines{"enable(2, 0)", "enable(1, 0)", "rs(93, 1)"}));
    calls.clear();
    // A count of 0 with the flag set still turns lighting on, after the last light has gone off.
    call_guest(gva::EngEnableLights, {0, 1});
    EXPECT_EQ(calls, (Lines{"enable(0, 0)", "rs(93, 1)"}));
    EXPECT_EQ(load32(eng_render::kEnabledLightCount), 0u);
}
