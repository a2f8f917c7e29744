// The instancing nodes inside a run: the block they keep in the resource cache, the four arrays
// a later node receives per mesh, which meshes are handed on, and when a block is rebuilt,
// refilled, re-blended or left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "tests/title/engine/render_run_fixture.h"
#include "title/engine/core/rescache/res_arena.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"
#include "title/engine/render/render_names.h"

using namespace render_run;
using namespace eng_instancing;
using Calls = std::vector<std::string>;

// Gives the guest function at this address a name in gva, so that SetUp can put its "combine" fake
// over it.
GUEST_EXTERN(EngMatrixTransform, 0x1A5A4D)

namespace {
// Every object sits at a fixed offset from kObjects, so a record must stay smaller than the gap to
// the next address. SetUp clears the whole range up to kEntries + 0x8000, which leaves room for
// eight cache entries.
constexpr GuestVa kModel = kObjects, kModel2 = kObjects + 0x100, kGeometry = kObjects + 0x200;
constexpr GuestVa kNode = kObjects + 0x300, kView = kObjects + 0x400, kWorld = kObjects + 0x500;
constexpr GuestVa kSector = kObjects + 0x600, kMaterials = kObjects + 0x800, kTexture = kObjects + 0x900;
constexpr GuestVa kTargets = kObjects + 0xA00, kLists = kObjects + 0xB00, kArrays = kObjects + 0x1000;
constexpr GuestVa kHeader = kObjects + 0x3000, kSectorHeader = kObjects + 0x3800;
constexpr GuestVa kEntries = kObjects + 0x4000;  // cache entries the fake hands out, 0x1000 apart
constexpr uint32_t kVertexCount = 8;
constexpr uint16_t kSerial = 0x2345;
constexpr GuestVa kDefaultRenderState = engine_test::kGlobals + pipeline_test::kPartOffset + 4;
// The node and view matrices are filled with base + i, so a misplaced element shows. kCombined is
// one constant the fake writes everywhere, which tells a combined matrix from either input.
constexpr float kNodeMatrix = 2.0f, kViewMatrixValue = 3.0f, kCombined = 7.0f;

// Formats a call just as fake() logs it, name and decimal arguments split by a comma and a space,
// so expected and recorded calls compare as plain strings. Change both together.
std::string words(const char* name, std::initializer_list<uint32_t> args) {
    std::string s = std::string(name) + "(";
    bool first = true;
    for (uint32_t a : args) s += (first ? "" : ", ") + std::to_string(a), first = false;
    return s + ")";
}
// Materials lie 0x20 bytes apart. SetUp fills only 0 and 1; a third mesh gets material 2, whose
// words are all zero.
GuestVa material(uint32_t k) { return kMaterials + 0x20 * k; }
}  // namespace

