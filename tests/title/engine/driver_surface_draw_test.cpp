// Drawing one surface into the context surface as a textured quad.
#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "tests/title/engine/driver_surface_fixture.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/driver_statics.h"

// Runs the guest's three draw routines on hand-built surface records and checks which calls they
// make and what they leave in the quad. The fixture places the outcome tables, a target reached
// through the context surface and a source inside a parent texture. Driver state calls go to fakes
// that append text to one event list, while library calls land in the recording fake. Each test
// changes type bytes or table entries, calls draw, then compares the result, the two logs and the
// vertex memory.
GUEST_EXTERN(EngDriverSurfaceDraw, 0x1C2B30)
GUEST_EXTERN(EngDriverSurfaceDrawScaled, 0x1C3745)
GUEST_EXTERN(EngDriverSurfaceDrawOpaque, 0x1C372C)

using namespace drvsurf_test;
using namespace eng_driver;
using engine_test::EngError;
using engine_test::kNoError;
using Lines = std::vector<std::string>;

namespace {
// The surface records lie 0x100 apart, so a 0x60-byte clear of one does not reach the next. kWhere
// holds four words: x, y, width and height.
constexpr GuestVa kTarget = kSurf, kParent = kSurf + 0x100, kSource = kSurf + 0x200, kWhere = 0x003FFFC0;
constexpr GuestVa kQuad = 0x334F40, kHalfTexel = 0x23120C;
// A binary fraction, so 16 + 0.375 is exact in a float and the texel checks can compare with
// EXPECT_EQ.
constexpr float kC = 0.375f;

// A format with one conversion simply ignores b, so the same helper serves one-value and two-value
// events. Text beyond 47 characters would be cut, which the short formats here do not reach.
std::string line(const char* fmt, uint32_t a, uint32_t b = 0) {
    char buf[48];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}
// Placement of the outcome tables: target types 0 and 1 refuse (two messages), 2 and 5 check
// the source by the second variant, 3 accepts, 4 checks by the first. First variant: source 1
// refuses, the rest accept. Second variant: sources 0, 4 and 5 draw, 1 and 2 refuse, 3 accepts.
void place_tables() {
    // Indexed by target type. Types 0 and 1 go to different bodies though both refuse, and 2 and 5
    // share the body that goes on to the second source table.
    const GuestVa target[6] = {0x1C2B90, 0x1C2C2C, 0x1C2BC7, 0x1C2BC2, 0x1C2B6F, 0x1C2BC7};
    for (unsigned i = 0; i < 6; ++i) store32(0x1C2C64 + 4 * i, target[i]);
    // The first variant works in two steps: a byte per source type picks one of these two bodies,
    // 0 the refusing one and 1 the accepting one. Source 1 has byte 0 and is refused.
    store32(0x1C2C7C, 0x1C2B90);
    store32(0x1C2C80, 0x1C2BC2);
    const uint8_t first[6] = {1, 0, 1, 1, 1, 1};
    for (unsigned i = 0; i < 6; ++i) store8(0x1C2C84 + i, first[i]);
    // Indexed directly by source type, with no byte step. The table follows the six index bytes at
    // once, so it starts at an address that is not a multiple of four.
    const GuestVa second[6] = {0x1C2BE1, 0x1C2BFB, 0x1C2BFB, 0x1C2C2A, 0x1C2BE1, 0x1C2BE1};
    for (unsigned i = 0; i < 6; ++i) store32(0x1C2C8A + 4 * i, second[i]);
}
}  // namespace

