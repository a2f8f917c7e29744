// The sector-render node: its private words, when it builds, keeps or rebuilds a sector's
// instance block, the device lights it sets for a sector and the draw it hands the block to.
#include <gtest/gtest.h>

#include <list>

#include "tests/title/engine/render/render_fixture.h"
#include "title/engine/core/rescache/res_arena.h"

using namespace render_test;
using Lines = std::vector<std::string>;

namespace {
// The node, its private words and its data word share one block; the sector, its light links, the
// cached entry and the built one each have their own.
constexpr GuestVa kNode = engine_test::kScratch + 0x3000, kPrivate = kNode + 0x100, kData = kNode + 0x200;
constexpr GuestVa kSector = engine_test::kScratch + 0x3400, kSectorLinks = engine_test::kScratch + 0x3600;
constexpr GuestVa kEntry = engine_test::kScratch + 0x3800, kBuilt = engine_test::kScratch + 0x3900;
constexpr GuestVa kHeader = engine_test::kScratch + 0x3A00;  // the sector's mesh header, held by address
constexpr uint16_t kSerial = 0x1234;
const float kWhite[4] = {1, 1, 1, 1};

std::string words(const char* name, std::initializer_list<uint32_t> args) {
    std::string s = std::string(name) + "(";
    bool first = true;
    for (uint32_t a : args) s += (first ? "" : ", ") + std::to_string(a), first = false;
    return s + ")";
}
}  // namespace

// Calls the node body directly on one sector that is valid by default: 30 vertices, two meshes, no
// lights and no cached block. Each test changes what it is about and compares the logged calls, in
// order, with the expected ones.
class SectorRenderNodeTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The node finds its private words through this pointer, so it has to be set before the
        // init call below.
        store32(kNode + 20, kPrivate);
        store32(kData, kSector);
        for (uint32_t i = 0; i < 0x400; i += 4) store32(kSector + i, 0);
        store16(kSector + eng_render::kSectorVertexCount, 30);
        store32(kSector + eng_render::kSectorMeshHeader, kHeader);
        // The mesh header holds the mesh count at +4 and a serial number at +6.
        store16(kHeader + 4, 2);
        store16(kHeader + 6, kSerial);
        store32(kSector + eng_render::kSectorLights, kSector + eng_render::kSectorLights);
        // The block follows a 24-byte entry head and keeps at its own +4 the serial it was built
        // from. Equal to the header's serial, it counts as current.
        store16(kEntry + 24 + 4, kSerial);
        store32(kWorld + eng_render::kWorldFormat, 0);
        store16(eng_render::kLightPass, 0);
        // Fills the private words with the default callbacks, which the tests then use or
        // overwrite.
        call_guest(gva::EngSectorRenderNodeInit, {kNode});
        fake(gva::EngResCacheFree, "free", 1);
        fake(gva::EngResCacheTouch, "touch", 1);
        fake(gva::EngWorldSectorGetVertexCount, "count", 1, [] { return load16(stack_arg32(0) + 142); });
        // The answer is read at call time, so a test can set build_answer to 0 to make the build
        // fail.
        fake(gva::EngInstancedMeshSetBuild, "build", 7, [this] { return build_answer; });
        fake(gva::EngInstancedMeshSetFill, "fill", 8, [] { return 5u; });
        fake(gva::EngInstancedMeshSetDraw, "draw", 4);
        extra_.emplace_back(gva::GfxSetTransform, [this] {
            calls.push_back(words("transform", {stack_arg32(0), stack_arg32(1)})), ret(8);
        });
    }
    // A cdecl fake that logs its arguments and answers eax.
    void fake(GuestVa va, const char* name, unsigned n, std::function<uint32_t()> answer = [] { return 0u; }) {
        extra_.emplace_back(va, [this, name, n, answer] {
            std::string s = std::string(name) + "(";
            for (unsigned i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(stack_arg32(i));
            calls.push_back(s + ")");
            answer_eax(answer());
            ret();
        });
    }
    uint32_t body() { return call_guest(gva::EngSectorRenderNodeBody, {kNode, kData}); }
    // A link holds the next link at +0 and the light at +8. The last one points back to the head,
    // which is what an empty list holds.
    void add_sector_light(unsigned i, GuestVa light) {
        const GuestVa link = kSectorLinks + 16 * i, head = kSector + eng_render::kSectorLights;
        store32(link, load32(head));  // pushed at the front: the list runs newest first
        store32(link + 8, light);
        store32(head, link);
    }

    uint32_t build_answer = kBuilt;
    std::list<ScopedFake> extra_;
};