// Fixture with two models that share one geometry and one node. The cache and matrix functions are
// replaced by fakes that log each call in order, so a test can check both what was handed on and
// which calls led to it.
class InstancingNodeTest : public RenderRunTest {
protected:
    void SetUp() override {
        RenderRunTest::SetUp();
        // Clearing comes before any other store, because the tests rely on unset words being zero:
        // the cache homes start empty, the lock word is 0 and the texture coordinates read as 0.
        for (GuestVa a = kObjects; a < kEntries + 0x8000; a += 4) store32(a, 0);
        // Two meshes of an indexed list: 0 1 2 / 1 2 3 over vertices 0..3, and 5 6 7.
        store32(kGeometry + kGeoFormat, kFormatTextured | kFormatNormals);
        store32(kGeometry + kGeoVertexCount, kVertexCount);
        // One target means the block is kept on the geometry. Tests that need a block per model
        // raise this to 2, and the arrays of the second target are already in place below.
        store32(kGeometry + kGeoTargetCount, 1);
        store32(kGeometry + kGeoTargets, kTargets);
        store32(kTargets + kTargetPositions, kArrays);
        store32(kTargets + kTargetNormals, kArrays + 0x100);
        store32(kTargets + kTargetSize + kTargetPositions, kArrays + 0x200);
        store32(kTargets + kTargetSize + kTargetNormals, kArrays + 0x300);
        store32(kGeometry + kGeoTexCoords, kArrays + 0x400);
        // Three floats per vertex. Float i of target 0 holds i, so vertex 5 starts at 3 * 5 = 15
        // and its second coordinate is 16; target 1 holds 100 more, giving 115.
        for (uint32_t i = 0; i < 3 * kVertexCount; ++i) {
            storef32(kArrays + 4 * i, static_cast<float>(i));
            storef32(kArrays + 0x100 + 4 * i, 0.5f);
            storef32(kArrays + 0x200 + 4 * i, 100.0f + static_cast<float>(i));
            storef32(kArrays + 0x300 + 4 * i, -0.5f);
        }
        header({{0, 1, 2, 1, 2, 3}, {5, 6, 7}});
        for (uint32_t k = 0; k < 2; ++k) {
            const GuestVa m = material(k);
            // Material 0 is textured and opaque, material 1 has no texture and alpha 0x80, so one
            // run covers both choices in the render state.
            store32(m + kMatTexture, k == 0 ? kTexture : 0);
            store32(m + kMatColour, k == 0 ? 0xFF302010 : 0x80302010);
            store32(m + kMatPipeline, 0x7000 + k);
            for (uint32_t c = 0; c < 3; ++c) storef32(m + kMatSurface + 4 * c, 0.25f * static_cast<float>(c + 1));
        }
        store32(kTexture + kTexSurface, 0x9100);
        store32(kTexture + kTexFilter, 0x84);
        store32(kTexture + kTexAddressU, 0x88);
        store32(kTexture + kTexAddressV, 0x92);
        // Each default word is different, so a word that was copied to the wrong place or
        // overwritten by mistake is noticed.
        for (uint32_t i = 0; i < 12; ++i) store32(kDefaultRenderState + 4 * i, 0xD000 + i);
        store32(kDefaultRenderState, 0x10);  // the default's flags: bit 3 clear
        model(kModel);
        model(kModel2);
        store32(kCurrentView, kView);
        for (uint32_t i = 0; i < 16; ++i) storef32(kView + kViewMatrix + 4 * i, kViewMatrixValue + i);
        // The world matrix lies at node + 80, the address the "matrix" fake answers.
        for (uint32_t i = 0; i < 16; ++i) storef32(kNode + 80 + 4 * i, kNodeMatrix + i);
        // The default chain has the model node alone. Tests of other nodes call chain() again to
        // set up their own.
        chain({{gva::EngModelInstanceNodeBody, {0, 1, 2, 3}}, }, {0, 1, 2, 3});
        // Logged arguments are owner, home, size and a fourth word. The fake writes the size at
        // entry + 8, the home's address at entry + 16 and the entry itself into the home, where
        // the next run finds it.
        fake(gva::EngResCacheAlloc, "alloc", 4, [this] {
            // Entries are handed out in order and never reused, so the second successful
            // allocation is always kEntries + 0x1000. A refused one answers 0, clears the home and
            // uses up no entry.
            const GuestVa entry = alloc_answer ? kEntries + 0x1000 * entries_++ : 0;
            if (entry != 0) store32(entry + 8, stack_arg32(2)), store32(entry + 16, stack_arg32(1));
            store32(stack_arg32(1), entry);
            return entry;
        });
        // Finds the home through the address kept at entry + 16 and empties it. Without this the
        // home would still name the freed entry.
        fake(gva::EngResCacheFree, "free", 1, [] {
            store32(load32(stack_arg32(0) + 16), 0);
            return 1u;
        });
        // Answers the same entry, so a touched block keeps its address.
        fake(gva::EngResCacheTouch, "touch", 1, [] { return stack_arg32(0); });
        fake(gva::EngNodeGetWorldMatrix, "matrix", 1, [] { return stack_arg32(0) + 80; });
        // Works in place on its first argument. The input has to be saved before the second loop
        // overwrites it with kCombined.
        fake(gva::EngMatrixTransform, "combine", 3, [this] {
            for (uint32_t i = 0; i < 16; ++i) combined_input.push_back(f32_of(stack_arg32(0) + 4 * i));
            for (uint32_t i = 0; i < 16; ++i) storef32(stack_arg32(0) + 4 * i, kCombined);
            return stack_arg32(0);
        });
    }
    static void model(GuestVa m) {
        store32(m + kModelNode, kNode);
        store32(m + kModelGeometry, kGeometry);
    }
    // The geometry's mesh header: indexed lists (or other flags), materials 0, 1, ...
    static void header(const std::vector<std::vector<uint16_t>>& lists, uint32_t flags = 0) {
        // Each call writes the serial back to kSerial, so a test that wants another serial must
        // store it after calling this. Entries of an earlier, longer header stay in memory and
        // only the mesh count hides them.
        const GuestVa h = kHeader;
        store32(kGeometry + kGeoMeshHeader, h);
        store32(h + kHeadFlags, flags);
        store16(h + kHeadMeshCount, static_cast<uint16_t>(lists.size()));
        store16(h + kHeadSerial, kSerial);
        GuestVa list = kLists;
        uint32_t total = 0;
        for (uint32_t k = 0; k < lists.size(); ++k) {
            const GuestVa e = h + kHeadEntries + kHeadEntrySize * k;
            store32(e + kEntryList, list);
            store32(e + kEntryCount, static_cast<uint32_t>(lists[k].size()));
            store32(e + kEntryMaterial, material(k));
            // The lists are packed back to back, two bytes per index. With lists of 6 and 3
            // indices the second starts at kLists + 12 and the total is 9.
            for (uint16_t x : lists[k]) store16(list, x), list += 2;
            total += static_cast<uint32_t>(lists[k].size());
        }
        store32(h + kHeadIndexTotal, total);
    }
    // Logs the first n stack arguments before the answer runs, so the log shows them as the caller
    // passed them, even when the fake then changes memory.
    void fake(GuestVa va, const char* name, unsigned n, std::function<uint32_t()> answer) {
        fakes_.emplace_back(va, [this, name, n, answer] {
            std::string s = std::string(name) + "(";
            for (unsigned i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(stack_arg32(i));
            calls.push_back(s + ")");
            answer_eax(answer());
            ret();
        });
    }
    // Vertex i of the block built for a header of n meshes.
    static GuestVa block_vertex(GuestVa entry, uint32_t n, uint32_t i) { return entry + 24 + 4 + 28 * n + 36 * i; }

    Calls calls;
    // Grows by 16 floats per combine call and is not reset between runs.
    std::vector<float> combined_input;
    // Set to false to make the allocation fail.
    bool alloc_answer = true;
    unsigned entries_ = 0;
    // Declared last and so destroyed first: the fakes are gone before the log and counters their
    // lambdas write to. The fakes are built in place, and a std::list never moves its elements.
    std::list<ScopedFake> fakes_;
};

// Follows one run from the allocation to the arrays of both meshes, then checks the order of the
// calls and the render state words.
TEST_F(InstancingNodeTest, BuildsOneBlockAndHandsOnEveryMesh) {
    EXPECT_EQ(execute(kModel), kPipeline);
    // A serial of 4 bytes, a 28-byte record per mesh, 36 bytes per vertex and 6 per triangle: 4 +
    // 56 + 288 + 18 = 366.
    const uint32_t size = 4 + 28 * 2 + 36 * kVertexCount + 6 * 3;
    EXPECT_EQ(calls.front(), words("alloc", {kGeometry, kGeometry + kGeoCacheHome, size, 0}));
    // The block's own data starts 24 bytes into the cache entry, with the serial first.
    const GuestVa entry = kEntries, block = entry + 24;
    EXPECT_EQ(load32(block), kSerial);
    // Vertices from target 0 after the records; indices after the vertices.
    EXPECT_EQ(f32_of(block_vertex(entry, 2, 5) + 4), 16.0f);
    // One past the last vertex is where the indices begin. The second mesh's indices follow after
    // 6 * 2 = 12 bytes.
    const GuestVa indices = block_vertex(entry, 2, kVertexCount);
    EXPECT_EQ(load32(block + 4 + kMeshIndices), indices);
    EXPECT_EQ(load32(block + 4 + kMeshSize + kMeshIndices), indices + 12);

    ASSERT_EQ(seen.size(), 2u);
    // A mesh is handed only the vertices its list spans, with indices counted from the first of
    // them. The list 5 6 7 gives first 5, count 7 - 5 + 1 = 3 and indices 0 1 2.
    const struct {
        uint32_t first, count, indices;
        std::vector<uint16_t> list;
    } meshes[] = {{0, 4, 6, {0, 1, 2, 1, 2, 3}}, {5, 3, 3, {0, 1, 2}}};
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const SeenCall& c = seen[k];
        EXPECT_EQ(c.state, 3);
        EXPECT_EQ(c.object, kModel);
        const SeenArray &v = c.slots[kSlotVertices], &ix = c.slots[kSlotIndices];
        EXPECT_EQ(v.flags & 3, 3);  // external data
        EXPECT_EQ(v.data, block_vertex(entry, 2, meshes[k].first));
        EXPECT_EQ(v.stride, 36u);
        EXPECT_EQ(v.used, meshes[k].count);
        EXPECT_EQ(ix.flags & 3, 3);
        EXPECT_EQ(ix.data, indices + (k == 0 ? 0 : 12));
        EXPECT_EQ(ix.stride, 2u);
        EXPECT_EQ(ix.used, meshes[k].indices);
        for (uint32_t i = 0; i < meshes[k].list.size(); ++i) EXPECT_EQ(ix.half(2 * i), meshes[k].list[i]);
        const SeenArray &lo = c.slots[kSlotLightingObject], &rs = c.slots[kSlotRenderState];
        EXPECT_EQ(lo.flags & 2, 0);  // arena storage
        EXPECT_EQ(lo.stride, kLightingObjectSize);
        EXPECT_EQ(lo.used, 1u);
        EXPECT_EQ(rs.stride, kRenderStateSize);
        EXPECT_EQ(rs.used, 1u);
        EXPECT_EQ(lo.word(kLoFormat), kFormatTextured | kFormatNormals);
        EXPECT_EQ(lo.word(kLoMaterial), material(k));
        // The object matrix is the node's matrix unchanged, while the camera matrix holds what the
        // combine fake wrote.
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(lo.f32(kLoObjectMatrix + 4 * i), kNodeMatrix + i);
            EXPECT_EQ(lo.f32(kLoCameraMatrix + 4 * i), kCombined);
        }
        for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(lo.f32(kLoSurface + 4 * s), 0.25f * (s + 1));
        EXPECT_EQ(lo.word(kLoTexture), k == 0 ? kTexture : 0);
        EXPECT_EQ(lo.word(kLoColour), k == 0 ? 0xFF302010u : 0x80302010u);
        EXPECT_EQ(lo.word(kLoPipeline), 0x7000 + k);
        EXPECT_EQ(lo.word(kLoKind), 3u);
        EXPECT_EQ(lo.word(kLoTriangles), meshes[k].indices / 3);
        EXPECT_EQ(lo.word(kLoVertices), meshes[k].count);
        EXPECT_EQ(lo.word(kLoWord180), 0u);
        EXPECT_EQ(lo.word(kLoLightsOff), 0u);
        EXPECT_EQ(lo.word(kLoMeshEntry), kHeader + kHeadEntries + kHeadEntrySize * k);
        EXPECT_EQ(lo.word(kLoObject), kModel);
    }
    // The camera matrix is the node's world matrix post-multiplied by the view's.
    ASSERT_EQ(combined_input.size(), 32u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(combined_input[i], kNodeMatrix + i);
    // The result goes straight into the camera matrix of that mesh's own lighting object, so the
    // expected address differs per mesh.
    const auto combine_of = [&](uint32_t k) {
        return words("combine", {seen[k].slots[kSlotLightingObject].data + kLoCameraMatrix, kView + kViewMatrix, 2});
    };
    // calls[0] is the allocation checked above. After it each mesh asks for the node's matrix
    // before the combine and again after it, and a fresh block is neither touched nor freed.
    EXPECT_EQ(calls, (Calls{calls[0], words("matrix", {kNode}), combine_of(0), words("matrix", {kNode}),
                            words("matrix", {kNode}), combine_of(1), words("matrix", {kNode})}));
    // Textured with a texture: its words; opaque: the default flags. Mesh 1 has no texture and a
    // translucent colour.
    const SeenArray &rs0 = seen[0].slots[kSlotRenderState], &rs1 = seen[1].slots[kSlotRenderState];
    // Only words 4 to 7 come from the texture: surface, the two address modes and the filter. The
    // others keep the default.
    const uint32_t textured[12] = {0x10,   0xD001, 0xD002, 0xD003, 0x9100, 0x88,
                                   0x92,   0x84,   0xD008, 0xD009, 0xD00A, 0xD00B};
    // The translucent mesh differs from the default only by bit 3 of the flags: 0x10 becomes 0x18.
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(rs0.word(4 * i), textured[i]) << i;
        EXPECT_EQ(rs1.word(4 * i), i == 0 ? 0x18u : load32(kDefaultRenderState + 4 * i)) << i;
    }
    EXPECT_EQ(live_records(), 0u);
}

