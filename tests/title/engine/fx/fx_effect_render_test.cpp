// The draw-all callback: which way each mesh is drawn, and the object matrix it passes on.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/engine/fx/fx_draw_fixture.h"

using namespace fx_draw_test;
using namespace eng_effect;
using Lines = std::vector<std::string>;

namespace {
// Entry 5 of 16-byte entries, at 0x3F2F70. Its word at +8 gives the offset in a material where the
// callback finds the binding.
constexpr GuestVa kLink = 0x3F2F20 + 5 * 16;
constexpr uint32_t kBindingOffset = 0x60;
constexpr GuestVa kModel = 0x00690000;

// Upper case without leading zeros, to match the fixture's log lines: 0x84 becomes "84".
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// Replaces the four effect draws and the stage-pass draw with handlers that log a line, so the
// tests see which draw a mesh was sent to without running it.
class FxRenderTest : public FxDrawTest {
protected:
    void SetUp() override {
        FxDrawTest::SetUp();
        store32(kLink + 4, 299);
        store32(kLink + 8, kBindingOffset);
        const std::pair<GuestVa, const char*> draws[4] = {{gva::EngEffectDrawCoordOffset, "type1"},
                                                          {gva::EngEffectDrawEnvMap, "type2"},
                                                          {gva::EngEffectDrawCoordOffsetEnvMap, "type3"},
                                                          {gva::EngEffectDrawBlendLayer, "type4"}};
        for (auto [va, name] : draws) {
            const std::string n = name;
            on(va, [this, n] {
                const uint32_t mesh = load32(cpu.esp + 8), flags = load32(cpu.esp + 16);
                std::string line = n + " " + hex(mesh) + " " + hex(flags);
                // Types 1 and 3 alone take a fifth argument, the object matrix. Its contents are
                // copied at once, because the identity lies in the callback's own frame and is
                // gone when the callback returns.
                if (n == "type1" || n == "type3") {
                    matrix_args.push_back(load32(cpu.esp + 20));
                    matrices.push_back(get_matrix(load32(cpu.esp + 20)));
                    // The word at +12 is the fourth of the first row; it holds flags, not a
                    // coordinate.
                    flag_words.push_back(load32(load32(cpu.esp + 20) + 12));
                }
                calls.push_back(line);
                ret();
            });
        }
        on(gva::EngStagePassDrawMesh, [this] {
            calls.push_back("pass " + hex(load32(cpu.esp + 12)) + " " + hex(load32(cpu.esp + 20)));
            ret();
        });
    }
    void render(GuestVa object, uint32_t type_word, uint32_t flags = 0x84) {
        run(gva::EngEffectRenderCallback, {kBlock, object, type_word, flags});
    }
    GuestVa typed(uint32_t type) {
        const GuestVa m = material();
        if (type != 0) set_type(m, type);
        return m;
    }
    std::vector<GuestVa> matrix_args;
    std::vector<Matrix> matrices;
    std::vector<uint32_t> flag_words;
};

TEST_F(FxRenderTest, EmptyBlockOpensStreamsAndCloses) {
    render(kModel, 0xFF);
    EXPECT_EQ(calls, (Lines{"begin 640000/690000/FF/84", "stream 0 650000/18", "end 640000/690000/FF/84"}));
}

TEST_F(FxRenderTest, EachMeshByItsBindingRecordOrTheStandardDraw) {
    const GuestVa plain = typed(0), t1 = typed(1), t2 = typed(2), t3 = typed(3), t4 = typed(4), odd = typed(5);
    const GuestVa both = typed(2), no_definition = typed(4);
    const GuestVa binding = new_record(), empty_binding = new_record();
    // A nonzero word at +0x30 makes a binding count. `both` has one and goes to the stage pass
    // although its type is 2; the binding of `no_definition` leaves the word 0, so its type
    // decides.
    store32(binding + 0x30, 0x1234);
    store32(both + kBindingOffset, binding);
    store32(no_definition + kBindingOffset, empty_binding);
    // Puts an unknown type straight into the record; such a mesh must fall back to the standard
    // draw.
    store32(record_of(odd) + kType, 5);
    std::vector<GuestVa> meshes;
    for (GuestVa m : {plain, t1, t2, t3, t4, odd, both, no_definition}) meshes.push_back(add_mesh(m, 0, 3));
    render(kModel, 2);
    const auto mesh = [&](int i) { return hex(meshes[i]); };
    Lines expected{"begin 640000/690000/2/84", "stream 0 650000/18"};
    const std::string draws[8] = {"standard 640000/" + mesh(0), "type1 " + mesh(1) + " 84",
                                  "type2 " + mesh(2) + " 84",    "type3 " + mesh(3) + " 84",
                                  "type4 " + mesh(4) + " 84",    "standard 640000/" + mesh(5),
                                  "pass " + mesh(6) + " " + hex(binding), "type4 " + mesh(7) + " 84"};
    // For each mesh, in block order, the material is set first and the draw follows.
    for (int i = 0; i < 8; ++i) {
        expected.push_back("material " + mesh(i));
        expected.push_back(draws[i]);
    }
    expected.push_back("end 640000/690000/2/84");
    EXPECT_EQ(calls, expected);
    // Types 1 and 3 get the callback's own identity matrix.
    ASSERT_EQ(matrix_args.size(), 2u);
    // Equal addresses show that one matrix serves all meshes of the call; it must also be aligned
    // to 16 bytes.
    EXPECT_EQ(matrix_args[0], matrix_args[1]);
    EXPECT_EQ(matrix_args[0] % 16, 0u);
}

TEST_F(FxRenderTest, ModelsPassTheirNodeMatrixOthersTheIdentity) {
    Matrix world;
    for (int i = 0; i < 16; ++i) world[i] = 0.25f * (i + 1);
    const GuestVa n = node(world);
    store32(kModel + 4, n);
    add_mesh(typed(1), 0, 3);
    // 0x301 has the low byte 1. The node's matrix is looked up once and passed on unchanged.
    render(kModel, 0x301);  // only the low byte counts: a model
    EXPECT_EQ(only("world"), (Lines{"world " + hex(n)}));
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices[0], world);

    // The object still has its node at +4, so the type alone must keep the callback from looking
    // the matrix up.
    for (uint32_t type_word : {0u, 2u}) {
        calls.clear();
        matrices.clear();
        flag_words.clear();
        // Whatever the frame held before, the identity's flags word gets 0x20003.
        render(kModel, type_word);
        EXPECT_TRUE(only("world").empty());
        ASSERT_EQ(matrices.size(), 1u);
        // The fourth column is left out, since its first word holds the flags checked below.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(matrices[0][4 * r + c], r == c ? 1.0f : 0.0f) << r << c;
        // Only the bits of 0x20003 are compared; the other bits of the word may hold anything.
        EXPECT_EQ(flag_words[0] & 0x20003u, 0x20003u);
    }
}
}  // namespace