class DriverSurfaceDrawTest : public DriverSurfaceTest {
protected:
    void SetUp() override {
        DriverSurfaceTest::SetUp();
        place_tables();
        // The draw reads its texel offset from this guest address, so it must be filled before any
        // unscaled texel coordinates are checked.
        storef32(kHalfTexel, kC);
        for (unsigned i = 0; i < 4; ++i) {
            // Fields 2 and 3 of each 24-byte vertex are placed here because the draw leaves them
            // alone; the quad test expects to find 0.5 and 1.0 again.
            storef32(kQuad + 24 * i + 8, 0.5f);
            storef32(kQuad + 24 * i + 12, 1.0f);
        }
        // Target: a frame buffer 320 x 200 at (4, -2) in its parent. Source: a 32 x 32 window
        // at (16, 8) of a 256 x 256 texture.
        test_guest_clear(kTarget, 0x60);
        store32(kTarget + kSurfParent, kTarget);
        store32(kTarget + kSurfWidth, 320);
        store32(kTarget + kSurfHeight, 200);
        store16(kTarget + kSurfX, 4);
        // Stored as 0xFFFE. The draw must read it signed: the viewport is expected to get
        // 0xFFFFFFFE, and y 20 must land at 18.
        store16(kTarget + kSurfY, static_cast<uint16_t>(-2));
        store8(kTarget + kSurfType, 2);
        // The target is not an argument of the draw routines; they find it through this static.
        store32(kContextSurface, kTarget);
        test_guest_clear(kParent, 0x60);
        store32(kParent + kSurfParent, kParent);
        store32(kParent + kSurfWidth, 256);
        store32(kParent + kSurfHeight, 256);
        test_guest_clear(kSource, 0x60);
        // The source has a parent other than itself, so the parent is the surface bound for
        // drawing and its 256 x 256 size divides the texture coordinates.
        store32(kSource + kSurfParent, kParent);
        store32(kSource + kSurfWidth, 32);
        store32(kSource + kSurfHeight, 32);
        store16(kSource + kSurfX, 16);
        store16(kSource + kSurfY, 8);
        store8(kSource + kSurfType, 4);

        auto log = [this](std::string s) { events.push_back(std::move(s)); };
        // Answers 0x100 plus the state's number, so a restored value shows where it was read:
        // state 6 must come back as 0x106.
        fakes.emplace_back(gva::EngDriverGetRenderState, [log] {
            log(line("get %u", stack_arg32(0)));
            store32(stack_arg32(1), 0x100 + stack_arg32(0));
            answer_eax(1);
            ret();
        });
        fakes.emplace_back(gva::EngDriverSetRenderState, [log] {
            log(line("set %u 0x%X", stack_arg32(0), stack_arg32(1)));
            answer_eax(1);
            ret();
        });
        fakes.emplace_back(gva::EngDriverSetSurface, [log] {
            log(line("surface 0x%X", stack_arg32(0)));
            answer_eax(1);
            ret();
        });
        fakes.emplace_back(gva::EngDriverSetVertexShader, [log] {
            log(line("vertex 0x%X", stack_arg32(0)));
            ret();
        });
        fakes.emplace_back(gva::EngDriverSetPixelShader, [log] {
            log(line("pixel 0x%X", stack_arg32(0)));
            ret();
        });
    }
    // The fakes' handlers append to this object's event list, so they are removed before the base
    // fixture is taken down.
    void TearDown() override {
        fakes.clear();
        DriverSurfaceTest::TearDown();
    }
    // The size matters to the scaled routine only; the plain one takes the source's own 32 x 32,
    // so callers may leave w and h at zero.
    uint32_t draw(GuestVa id, int32_t x, int32_t y, int32_t w = 0, int32_t h = 0) {
        store32(kWhere + 0, static_cast<uint32_t>(x));
        store32(kWhere + 4, static_cast<uint32_t>(y));
        store32(kWhere + 8, static_cast<uint32_t>(w));
        store32(kWhere + 12, static_cast<uint32_t>(h));
        return call_guest(id, {kSource, kWhere, 0});
    }
    static float vf(unsigned vertex, unsigned field) { return loadf32(kQuad + 24 * vertex + 4 * field); }

    std::vector<std::string> events;
    std::list<ScopedFake> fakes;
};