TEST_F(InstancingNodeTest, BlockSizeCountsEachMeshsOwnTriangles) {
    // A strip of one index has no triangle; header total - 2n would give 5 - 4 = 1 for the two
    // triangles the second strip writes.
    header({{0}, {1, 2, 3, 4}}, kHeadStrips);
    EXPECT_EQ(execute(kModel), kPipeline);
    // Both strips get a mesh record, but only the second adds triangles, 4 - 2 = 2, so the size is
    // 4 + 56 + 288 + 12 = 360.
    const uint32_t size = 4 + 28 * 2 + 36 * kVertexCount + 6 * 2;
    EXPECT_EQ(calls.front(), words("alloc", {kGeometry, kGeometry + kGeoCacheHome, size, 0}));
    ASSERT_EQ(seen.size(), 1u);
    // The four strip indices are written out as two separate triangles, hence six.
    EXPECT_EQ(seen[0].slots[kSlotIndices].used, 6u);
}

TEST_F(InstancingNodeTest, TextureWordsOnlyForTexturedFormats) {
    // Both meshes now have a texture and an opaque colour, so the geometry's format is the only
    // reason left for the render state to equal the default.
    store32(kGeometry + kGeoFormat, kFormatNormals);
    store32(material(1) + kMatColour, 0xFF000000);
    store32(material(1) + kMatTexture, kTexture);
    EXPECT_EQ(execute(kModel), kPipeline);
    ASSERT_EQ(seen.size(), 2u);
    for (const SeenCall& c : seen)
        for (uint32_t i = 0; i < 12; ++i)
            EXPECT_EQ(c.slots[kSlotRenderState].word(4 * i), load32(kDefaultRenderState + 4 * i));
}

