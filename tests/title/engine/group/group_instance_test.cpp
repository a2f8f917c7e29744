// The skinned vertex buffer: stride table, field layout and passes, shaders, failures.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/title/engine/group/group_skinned_fixture.h"

GUEST_EXTERN(EngGeometryGetSkin, 0xFE124380)

using namespace engine_test;
using namespace group_skinned_test;
using namespace eng_group_skinned;

namespace {
constexpr GuestVa kModel = kScratch, kGeometry = kScratch + 0x100, kMorph = kScratch + 0x200,
                  kSkin = kScratch + 0x300, kHeader = kScratch + 0x400;
// The arrays are 0x1000 bytes apart. At 12 bytes a position that is room for 341 vertices, and the
// tests use three at most.
constexpr GuestVa kPositions = kScratch + 0x1000, kNormals = kScratch + 0x2000, kColours = kScratch + 0x3000,
                  kTex1 = kScratch + 0x4000, kTex2 = kScratch + 0x5000, kIndices = kScratch + 0x6000,
                  kWeights = kScratch + 0x7000;
// More than one mesh, so the tests see that the shader is written to each mesh and not just to the
// first.
constexpr uint32_t kMeshes = 2;

// A skinned model of `count` vertices with every array present and recognisable values:
// position i = (i+1, i+2, i+3), texture set 1 = (i + 0.25, i + 0.5), set 2 = (i + 0.75, -i).
class GroupInstanceTest : public GroupSkinnedTest {
protected:
    void SetUp() override {
        GroupSkinnedTest::SetUp();
        // Answers the member `skin` as it stands at the time of the call, so a test can set it to
        // 0 and play a geometry without a skin.
        skin_fake = std::make_unique<ScopedFake>(gva::EngGeometryGetSkin, [this] {
            EXPECT_EQ(load32(cpu.esp + 4), kGeometry);
            answer_eax(skin);
            ret();
        });
    }
    void TearDown() override {
        // Removed before the base fixture is torn down, since the fake was placed on top of that
        // fixture's set-up.
        skin_fake.reset();
        GroupSkinnedTest::TearDown();
    }

    // Writes all pointers and arrays afresh, so a word that one case cleared is back for the next.
    // The member `skin` is not touched here and has to be restored by the test that changes it.
    void build(uint32_t flags, uint32_t count) {
        store32(kModel + kModelGeometry, kGeometry);
        store32(kGeometry + kGeomFlags, flags);
        store32(kGeometry + kGeomColours, kColours);
        store32(kGeometry + kGeomTex1, kTex1);
        store32(kGeometry + kGeomTex2, kTex2);
        store32(kGeometry + kGeomMorph, kMorph);
        store32(kMorph + kMorphPositions, kPositions);
        store32(kMorph + kMorphNormals, kNormals);
        store32(kSkin + kSkinIndices, kIndices);
        store32(kSkin + kSkinWeights, kWeights);
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t c = 0; c < 3; ++c) storef32(kPositions + 12 * i + 4 * c, float(i + 1 + c));
            storef32(kNormals + 12 * i + 0, 0.5f);
            storef32(kNormals + 12 * i + 4, -0.25f);
            storef32(kNormals + 12 * i + 8, 1.0f);
            store32(kColours + 4 * i, 0x44332211);  // bytes R 0x11, G 0x22, B 0x33, A 0x44
            storef32(kTex1 + 8 * i, i + 0.25f);
            storef32(kTex1 + 8 * i + 4, i + 0.5f);
            storef32(kTex2 + 8 * i, i + 0.75f);
            storef32(kTex2 + 8 * i + 4, -float(i));
            store32(kIndices + 4 * i, 0x09080005 + (i << 8));  // bones 5 and i; bytes 2 and 3 unused
            // Four different weights of which the buffer takes the first two. A routine that
            // picked 0.9 or 0.6 would show in the written bytes.
            const float w[4] = {0.25f, 0.75f, 0.9f, 0.6f};
            for (uint32_t j = 0; j < 4; ++j) storef32(kWeights + 16 * i + 4 * j, w[j]);
        }
        // The header is 40 bytes followed by 28 for each mesh. Zeroed, it lets a test read a
        // stride or shader of 0 as never written.
        std::memset(guest_ptr(kHeader), 0, 40 + 28 * kMeshes);
        store32(kHeader + kHdrVertexCount, count);
        // A marker: it stays in place unless buffer creation writes a handle over it.
        store32(kHeader + kHdrBuffer, 0xDEAD);
        store32(kHeader + kHdrFirstMesh, kHeader + 40);
        store32(kHeader + kHdrMeshEnd, kHeader + 40 + 28 * kMeshes);
        // The fill marks bytes that were never written, which the tests use to check passes,
        // padding limits and failures.
        std::memset(guest_ptr(kBuffer), 0xCD, 0x1000);
    }
    uint32_t instance() { return call_guest(gva::EngGroupInstanceSkinned, {kModel, kHeader, 0}); }
    uint32_t shader(uint32_t mesh) { return load32(kHeader + 40 + 28 * mesh + kMeshShader); }

    GuestVa skin = kSkin;
    std::unique_ptr<ScopedFake> skin_fake;
};