TEST_F(SectorRenderNodeTest, InitStoresTheDefaultCallbacks) {
    EXPECT_EQ(call_guest(gva::EngGetSectorRenderNodeDef, {}), 0x334148u);
    EXPECT_EQ(load32(kPrivate + 0), 0x196EBAu);
    EXPECT_EQ(load32(kPrivate + 4), 0u);
    // Words 0, 2 and 3 hold code addresses and word 1 stays empty. The word at +12 is the draw
    // callback, which a later test clears to stop the drawing.
    EXPECT_EQ(load32(kPrivate + 8), 0x196DE0u);
    EXPECT_EQ(load32(kPrivate + 12), 0x18D535u);
}

TEST_F(SectorRenderNodeTest, SectorWithoutVerticesOrMeshesIsSkipped) {
    // One reason to skip per case: no vertices, no meshes, a mesh count of 0xFFFF, and no header
    // at all. Each one answers 1, so the run goes on to other sectors.
    struct Case {
        uint16_t vertices, meshes;
        GuestVa header;
    } cases[] = {{0, 2, kHeader}, {30, 0, kHeader}, {30, 0xFFFF, kHeader}, {30, 2, 0}};
    store16(4, 2);  // what a header at address 0 would read as its mesh count
    for (const Case& c : cases) {
        store16(kSector + eng_render::kSectorVertexCount, c.vertices);
        store32(kSector + eng_render::kSectorMeshHeader, c.header);
        store16(kHeader + 4, c.meshes);
        EXPECT_EQ(body(), 1u);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(SectorRenderNodeTest, BuildsLightsTransformsAndDraws) {
    const GuestVa header = kHeader, home = kSector + eng_render::kSectorCacheHome;
    EXPECT_EQ(body(), 1u);
    // Without a cached block the order is count, build, light state, transform, draw. The build
    // gets the address of the sector's cache word and the count of 30; the draw gets the block
    // itself, 24 bytes past the entry head.
    EXPECT_EQ(calls, (Lines{words("count", {kSector}),
                            words("build", {kSector, kSector, home, header, 30, kPrivate, 1}), "rs(93, 0)",
                            words("transform", {6, 0x3340E8}), words("draw", {kBuilt + 24, kSector, 0xFF, 0})}));
}

TEST_F(SectorRenderNodeTest, KeepsACurrentBlockAndRebuildsAStaleOne) {
    store32(kSector + eng_render::kSectorCacheHome, kEntry);
    store32(kWorld + eng_render::kWorldFormat, 0x18);
    EXPECT_EQ(body(), 1u);
    // A current block is marked as used and drawn without a build; the world's format, 0x18, is
    // passed on as the last draw argument.
    EXPECT_EQ(calls.front(), words("touch", {kEntry}));
    EXPECT_EQ(calls.back(), words("draw", {kEntry + 24, kSector, 0xFF, 0x18}));
    calls.clear();
    // One off from the header's serial, so the block is stale: it has to be freed before a new one
    // is built.
    store16(kEntry + 24 + 4, kSerial + 1);
    build_answer = 0;  // and the rebuild fails: nothing lit or drawn
    EXPECT_EQ(body(), 0u);
    EXPECT_EQ(calls, (Lines{words("free", {kEntry}), words("count", {kSector}),
                            words("build", {kSector, kSector, kSector + 52, kHeader, 30, kPrivate, 1})}));
}

TEST_F(SectorRenderNodeTest, BlocksLoadedWithTheWorldAreNeverBuilt) {
    store32(kWorld + eng_render::kWorldFormat, eng_render::kFormatBlocksLoaded);
    // With this format the vertex count is not looked at: 0 would skip the sector in any other
    // case, yet the block is drawn.
    store16(kSector + eng_render::kSectorVertexCount, 0);
    store32(kSector + eng_render::kSectorCacheHome, kEntry);
    EXPECT_EQ(body(), 1u);
    EXPECT_EQ(calls.back(), words("draw", {kEntry + 24, kSector, 0xFF, eng_render::kFormatBlocksLoaded}));
    // Without a block there is nothing to draw.
    calls.clear();
    store32(kSector + eng_render::kSectorCacheHome, 0);
    EXPECT_EQ(body(), 1u);
    // The state and transform are still set, but neither build nor draw is called.
    EXPECT_EQ(calls, (Lines{"rs(93, 0)", words("transform", {6, 0x3340E8})}));
}

TEST_F(SectorRenderNodeTest, LitSectorUsesDirectionalThenItsOwnLights) {
    store32(kWorld + eng_render::kWorldFormat, eng_render::kFormatLit);
    store32(kSector + eng_render::kSectorCacheHome, kEntry);
    // Mask bit 2 lets a light shine on the world and bit 1 on models, so global lights 0 and 1
    // count here and light 2 does not.
    add_global(make_light(0, 1, 2, kWhite));
    add_global(make_light(1, 1, 3, kWhite));
    add_global(make_light(2, 1, 1, kWhite));  // lights models only
    add_sector_light(0, make_light(3, 128, 2, kWhite));
    add_sector_light(1, make_light(4, 129, 2, kWhite));
    // A link without a light must be passed over, not followed.
    add_sector_light(2, 0);
    add_sector_light(3, make_light(5, 128, 1, kWhite));  // lights models only
    add_sector_light(4, make_light(6, 130, 3, kWhite));
    store32(kPrivate + 12, 0);  // lit but not drawn
    EXPECT_EQ(body(), 1u);
    ASSERT_EQ(device_lights.size(), 5u);
    // The sector's list runs newest first: light 6 (130), then 4 (129), then 3 (128), with 5 and
    // the empty link left out. Kinds 130 and 129 become type 2 and kind 128 type 1.
    const uint32_t types[] = {0, 0, 2, 2, 1};  // directional descriptions keep their type word
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(device_lights[i].index, i);
        if (i >= 2) {
            EXPECT_EQ(device_lights[i].type, types[i]);
        }
    }
    // The at row of light n starts with n and its position with 10n, so 0 and 1 are the global
    // lights in order, and 60 shows that light 6 is the first of the sector's own.
    EXPECT_EQ(device_lights[0].direction[0], 0.0f);
    EXPECT_EQ(device_lights[1].direction[0], 1.0f);
    EXPECT_EQ(device_lights[2].position[0], 60.0f);
    // The pass counter started at 0 in SetUp and goes up by one for a lit sector.
    EXPECT_EQ(load16(eng_render::kLightPass), 1u);
    // Only the last seven calls are compared: five enables, the light state and the transform,
    // with no draw after them.
    const Lines tail(calls.end() - 7, calls.end());
    EXPECT_EQ(tail, (Lines{"enable(0, 1)", "enable(1, 1)", "enable(2, 1)", "enable(3, 1)", "enable(4, 1)",
                           "rs(93, 1)", words("transform", {6, 0x3340E8})}));
}

TEST_F(SectorRenderNodeTest, FillPassesWhatTheFormatHas) {
    store32(kSector + 8, 0x5000);
    store32(kSector + 12, 0x5100);
    store32(kSector + 48, 0x5200);
    store32(kWorld + eng_render::kWorldSetCount, 2);
    // Positions from +8 are passed in every case; the other pointers are passed only if their
    // format bit is set, and are 0 otherwise. Bits 0x04 and 0x80 each bring in the texture sets:
    // the world's count, 2, and the address of the sector's array at +16.
    struct Case {
        uint32_t format;
        Lines fill;
    } cases[] = {
        {0, {words("fill", {kBuilt, 0x5000, 0, 0, 0, 0, 0, 1})}},
        {0x10, {words("fill", {kBuilt, 0x5000, 0, 0x5100, 0, 0, 0, 1})}},  // byte normals fourth
        {0x08, {words("fill", {kBuilt, 0x5000, 0, 0, 0x5200, 0, 0, 1})}},
        {0x04, {words("fill", {kBuilt, 0x5000, 0, 0, 0, 2, kSector + 16, 1})}},
        {0x80, {words("fill", {kBuilt, 0x5000, 0, 0, 0, 2, kSector + 16, 1})}},
    };
    for (const Case& c : cases) {
        calls.clear();
        store32(kWorld + eng_render::kWorldFormat, c.format);
        // The 5 is the answer of the faked fill, handed back unchanged.
        EXPECT_EQ(call_guest(gva::EngSectorRenderFillBlock, {kSector, kBuilt, 1}), 5u);
        EXPECT_EQ(calls, c.fill);
    }
}