TEST_F(DriverSurfaceDrawTest, TablesDecideWhatIsDrawn) {
    struct Case {
        uint8_t target, source;
        uint32_t result;
        bool drawn;
        EngError error;
    };
    // A result of 1 does not imply a drawing: target 3, or source 3 under target 2, is accepted
    // with no vertices sent. Type 6 lies past the six entries; as a source it is accepted undrawn,
    // as a target it is refused with error {1, 2}.
    const Case cases[] = {
        {0, 4, 0, false, {1, 2}},    {1, 4, 0, false, {1, 2}},    {3, 4, 1, false, kNoError},
        {4, 1, 0, false, {1, 2}},    {4, 0, 1, false, kNoError},  {2, 4, 1, true, kNoError},
        {2, 1, 0, false, {1, 2}},    {2, 3, 1, false, kNoError},  {5, 5, 1, true, kNoError},
        {2, 6, 1, false, kNoError},  {6, 4, 0, false, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << int(c.target) << ", source " << int(c.source));
        store8(kTarget + kSurfType, c.target);
        store8(kSource + kSurfType, c.source);
        gfx->clear();
        EXPECT_EQ(draw(gva::EngDriverSurfaceDraw, 0, 0), c.result);
        EXPECT_EQ(gfx->named("GfxDrawVertices").size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(take_error(), c.error);
    }
}

TEST_F(DriverSurfaceDrawTest, IdsChooseBlendAndFilter) {
    struct Case {
        GuestVa id;
        uint32_t src_blend, dest_blend, filter;
        Lines stages;
    };
    const Case cases[] = {
        {gva::EngDriverSurfaceDraw, 5, 6, 1,
         {"EngApplyLibTextureStageStateSurface(0x0, 0xC, 0x2)", "EngApplyLibTextureStageStateSurface(0x0, 0xE, 0x2)",
          "EngApplyLibTextureStageStateSurface(0x0, 0x10, 0x2)", "EngApplyLibTextureStageStateSurface(0x0, 0x12, 0x2)"}},
        {gva::EngDriverSurfaceDrawScaled, 5, 6, 2,
         {"EngApplyLibTextureStageStateSurface(0x0, 0xC, 0x2)", "EngApplyLibTextureStageStateSurface(0x0, 0xE, 0x2)",
          "EngApplyLibTextureStageStateSurface(0x0, 0x10, 0x2)", "EngApplyLibTextureStageStateSurface(0x0, 0x12, 0x2)"}},
        {gva::EngDriverSurfaceDrawOpaque, 2, 1, 1,
         {"EngApplyLibTextureStageStateSurface(0x0, 0xC, 0x2)", "EngApplyLibTextureStageStateSurface(0x0, 0xE, 0x2)",
          "EngApplyLibTextureStageStateSurface(0x0, 0x10, 0x1)"}},
    };
    for (const Case& c : cases) {
        events.clear();
        gfx->clear();
        ASSERT_EQ(draw(c.id, 10, 20, 64, 64), 1u);
        // Order counts. State 1 is read last and put back through the surface call, hence "surface
        // 0x101", which comes before states 3 and 4 are restored. State 2 is set without being
        // read or put back.
        const Lines want{
            "vertex 0x104", "pixel 0x0",
            "get 6", "get 10", "get 11", "get 12", "get 14", "get 9", "get 3", "get 4", "get 1",
            "set 6 0x0", line("set 10 0x%X", c.src_blend), line("set 11 0x%X", c.dest_blend),
            "set 12 0x0", "set 14 0x0", line("set 9 0x%X", c.filter), "set 2 0x3",
            line("surface 0x%X", kParent),
            // Put back as found.
            "set 6 0x106", "set 10 0x10A", "set 11 0x10B", "set 12 0x10C", "set 14 0x10E", "set 9 0x109",
            "surface 0x101", "set 3 0x103", "set 4 0x104"};
        EXPECT_EQ(events, want);
        Lines lib = gfx->lines();
        // Three fixed calls surround the stage calls: viewport, one render state and the draw. The
        // count is asserted because the lines below index from both ends.
        ASSERT_EQ(lib.size(), 3 + c.stages.size());
        EXPECT_EQ(lib[0].rfind("GfxSetViewport(", 0), 0u);
        EXPECT_EQ(lib[1], "EngApplyLibRenderStateSurface(0x5D, 0x0)");
        EXPECT_EQ(Lines(lib.begin() + 2, lib.end() - 1), c.stages);
        EXPECT_EQ(lib.back(), "GfxDrawVertices(0x8, 0x4, 0x334F40, 0x18)");
    }
}

TEST_F(DriverSurfaceDrawTest, QuadPositionsAndTexelCoordinates) {
    std::vector<uint32_t> viewport;
    // The six words are copied during the call, since only the pointer is recorded as an argument.
    gfx->answer("GfxSetViewport", [&](const GfxCall& c) {
        for (uint32_t i = 0; i < 6; ++i) viewport.push_back(load32(c.args[0] + 4 * i));
        return 0u;
    });
    store8(kSource + kSurfType, 1);
    store8(kTarget + kSurfType, 5);
    // Source type 1 normally refuses here, yet it is the type whose coordinates come out divided
    // by the texture size, so its entry is pointed at the drawing body.
    store32(0x1C2C8A + 4 * 1, 0x1C2BE1);  // this pair draws
    ASSERT_EQ(draw(gva::EngDriverSurfaceDraw, 10, 20), 1u);
    EXPECT_EQ(viewport, (std::vector<uint32_t>{4, 0xFFFFFFFE, 320, 200, 0, 0x3F800000}));
    // The target's offset is added to the requested place: 4 + 10 = 14 and -2 + 20 = 18.
    const float x0 = 14, y0 = 18;
    const float want_xy[4][2] = {{x0, y0}, {x0, y0 + 32}, {x0 + 32, y0 + 32}, {x0 + 32, y0}};
    // Divided by the parent's size with no texel offset: 16 / 256 = 0.0625, (16 + 32) / 256 =
    // 0.1875, 8 / 256 = 0.03125 and (8 + 32) / 256 = 0.15625.
    const float want_uv[4][2] = {{0.0625f, 0.03125f}, {0.0625f, 0.15625f}, {0.1875f, 0.15625f}, {0.1875f, 0.03125f}};
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_EQ(vf(v, 0), want_xy[v][0]) << v;
        EXPECT_EQ(vf(v, 1), want_xy[v][1]) << v;
        EXPECT_EQ(vf(v, 2), 0.5f);  // z and rhw as the title gives them
        EXPECT_EQ(vf(v, 3), 1.0f);
        EXPECT_EQ(vf(v, 4), want_uv[v][0]) << v;
        EXPECT_EQ(vf(v, 5), want_uv[v][1]) << v;
    }

    store8(kSource + kSurfType, 0);  // texel units, the start half a texel in
    ASSERT_EQ(draw(gva::EngDriverSurfaceDrawScaled, 10, 20, 100, 50), 1u);
    EXPECT_EQ(vf(2, 0), x0 + 100);
    EXPECT_EQ(vf(2, 1), y0 + 50);
    // The offset goes on the starting edge alone: u runs from 16.375 to 48 and v from 8.375 to 40.
    // Scaling to 100 x 50 changes positions, not these.
    const float want_texel[4][2] = {{kC + 16, kC + 8}, {kC + 16, 40}, {48, 40}, {48, kC + 8}};
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_EQ(vf(v, 4), want_texel[v][0]) << v;
        EXPECT_EQ(vf(v, 5), want_texel[v][1]) << v;
    }
}

// A refused pair draws nothing and touches no state.
TEST_F(DriverSurfaceDrawTest, NothingDrawnChangesNoState) {
    // The source keeps type 4, which draws under target 2, so the refusal comes from the target's
    // type.
    store8(kTarget + kSurfType, 0);
    EXPECT_EQ(draw(gva::EngDriverSurfaceDrawOpaque, 0, 0), 0u);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(gfx->log().empty());
}
