#pragma once
// Fixture of the device-state, device-light and sector-render tests: a current world with a
// global light list, lights on nodes whose world matrices the test writes, and recording fakes
// of the graphics library's light routines, the state-dispatch copies and the truncation.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/render/render_names.h"
#include "title/engine/world/world_names.h"

namespace render_test {
inline constexpr GuestVa kWorld = engine_test::kScratch;
inline constexpr GuestVa kLights = engine_test::kScratch + 0x1000, kNodes = engine_test::kScratch + 0x4000;
inline constexpr GuestVa kIndex = engine_test::kScratch + 0x800;
inline constexpr float kConeAngle = 0.25f;

// A device light as the library received it.
struct DeviceLight {
    uint32_t index, type;
    float diffuse[4], position[3], direction[3], range, attenuation[3], inner, outer;
};
}  // namespace render_test

class RenderTest : public EngineTest {
protected:
    void SetUp() override;

    // Light number n (kind, mask bits, colour, radius) on node n, whose matrix has the at row
    // (n, n + 0.5, -1) and the position (10n, 1, 2).
    static GuestVa make_light(unsigned n, uint8_t kind, uint8_t mask, const float colour[4], float radius = 2.0f);
    // Appends a light to the current world's global list.
    static void add_global(GuestVa light);
    static void clear_globals();

    std::vector<render_test::DeviceLight> device_lights;
    std::vector<std::string> calls;  // "rs(93, 1)", "enable(2, 1)" in order

private:
    std::list<ScopedFake> fakes_;
};
