// The per-model draw of the group's skinned models: transform, bone palette, mesh draws, the lit
// pass and the three render callbacks.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_model_draw_fixture.h"
#include "title/engine/upper/group/group_names.h"

using namespace engine_test;
using namespace group_draw_test;
using namespace eng_group_draw;

namespace {
using Mat = std::array<std::array<double, 4>, 4>;
using Vec4 = std::array<float, 4>;
// Scratch place for the 4 x 4 transform that the host steps write or load.
constexpr GuestVa kTransform = kScratch + 0xA800;

// Writes an engine matrix (rows right, up, at, position) at the node's world matrix.
void set_world(GuestVa node, const std::array<std::array<float, 3>, 4>& rows, uint32_t flags = 0) {
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 3; ++c) storef32(node + 80 + 16 * r + 4 * c, rows[r][c]);
        storef32(node + 80 + 16 * r + 12, 0.0f);
    }
    // The flags share the fourth word of the first row, so they are written after the loop, which
    // would otherwise set them back to 0.
    store32(node + 80 + 12, flags);
}

// Reads the matrix for the reference computation. The fourth column is set to 0, 0, 0, 1 instead
// of being loaded, because the stored words there are not part of the transform and one of them
// holds flags.
Mat engine_matrix(GuestVa node) {
    Mat m{};
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 3; ++c) m[r][c] = loadf32(node + 80 + 16 * r + 4 * c);
    m[0][3] = m[1][3] = m[2][3] = 0.0;
    m[3][3] = 1.0;
    return m;
}

// The inverse of an affine engine matrix (row vectors), in double.
Mat affine_inverse(const Mat& m) {
    // Determinant of the upper 3 x 3 part. It must not be 0, as the cofactors are divided by it.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat inv{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Cyclic indices give the cofactors their signs without a separate factor, and
            // swapping r and c transposes them. For r = 0, c = 1 this is (m[2][1] * m[0][2] -
            // m[2][2] * m[0][1]) / det.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    // With row vectors the inverse translation is the negated position times the inverted 3 x 3
    // part, so that part must be finished first.
    for (int c = 0; c < 3; ++c) inv[3][c] = -(m[3][0] * inv[0][c] + m[3][1] * inv[1][c] + m[3][2] * inv[2][c]);
    inv[3][3] = 1.0;
    return inv;
}

Mat product(const Mat& a, const Mat& b) {
    Mat p{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) p[r][c] += a[r][k] * b[k][c];
    return p;
}