TEST_F(GroupInstanceTest, StrideFollowsTheFormatFlagsAndTwoSetsSelectShaderB) {
    struct Case {
        uint32_t flags, stride, shader;
    };
    // The base of 18 bytes is the position (12), two weight bytes and two 16-bit palette offsets.
    // Flag 0x10 adds 4 for the normal, 0x08 adds 4 for the colour, 0x04 adds 8 for one texture set
    // and 0x80 adds 16 for two. With 0x80 set, 0x04 adds nothing: 18 + 4 + 4 + 16 = 42.
    const Case cases[] = {
        {0x00, 32, kHandleA},                // 18 bytes of fields raised to 32
        {0x04, 32, kHandleA},                // 26
        {0x10 | 0x08 | 0x04, 34, kHandleA},  // 18 + 4 + 4 + 8
        {0x80, 34, kHandleB},                // both sets without flag 0x04
        {0x80 | 0x04 | 0x10 | 0x08, 42, kHandleB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The fixture collects creations and locks over the whole test, so they are emptied for
        // the size checks of each case.
        creates.clear();
        locks.clear();
        build(c.flags, 3);
        ASSERT_EQ(instance(), 1u);
        EXPECT_EQ(load32(kHeader + kHdrStride), c.stride);
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].length, 3 * c.stride);
        // The three words are combined so that one comparison shows all of them to be 0.
        EXPECT_EQ(creates[0].usage | creates[0].format | creates[0].pool, 0u);
        // Creation gets the address of the header's buffer word as its output, which is how the
        // handle lands there without a separate store.
        EXPECT_EQ(creates[0].out, kHeader + kHdrBuffer);
        EXPECT_EQ(load32(kHeader + kHdrBuffer), kBufferHandle);
        ASSERT_EQ(locks.size(), 1u);
        EXPECT_EQ(locks[0].handle, kBufferHandle);
        EXPECT_EQ(locks[0].offset, 0u);
        EXPECT_EQ(locks[0].length, 3 * c.stride);
        EXPECT_EQ(locks[0].flags, 0u);
        for (uint32_t m = 0; m < kMeshes; ++m) EXPECT_EQ(shader(m), c.shader);
    }
}

