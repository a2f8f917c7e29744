/*
 * Runs the skinning module's real shader assignment, and in two tests its real pipeline set-up,
 * against fakes that record what they are called with. Guest records for a header, its meshes,
 * geometries and skins are laid out by hand, the module routine is called, and the recorded calls
 * are compared along with the words left in guest memory. The shader creation fake turns each
 * token list into an entry of `declarations` and a numbered handle, so a test can tell a new
 * creation from a cache hit. Tests that assign shaders open the module first, while the pipeline
 * set-up tests call their routine directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/skin_fixture.h"
#include "title/engine/upper/skin/skin_names.h"

GUEST_EXTERN(EngPipelineCreate, 0x1B6839)
GUEST_EXTERN(EngPipelineDestroy, 0x1B68AC)
GUEST_EXTERN(EngPipelineLock, 0x1B853C)
GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineFindNode, 0x1B87B6)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)

using namespace eng_skin;
using namespace skin_test;

namespace {
constexpr GuestVa kHeader = engine_test::kScratch + 0x3000;
// The mesh records start right behind the 40 bytes of header that `make_header` clears.
constexpr GuestVa kMeshes = kHeader + 40;
constexpr GuestVa kProgram = 0x00480000;
constexpr uint32_t kTexRegisters[4] = {0x5, 0x6, 0x7, 0x8};

// A cdecl fake that logs its name and arguments and answers `answer`.
struct Logged {
    // Held by reference, so the vector must outlive the fake; the tests declare it first. Several
    // fakes share one log, which makes the order of calls between them part of what is compared.
    std::vector<std::string>& log;
    const char* name;
    unsigned args;
    uint32_t answer;
    void operator()() const {
        std::string line = name;
        // Arguments are printed in decimal, so expected lines need decimal too: 0x00460000 appears
        // as 4587520.
        for (unsigned i = 0; i < args; ++i) line += " " + std::to_string(stack_arg32(i));
        log.push_back(line);
        answer_eax(answer);
        ret();
    }
};
}  // namespace

// Adds a recording fake of vertex shader creation to the skin fixture and lets the module's own
// shader assignment run in place of the base fixture's fake.
class SkinPipelineTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        real_assign = true;
        for (uint32_t i = 0; i < 4; ++i) store32(kTexRegisterTable + 4 * i, kTexRegisters[i]);
        for (uint32_t k = 0; k < 5; ++k) {
            // Each weight count gets its own value in each table, so a declaration token shows
            // which table and which entry it came from. For k = 2 the upper halves are 0x12 for
            // weights and 0x22 for indices.
            store32(kWeightTypeTable + 4 * k, 0x10 + k);
            store32(kIndexTypeTable + 4 * k, 0x20 + k);
        }
        store32(kBaseProgram, kProgram);
        shader_fake_.emplace_back(gva::GfxCreateVertexShader, [this] {
            std::vector<uint32_t> tokens;
            // Copies tokens up to and including the end token. The size limit stops the walk when
            // a declaration lacks its end, and the comparison in the test then fails instead of
            // the loop running on.
            for (GuestVa t = stack_arg32(0);; t += 4) {
                tokens.push_back(load32(t));
                if (tokens.back() == kTokEnd || tokens.size() > kDeclTokens) break;
            }
            declarations.push_back(tokens);
            EXPECT_EQ(stack_arg32(1), kProgram);
            EXPECT_EQ(stack_arg32(3), 0u);
            // Handles count from 0x901 after each clearing of `declarations`. A failing call still
            // writes 0x999, so a test can see that the module does not keep a handle from a failed
            // creation.
            store32(stack_arg32(2), fail_shader ? 0x999 : 0x900 + uint32_t(declarations.size()));
            answer_eax(fail_shader ? 0x80004005 : 0);
            // The callee removes its four arguments, 16 bytes, unlike the cdecl fakes above.
            ret(16);
        });
    }
    void TearDown() override {
        // This fake was installed last, so it comes off before the base fixture's fakes.
        shader_fake_.clear();
        SkinTest::TearDown();
    }
    // A header whose `meshes` mesh records follow it.
    static void make_header(uint32_t meshes, uint32_t vertices) {
        // Clearing also wipes the shader word of each mesh, so a value planted there must be
        // written after this call.
        test_guest_clear(kHeader, 40 + kMeshSize * meshes);
        store16(kHeader + kHdrMeshCount, uint16_t(meshes));
        store32(kHeader + kHdrVertexCount, vertices);
        store32(kHeader + kHdrFirstMesh, kMeshes);
        // The end pointer is one past the last record: with two meshes it is `kMeshes + 2 *
        // kMeshSize`.
        store32(kHeader + kHdrEndMesh, kMeshes + kMeshSize * meshes);
    }
    static uint32_t mesh_shader(uint32_t i) { return load32(kMeshes + kMeshSize * i + kMeshShader); }

    std::vector<std::vector<uint32_t>> declarations;
    bool fail_shader = false;

private:
    std::deque<ScopedFake> shader_fake_;
};

TEST_F(SkinPipelineTest, SetUpBuildsOneNodeWithTheModuleCallbacks) {
    std::vector<std::string> log;
    constexpr GuestVa kPipe = 0x00460000, kNode = 0x00470000, kDefinition = 0x333B28;
    // The first word of the definition is what the node search must receive, not the definition's
    // address.
    store32(kDefinition, 0x3C0000);
    ScopedFake fakes[] = {
        {gva::EngPipelineCreate, Logged{log, "create", 0, kPipe}},
        {gva::EngPipelineLock, Logged{log, "lock", 1, kPipe}},
        {gva::EngGetRenderNodeDefinition, Logged{log, "definition", 0, kDefinition}},
        {gva::EngPipelineInsertNodes, Logged{log, "insert", 4, kPipe}},
        {gva::EngPipelineUnlock, Logged{log, "unlock", 1, kPipe}},
        {gva::EngPipelineFindNode, Logged{log, "find", 4, kNode}},
        {gva::EngRenderNodeSetWord0, Logged{log, "word0", 2, 0}},
        {gva::EngRenderNodeSetWord1, Logged{log, "word1", 2, 0}},
        {gva::EngRenderNodeSetWord2, Logged{log, "word2", 2, 0}},
        {gva::EngRenderNodeGetWord3, Logged{log, "get3", 1, 0x1C5555}},
        {gva::EngRenderNodeSetWord3, Logged{log, "word3", 2, 0}},
    };
    // Non-zero filler in all 256 entries shows that the set-up itself empties the cache.
    for (uint32_t key = 0; key < 256; ++key) store32(kShaderCache + 4 * key, 0x77);
    real_setup = true;
    EXPECT_EQ(call_guest(gva::EngSkinPipelineSetup, {}), 1u);
    const auto n = [](uint32_t v) { return std::to_string(v); };
    const std::vector<std::string> expected = {
        "create",
        "lock " + n(kPipe),
        "definition",
        "insert " + n(kPipe) + " 0 " + n(kDefinition) + " 0",
        "unlock " + n(kPipe),
        "find " + n(kPipe) + " " + n(0x3C0000) + " 0 0",
        "word0 " + n(kNode) + " " + n(gva::EngSkinInstance),
        "word1 " + n(kNode) + " " + n(gva::EngSkinRefresh),
        "word2 " + n(kNode) + " 0",
        "get3 " + n(kNode),
        "word3 " + n(kNode) + " " + n(gva::EngSkinDraw),
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(load32(kPipeline), kPipe);
    // The node's former word 3 has to be read before the draw callback replaces it, hence "get3"
    // ahead of "word3" in the log.
    EXPECT_EQ(load32(kSavedNodeWord3), 0x1C5555u);
    for (uint32_t key = 0; key < 256; ++key) ASSERT_EQ(load32(kShaderCache + 4 * key), 0u);
    EXPECT_EQ(load32(kShaderCacheValid), 1u);
    EXPECT_EQ(load32(kLastShader), 0xFFFFFFFFu);
}

TEST_F(SkinPipelineTest, SetUpAnswersZeroWithoutAPipeline) {
    real_setup = true;
    for (const bool lock_fails : {false, true}) {
        std::vector<std::string> log;
        store32(kPipeline, 0);
        // Round one fails at creation, so nothing is locked or destroyed. Round two creates a
        // pipeline but fails the lock, and the pipeline must then be destroyed and its static left
        // at zero.
        ScopedFake create(gva::EngPipelineCreate, Logged{log, "create", 0, lock_fails ? 0x00460000u : 0u});
        ScopedFake lock(gva::EngPipelineLock, Logged{log, "lock", 1, 0});
        ScopedFake destroy(gva::EngPipelineDestroy, Logged{log, "destroy", 1, 1});
        EXPECT_EQ(call_guest(gva::EngSkinPipelineSetup, {}), 0u);
        EXPECT_EQ(load32(kPipeline), 0u);
        const std::vector<std::string> expected =
            lock_fails ? std::vector<std::string>{"create", "lock 4587520", "destroy 4587520"}
                       : std::vector<std::string>{"create"};
        EXPECT_EQ(log, expected);
    }
}

TEST_F(SkinPipelineTest, DeclarationsFollowTheVertexLayout) {
    const auto tex = [](uint32_t t) { return kTexRegisters[t] | kTokTexCoord; };
    const struct {
        const char* what;
        uint32_t flags, sets, k;
        std::vector<uint32_t> middle;  // tokens between the position and stream 1
    } cases[] = {
        {"bare", 0, 0, 1, {}},
        {"normals", kGeomFlagNormals, 0, 2, {kTokNormal}},
        {"colours", kGeomFlagPrelit, 0, 3, {kTokColour}},
        {"normals, colours, one set", kGeomFlagNormals | kGeomFlagPrelit | kGeomFlagTex1, 1, 4,
         {kTokNormal, kTokColour, tex(0)}},
        {"three sets by 0x4", kGeomFlagTex1, 3, 2, {tex(0), tex(1), tex(2)}},
        {"three sets by 0x80", kGeomFlagTex2, 3, 1, {tex(0), tex(1), tex(2)}},
        {"three sets without either flag", 0, 3, 1, {}},
    };
    open();
    for (const auto& c : cases) {
        declarations.clear();
        // Needed between cases: "bare" and "three sets without either flag" both have key 1 << 5 =
        // 32, so the last case would otherwise hit the cache and create nothing.
        for (uint32_t key = 0; key < 256; ++key) store32(kShaderCache + 4 * key, 0);
        make_geometry(kGeometry, 1, c.flags);
        store32(kGeometry + kGeomTexSetCount, c.sets);
        const GuestVa skin = create(1, 1);
        // The weight count is written straight into the skin, so the layout can be varied without
        // attaching the skin to a geometry.
        store32(skin + kWeightsPerVertex, c.k);
        make_header(2, 1);
        EXPECT_EQ(call_guest(gva::EngSkinAssignShaders, {kGeometry, skin, kHeader}), kHeader);
        std::vector<uint32_t> expected = {kTokStream0, kTokPosition};
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.insert(expected.end(), {kTokStream1, ((0x10 + c.k) << 16) | kTokWeights,
                                         ((0x20 + c.k) << 16) | kTokIndices, kTokEnd});
        ASSERT_EQ(declarations.size(), 1u) << c.what << ": one creation serves both meshes";
        EXPECT_EQ(declarations[0], expected) << c.what;
        EXPECT_EQ(mesh_shader(0), 0x901u) << c.what;
        EXPECT_EQ(mesh_shader(1), 0x901u) << c.what;
        // Bit 0 is normals, bit 1 colours, the set count starts at bit 2 and the weight count at
        // bit 5. Normals, colours, one set and four weights give 1 + 2 + 4 + 128 = 135. Without a
        // texture flag the set count stays out of the key, just as no texture tokens are declared.
        const uint32_t key = (c.flags & kGeomFlagNormals ? 1 : 0) | (c.flags & kGeomFlagPrelit ? 2 : 0) |
                             (c.middle.empty() || !(c.flags & (kGeomFlagTex1 | kGeomFlagTex2)) ? 0 : c.sets << 2) |
                             c.k << 5;
        EXPECT_EQ(load32(kShaderCache + 4 * key), 0x901u) << c.what;
    }
}

TEST_F(SkinPipelineTest, TheCacheServesALayoutOnceAndAFailureLeavesZero) {
    open();
    make_geometry(kGeometry, 1, kGeomFlagNormals);
    make_geometry(kOtherGeometry, 5, kGeomFlagNormals);
    const GuestVa skin = create(1, 1), other = create(5, 1);
    store32(skin + kWeightsPerVertex, 2);
    store32(other + kWeightsPerVertex, 2);
    make_header(1, 1);
    call_guest(gva::EngSkinAssignShaders, {kGeometry, skin, kHeader});
    // The second geometry differs in vertex and mesh count but has the same key, 1 | 2 << 5 = 65,
    // so it must reuse the first handle.
    make_header(3, 5);
    call_guest(gva::EngSkinAssignShaders, {kOtherGeometry, other, kHeader});
    EXPECT_EQ(declarations.size(), 1u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(mesh_shader(i), 0x901u);

    fail_shader = true;
    // Three weights change the key to 97, which misses the cache and forces the creation that
    // fails.
    store32(other + kWeightsPerVertex, 3);
    make_header(2, 5);
    // A stale handle shows that failure overwrites the mesh's shader with zero and does not merely
    // skip it.
    store32(kMeshes + kMeshShader, 0x1234);
    call_guest(gva::EngSkinAssignShaders, {kOtherGeometry, other, kHeader});
    EXPECT_EQ(mesh_shader(0), 0u);
    EXPECT_EQ(mesh_shader(1), 0u);
    EXPECT_EQ(load32(kShaderCache + 4 * (1 | 3 << 5)), 0u);
}

TEST_F(SkinPipelineTest, InstanceBuildsStreamOneAndRefreshOnlyStreamZero) {
    // The one matching program takes two weights, in line with the two weights per vertex asserted
    // below.
    set_descriptors({{0, 0, 2, 0, 0, 0}});
    open();
    std::vector<std::vector<uint32_t>> instanced;
    ScopedFake instancing(gva::EngRenderInstancedMeshes, [&] {
        std::vector<uint32_t> args;
        for (unsigned i = 0; i < 8; ++i) args.push_back(stack_arg32(i));
        instanced.push_back(args);
        ret();
    });
    // The quantiser's answer keeps its low byte only.
    ScopedFake quantise(gva::EngQuantizeWeight, [] {
        // A weight of 0.25 gives 0x100 | 25 = 0x119, and the stream must hold 25. The results stay
        // at or below 100, so they never touch the added bit.
        answer_eax(0x100 | uint32_t(loadf32(cpu.esp + 4) * 100.0f));
        ret();
    });
    make_geometry(kGeometry, 2, kGeomFlagNormals);
    const GuestVa morph = kArrays + 0x200;
    store32(kGeometry + kGeomMorphTarget, morph);
    // These two words of the morph target must arrive as the second and third arguments of the
    // instancing call.
    store32(morph + 20, 0x00490000);
    store32(morph + 24, 0x004A0000);
    store32(kGeometry + kGeomColours, 0x004B0000);
    store32(kGeometry + kGeomTexSetCount, 2);
    const GuestVa skin = create(2, 10);
    // Bone bytes are read from the low end: 0x0905 pairs bone 5 with 0.25 and bone 9 with 0.75.
    // The next vertex swaps the bones to show that indices follow the vertex's order.
    set_vertex(skin, 0, 0x0905, {0.25f, 0.75f, 0, 0});
    set_vertex(skin, 1, 0x0509, {0.5f, 0.5f, 0, 0});
    call_guest(gva::EngGeometrySetSkin, {kGeometry, skin});
    ASSERT_EQ(bone_to_slot(skin, 5), 0);
    ASSERT_EQ(bone_to_slot(skin, 9), 1);
    ASSERT_EQ(field(skin, kWeightsPerVertex), 2);
    store32(kModel + kModelGeometry, kGeometry);
    make_header(1, 2);

    EXPECT_EQ(call_guest(gva::EngSkinInstance, {kModel, kHeader, 0}), 1u);
    ASSERT_EQ(instanced.size(), 1u);
    EXPECT_EQ(instanced[0], (std::vector<uint32_t>{kHeader, 0x00490000, 0x004A0000, 0, 0x004B0000, 2,
                                                   kGeometry + kGeomTexCoords, 0}));
    EXPECT_EQ(created, std::vector<uint32_t>{12});
    // Two weight bytes plus two 16-bit indices make 6 bytes per vertex, so 12 for both vertices.
    EXPECT_EQ(field(skin, kStreamStride), 6);
    const GuestVa data = load32(load32(skin + kStreamBuffer));
    // An index is the palette slot times 3, low byte first. Vertex 0 uses slots 0 and 1, giving 0
    // and 3; vertex 1 uses them the other way round, giving 3 and 0.
    EXPECT_EQ(guest_bytes(data, 12), (stream_test::Bytes{25, 75, 0, 0, 3, 0, 50, 50, 3, 0, 0, 0}));
    EXPECT_EQ(mesh_shader(0), 0x901u);

    // The refresh callback refills stream 0 only.
    EXPECT_EQ(call_guest(gva::EngSkinRefresh, {kModel, kHeader}), 1u);
    ASSERT_EQ(instanced.size(), 2u);
    // The last argument is 0 when instancing and 1 when refreshing. The unchanged counts below
    // show that neither the buffer nor the shader is created again.
    EXPECT_EQ(instanced[1][7], 1u);
    EXPECT_EQ(created.size(), 1u);
    EXPECT_EQ(declarations.size(), 1u);

    // A new instance of the geometry gives the old stream back before it builds another.
    EXPECT_EQ(call_guest(gva::EngSkinInstance, {kModel, kHeader, 0}), 1u);
    EXPECT_EQ(created.size(), 2u);
    EXPECT_EQ(released.size(), 1u);
}