Mat transposed(const Mat& m) {
    Mat t{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t[r][c] = m[c][r];
    return t;
}

// draw_meshes gets log_material as a plain function, which cannot capture the fixture, so the log
// is reached through this pointer. SetUp points it at the current test's list.
std::vector<std::string>* g_events = nullptr;
void log_material(guest::Routine&, uint32_t flags, GuestVa material, GuestVa) {
    // Numbers are decimal here, unlike the fakes' hex: flags 0x84 appear as 132.
    g_events->push_back("cb(" + std::to_string(flags) + "," + std::to_string(material) + ")");
}

class GroupModelDrawTest : public GroupPassTest {
protected:
    void SetUp() override {
        GroupPassTest::SetUp();
        g_events = &events();
        // The view: a 640 x 480 window, planes 0.5 and 1000, its camera turned and moved.
        const GuestVa view = group_view_test::kView;
        storef32(view + 112, 2.0f / 640.0f);
        storef32(view + 116, -2.0f / 480.0f);
        storef32(view + 120, 320.0f);
        storef32(view + 124, 240.0f);
        storef32(view + 128, 0.5f);
        storef32(view + 132, 1000.0f);
        // A pure rotation, as 0.8 and 0.6 give rows of length 1, plus a position. The member's
        // node below also scales by 1.1, so code that took a transpose for its inverse would give
        // different results.
        set_world(group_view_test::kCamera, {{{0.8f, 0.0f, -0.6f}, {0.0f, 1.0f, 0.0f}, {0.6f, 0.0f, 0.8f}, {3.0f, 1.5f, -20.0f}}});
        set_world(group_view_test::member_node(0),
                  {{{0.0f, 0.0f, -1.1f}, {0.0f, 1.1f, 0.0f}, {1.1f, 0.0f, 0.0f}, {-2.0f, 0.0f, 7.25f}}});
        // Twelve bones, that is 36 palette rows, unless a test stores another count.
        store32(kSkin, 12);
    }
};

// The reference is built in double for column vectors: projection times mirrored view times world,
// with the engine's row-vector matrices transposed. The result in guest memory must match it row
// by row.
TEST_F(GroupModelDrawTest, TransformMatchesADoubleReferenceUnderBothPrecisions) {
    guest::HostRoutine rt;
    const GuestVa view = group_view_test::kView;
    const double rx = loadf32(view + 112), ry = loadf32(view + 116), ox = loadf32(view + 120),
                 oy = loadf32(view + 124), n = loadf32(view + 128), f = loadf32(view + 132);
    const double q = f / (f - n);
    // The centre offsets are scaled along with the axes: 320 * 2 / 640 = 1 and 240 * -2 / 480 =
    // -1. The last row copies view z into w for the perspective division.
    const Mat projection{{{rx, 0, ox * rx, 0}, {0, ry, oy * ry, 0}, {0, 0, q, -n * q}, {0, 0, 1, 0}}};
    Mat mirrored = transposed(affine_inverse(engine_matrix(group_view_test::kCamera)));
    // The first row yields view x, so negating it mirrors the picture's horizontal axis before
    // projection.
    for (int c = 0; c < 4; ++c) mirrored[0][c] = -mirrored[0][c];
    const Mat expected =
        product(projection, product(mirrored, transposed(engine_matrix(group_view_test::member_node(0)))));

    // The two x87 control words differ in the precision field: 0x007F rounds to single and 0x027F
    // to double precision. The transform has to stay within the tolerance under both.
    for (uint16_t control : {uint16_t(0x007F), uint16_t(0x027F)}) {
        cpu.x87_control = control;
        run_step([] {
            guest::HostRoutine rt;
            guest::group::compute_transform(rt, kTransform, kModel, kSelf);
        });
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(loadf32(kTransform + 16 * r + 4 * c), expected[r][c], 1e-5 * (1.0 + std::fabs(expected[r][c])))
                    << "control " << control << " row " << r << " column " << c;
    }
}

struct PaletteCase {
    // `rows` is the expected number of registers, three for each bone that is really loaded.
    uint32_t skin_bones, member_bones, rows;
};

// The number of bones is limited three ways. With 30 in the skin and 20 in the member, 20 * 3 = 60
// rows are loaded. With 50 and 64 the registers -36 to 87 leave room for 124 rows, so 41 whole
// bones or 123 rows fit and the last register is 86.
TEST_F(GroupModelDrawTest, PaletteLoadsThreeRowsPerBoneFromRegisterMinus36) {
    guest::HostRoutine rt;
    // 12 bones fill -36..-1; more bones than the member's palette holds, or than fit below the
    // light registers, are not loaded.
    for (const PaletteCase& c : {PaletteCase{12, 64, 36}, PaletteCase{30, 20, 60}, PaletteCase{50, 64, 123},
                                 PaletteCase{0, 64, 0}}) {
        registers.clear();
        events().clear();
        store32(kSkin, c.skin_bones);
        store32(group_view_test::member(0) + eng_group::kBones + eng_group::kBoneCount, c.member_bones);
        run_step([] {
            guest::HostRoutine rt;
            guest::group::load_bone_palette(rt, kModel, kSelf);
        });
        // An assertion, because reading `registers` by index below would silently add missing
        // entries.
        ASSERT_EQ(registers.size(), c.rows) << c.skin_bones << " bones";
        for (uint32_t r = 0; r < c.rows; ++r)
            EXPECT_EQ(registers[-36 + int32_t(r)], (Vec4{float(r), r + 0.25f, r + 0.5f, r + 0.75f})) << r;
        if (c.rows) {
            EXPECT_LT(registers.rbegin()->first, 88);
        }
        // The whole palette goes up in one call, and with no bones the call is left out.
        EXPECT_EQ(events().size(), c.rows ? 1u : 0u);
    }
}

// The address is rounded up again at load time: kPalette - 15 becomes kPalette, so the first
// register still receives row 0 and not bytes from before the palette.
TEST_F(GroupModelDrawTest, PaletteStartsAtTheFirst16ByteBoundary) {
    guest::HostRoutine rt;
    store32(group_view_test::member(0) + eng_group::kBones + eng_group::kBoneAligned, kPalette - 15);
    store32(kSkin, 1);
    run_step([] {
        guest::HostRoutine rt;
        guest::group::load_bone_palette(rt, kModel, kSelf);
    });
    EXPECT_EQ(registers[-36], (Vec4{0.0f, 0.25f, 0.5f, 0.75f}));
}

TEST_F(GroupModelDrawTest, MeshesLoadTheTransformThenDrawEachWithItsMaterial) {
    guest::HostRoutine rt;
    run_step([] {
        guest::HostRoutine rt;
        guest::group::draw_meshes(rt, kHeader, 0x84, log_material, kTransform, kSelf);
    });
    // The transform goes to four registers from 5C, which is 92, even if no mesh follows.
    EXPECT_EQ(events(), (std::vector<std::string>{"const(5C)x4"})) << "a header without meshes";

    events().clear();
    set_meshes({material(0), material(1)});
    run_step([] {
        guest::HostRoutine rt;
        guest::group::draw_meshes(rt, kHeader, 0x84, log_material, kTransform, kSelf);
    });
    // The material callback comes before the draw of its mesh, so state it sets applies to that
    // draw. The draws carry primitive 5, the index count and the index address.
    EXPECT_EQ(events(), (std::vector<std::string>{"const(5C)x4", "cb(132," + std::to_string(material(0)) + ")",
                                                  "draw(5,3,600000)", "cb(132," + std::to_string(material(1)) + ")",
                                                  "draw(5,6,600100)"}));
}

TEST_F(GroupModelDrawTest, LitPassTurnsTheDirectionIntoModelSpaceInPlace) {
    guest::HostRoutine rt;
    // The model's node turns z into x (and scales by 1.1): the world direction (1, 0, 0) is
    // (0, 0, 1/1.1) in model space.
    for (uint32_t k = 0; k < 12; ++k) storef32(kLightDirection + 4 * k, 0.5f);
    storef32(kLightDirection + 0, 1.0f);
    storef32(kLightDirection + 4, 0.0f);
    storef32(kLightDirection + 8, 0.0f);
    storef32(kLightDirection + 12, 0.0f);
    run_step([] {
        guest::HostRoutine rt;
        guest::group::draw_lit_pass(rt, kHeader, kModel, 0, kTransform, kSelf);
    });
    EXPECT_NEAR(loadf32(kLightDirection + 0), 0.0, 1e-6);
    EXPECT_NEAR(loadf32(kLightDirection + 4), 0.0, 1e-6);
    // The node's third row is (1.1, 0, 0), so a model z of 1 / 1.1 gives a world x of 1. The
    // result replaces the world direction in memory, so a caller has to store the world direction
    // again before another pass.
    EXPECT_NEAR(loadf32(kLightDirection + 8), 1.0 / 1.1, 1e-6);
    EXPECT_EQ(registers[88][2], loadf32(kLightDirection + 8));
    // Register 90 receives the ambient colour with its fourth component set to 1, and the next
    // check shows that the 1 is stored in memory as well.
    EXPECT_EQ(registers[90], (Vec4{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(loadf32(kAmbientColour + 12), 1.0f);
    // In hex, 5A is 90, 58 is 88 and 5C is 92: ambient first, then two registers with the light,
    // then the vertex stream and the transform.
    EXPECT_EQ(events(), (std::vector<std::string>{"const(5A)x1", "const(58)x2", "stream(0,B0F000,28)", "const(5C)x4"}));
}

struct CallbackCase {
    const char* name;
    GuestVa callback;
    std::vector<std::string> events;
};

TEST_F(GroupModelDrawTest, RenderCallbacksRunTheirPassesInOrder) {
    // A member with one shadow entry, a header without meshes; the stage reset and the effect
    // finish are seen by name.
    store32(group_view_test::member(0) + eng_group_view::kShadowCount, 1);
    on(gva::EngGroupResetStages, [] {
        events().push_back("reset");
        ret();
    });
    on(gva::EngGroupEffectFinish, [] {
        events().push_back("finish");
        ret();
    });
    // FFFFFFDC is -36 as a 32-bit word, and 36 rows are the 12 bones of the fixture's skin.
    const std::string palette = "const(FFFFFFDC)x36";
    const std::vector<std::string> lit{"const(5A)x1", "const(58)x2", "stream(0,B0F000,28)", "const(5C)x4"};
    const std::vector<std::string> shadow{"stream(0,B0F000,28)", "lib(82,0)", "eng(1A,1)", "const(5C)x4"};
    // Strings the parts together in order, so a callback's list is written as the passes it runs.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The combined callback loads the palette once for both passes. It selects shader A and resets
    // the stages before the lit pass, then finishes the effect and selects shader C before the
    // shadow pass.
    const CallbackCase cases[] = {
        {"lit", gva::EngGroupRenderLit, join({{palette}, lit})},
        {"lit and shadow", gva::EngGroupRenderLitShadow,
         join({{palette, "vs(A1)", "reset"}, lit, {"finish", "vs(C3)"}, shadow})},
        {"shadow", gva::EngGroupRenderShadow, join({{palette}, shadow})},
    };
    for (const CallbackCase& c : cases) {
        events().clear();
        // Called through the guest address with arguments on the stack, as a render callback,
        // rather than as a host step.
        call_guest_v(c.callback, {kHeader, kModel, 1, 0x10});
        EXPECT_EQ(events(), c.events) << c.name;
    }
}

// The shadow count is not set here, in contrast to the callback test. The pass must return before
// its first call, so not even the vertex stream or the transform is loaded.
TEST_F(GroupModelDrawTest, ShadowPassOfAMemberWithoutShadowsDrawsNothing) {
    guest::HostRoutine rt;
    run_step([] {
        guest::HostRoutine rt;
        guest::group::draw_shadow_pass(rt, kHeader, 0, kTransform, kSelf);
    });
    EXPECT_TRUE(events().empty());
}
}  // namespace
