/*
 * Runs EngInstancedMeshSetDraw on a hand-built set of two meshes and compares the state and draw
 * calls it makes, in order and with their arguments. SetUp writes the set, its materials and a
 * world matrix into guest memory, then places fakes at the library entry points that append one
 * line of text per call to a shared list. Tests change the guest records or the answer for the
 * render state query, draw, and search that list. Because it grows across draws, a test that draws
 * repeatedly clears it before the draw it wants to inspect.
 */
#include <cstring>
#include <string>

#include "tests/title/engine/instanced_fixture.h"
#include "title/console/gfx/gfx_names.h"

using namespace inst_test;
using namespace eng_inst;

namespace {
constexpr GuestVa kSet = kScratch, kMaterial = kScratch + 0x200, kMaterial2 = kScratch + 0x240,
                  kModel = kScratch + 0x300, kMatrix = kScratch + 0x400;

// Records every state call as text in call order.
class InstancedDrawTest : public InstancedTest {
protected:
    void SetUp() override {
        InstancedTest::SetUp();
        test_guest_clear(kSet, 0x200);
        store32(kSet + kSetPrimType, 5);
        store32(kSet + kSetStride, 20);
        store32(kSet + kSetBuffer, 0x104);
        store32(kSet + kSetFirst, kSet + kSetHead);
        store32(kSet + kSetEnd, kSet + kSetHead + 2 * kMeshSize);
        mesh(0, kMaterial, 3, 0);
        mesh(1, kMaterial2, 6, 0);
        material(kMaterial, 10, 20, 30, 255);
        material(kMaterial2, 1, 2, 3, 255);
        store32(kModel + kModelNode, 0x5150);
        identity(1.0f, 0x20001);
        storef32(kColourByteScale, 1.0f / 255.0f);
        // Places a fake that logs its name and first n arguments as unsigned decimals, so 0x7E7
        // appears as 2023 and -1 as 4294967295. pop is the number of argument bytes the callee
        // removes, 12 for three words and 0 where the caller cleans up; a wrong value would leave
        // esp off and fail the base TearDown.
        auto rec = [this](GuestVa va, std::string name, unsigned n, unsigned pop) {
            fakes.push_back(std::make_unique<ScopedFake>(va, [this, name, n, pop] {
                std::string s = name;
                for (unsigned i = 0; i < n; ++i) s += " " + std::to_string(stack_arg32(i));
                calls.push_back(s);
                answer_eax(0);
                ret(pop);
            }));
        };
        rec(gva::GfxSetStreamSource, "stream", 3, 12);
        rec(gva::InstSetRenderState, "rs", 2, 0);
        rec(gva::InstSetStageState, "ts", 3, 0);
        rec(gva::EngSetRenderState, "eng", 2, 0);
        rec(gva::EngDriverSetTexture, "tex", 1, 0);
        rec(gva::EngDriverSetVertexShader, "vs", 1, 0);
        rec(gva::EngDriverSetPixelShader, "ps", 1, 0);
        rec(gva::GfxDrawIndexedStreams, "drawi", 3, 12);
        rec(gva::GfxSetMaterial, "material", 1, 4);
        // Whichever state is asked for, the answer is state93, stored through the second argument;
        // the return value is that pointer, not the state.
        fakes.push_back(std::make_unique<ScopedFake>(gva::InstGetRenderState, [this] {
            store32(stack_arg32(1), state93);
            answer_eax(stack_arg32(1));
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::EngNodeGetWorldMatrix, [] {
            answer_eax(kMatrix);
            ret();
        }));
    }
    // The index address and the shader handles are only tokens that differ per mesh, so a logged
    // call shows which mesh it came from.
    static void mesh(uint32_t i, GuestVa material, uint32_t count, uint32_t pixel_shader) {
        const GuestVa r = kSet + kSetHead + kMeshSize * i;
        store32(r + kMeshCount, count);
        store32(r + kMeshIndices, 0x9000 + 0x100 * i);
        store32(r + kMeshMaterial, material);
        store32(r + kMeshVertexShader, 0x200 + i);
        store32(r + kMeshPixelShader, pixel_shader);
    }
    static void material(GuestVa m, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        store32(m + kMatTexture, 0x7E7);
        // Colour bytes lie in the order r, g, b, a from offset 4; the texture factor test sees
        // them rearranged with alpha on top.
        store8(m + 4, r), store8(m + 5, g), store8(m + 6, b), store8(m + 7, a);
        storef32(m + kMatAmbient, 0.5f);
        storef32(m + kMatDiffuse, 0.75f);
    }
    // Only an identity when scale is 1. The scale goes to offsets 0, 20 and 40, the first three
    // diagonal elements, and the flags take the word at 12, the fourth element of the first row.
    static void identity(float scale, uint32_t flags) {
        test_guest_clear(kMatrix, 64);
        for (uint32_t i = 0; i < 3; ++i) storef32(kMatrix + 20 * i, scale);
        store32(kMatrix + 12, flags);
    }
    // The guest routine takes the flags byte before the render flags; the order is turned round
    // here so that the byte can default to 1.
    void draw(uint32_t render_flags, uint32_t flags_byte = 1) {
        call_guest_v(gva::EngInstancedMeshSetDraw, {kSet, kModel, flags_byte, render_flags});
    }
    bool has(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
    // Gives the earliest call starting with the prefix, which belongs to mesh 0 for per-mesh
    // calls, or an empty string when there is none.
    std::string first(const std::string& prefix) const {
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) return c;
        return "";
    }

    std::vector<std::unique_ptr<ScopedFake>> fakes;
    std::vector<std::string> calls;
    uint32_t state93 = 0;
};

TEST_F(InstancedDrawTest, TwoMeshSetIsDrawnInOrder) {
    draw(0x04);  // textured, unlit
    const std::vector<std::string> stages0 = {"ts 0 12 4", "ts 0 14 0", "ts 0 15 2", "ts 0 16 4", "ts 0 18 0",
                                              "ts 0 19 2"};
    const std::vector<std::string> stages1 = {"ts 1 12 4", "ts 1 14 3", "ts 1 15 1", "ts 1 16 4", "ts 1 18 3",
                                              "ts 1 19 1"};
    std::vector<std::string> want = {"stream 0 260 20", "rs 96 0", "rs 104 0"};
    // The meshes share the set's stream and primitive type but repeat the texture, shader and
    // stage calls. The two stage 1 calls after the draw come once per mesh, not once per set.
    for (uint32_t i = 0; i < 2; ++i) {
        want.push_back("tex 2023");
        want.push_back("eng 12 0");
        want.push_back("vs " + std::to_string(0x200 + i));
        want.insert(want.end(), stages0.begin(), stages0.end());
        want.push_back("rs 130 4294967295");
        want.insert(want.end(), stages1.begin(), stages1.end());
        want.push_back("ps 0");
        want.push_back("drawi 5 " + std::to_string(3 + 3 * i) + " " + std::to_string(0x9000 + 0x100 * i));
        want.push_back("ts 1 12 1");
        want.push_back("ts 1 16 1");
    }
    EXPECT_EQ(calls, want);
}

TEST_F(InstancedDrawTest, PrelitTurnsStates96And104On) {
    draw(0x08);
    EXPECT_TRUE(has("rs 96 1"));
    EXPECT_TRUE(has("rs 104 1"));
    EXPECT_EQ(first("tex"), "tex 0");  // untextured
    EXPECT_EQ(first("ts 0 12"), "ts 0 12 2");
}

// The on cases need a scale clearly away from 1 (1.1 and 0.9 count, 1.02 does not), render flag
// 0x10, and a flags byte other than 0xFF. A matrix flagged 0x20001 is taken as unscaled whatever
// its diagonal holds.
TEST_F(InstancedDrawTest, RenormaliseOnlyForAScaledModelWithNormals) {
    struct Case {
        float scale;
        uint32_t matrix_flags, render_flags, flags_byte;
        bool on;
    } cases[] = {
        {1.0f, 0x20001, 0x10, 1, false}, {1.1f, 0x20001, 0x10, 1, false},  // flagged unscaled: never
        {1.1f, 0, 0x10, 1, true},        {1.02f, 0, 0x10, 1, false},       {0.9f, 0, 0x10, 1, true},
        {1.1f, 0, 0x00, 1, false},       {1.1f, 0, 0x10, 0xFF, false},
    };
    for (const Case& c : cases) {
        identity(c.scale, c.matrix_flags);
        calls.clear();
        draw(c.render_flags, c.flags_byte);
        EXPECT_EQ(has("rs 124 1"), c.on) << c.scale << " " << c.render_flags;
        // State 124 has to be turned off again as the very last call, and must not be touched
        // there when it was not turned on.
        EXPECT_EQ(calls.back() == "rs 124 0", c.on);
        // The 1.02 case follows an on case, so its 0 shows that the draw writes this word either
        // way.
        EXPECT_EQ(load32(kRenormalise), c.on ? 1u : 0u);
    }
}

// The factor is packed as alpha, red, green, blue: (10, 20, 30, 128) gives 0x800A141E. With 0x20
// added to 0x40 the colour turns black but the alpha 0x80 stays; without 0x40 the alpha is 0xFF.
TEST_F(InstancedDrawTest, TextureFactorFollowsFlagsAndLighting) {
    material(kMaterial, 10, 20, 30, 128);
    struct Case {
        uint32_t flags, state93, want;
    } cases[] = {
        {0x40, 0, 0x800A141E}, {0x00, 0, 0xFFFFFFFF}, {0x60, 0, 0x80000000},
        {0x20, 0, 0xFF000000}, {0x28, 0, 0xFFFFFFFF},  // prelit is excluded from the black case
    };
    for (const Case& c : cases) {
        state93 = c.state93;
        calls.clear();
        draw(c.flags);
        EXPECT_EQ(first("rs 130"), "rs 130 " + std::to_string(c.want)) << c.flags;
    }
    state93 = 1;  // lit and lighting on: no texture factor, no stage 1
    calls.clear();
    draw(0x20);
    EXPECT_EQ(first("rs 130"), "");
    // The empty result also covers the calls after the draw, which are left out when stage 1 was
    // not set up.
    EXPECT_EQ(first("ts 1"), "");
}

// Either source is enough, and an alpha of 254 already counts as translucent.
TEST_F(InstancedDrawTest, TranslucencyFromTheSetOrTheMaterialAlpha) {
    struct Case {
        uint32_t set_flag;
        uint8_t alpha;
        const char* want;
    } cases[] = {{0, 255, "eng 12 0"}, {0, 254, "eng 12 1"}, {1, 255, "eng 12 1"}};
    for (const Case& c : cases) {
        store32(kSet + kSetTranslucent, c.set_flag);
        material(kMaterial, 1, 2, 3, c.alpha);
        calls.clear();
        draw(0);
        EXPECT_EQ(first("eng"), c.want);
    }
}

TEST_F(InstancedDrawTest, PixelShaderMeshGetsNoStages) {
    mesh(0, kMaterial, 3, 0x77);
    // Moving the end back by one record leaves only mesh 0, so the whole call list can be
    // compared.
    store32(kSet + kSetEnd, kSet + kSetHead + kMeshSize);
    draw(0x04);
    EXPECT_EQ(calls, (std::vector<std::string>{"stream 0 260 20", "rs 96 0", "rs 104 0", "tex 2023", "eng 12 0",
                                               "vs 512", "ps 119", "drawi 5 3 36864"}));
}

TEST_F(InstancedDrawTest, LightingMaterialScalesColourBytes) {
    state93 = 1;
    // Fills the record with a value the draw does not produce, so that words it leaves alone can
    // be told apart.
    for (uint32_t i = 0; i < 32; ++i) storef32(kMaterialRecord + 4 * i, -1.0f);
    draw(0x60);
    ASSERT_TRUE(has("material " + std::to_string(kMaterialRecord)));
    // The coefficients are rounded to single first, while the product with the byte is formed in
    // double and rounded once. The comparison is exact, so this order matters.
    const float c = 1.0f / 255.0f, kd = 0.75f * c, ka = 0.5f * c;
    // The second mesh's material is the last one written: colour (1, 2, 3, 255).
    const float bytes[4] = {1, 2, 3, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(loadf32(kMaterialRecord + 4 * i), static_cast<float>(static_cast<double>(bytes[i]) * kd)) << i;
        EXPECT_EQ(loadf32(kMaterialRecord + 16 + 4 * i), static_cast<float>(static_cast<double>(bytes[i]) * ka)) << i;
    }
    EXPECT_EQ(loadf32(kMaterialRecord + 32), -1.0f);  // the rest is the title's
    // Without 0x40 the colour bytes play no part: the four diffuse words take the plain 0.75 and
    // the four ambient words, 16 bytes further on, take 0.5.
    draw(0x20);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(loadf32(kMaterialRecord + 4 * i), 0.75f);
        EXPECT_EQ(loadf32(kMaterialRecord + 16 + 4 * i), 0.5f);
    }
    calls.clear();
    state93 = 0;
    draw(0x60);
    EXPECT_EQ(first("material"), "");
}

TEST_F(InstancedDrawTest, EmptySetStillBindsBeginsAndEnds) {
    // First equal to end means no meshes; the pair of state 124 calls still has to balance around
    // nothing.
    store32(kSet + kSetEnd, kSet + kSetHead);
    identity(1.1f, 0);
    draw(0x10);
    EXPECT_EQ(calls, (std::vector<std::string>{"stream 0 260 20", "rs 96 0", "rs 104 0", "rs 124 1", "rs 124 0"}));
}
}  // namespace