TEST_F(GroupInstanceTest, WritesEveryFieldAtItsOffset) {
    build(0x10 | 0x08 | 0x04, 2);
    ASSERT_EQ(instance(), 1u);
    const uint32_t stride = 34;
    // The product is rounded to float before the bias is added, as the expected byte depends on
    // the precision of that step. The low byte of the truncated sum is what the vertex stores.
    const uint32_t q25 = truncated_low_word(float(0.25f * kWeightS) + kWeightB) & 0xFF;
    const uint32_t q75 = truncated_low_word(float(0.75f * kWeightS) + kWeightB) & 0xFF;
    // Z takes the top 10 bits, y the 11 bits from bit 11 and x the low 11. The masks matter for y
    // = -0.25, whose sign bits would otherwise run into the z field.
    const uint32_t normal = ((truncated_low_word(kScale10) & 0x3FF) << 22) |
                            ((truncated_low_word(-0.25f * kScale11) & 0x7FF) << 11) |
                            (truncated_low_word(0.5f * kScale11) & 0x7FF);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const GuestVa v = kBuffer + stride * i;
        for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(loadf32(v + 4 * c), float(i + 1 + c));
        EXPECT_EQ(load8(v + 12), q25);  // only the first two weights
        EXPECT_EQ(load8(v + 13), q75);
        // A palette offset is three times the bone index, so bone 5 gives 15. For vertex 1 the
        // index word is 0x09080105, whose second byte 1 gives 3.
        EXPECT_EQ(load16(v + 14), 15u);     // bone 5
        EXPECT_EQ(load16(v + 16), 3 * i);   // bone i; the index bytes 2 and 3 are not read
        EXPECT_EQ(load32(v + 18), normal);
        // The source word is 0x44332211. Red and blue change places while green and alpha stay,
        // which gives 0x44112233.
        EXPECT_EQ(load32(v + 22), 0x44112233u);
        EXPECT_EQ(loadf32(v + 26), i + 0.25f);
        EXPECT_EQ(loadf32(v + 30), i + 0.5f);
    }
    EXPECT_EQ(load8(kBuffer + 2 * stride), 0xCD);  // nothing past the last vertex
}

TEST_F(GroupInstanceTest, TwoSetsFlagWritesBothSetsAfterThePaletteOffsets) {
    build(0x80, 2);
    ASSERT_EQ(instance(), 1u);
    for (uint32_t i = 0; i < 2; ++i) {
        // Without normal and colour the first set starts right after the palette offsets at 18,
        // and the two sets end at 34, so this stride needs no raising to 32.
        const GuestVa v = kBuffer + 34 * i;
        EXPECT_EQ(loadf32(v + 18), i + 0.25f);
        EXPECT_EQ(loadf32(v + 22), i + 0.5f);
        EXPECT_EQ(loadf32(v + 26), i + 0.75f);
        EXPECT_EQ(loadf32(v + 30), -float(i));
    }
}

// Each field has a pass of its own over all vertices: when the first weight is quantised every
// position is in place and no palette offset yet; when the first normal is packed, every
// weight and palette offset is.
TEST_F(GroupInstanceTest, WritesEachFieldInItsOwnPass) {
    // The fields take 18 + 4 = 22 bytes, raised to the minimum stride of 32.
    build(0x10, 3);
    const uint32_t stride = 32;
    std::vector<std::string> order;
    ScopedFake quantize(gva::EngQuantizeWeight, [&] {
        // True at the first weight, and again if a weight ever followed a normal. The buffer is
        // inspected at the start of the pass rather than at each call.
        if (order.empty() || order.back() != "weight") {
            for (uint32_t i = 0; i < 3; ++i) {
                EXPECT_EQ(loadf32(kBuffer + stride * i + 8), float(i + 3));
                EXPECT_EQ(load16(kBuffer + stride * i + 14), 0xCDCDu);
            }
        }
        order.push_back("weight");
        // The count after the push runs from 1 to 6 over the weights. Bit 8 is set as well, to
        // show that the routine stores a byte and does not spill into the next field.
        answer_eax(0x100 | order.size());  // only the low byte lands
        ret();
    });
    ScopedFake pack(gva::EngPackNormal, [&] {
        // back() needs a non-empty list, so this relies on the weights coming before the first
        // normal.
        if (order.back() != "normal") {
            for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load16(kBuffer + stride * i + 16), 3 * i);
        }
        // Three vertices with two weights each make six entries before the first normal. Entry 6
        // therefore belongs to vertex 0, entry 7 to vertex 1.
        EXPECT_EQ(load32(cpu.esp + 4), kNormals + 12 * (order.size() - 6));
        order.push_back("normal");
        answer_eax(0xA0 + order.size());
        ret();
    });
    ASSERT_EQ(instance(), 1u);
    ASSERT_EQ(order.size(), 9u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(order[i], "weight");
    for (uint32_t i = 0; i < 3; ++i) {
        // The answers count up in call order, so vertex 0 holds 1 and 2 and vertex 1 holds 3 and
        // 4. Both weights of a vertex are done before the next vertex.
        EXPECT_EQ(load8(kBuffer + stride * i + 12), 1 + 2 * i);
        EXPECT_EQ(load8(kBuffer + stride * i + 13), 2 + 2 * i);
        // The first normal is the seventh entry, so its answer is 0xA0 + 7 = 0xA7.
        EXPECT_EQ(load32(kBuffer + stride * i + 18), 0xA7 + i);
    }
}