TEST_F(InstancingNodeTest, EmptyAndOutOfRangeMeshesAreSkipped) {
    // A list of two indices (no triangle), a list reaching past the geometry's eight vertices,
    // and one good mesh.
    header({{0, 1}, {2, 3, 8}, {4, 5, 6}});
    EXPECT_EQ(execute(kModel), kPipeline);
    ASSERT_EQ(seen.size(), 1u);
    // The material shows that the one mesh handed on is the third. Valid indices end at 7, so
    // index 8 rules out the second list.
    EXPECT_EQ(seen[0].slots[kSlotLightingObject].word(kLoMaterial), material(2));
    // Nothing at all for a geometry without vertices or meshes.
    calls.clear(), seen.clear();
    store32(kGeometry + kGeoVertexCount, 0);
    EXPECT_EQ(execute(kModel), kPipeline);
    // The vertex count is put back first, so that the missing meshes alone decide the next run.
    store32(kGeometry + kGeoVertexCount, kVertexCount);
    header({});
    EXPECT_EQ(execute(kModel), kPipeline);
    store32(kGeometry + kGeoMeshHeader, 0);  // locked for new triangles
    EXPECT_EQ(execute(kModel), kPipeline);
    // The geometry still has a block from the first run, yet it is not even touched: these cases
    // end before the cache is used.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(seen.empty());
}

