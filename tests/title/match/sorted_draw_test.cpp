// The translucency tests (materials before vertex colours, alpha 254, the raster formats and the
// driver's extension, the callback's flag and its stop, a null geometry) and the sorted draw list
// (far to near, equal distances in reverse, the distance to the camera node, a model without a
// render routine, and the 51st model drawn at once).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/world/geometry_names.h"

namespace {
using match_test::GuestCall;
using namespace match_test;

constexpr GuestVa kExtOffsetVa = 0x3F3048, kEngCurrentView = 0x3F3120;
constexpr GuestVa kGeom = kScratch + 0x5000, kColours = kScratch + 0x5100, kMatA = kScratch + 0x5200,
                  kMatB = kScratch + 0x5210, kTexture = kScratch + 0x5300, kRaster = kScratch + 0x5400;
constexpr uint32_t kExt = 0x40;
constexpr GuestVa kListHead = 0x33EDC0, kListCount = 0x33EDC4, kListEntries = 0x33EB68;
// Two render routines at addresses in the title's code that nothing else serves in the test.
constexpr GuestVa kRenderRoutine = 0x0FFF00;

class TranslucencyTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        store32(kExtOffsetVa, kExt);
        store32(kGeom + 8, 0);
        store32(kGeom + 20, 3);
        store32(kGeom + 48, kColours);
        for (uint32_t i = 0; i < 3; ++i) store32(kColours + 4 * i, 0xFF102030);
        for (const GuestVa m : {kMatA, kMatB}) {
            store32(m, 0);
            store32(m + 4, 0xFF808080);
        }
        store32(kTexture, kRaster);
        set_raster(0x00, 0, 0);
        materials = {kMatA, kMatB};
        calls.fake(gva::EngGeometryForAllMaterials, 3, [this](const GuestCall& c) {
            for (const GuestVa m : materials) {
                visited.push_back(m);
                guest::HostRoutine rt;
                if (call_cdecl_indirect(rt, c.word(1), 0x17F1AC, {m, c.word(2)}) == 0) break;
            }
            return c.word(0);
        });
    }
    static void set_raster(uint8_t format, uint8_t ext_switch, uint8_t ext_mode) {
        store8(kRaster + 0x23, format);
        store8(kRaster + kExt + 0x11, ext_switch);
        store8(kRaster + kExt + 0x12, ext_mode);
    }
    std::vector<GuestVa> materials, visited;
};

// The raster's format byte (shifted by 8, bits 0xF00) 0x500, 0x300 or 0x100 carries alpha unless
// the driver's extension switch is set with a mode other than 1.
TEST_F(TranslucencyTest, TheRasterFormatsAndTheDriversExtension) {
    const struct {
        uint8_t format, ext_switch, ext_mode;
        uint32_t alpha;
    } rows[] = {{0x05, 0, 0, 1}, {0x03, 0, 7, 1}, {0x01, 0, 0, 1}, {0x45, 0, 0, 1}, {0x25, 0, 0, 1},
                {0x02, 0, 0, 0}, {0x06, 0, 0, 0}, {0x00, 1, 1, 0}, {0x05, 1, 1, 1}, {0x05, 1, 0, 0}, {0x05, 2, 2, 0}};
    for (const auto& row : rows) {
        set_raster(row.format, row.ext_switch, row.ext_mode);
        EXPECT_EQ(call_balanced(gva::RasterHasAlphaFormat, {kTexture}), row.alpha)
            << int(row.format) << " " << int(row.ext_switch) << " " << int(row.ext_mode);
    }
}

// The geometry: no vertex colours means the materials only; alpha 254 in a material is
// translucent whatever its texture; the callback clears the flag first and stops at the first
// translucent material; vertex colours count only after the materials; a null geometry is 0.
TEST_F(TranslucencyTest, MaterialsFirstThenVertexColours) {
    EXPECT_EQ(call_balanced(gva::GeometryIsTranslucent, {0}), 0u);
    EXPECT_EQ(calls.count(gva::EngGeometryForAllMaterials), 0u);

    store32(kColours + 4, 0x10102030);  // translucent colours, but no vertex-colour bit
    EXPECT_EQ(call_balanced(gva::GeometryIsTranslucent, {kGeom}), 0u);
    store32(kGeom + 8, 0x100);
    EXPECT_EQ(call_balanced(gva::GeometryIsTranslucent, {kGeom}), 1u);
    store32(kColours + 4, 0xFF102030);
    EXPECT_EQ(call_balanced(gva::GeometryIsTranslucent, {kGeom}), 0u);
    store32(kGeom + 20, 0);
    store32(kColours, 0x00000000);
    EXPECT_EQ(call_balanced(gva::GeometryHasTranslucentVertex, {kGeom}), 0u);

    store32(kMatA + 4, 0xFE808080);  // alpha 254, no texture
    visited.clear();
    EXPECT_EQ(call_balanced(gva::GeometryIsTranslucent, {kGeom}), 1u);
    EXPECT_EQ(visited, (std::vector<GuestVa>{kMatA}));  // stopped at the first

    store32(kMatA + 4, 0xFF808080);
    store32(kMatB, kTexture);
    set_raster(0x05, 0, 0);
    visited.clear();
    EXPECT_EQ(call_balanced(gva::GeometryHasTranslucentMaterial, {kGeom}), 1u);
    EXPECT_EQ(visited, (std::vector<GuestVa>{kMatA, kMatB}));

    // The callback clears a flag it finds set.
    const GuestVa flag = kScratch + 0x5500;
    store32(flag, 1);
    store32(kMatB, 0);
    EXPECT_EQ(call_balanced(gva::MaterialTranslucencyCallback, {kMatB, flag}), kMatB);
    EXPECT_EQ(load32(flag), 0u);
}


class SortedDrawTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        // The camera: the current view's node, whose world matrix stands at (1, 2, 3).
        const GuestVa view = kScratch + 0x6000, node = kScratch + 0x6100;
        store32(kEngCurrentView, view);
        store32(view + 4, node);
        put_vec(node + 80 + 48, 1.0f, 2.0f, 3.0f);
        calls.fake(gva::EngNodeGetWorldMatrix, 1, [](const GuestCall& c) { return c.word(0) + 80; });
        calls.fake(gva::EngModelGetWorldBoundingSphere, 1, [](const GuestCall& c) { return c.word(0) + 44; });
        render = std::make_unique<ScopedFake>(kRenderRoutine, [this] {
            drawn.push_back(stack_arg32(0));
            ret();
        });
        call_balanced(gva::ClearSortedDrawList, {});
    }
    // A model whose bounding sphere's centre lies sqrt(d2) from the camera along x.
    static GuestVa model(uint32_t i, float d2, GuestVa render_word = kRenderRoutine) {
        const GuestVa m = kScratch + 0x7000 + 0x80 * i;
        put_vec(m + 44, 1.0f + std::sqrt(d2), 2.0f, 3.0f);
        store32(m + 72, render_word);
        return m;
    }
    std::vector<GuestVa> drawn;
    std::unique_ptr<ScopedFake> render;
};

// Distances 4, 9, 1 are drawn 9, 4, 1; equal distances in the reverse of the order added; the
// distance is the squared one from the sphere's centre to the camera node's translation.
TEST_F(SortedDrawTest, FarthestFirstAndEqualDistancesInReverse) {
    const GuestVa a = model(0, 4.0f), b = model(1, 9.0f), c = model(2, 1.0f);
    for (const GuestVa m : {a, b, c}) call_balanced(gva::AddToSortedDrawList, {m});
    EXPECT_EQ(guest_load<float>(kListEntries + 4), 4.0f);
    EXPECT_EQ(load32(kListCount), 3u);
    call_balanced(gva::DrawSortedDrawList, {});
    EXPECT_EQ(drawn, (std::vector<GuestVa>{b, a, c}));

    call_balanced(gva::ClearSortedDrawList, {});
    EXPECT_EQ(load32(kListHead), 0u);
    drawn.clear();
    const GuestVa d = model(3, 4.0f), e = model(4, 4.0f), f = model(5, 16.0f), g = model(6, 4.0f), h = model(7, 0.25f);
    for (const GuestVa m : {d, e, f, g, h}) call_balanced(gva::AddToSortedDrawList, {m});
    call_balanced(gva::DrawSortedDrawList, {});
    EXPECT_EQ(drawn, (std::vector<GuestVa>{f, g, e, d, h}));
}

// A model whose render word is 0 is reported by the call resolution and the walk goes on.
TEST_F(SortedDrawTest, AModelWithoutARenderRoutineIsSkipped) {
    const GuestVa a = model(0, 9.0f), b = model(1, 4.0f, 0), c = model(2, 1.0f);
    for (const GuestVa m : {a, b, c}) call_balanced(gva::AddToSortedDrawList, {m});
    call_balanced(gva::DrawSortedDrawList, {});
    EXPECT_EQ(drawn, (std::vector<GuestVa>{a, c}));
}

// With all 50 entries taken the next model is drawn at once and the head and count stay whole.
TEST_F(SortedDrawTest, TheFiftyFirstModelIsDrawnAtOnce) {
    for (uint32_t i = 0; i < 50; ++i) call_balanced(gva::AddToSortedDrawList, {model(i % 8, float(i))});
    const GuestVa head = load32(kListHead);
    const GuestVa extra = model(9, 1000.0f);
    call_balanced(gva::AddToSortedDrawList, {extra});
    EXPECT_EQ(drawn, (std::vector<GuestVa>{extra}));
    EXPECT_EQ(load32(kListHead), head);
    EXPECT_EQ(load32(kListCount), 50u);
    drawn.clear();
    call_balanced(gva::DrawSortedDrawList, {});
    EXPECT_EQ(drawn.size(), 50u);
}
}  // namespace
