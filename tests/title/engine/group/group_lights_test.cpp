// The lighting callback of the group pipelines, seen through the light registers the lit pass
// loads after it.
#include <array>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_model_draw_fixture.h"
#include "title/engine/upper/group/group_names.h"

using namespace engine_test;
using namespace group_draw_test;
using namespace eng_group_draw;

namespace {
// Lights sit 0x80 apart from kLights, so fourteen fit before kTransform begins.
constexpr GuestVa kWorld = kScratch + 0xA000, kLights = kScratch + 0xA100, kTransform = kScratch + 0xA800;
// The list threads through this word of each light, so a link minus 52 gives the light's address.
// A link of exactly 52 therefore means a light at address 0.
constexpr uint32_t kLinkOffset = 52;
using Vec4 = std::array<float, 4>;

struct Light {
    uint8_t type, flags;
    Vec4 colour;
    std::array<float, 3> at;  // the at row of its node
    bool null;                // a link whose light is null (the link at guest 52)
};

struct LightCase {
    const char* name;
    uint32_t geometry_flags;
    bool world;
    std::vector<Light> lights;
    Vec4 direction, colour, ambient;
};

const Light kSun{1, 0xFF, {0.9f, 0.8f, 0.7f, 1.0f}, {0.0f, -1.0f, 0.0f}, false};
const Light kMoon{1, 0xFF, {0.1f, 0.2f, 0.3f, 0.5f}, {1.0f, 0.0f, 0.0f}, false};
const Light kAmbient{2, 0xFF, {0.25f, 0.25f, 0.5f, 1.0f}, {0.0f, 0.0f, 1.0f}, false};

const LightCase kCases[] = {
    {"unlit geometry takes no light", 0x10, true, {kSun, kAmbient}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
    {"first directional gives direction, second its colour as ambient", 0x20, true, {kSun, kMoon},
     {0.0f, -1.0f, 0.0f, 0.0f}, kSun.colour, {0.1f, 0.2f, 0.3f, 1.0f}},
    {"ambient before the directional light", 0x20, true, {kAmbient, kSun}, {0.0f, -1.0f, 0.0f, 0.0f}, kSun.colour,
     {0.25f, 0.25f, 0.5f, 1.0f}},
    {"a light sharing no flag bit is ignored", 0x20, true,
     {Light{1, 0x01, {5, 5, 5, 5}, {0, 0, 1}, false}, kMoon}, {1.0f, 0.0f, 0.0f, 0.0f}, kMoon.colour, {0, 0, 0, 1}},
    {"a null light is skipped", 0x20, true, {Light{0, 0, {}, {}, true}, kSun}, {0.0f, -1.0f, 0.0f, 0.0f}, kSun.colour,
     {0, 0, 0, 1}},
    {"no world gives zeros", 0x20, false, {kSun}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
};

class GroupLightTest : public GroupPassTest {
protected:
    // The world's global light list, in order; the previous constants are garbage.
    void make_world(const LightCase& c) {
        store32(kGlobals + 4, c.world ? kWorld : 0);
        const GuestVa head = kWorld + 60;
        GuestVa prev = head;
        for (uint32_t i = 0; i < c.lights.size(); ++i) {
            const Light& l = c.lights[i];
            // Light 1, for example, lies at kLights + 0x80 with its link at kLights + 0xB4.
            const GuestVa light = kLights + 0x80 * i, link = l.null ? kLinkOffset : light + kLinkOffset;
            store32(prev, link);
            prev = link;
            // The link is already chained by now, so the list runs on through guest address 52;
            // there is no light body to fill.
            if (l.null) continue;
            store8(light + 1, l.type);
            store8(light + 2, l.flags);
            store32(light + 4, group_view_test::light_node(i));
            for (uint32_t k = 0; k < 4; ++k) storef32(light + 24 + 4 * k, l.colour[k]);
            place(group_view_test::light_node(i), 0, 0, 0);
            // The at row starts 32 bytes into the matrix at node + 80. It is written after place
            // so that the case's direction is what stands.
            for (uint32_t k = 0; k < 3; ++k) storef32(group_view_test::light_node(i) + 80 + 32 + 4 * k, l.at[k]);
        }
        // The last link points back to the head, making a ring; with no lights the head would
        // point to itself.
        store32(prev, head);
        // Twelve words span three four-float constants, so a case expecting zeros fails if they
        // are merely left alone.
        for (uint32_t w = 0; w < 12; ++w) store32(kLightDirection + 4 * w, 0x7F7F7F7F);
    }
};

TEST_F(GroupLightTest, FillsTheLightRegisters) {
    guest::HostRoutine rt;
    for (const LightCase& c : kCases) {
        registers.clear();
        make_world(c);
        set_geometry_flags(c.geometry_flags);
        // The gather has to come first: it fills the constants that the lit pass then loads into
        // registers 88 to 90.
        call_guest_v(gva::EngGroupLightGather, {kModel});
        run_step([&] { guest::group::draw_lit_pass(rt, kHeader, kModel, c.geometry_flags, kTransform, kSelf); });
        EXPECT_EQ(registers[88], c.direction) << c.name;
        EXPECT_EQ(registers[89], c.colour) << c.name;
        EXPECT_EQ(registers[90], c.ambient) << c.name;
    }
}
}  // namespace