TEST_F(InstancingNodeTest, BlockIsSharedPerGeometryOrKeptPerMorphingModel) {
    EXPECT_EQ(execute(kModel), kPipeline);
    EXPECT_EQ(execute(kModel2), kPipeline);
    EXPECT_EQ(calls[0].substr(0, 6), "alloc(");
    // The second model finds the first one's block through the shared geometry, so it touches that
    // entry instead of allocating.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), words("touch", {kEntries})), 1);
    EXPECT_EQ(load32(kGeometry + kGeoCacheHome), kEntries);

    calls.clear();
    // With a second target the vertices depend on each model's morph state, so each model needs
    // its own block and its own home.
    store32(kGeometry + kGeoTargetCount, 2);
    EXPECT_EQ(execute(kModel), kPipeline);
    EXPECT_EQ(execute(kModel2), kPipeline);
    const uint32_t size = 4 + 28 * 2 + 36 * kVertexCount + 6 * 3;
    EXPECT_EQ(calls[0], words("alloc", {kModel, kModel + kModelCacheHome, size, 0}));
    EXPECT_NE(std::find(calls.begin(), calls.end(), words("alloc", {kModel2, kModel2 + kModelCacheHome, size, 0})),
              calls.end());
}

TEST_F(InstancingNodeTest, ANewSerialOrADifferentLayoutRebuildsTheBlock) {
    EXPECT_EQ(execute(kModel), kPipeline);
    store16(kHeader + kHeadSerial, kSerial + 1);
    calls.clear();
    EXPECT_EQ(execute(kModel), kPipeline);
    EXPECT_EQ(calls[0], words("free", {kEntries}));
    EXPECT_EQ(calls[1].substr(0, 6), "alloc(");
    // The new block is in the second entry the fake handed out and starts with the new serial.
    EXPECT_EQ(load32(kEntries + 0x1000 + 24), kSerial + 1u);

    // The same serial over a header of another shape: a block of another size is not reused.
    header({{0, 1, 2}, {2, 3, 4}, {4, 5, 6}});
    // header() has just reset the serial, so it is stored again. Now only the size differs: three
    // meshes of one triangle need 4 + 84 + 288 + 18 = 394 bytes instead of 366.
    store16(kHeader + kHeadSerial, kSerial + 1);
    calls.clear();
    EXPECT_EQ(execute(kModel), kPipeline);
    EXPECT_EQ(calls[0], words("free", {kEntries + 0x1000}));
    // seen is not cleared between the three runs, so it adds up the meshes of all of them.
    EXPECT_EQ(seen.size(), 2u + 2u + 3u);
}

