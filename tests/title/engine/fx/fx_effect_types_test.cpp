// The four effect draws as recorded call sequences, and the offset layer's coordinate rewrite
// against a plain reference.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/engine/fx/fx_draw_fixture.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

using namespace fx_draw_test;
using namespace eng_effect;
using Lines = std::vector<std::string>;

namespace {
constexpr GuestVa kObjectMatrix = 0x00674000;
// Made-up texture values, chosen so that a log line such as "tex C00" names its texture at once.
constexpr uint32_t kMasked = 0xC00, kEnv = 0xE00, kLayer = 0xF00, kMatTex = 0xD00;

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// Packs a normal as the vertices hold it: x in bits 0-10, y in bits 11-21, z in bits 22-31. The
// masks keep negative parts out of their neighbours: x = -1 becomes 0x7FF.
uint32_t pack(int x, int y, int z) {
    return (static_cast<uint32_t>(z) & 0x3FF) << 22 | (static_cast<uint32_t>(y) & 0x7FF) << 11 |
           (static_cast<uint32_t>(x) & 0x7FF);
}

// Runs the real draws against a recorded device. Each test fills a material's slots by hand, draws
// one mesh and compares the calls.
class FxTypesTest : public FxDrawTest {
protected:
    void SetUp() override {
        FxDrawTest::SetUp();
        // Each state's old value has the state's own number as hex digits, so "rs 62=62" in a log
        // means that state 62 was put back.
        device_states = {{58, 0x58}, {60, 0x60}, {62, 0x62}, {63, 0x63}};
        put_matrix(kObjectMatrix, identity());
    }
    // A material of the type with its slots filled for drawing.
    GuestVa effect_material(uint32_t type, uint32_t texture = 0) {
        const GuestVa m = material(texture);
        store8(m + 7, 0x80);
        set_type(m, type);
        const GuestVa r = record_of(m);
        if (type == 1 || type == 3) {
            // The first slot lies at the start of the record, so its offsets are added to r
            // directly.
            store32(r + kK1Masked, kMasked);
            store32(r + kK1Buffer, kSlotBuffer);
            store32(r + kK1Stride, 8);
            storef32(r + kK1Value, -2.0f);
        }
        // Type 3 has both effects: the offset layer in its first slot and the environment in its
        // second. For type 2 the environment is in the first.
        const GuestVa env = type == 3 ? r + kSlotSize : r;
        if (type == 2 || type == 3) {
            store32(env + kK2Texture, kEnv);
            storef32(env + kK2Value, 0.5f);
        }
        if (type == 4) store32(r + kK4Texture, kLayer);
        return m;
    }
    // Fills only the packed normal at +12 and one coordinate pair. The defaults suit the plain
    // layout; a layout with an extra word has its coordinates 4 bytes further on.
    void vertex(uint32_t i, uint32_t packed, float u, float v, uint32_t coords = 16, uint32_t stride = kStride) {
        store32(kVertexBuffer + stride * i + 12, packed);
        storef32(kVertexBuffer + stride * i + coords, u);
        storef32(kVertexBuffer + stride * i + coords + 4, v);
    }
    void draw_type(uint32_t type, GuestVa mesh, uint32_t flags) {
        // The record is taken from the mesh's material, as a draw expects the two to belong
        // together. Types 1 and 3 also get the object matrix, which their coordinate rewrite
        // needs.
        const GuestVa r = record_of(load32(mesh + kMeshMaterial));
        switch (type) {
            case 1: run(gva::EngEffectDrawCoordOffset, {kBlock, mesh, r, flags, kObjectMatrix}); break;
            case 2: run(gva::EngEffectDrawEnvMap, {kBlock, mesh, r, flags}); break;
            case 3: run(gva::EngEffectDrawCoordOffsetEnvMap, {kBlock, mesh, r, flags, kObjectMatrix}); break;
            case 4: run(gva::EngEffectDrawBlendLayer, {kBlock, mesh, r, flags}); break;
        }
    }
    // Calls without the per-vertex ones.
    Lines outline() const {
        // Matrix lookups happen once per vertex, so leaving them out keeps an expected sequence
        // the same for meshes of different sizes.
        Lines out;
        for (const std::string& c : calls)
            if (c.rfind("world", 0) != 0) out.push_back(c);
        return out;
    }
};

// The offset layer's own pass, shared by types 1 and 3. The vertex shader's line is a parameter
// because it depends on the vertex layout.
Lines layer_pass(const std::string& vs) {
    return {"rs 130=FF000000", "tex C00", "bind C00@1", "ss 0.28=0", "ss 0.12=4", "ss 0.14=2", "ss 0.15=0",
            "ss 0.16=2", "ss 0.18=2", "ss 1.28=1", "ss 1.12=3", "ss 1.14=2", "ss 1.15=1", "ss 1.16=8",
            "ss 1.18=12", "ss 1.19=1", "rs 60=0", "rs 59=1", "rs 62=302", "rs 63=0", "ps 66", vs,
            "stream 1 660000/8", "draw 5/6/7000"};
}
// What follows the last draw of types 1 and 3: blending off, the saved states put back, then the
// texture stages reset.
Lines layer_restore() {
    return {"rs 59=0", "rs 62=62", "rs 63=63", "rs 60=60", "ss 0.28=0", "ss 1.28=0", "ss 0.21=0", "ss 1.21=0",
            "ss 0.12=1", "ss 0.21=0", "ss 0.28=0", "ss 1.12=1", "ss 1.21=0", "ss 1.28=0", "ss 2.12=1", "ss 2.21=0",
            "ss 2.28=0"};
}
Lines join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(FxTypesTest, Type1SavesRewritesDrawsAndRestoresInOrder) {
    const GuestVa mesh = add_mesh(effect_material(1), 0, 2);
    draw_type(1, mesh, 0x84);
    // The three states are read before anything is set, or the restore would put back the layer's
    // own values. Both buffers are locked for the rewrite before the pass begins.
    EXPECT_EQ(outline(), join({{"get 62", "get 63", "get 60", "eng 12=1", "lock 650000/80", "lock 660000/0"},
                               layer_pass("vs A1"), layer_restore(), {"ss 3.12=1", "bind 0@1"}}));
    // Two vertices, two lookups.
    EXPECT_EQ(only("world").size(), 2u);  // the reference axis looked up per vertex
}

TEST_F(FxTypesTest, Type1WithoutCoordinatesRewritesNothing) {
    const GuestVa mesh = add_mesh(effect_material(1), 0, 2);
    store32(kSlotBuffer, 0x12345678);
    // Bit 0x04 is missing from the flags, so there are no coordinates to rewrite: neither buffer
    // is locked and the slot's stream keeps its contents, yet the mesh is still drawn.
    draw_type(1, mesh, 0x80);
    EXPECT_TRUE(only("lock").empty());
    EXPECT_EQ(load32(kSlotBuffer), 0x12345678u);
    EXPECT_EQ(only("draw").size(), 1u);

    calls.clear();
    // With coordinates but no vertices the buffers are locked and nothing is written; the marker
    // put in the slot's buffer must survive.
    const GuestVa empty = add_mesh(load32(mesh + kMeshMaterial), 0, 0);
    draw_type(1, empty, 0x84);
    EXPECT_EQ(only("lock").size(), 2u);
    EXPECT_EQ(load32(kSlotBuffer), 0x12345678u);
    EXPECT_EQ(only("draw").size(), 1u);
}

TEST_F(FxTypesTest, Type1ReferenceAxisAndLayout) {
    // The view's node looks along +x; a node of the slot looks along +y.
    Matrix view = identity(), own = identity();
    // Elements 8 to 10 are the row that serves as the reference axis.
    view[8] = 1, view[9] = 0, view[10] = 0;
    own[8] = 0, own[9] = 1, own[10] = 0;
    const GuestVa view_node = node(view), own_node = node(own);
    set_view_node(view_node);
    const GuestVa m = effect_material(1);
    // The mesh starts at vertex 3, so its one result must land at 3 x 8 = 24 bytes into the slot's
    // stream, not at the start.
    const GuestVa mesh = add_mesh(m, 3, 1);
    vertex(3, pack(0, 0, 200), 0.5f, 0.25f);
    storef32(eng_fx_draw::kNormalWeight, 0.0f);  // the shift follows the axis alone
    draw_type(1, mesh, 0x84);
    EXPECT_EQ(only("world"), (Lines{"world " + hex(view_node)}));
    // du = 1 x 0.25 x -2 along x, stored at the mesh's first vertex of the slot stream.
    EXPECT_EQ(loadf32(kSlotBuffer + 3 * 8), 0.5f - 0.5f);
    // The axis has no y part, so v stays as it was.
    EXPECT_EQ(loadf32(kSlotBuffer + 3 * 8 + 4), 0.25f);

    calls.clear();
    // A node in the slot takes precedence over the view's. The axis is now +y, so the same shift
    // of -0.5 moves v and leaves u alone.
    store32(record_of(m) + kK1Node, own_node);
    vertex(3, pack(0, 0, 200), 0.5f, 0.25f, 20, 28);
    make_block(28);
    const GuestVa wide = add_mesh(m, 3, 1);
    draw_type(1, wide, 0x8C);  // an extra word: coordinates at +20, shader B
    EXPECT_EQ(loadf32(kSlotBuffer + 3 * 8), 0.5f);
    EXPECT_EQ(loadf32(kSlotBuffer + 3 * 8 + 4), 0.25f - 0.5f);
    EXPECT_EQ(only("vs"), (Lines{"vs B2"}));
}

TEST_F(FxTypesTest, Type1RewriteMatchesAPlainReference) {
    // A rotated and moved object: its normals are transformed as points.
    Matrix obj = {0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.3f, -0.2f, 0.1f, 1.0f};
    put_matrix(kObjectMatrix, obj);
    Matrix view = identity();
    view[8] = 0.6f, view[9] = 0.0f, view[10] = 0.8f;
    set_view_node(node(view));
    storef32(eng_fx_draw::kNormalWeight, 0.7f);
    storef32(eng_fx_draw::kShiftScale, 0.03f);
    const GuestVa m = effect_material(1);
    storef32(record_of(m) + kK1Value, -1.7f);
    // The multipliers below spread the normals over nearly the whole packed range with both signs;
    // vertex 1, for example, has x = 47 - 1023 = -976.
    const uint32_t count = 40;
    for (uint32_t i = 0; i < count; ++i)
        vertex(i, pack(static_cast<int>(i * 47 % 2047) - 1023, static_cast<int>(i * 91 % 2047) - 1023,
                       static_cast<int>(i * 13 % 1023) - 511),
               0.01f * i, 1.0f - 0.02f * i);
    const GuestVa mesh = add_mesh(m, 0, count);
    for (const uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {  // double, then single precision
    const bool single = control == 0x007F;
    // Rounds an intermediate result as the x87 unit would: to float when the control word asks for
    // 24 bits, and not at all at 53 bits.
    const auto r = [single](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
    cpu.x87_control = control;
    draw_type(1, mesh, 0x84);
    for (uint32_t i = 0; i < count; ++i) {
        // The draw reads this buffer and writes to the slot's, so the second round starts from the
        // same vertices.
        const uint32_t w = load32(kVertexBuffer + kStride * i + 12);
        // Shifting each field up to bit 31 and back down as a signed value extends its sign: 0x400
        // << 21 is 0x80000000, and >> 21 makes that -1024.
        const int parts[3] = {static_cast<int32_t>(w << 21) >> 21, static_cast<int32_t>(w << 10) >> 21,
                              static_cast<int32_t>(w) >> 22};
        float n[3], nt[3], dir[3];
        for (int c = 0; c < 3; ++c)
            n[c] = static_cast<float>(parts[c] * static_cast<double>(c < 2 ? 1.0f / 1023.0f : 1.0f / 511.0f));
        for (int c = 0; c < 3; ++c) {
            // Starts from the matrix's last row, its translation, since the normal is transformed
            // as a point.
            nt[c] = obj[12 + c];
            // This r is a row number and hides the rounding function of the same name inside the
            // loop.
            for (int r = 0; r < 3; ++r) nt[c] += n[r] * obj[4 * r + c];
        }
        float f = 1.0f / std::sqrt(nt[0] * nt[0] + nt[1] * nt[1] + nt[2] * nt[2]);
        for (float& c : nt) c *= f;
        // The weighted normal is rounded before the view axis is added; doing both in one step
        // could differ in the last bit.
        for (int c = 0; c < 3; ++c) dir[c] = static_cast<float>(r(double{0.7f} * nt[c]) + view[8 + c]);
        f = 1.0f / std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (float& c : dir) c *= f;
        const float uv[2] = {0.01f * i, 1.0f - 0.02f * i};
        for (int c = 0; c < 2; ++c) {
            // Each product is rounded in turn, in the order direction, scale, slot value. Another
            // order could round differently, and the comparison below is exact.
            const double du = r(r(double{dir[c]} * double{0.03f}) * double{-1.7f});
            // The sum needs no r() around it, because the conversion to float rounds it once in
            // either mode.
            const float expected = static_cast<float>(double{uv[c]} + du);
            EXPECT_EQ(loadf32(kSlotBuffer + 8 * i + 4 * c), expected) << i << "," << c << " pc " << control;
        }
    }
    }
}

TEST_F(FxTypesTest, UnpackNormal) {
    struct Case {
        uint32_t packed;
        float x, y, z;
    };
    // The scale fits the largest positive value, so the most negative one goes slightly below -1:
    // -1024 / 1023 is about -1.001. The last three cases set just the sign bit of x, y and z.
    const float s = 1.0f / 1023.0f, sz = 1.0f / 511.0f;
    for (Case c : {Case{0x3FF, 1023 * s, 0, 0}, {0x400, -1024 * s, 0, 0}, {0x00200000, 0, -1024 * s, 0},
                   {0x80000000, 0, 0, -512 * sz}}) {
        const GuestVa out = engine_test::kScratch;
        EXPECT_EQ(call_guest(gva::EngUnpackNormal, {c.packed, out}), out);
        EXPECT_EQ(loadf32(out), c.x) << std::hex << c.packed;
        EXPECT_EQ(loadf32(out + 4), c.y) << std::hex << c.packed;
        EXPECT_EQ(loadf32(out + 8), c.z) << std::hex << c.packed;
    }
}

TEST_F(FxTypesTest, Type2WithoutNodeUsesTheBaseMatrix) {
    Matrix base;
    for (int i = 0; i < 16; ++i) base[i] = 0.5f * i;
    // Without a node, type 2 takes its texture matrix from this address and asks the engine for
    // none.
    put_matrix(0x3342D0, base);
    const GuestVa mesh = add_mesh(effect_material(2, kMatTex), 0, 3);
    draw_type(2, mesh, 0x84);
    EXPECT_TRUE(only("matrix").empty());
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_EQ(transforms[0], base);
    // The colour in state 130 is the slot's factor as a byte in all four places: 0.5 gives 7F, the
    // fraction dropped.
    EXPECT_EQ(outline(),
              (Lines{"eng 12=1", "rs 102=0", "rs 103=0", "rs 96=1", "transform 2", "ss 0.21=2", "ss 0.28=10000",
                     "tex E00", "bind D00@1", "ss 0.12=4", "ss 0.14=2", "ss 0.15=3", "ss 0.16=2", "ss 0.18=2",
                     "ss 0.19=3", "ss 1.12=17", "ss 1.13=1", "ss 1.14=2", "ss 1.15=0", "ss 1.16=3", "ss 1.19=2",
                     "ss 1.18=1", "rs 130=7F7F7F7F", "ps 66", "vs 55", "draw 5/6/7000", "ss 0.12=1", "ss 0.21=0",
                     "ss 0.28=0", "ss 1.12=1", "ss 1.21=0", "ss 1.28=0", "ss 2.12=1", "ss 2.21=0", "ss 2.28=0",
                     "ss 3.12=1", "ss 3.21=0", "ss 3.28=0", "bind 0@1"}));
}

TEST_F(FxTypesTest, Type2SingleTextureBranchAndFactor) {
    storef32(0x2313B0, 100.0f);
    // Two ways into the same branch: coordinates without a texture, and a texture without
    // coordinates. In neither case may the material's texture be bound to stage 1.
    for (auto [texture, flags] : {std::pair{0u, 0x84u}, {kMatTex, 0x80u}}) {
        calls.clear();
        const GuestVa m = effect_material(2, texture);
        storef32(record_of(m) + kK2Value, 3.0f);
        draw_type(2, add_mesh(m, 0, 3), flags);
        EXPECT_TRUE(only("bind D00").empty());
        Lines stages;
        for (const std::string& c : only("ss 1.")) stages.push_back(c);
        // Only the first three settings of stage 1 matter here; the rest, with the reset after the
        // draw, is cut off.
        stages.resize(3);
        EXPECT_EQ(stages, (Lines{"ss 1.12=7", "ss 1.14=1", "ss 1.15=0"}));
        // With the factor's scale set to 100, a value of 3 gives 300 = 0x12C. Only the low byte 2C
        // remains, so the factor is not held at 255.
        EXPECT_EQ(only("rs 130"), (Lines{"rs 130=2C2C2C2C"}));
    }
}

TEST_F(FxTypesTest, Type2NodeAtTheCameraMirrorsTheBase) {
    Matrix base;
    for (int i = 0; i < 16; ++i) base[i] = 1.0f + i;
    put_matrix(0x3342D0, base);
    Matrix cam = identity();
    cam[0] = 0, cam[1] = 1, cam[4] = -1, cam[5] = 0, cam[12] = 4, cam[13] = 5;
    const GuestVa n = node(cam);
    set_view_node(n);
    const GuestVa m = effect_material(2);
    // The slot's node is also the view's node, so the two transforms cancel out, whatever the
    // rotation and position above. What remains is the base with its first row negated: 1, 2, 3, 4
    // becomes -1, -2, -3, -4.
    store32(record_of(m) + kK2Node, n);
    draw_type(2, add_mesh(m, 0, 3), 0x84);
    ASSERT_EQ(transforms.size(), 1u);
    Matrix expected = base;
    for (int j = 0; j < 4; ++j) expected[j] = -base[j];
    EXPECT_EQ(transforms[0], expected);
    EXPECT_EQ(only("free").size(), 2u);

    // Without the engine's matrices the base is used.
    calls.clear();
    transforms.clear();
    // Only the first of the two matrices can be had. The draw must fall back to the plain base and
    // still free the one it got.
    matrices_left = 1;
    draw_type(2, add_mesh(m, 0, 3), 0x84);
    EXPECT_EQ(transforms[0], base);
    EXPECT_EQ(only("free").size(), 1u);
}

TEST_F(FxTypesTest, Type3DrawsTheLayerThenTheEnvironment) {
    Matrix base;
    for (int i = 0; i < 16; ++i) base[i] = 2.0f * i;
    // Type 3 has its own base matrix, at another address than type 2's.
    put_matrix(0x334290, base);
    const GuestVa mesh = add_mesh(effect_material(3), 0, 2);
    draw_type(3, mesh, 0x80);  // no coordinates: no rewrite, no unlock
    EXPECT_TRUE(only("unlock").empty());
    EXPECT_EQ(only("draw").size(), 2u);
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_EQ(transforms[0], base);
    // Between the two draws neither stage 1's coordinate set nor stream 1 changes.
    const Lines all = outline();
    const auto first = std::find(all.begin(), all.end(), "draw 5/6/7000");
    // Both draws log the same text, so the search for the second has to start one past the first.
    const auto second = std::find(first + 1, all.end(), "draw 5/6/7000");
    for (auto it = first; it != second; ++it) {
        EXPECT_NE(it->rfind("ss 1.28", 0), 0u) << *it;
        EXPECT_NE(it->rfind("stream", 0), 0u) << *it;
    }
    EXPECT_EQ(Lines(first + 1, second),
              (Lines{"transform 2", "ss 0.21=2", "ss 0.28=10000", "tex E00", "bind 0@1", "ss 0.12=4", "ss 0.14=2",
                     "ss 0.15=3", "ss 0.16=2", "ss 0.18=2", "ss 0.19=3", "ss 1.12=4", "ss 1.14=1", "ss 1.15=0",
                     "ss 1.16=2", "ss 1.18=2", "ss 1.19=3", "ss 2.12=1", "ss 3.12=1", "rs 59=1", "rs 62=300",
                     "rs 63=301", "rs 130=7F7F7F7F", "ps 66", "vs 55"}));
    // The states are restored once, after both draws; restoring after the first would spoil the
    // set-up of the second.
    EXPECT_EQ(Lines(second + 1, all.end()), join({layer_restore(), {"bind 0@1"}}));

    calls.clear();
    draw_type(3, mesh, 0x84);
    // The slot's buffer is unlocked first, then the mesh's.
    EXPECT_EQ(only("unlock"), (Lines{"unlock 660000", "unlock 650000"}));
}

TEST_F(FxTypesTest, Type4FirstPassTextureByFlags) {
    struct Case {
        uint32_t texture, flags;
        std::string first, coords;
    };
    // The first pass shows the material's texture only if there is one and either flag bit is set;
    // otherwise it draws untextured.
    for (const Case& c : {Case{kMatTex, 0x00, "tex 0", "ss 0.28=0"}, {kMatTex, 0x80, "tex D00", "ss 0.28=1"},
                          {kMatTex, 0x04, "tex D00", "ss 0.28=0"}, {0, 0x84, "tex 0", "ss 0.28=1"}}) {
        calls.clear();
        draw_type(4, add_mesh(effect_material(4, c.texture), 0, 3), c.flags);
        EXPECT_EQ(only("tex"), (Lines{c.first, "tex F00"})) << c.flags;
        // Three settings: the first pass always takes coordinate set 0, the layer takes set 1 when
        // bit 0x80 is present, and the last one is the reset.
        EXPECT_EQ(only("ss 0.28"), (Lines{"ss 0.28=0", c.coords, "ss 0.28=0"})) << c.flags;
        EXPECT_EQ(only("draw").size(), 2u);
    }
}

TEST_F(FxTypesTest, Type4BlendCodesThroughTheTable) {
    // Each of the 12 entries holds 0x300 plus its code, so a logged value shows which code was
    // looked up.
    for (uint32_t i = 0; i < 12; ++i) store32(0x3341E4 + 4 * i, 0x300 + i);
    store32(0x3341E4 + 48, 0xBAD);  // past the table
    const GuestVa m = effect_material(4);
    const GuestVa mesh = add_mesh(m, 0, 3);
    draw_type(4, mesh, 0x04);
    // The new slot's blend codes are 5 and 6, seen here as 305 and 306. Only the layer's pass is
    // blended, so blending is switched on after the first draw.
    EXPECT_EQ(outline(),
              (Lines{"get 62", "get 63", "get 58", "eng 12=1", "tex 0", "ss 0.28=0", "ss 0.12=4", "ss 0.14=2",
                     "ss 0.15=0", "ss 0.16=2", "ss 0.18=2", "ss 0.19=2", "ps 66", "vs 55", "draw 5/6/7000",
                     "ss 0.28=0", "rs 59=1", "rs 62=305", "rs 63=306", "rs 58=207", "ss 0.12=4", "ss 0.14=2",
                     "ss 0.15=0", "ss 0.16=2", "ss 0.18=2", "ss 0.19=2", "ps 66", "vs 55", "tex F00",
                     "draw 5/6/7000", "rs 59=0", "rs 62=62", "rs 63=63", "rs 58=58", "ss 0.12=1", "ss 0.21=0",
                     "ss 0.28=0", "ss 1.12=1", "ss 1.21=0", "ss 1.28=0", "ss 2.12=1", "ss 2.21=0", "ss 2.28=0"}));

    // Codes past the table take the defaults' entries; a slot without texture still draws.
    calls.clear();
    // 12 is the first code past the table and would read the 0xBAD stored there; 40 lies far
    // beyond it.
    call_guest(gva::EngEffectSetKind4Words, {m, 12, 40});
    store32(record_of(m) + kK4Texture, 0);
    draw_type(4, mesh, 0x04);
    // The prefix picks out states 62 and 63: first the layer's two values, then the two saved ones
    // put back.
    EXPECT_EQ(only("rs 6"), (Lines{"rs 62=305", "rs 63=306", "rs 62=62", "rs 63=63"}));
    EXPECT_EQ(only("tex"), (Lines{"tex 0", "tex 0"}));
    EXPECT_EQ(only("draw").size(), 2u);
}
}  // namespace