TEST_F(GroupInstanceTest, ZeroVerticesCreateAnEmptyBufferAndSetOnlyTheShaders) {
    build(0x80 | 0x10 | 0x08, 0);
    // With no vertices neither routine has anything to convert, so a call to either one is itself
    // the failure.
    ScopedFake quantize(gva::EngQuantizeWeight, [] { ADD_FAILURE(); ret(); });
    ScopedFake pack(gva::EngPackNormal, [] { ADD_FAILURE(); ret(); });
    ASSERT_EQ(instance(), 1u);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].length, 0u);
    EXPECT_EQ(load32(kBuffer), 0xCDCDCDCDu);
    for (uint32_t m = 0; m < kMeshes; ++m) EXPECT_EQ(shader(m), kHandleB);
}

TEST_F(GroupInstanceTest, FailedCreationAnswersZeroWithTheStrideWritten) {
    build(0x10, 2);
    create_result = 0x8876086C;
    EXPECT_EQ(instance(), 0u);
    // The stride is worked out and stored before creation is tried, so it survives the failure.
    // The buffer word, the shaders and the buffer memory stay as build() left them, and nothing is
    // locked.
    EXPECT_EQ(load32(kHeader + kHdrStride), 32u);
    EXPECT_EQ(load32(kHeader + kHdrBuffer), 0xDEADu);
    EXPECT_TRUE(locks.empty());
    EXPECT_EQ(shader(0), 0u);
    EXPECT_EQ(load32(kBuffer), 0xCDCDCDCDu);
}

// A geometry that cannot give the buffer its fields is refused before anything is created,
// instead of reading the missing array from address 0.
TEST_F(GroupInstanceTest, RefusesAGeometryWithoutAnArrayItNeeds) {
    struct Case {
        const char* what;
        uint32_t flags;
        GuestVa slot;  // the word cleared (0: the skin itself)
    };
    const Case cases[] = {
        {"skin", 0x00, 0},
        {"morph target", 0x00, kGeometry + kGeomMorph},
        {"positions", 0x00, kMorph + kMorphPositions},
        {"bone indices", 0x00, kSkin + kSkinIndices},
        {"weights", 0x00, kSkin + kSkinWeights},
        {"normals", 0x10, kMorph + kMorphNormals},
        {"colours", 0x08, kGeometry + kGeomColours},
        {"first set", 0x04, kGeometry + kGeomTex1},
        {"first set of two", 0x80, kGeometry + kGeomTex1},
        {"second set", 0x80, kGeometry + kGeomTex2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        creates.clear();
        build(c.flags, 2);
        // Restored here because the first case sets it to 0 and build() does not put it back.
        skin = kSkin;
        // Cleared after build(), which would otherwise write the pointer again.
        if (c.slot) store32(c.slot, 0); else skin = 0;
        EXPECT_EQ(instance(), 0u);
        EXPECT_TRUE(creates.empty());
        // A stride of 0 shows that the refusal comes earlier than a failed creation, which leaves
        // the stride written.
        EXPECT_EQ(load32(kHeader + kHdrStride), 0u);
    }
    // Arrays that the flags do not announce may be absent.
    build(0x00, 2);
    store32(kMorph + kMorphNormals, 0);
    store32(kGeometry + kGeomColours, 0);
    store32(kGeometry + kGeomTex1, 0);
    store32(kGeometry + kGeomTex2, 0);
    EXPECT_EQ(instance(), 1u);
}
}  // namespace