TEST_F(InstancingNodeTest, LockWordSelectsRefillReblendOrNothingAndIsCleared) {
    store32(kGeometry + kGeoTargetCount, 2);
    // Both ends of the blend name target 0, so the block is first built from that target's plain
    // values.
    store16(kModel + kModelMorph + kMorphA, 0);
    store16(kModel + kModelMorph + kMorphB, 0);
    EXPECT_EQ(execute(kModel), kPipeline);
    const GuestVa v5 = block_vertex(kEntries, 2, 5);
    enum Action { kNothing, kReblend, kRefill };
    // Indexed by the lock word: 0 leaves the block alone, 2, 4 and 6 re-blend, and the odd values
    // and 8 refill.
    const Action expected[] = {kNothing, kRefill, kReblend, kRefill, kReblend, kRefill, kReblend, kRefill, kRefill};
    for (uint16_t lock = 0; lock < 9; ++lock) {
        SCOPED_TRACE(lock);
        // Mark the block, switch the model to target 1, and run with the lock word.
        store32(v5 + kVertexU, 0xBEEF);
        store32(v5 + kVertexPosition, 0xBEEF);
        // The morph flags are left at 0 here, so the lock word alone decides. With lock 0 the
        // block keeps its old contents although the model now names target 1.
        store16(kModel + kModelMorph + kMorphA, 1);
        store16(kModel + kModelMorph + kMorphB, 1);
        store16(kGeometry + kGeoLock, lock);
        EXPECT_EQ(execute(kModel), kPipeline);
        EXPECT_EQ(load16(kGeometry + kGeoLock), 0u);
        // The two marks tell the actions apart: a refill also replaces the texture coordinate,
        // whose source is 0, while a re-blend replaces the position only.
        EXPECT_EQ(load32(v5 + kVertexU) != 0xBEEF, expected[lock] == kRefill);
        EXPECT_EQ(load32(v5 + kVertexPosition) != 0xBEEF, expected[lock] != kNothing);
        if (expected[lock] != kNothing) {
            // Vertex 5 of target 1 starts with 100 + 15.
            EXPECT_EQ(f32_of(v5 + kVertexPosition), 115.0f);
        }
        store16(kModel + kModelMorph + kMorphA, 0);
        store16(kModel + kModelMorph + kMorphB, 0);
    }
    // A changed morph state re-blends at least, and its flag is taken.
    store32(v5 + kVertexU, 0xBEEF);
    store32(v5 + kVertexPosition, 0xBEEF);
    // Bit 0 reports the change and is cleared by the run; the 0x10 beside it must survive. The
    // lock word is 0 from the last round, so the flag alone causes the re-blend.
    store32(kModel + kModelMorph + kMorphFlags, 0x11);
    EXPECT_EQ(execute(kModel), kPipeline);
    EXPECT_EQ(load32(kModel + kModelMorph + kMorphFlags), 0x10u);
    EXPECT_EQ(load32(v5 + kVertexU), 0xBEEFu);
    // The model is back on target 0, where vertex 5 starts with 15.
    EXPECT_EQ(f32_of(v5 + kVertexPosition), 15.0f);
    // The lock word is cleared when the block is built, too.
    store16(kHeader + kHeadSerial, 1);
    store16(kGeometry + kGeoLock, 3);
    EXPECT_EQ(execute(kModel), kPipeline);
    EXPECT_EQ(load16(kGeometry + kGeoLock), 0u);
}

TEST_F(InstancingNodeTest, StoppedRunPreparesTheRemainingMeshesWithoutHandingThemOn) {
    header({{0, 1, 2}, {1, 2, 3}, {2, 3, 4}});
    unsigned prepared = 0;
    GuestFn real = nullptr;
    // Counts the calls and passes each on to the function it replaces. That function is known only
    // once the fake exists, so real is captured by reference and set right after, before the run.
    ScopedFake counting{0x1B610C, [&] { ++prepared, real(); }};
    real = counting.previous();
    // Answering 0 to the first mesh stops the run.
    next_answer = [](const SeenCall&) { return 0u; };
    EXPECT_EQ(execute(kModel), 0u);
    EXPECT_EQ(seen.size(), 1u);
    // All three meshes are still prepared, although only the first was handed on, and the records
    // they used must be released as well.
    EXPECT_EQ(prepared, 3u);
    EXPECT_EQ(load32(kRunning), 0u);
    EXPECT_EQ(live_records(), 0u);
}

TEST_F(InstancingNodeTest, NoCacheEntryDrawsNothing) {
    alloc_answer = false;
    store16(kGeometry + kGeoLock, 5);
    // A failed allocation does not stop the run: the node answers as usual, hands on no mesh and
    // still clears the lock word.
    EXPECT_EQ(execute(kModel), kPipeline);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(load16(kGeometry + kGeoLock), 0u);
}

TEST_F(InstancingNodeTest, SectorGetsTheIdentityAndTheViewMatrix) {
    chain({{gva::EngSectorInstanceNodeBody, {0, 1, 2, 3}}}, {0, 1, 2, 3});
    store32(kCurrentWorld, kWorld);
    // The sector's format is taken from the current world, so the world must be set before the
    // run.
    store32(kWorld + kWorldFormat, kFormatPrelit);
    store16(kSector + kSectorVertexCount, 4);
    store32(kSector + kSectorPositions, kArrays);
    store32(kSector + kSectorColours, kArrays + 0x100);
    // header() writes to the geometry only, so the sector's single strip is laid out by hand.
    const GuestVa h = kSectorHeader;
    store32(kSector + kSectorMeshHeader, h);
    store32(h + kHeadFlags, kHeadStrips);
    store16(h + kHeadMeshCount, 1);
    store16(h + kHeadSerial, 9);
    store32(h + kHeadIndexTotal, 4);
    store32(h + kHeadEntries + kEntryList, kLists);
    store32(h + kHeadEntries + kEntryCount, 4);
    store32(h + kHeadEntries + kEntryMaterial, material(1));
    for (uint16_t i = 0; i < 4; ++i) store16(kLists + 2 * i, i);

    EXPECT_EQ(execute(kSector), kPipeline);
    // The sector is its own owner and holds the home itself. One mesh, four vertices and two
    // triangles need 4 + 28 + 144 + 12 = 188 bytes.
    EXPECT_EQ(calls[0], words("alloc", {kSector, kSector + kSectorCacheHome, 4 + 28 + 36 * 4 + 6 * 2, 0}));
    ASSERT_EQ(seen.size(), 1u);
    const SeenArray& lo = seen[0].slots[kSlotLightingObject];
    EXPECT_EQ(lo.word(kLoFormat), kFormatPrelit);
    // Only three words of each row are compared. The matrix flags are checked separately, and only
    // in the bits of the mask.
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t col = 0; col < 3; ++col)
            EXPECT_EQ(lo.f32(kLoObjectMatrix + 16 * row + 4 * col), row == col ? 1.0f : 0.0f) << row << col;
    EXPECT_EQ(lo.word(kLoObjectMatrix + kMatrixFlags) & 0x20003u, 0x20003u);
    // The sector has no node matrix to combine, so the view matrix is copied as it is and the
    // combine fake is never called.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(lo.f32(kLoCameraMatrix + 4 * i), kViewMatrixValue + i);
    EXPECT_EQ(lo.word(kLoObject), kSector);
    EXPECT_EQ(lo.word(kLoTriangles), 2u);
    // Vertex 3 starts at 36 * 3, and its third coordinate is float 3 * 3 + 2 = 11 of the position
    // array.
    EXPECT_EQ(seen[0].slots[kSlotVertices].f32(36 * 3 + 8), 11.0f);
    EXPECT_TRUE(combined_input.empty());

    // A current block is only touched.
    calls.clear(), seen.clear();
    EXPECT_EQ(execute(kSector), kPipeline);
    EXPECT_EQ(calls, Calls{words("touch", {kEntries})});
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(InstancingNodeTest, GettersNameTheDefinitions) {
    EXPECT_EQ(call_guest(gva::EngGetModelInstanceNodeDef, {}), 0x333E38u);
    EXPECT_EQ(call_guest(gva::EngGetSectorInstanceNodeDef, {}), 0x334018u);
}

TEST_F(InstancingNodeTest, TheLightsNodeAddsItsListToEveryMesh) {
    // The second node adds record 4 to the four from the first, and the end of the chain receives
    // all five.
    chain({{gva::EngModelInstanceNodeBody, {0, 1, 2, 3}}, {gva::EngModelLightsNodeBody, {4}}}, {0, 1, 2, 3, 4});
    const GuestVa light = kObjects + 0x3C00;
    store32(kCurrentWorld, kWorld);
    store32(kWorld + kWorldFormat, kFormatLit);
    store32(kWorld + kWorldGlobalLights, light + kLightWorldLink);  // one global light
    // The list is circular, so the single link leads back to the head, which ends the walk.
    store32(light + kLightWorldLink, kWorld + kWorldGlobalLights);
    store8(light + kLightFlags, kLightsModels);
    store32(kGeometry + kGeoFormat, kFormatLit);
    // An empty circular list points at itself; the zero left by SetUp would not be one.
    store32(kModel + kModelSectorLinks, kModel + kModelSectorLinks);
    store16(kLightPass, 7);
    EXPECT_EQ(execute(kModel), kPipeline);
    ASSERT_EQ(seen.size(), 2u);
    for (const SeenCall& c : seen) {
        EXPECT_EQ(c.slots[kSlotLights + 4].used, 1u);
        EXPECT_EQ(c.slots[kSlotLights + 4].word(0), light);
        // The first node's arrays must still match after the lights node has run.
        EXPECT_EQ(c.slots[kSlotIndices].used, c.slots[kSlotLightingObject].word(kLoTriangles) * 3);
    }
    // The lights node runs once for each of the two meshes, so the pass goes from 7 to 9.
    EXPECT_EQ(load16(kLightPass), 9u);  // one pass per mesh
    EXPECT_EQ(live_records(), 0u);
}
