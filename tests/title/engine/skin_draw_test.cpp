/*
 * Runs the skinned draw routine against faked graphics and engine calls and checks what it
 * computes and in which order it calls them. SetUp builds a view, a model, a three-bone skeleton
 * and one mesh in guest memory; draw() then clears the logs and makes the call. Tests look at the
 * constant registers staged in guest memory, at the lines in log, and at the floats of each
 * constant upload in loaded. The registers follow in the order viewport, composite transform,
 * ambient, light slots and bone palette, so larger light groups push the palette up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/skin_fixture.h"
#include "title/engine/upper/skin/skin_names.h"

GUEST_EXTERN(EngMatrixMultiply, 0x1A4502)
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngMatrixInvert, 0x1A519B)
GUEST_EXTERN(EngTransformPoints, 0x1B014B)
GUEST_EXTERN(EngTransformVectors, 0x1B016F)

using namespace eng_skin;
using namespace skin_test;

namespace {
using Mat = std::array<double, 16>;  // engine layout: rows right, up, at, position (w unused)
// kStaging is an array of 16-byte registers, which reg() reads by index. kSaveArea is where the
// constants are saved before the draw and restored from after it.
constexpr GuestVa kStaging = 0x3BA880, kSaveArea = 0x3BBB50;
constexpr GuestVa kCounterWord = 0x2FD478;
constexpr GuestVa kView = engine_test::kScratch + 0x5000, kViewNode = kView + 0x200, kModelNode = kView + 0x300;
constexpr GuestVa kWorld = kView + 0x400, kSkeleton = kView + 0x500, kBoneMatrices = kView + 0x600;
constexpr GuestVa kHeader = kView + 0x800, kMaterial = kView + 0x900, kLights = kView + 0xA00;
constexpr GuestVa kSectors = kView + 0xC00, kTies = kView + 0xD00;
constexpr GuestVa kRenderTarget = 0x00480000, kDepthSurface = 0x00480100;
constexpr GuestVa kSavedShader = 0x5150, kShader = 0x901, kProgram = 0x00490000;

Mat read_mat(GuestVa m) {
    Mat r{};
    for (int i = 0; i < 16; ++i) r[i] = loadf32(m + 4 * i);
    return r;
}
void write_mat(GuestVa at, const Mat& m) {
    for (int i = 0; i < 16; ++i) storef32(at + 4 * i, float(m[i]));
}
// Row-vector affine product: a applied first, then b.
Mat mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            // Only row 3 is a position, so only it picks up b's translation. The direction rows
            // are rotated and nothing else.
            double v = i == 3 ? b[12 + j] : 0.0;
            for (int k = 0; k < 3; ++k) v += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = v;
        }
    return r;
}
Mat inverse(const Mat& m) {
    const auto at = [&](int r, int c) { return m[4 * r + c]; };
    const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                       at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                       at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cyclic indices give each cofactor its sign. For i = 0, j = 1 they are rows 2, 0 and
            // columns 1, 2, which makes (m21 * m02 - m22 * m01) / det.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            r[4 * i + j] = (at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0)) / det;
        }
    // The inverse's position is the old position negated and taken through the inverted 3x3 part,
    // so that a point moved by m comes back.
    for (int j = 0; j < 3; ++j) {
        double v = 0;
        for (int k = 0; k < 3; ++k) v -= m[12 + k] * r[4 * k + j];
        r[12 + j] = v;
    }
    return r;
}
Mat affine(double angle_z, double x, double y, double z) {
    const double c = std::cos(angle_z), s = std::sin(angle_z);
    return Mat{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 0};
}
std::array<float, 4> reg(uint32_t index) {
    std::array<float, 4> r{};
    for (int i = 0; i < 4; ++i) r[i] = loadf32(kStaging + 16 * index + 4 * i);
    return r;
}

// A logging stdcall fake of the graphics library.
struct Lib {
    std::vector<std::string>* log;
    const char* name;
    unsigned args;
    std::function<uint32_t()> answer;
    // Arguments are logged in signed decimal, which is why tests look for -96 and for 20480
    // instead of 0x5000. The answer runs before ret, while the stack arguments can still be read;
    // ret then drops them, as a stdcall callee must.
    void operator()() const {
        std::string line = name;
        for (unsigned i = 0; i < args; ++i) line += " " + std::to_string(int32_t(stack_arg32(i)));
        log->push_back(line);
        answer_eax(answer ? answer() : 0);
        ret(4 * args);
    }
};
}  // namespace

class SkinDrawTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        open();
        storef32(0x23120C, 0.25f);
        storef32(0x2311C8, 1.0f);
        storef32(0x2313BC, 1.0f / 255.0f);
        test_guest_clear(kView, 0x1000);
        // The first global word names the view and the second the world. The world stays 0 here,
        // and the lit tests set it before they draw.
        store32(engine_test::kGlobals, kView);
        store32(engine_test::kGlobals + 4, 0);
        store32(kView + 4, kViewNode);
        // +112 and +116 scale x and y, +120 and +124 shift them, and +128 and +132 are the near
        // and far distances. The reference transform in the first test repeats these numbers and
        // must change with them.
        storef32(kView + 112, 0.01f);
        storef32(kView + 116, 0.02f);
        storef32(kView + 120, 0.25f);
        storef32(kView + 124, -0.5f);
        storef32(kView + 128, 1.0f);
        storef32(kView + 132, 100.0f);
        write_mat(kViewNode + 80, affine(0.3, 0, 0, -10));
        write_mat(kModelNode + 80, affine(1.2, 1, 2, 3));

        // A skinned model: two bones in the palette, skeleton of model-relative bone matrices.
        set_descriptors({{0, 0, 2, 1, 0, kProgram}, {0, 0, 2, 0, 6, kProgram + 0x100}, {0, 0, 2, 4, 4, kProgram + 0x200}});
        make_geometry(kGeometry, 1, kGeomFlagNormals);
        skin = create(1, 3);
        // The vertex uses bones 0 and 2, so the palette has two slots and leaves bone 1 out; slot
        // 1 stands for bone 2.
        set_vertex(skin, 0, 0x0200, {0.5f, 0.5f, 0, 0});
        for (uint32_t b = 0; b < 3; ++b) write_mat(load32(skin + kInverseBind) + 64 * b, affine(0.1 * b, b, 0, 0));
        call_guest(gva::EngGeometrySetSkin, {kGeometry, skin});
        store32(skin + kStreamBuffer, 0x7000);
        store32(skin + kStreamStride, 6);
        store32(kModel + kModelGeometry, kGeometry);
        store32(kModel + 4, kModelNode);
        store32(kModel + kModelWordAt, kSkeleton);
        store32(kSkeleton + 0, 0x4000);
        store32(kSkeleton + 4, 3);
        store32(kSkeleton + 40, kBoneMatrices);
        for (uint32_t b = 0; b < 3; ++b) write_mat(kBoneMatrices + 64 * b, affine(0.2, 0, b, 1));
        // One mesh, untextured, opaque.
        test_guest_clear(kHeader, 40 + 28);
        store16(kHeader + kHdrMeshCount, 1);
        store32(kHeader + kHdrPrimitive, 5);
        store32(kHeader + kHdrStride, 24);
        store32(kHeader + kHdrVertexBuffer, 0x6000);
        store32(kHeader + kHdrFirstMesh, kHeader + 40);
        store32(kHeader + kHdrEndMesh, kHeader + 68);
        store32(kHeader + 40 + kMeshIndexCount, 36);
        store32(kHeader + 40 + kMeshIndices, 0x5000);
        store32(kHeader + 40 + kMeshMaterial, kMaterial);
        store32(kHeader + 40 + kMeshShader, kShader);
        // The bytes are 51, 102, 153 and 204, which are 0.2, 0.4, 0.6 and 0.8 of 255. Alpha 204 is
        // below 255, so the mesh is drawn with the alpha state on.
        for (uint32_t c = 0; c < 4; ++c) store8(kMaterial + 4 + c, uint8_t(51 * (c + 1)));
        storef32(kMaterial + 20, 1.0f);

        // The fakes go into a deque because emplace_back does not move the elements it already
        // has.
        const auto fake = [this](GuestVa va, std::function<void()> f) { fakes_.emplace_back(va, std::move(f)); };
        const auto lib = [&](GuestVa va, const char* name, unsigned args, std::function<uint32_t()> a = {}) {
            fake(va, Lib{&log, name, args, std::move(a)});
        };
        lib(gva::GfxSetShaderConstantMode, "mode", 1);
        lib(gva::GfxGetVertexShaderConstant, "get", 3);
        // The floats are copied during the call, so each entry of loaded keeps its values whatever
        // is written to that memory later.
        lib(gva::GfxSetVertexShaderConstant, "set", 3, [this] {
            loaded.push_back({});
            for (uint32_t i = 0; i < 4 * stack_arg32(2); ++i) loaded.back().push_back(loadf32(stack_arg32(1) + 4 * i));
            return 0u;
        });
        // A code of 0 stands for no render target: the fake hands out a null surface. The depth
        // fake does the same for format 0.
        lib(gva::GfxGetRenderTarget, "target", 1, [this] {
            store32(stack_arg32(0), target_code ? kRenderTarget : 0);
            return 0u;
        });
        lib(gva::GfxGetDepthStencilSurface, "depth", 1, [this] {
            store32(stack_arg32(0), depth_format ? kDepthSurface : 0);
            return 0u;
        });
        // The depth surface reports its format at +0 and the render target its sampling code at
        // +16, so one fake can answer for both.
        lib(gva::GfxSurfaceGetDesc, "desc", 2, [this] {
            store32(stack_arg32(1), stack_arg32(0) == kDepthSurface ? depth_format : 0);
            store32(stack_arg32(1) + 16, target_code);
            return 0u;
        });
        lib(gva::GfxGetViewport, "viewport", 1, [] {
            const uint32_t vp[4] = {10, 20, 640, 480};
            for (uint32_t i = 0; i < 4; ++i) store32(stack_arg32(0) + 4 * i, vp[i]);
            return 0u;
        });
        lib(gva::GfxLoadVertexProgram, "program", 2);
        lib(gva::GfxSelectVertexProgram, "select", 2);
        lib(gva::GfxSetStreamSource, "stream", 3);
        lib(gva::GfxDrawIndexedStreams, "draw", 3);
        lib(gva::GfxSetTextureStageState, "stage", 3);
        lib(gva::GfxSetVertexShader, "shader", 1);
        lib(gva::GfxResourceRelease, "release", 1);
        const auto eng = [&](GuestVa va, const char* name, unsigned args, std::function<uint32_t()> a = {}) {
            // Engine routines leave their arguments for the caller to remove, so ret() pops
            // nothing here, unlike in the library fakes.
            fake(va, [this, name, args, a] {
                std::string line = name;
                for (unsigned i = 0; i < args; ++i) line += " " + std::to_string(int32_t(stack_arg32(i)));
                log.push_back(line);
                answer_eax(a ? a() : 0);
                ret();
            });
        };
        eng(gva::EngDriverGetVertexShader, "current shader", 0, [] { return kSavedShader; });
        eng(gva::EngDriverSetPixelShader, "pixel shader", 1);
        eng(gva::EngDriverSetTexture, "texture", 1);
        eng(gva::EngSetRenderState, "state", 2);
        eng(gva::EngSkinMeshDone, "mesh done", 3);
        // The world matrix is answered in place, 80 bytes into the node, where SetUp and
        // make_light wrote it.
        fake(gva::EngNodeGetWorldMatrix, [] {
            answer_eax(stack_arg32(0) + 80);
            ret();
        });
        fake(gva::EngMatrixInvert, [] {
            write_mat(stack_arg32(0), inverse(read_mat(stack_arg32(1))));
            answer_eax(stack_arg32(0));
            ret();
        });
        // A plain copy is enough, because the node matrices come from affine(), whose three
        // direction rows are already orthonormal.
        fake(gva::EngMatrixOrthoNormalize, [] {
            write_mat(stack_arg32(0), read_mat(stack_arg32(1)));
            answer_eax(stack_arg32(0));
            ret();
        });
        fake(gva::EngMatrixMultiply, [] {
            write_mat(stack_arg32(0), mul(read_mat(stack_arg32(1)), read_mat(stack_arg32(2))));
            answer_eax(stack_arg32(0));
            ret();
        });
        const auto transform = [](bool points) {
            return [points] {
                const Mat m = read_mat(stack_arg32(3));
                const GuestVa in = stack_arg32(1), out = stack_arg32(0);
                double v[3];
                // Points take the translation row and vectors do not. All three components are
                // computed before the first one is stored, so the output may overwrite the input.
                for (int j = 0; j < 3; ++j) {
                    v[j] = points ? m[12 + j] : 0.0;
                    for (int k = 0; k < 3; ++k) v[j] += loadf32(in + 4 * k) * m[4 * k + j];
                }
                for (int j = 0; j < 3; ++j) storef32(out + 4 * j, float(v[j]));
                answer_eax(out);
                ret();
            };
        };
        fake(gva::EngTransformPoints, transform(true));
        fake(gva::EngTransformVectors, transform(false));
        // The shader rows: the first 48 bytes of the matrix, to be recognised.
        fake(gva::EngMatrixToShaderRows, [] {
            for (uint32_t i = 0; i < 48; i += 4) store32(stack_arg32(1) + i, load32(stack_arg32(0) + i));
            ret();
        });
    }
    void TearDown() override {
        // The fakes write into this fixture's members, so they are removed before the base class
        // tears down.
        fakes_.clear();
        SkinTest::TearDown();
    }
    void draw() {
        log.clear();
        loaded.clear();
        // The routine answers 1 also when it skips the model, so the tests judge by the log and
        // not by the result.
        EXPECT_EQ(call_guest(gva::EngSkinDraw, {kHeader, kModel, 1, load32(kGeometry + kGeomFlags)}), 1u);
    }
    // Primitive 5, 36 indices and the index address 0x5000, as SetUp put them into the header and
    // the mesh.
    bool drew() const { return std::find(log.begin(), log.end(), "draw 5 36 20480") != log.end(); }
    size_t count(const std::string& line) const { return size_t(std::count(log.begin(), log.end(), line)); }

    // A light of `type` at its own node placed at `position`, enabled, with colour and radius.
    static GuestVa make_light(uint32_t i, uint8_t type, std::array<float, 4> colour, double x = 0, double radius = 1) {
        // Lights lie 0x40 apart and their nodes 0x100 apart. The turn of 0.7 about z leaves the
        // node's at row at (0, 0, 1), so x moves the light without changing its direction.
        const GuestVa light = kLights + 0x40 * i, node = kLights + 0x800 + 0x100 * i;
        test_guest_clear(light, 0x40);
        store8(light + 1, type);
        store8(light + 2, 1);
        store32(light + 4, node);
        storef32(light + 20, float(radius));
        for (uint32_t c = 0; c < 4; ++c) storef32(light + 24 + 4 * c, colour[c]);
        write_mat(node + 80, affine(0.7, x, 0, 0));
        return light;
    }

    static void fill_staging() {
        // Covers 192 registers of four words. With the filler in place, a zero found after a draw
        // was written by the routine and is not left over.
        for (uint32_t i = 0; i < 192 * 4; ++i) store32(kStaging + 4 * i, 0xCDCDCDCD);
    }

    GuestVa skin = 0;
    uint32_t target_code = 0, depth_format = 0;
    std::vector<std::string> log;
    std::vector<std::vector<float>> loaded;

private:
    std::deque<ScopedFake> fakes_;
};

TEST_F(SkinDrawTest, StagesConstantsDrawsAndRestores) {
    store32(kCounterWord, 0);
    draw();
    // Save first, restore last.
    ASSERT_GE(log.size(), 6u);
    // The current shader is asked for first and set again last. Mode 17 is on from before the
    // constants are saved until after they are restored, which is the time in which registers from
    // -96 up are addressed.
    EXPECT_EQ(log[0], "current shader");
    EXPECT_EQ(log[1], "mode 17");
    EXPECT_EQ(log[2], "get -96 " + std::to_string(kSaveArea) + " 96");
    EXPECT_EQ(log[log.size() - 3], "set -96 " + std::to_string(kSaveArea) + " 96");
    EXPECT_EQ(log[log.size() - 2], "mode 0");
    EXPECT_EQ(log.back(), "shader " + std::to_string(kSavedShader));

    // Viewport offset: 0x0011 sampling, c = 0.5.
    EXPECT_EQ(reg(0), (std::array<float, 4>{0.53125f + 160.0f + 10.0f, 0.53125f + 120.0f + 20.0f, 0.0f, 255.0f}));
    // Composite transform against a double-precision reference.
    const double sx = 160, sy = -120, sz = 16777215.0;
    // The reference works on column vectors, so the matrices are read transposed, and the first
    // view row is negated to mirror x. The scales 160 and 120 are a quarter of the 640 x 480
    // viewport; y is negative because screen rows grow downwards.
    const Mat v = inverse(read_mat(kViewNode + 80)), w = read_mat(kModelNode + 80);
    double view[4][4] = {}, model[4][4] = {}, p[4][4] = {};
    for (int i = 0; i < 3; ++i)
        for (int r = 0; r < 4; ++r) {
            view[i][r] = (i == 0 ? -1 : 1) * v[4 * r + i];
            model[i][r] = w[4 * r + i];
        }
    view[3][3] = model[3][3] = 1;
    const double ax = sx * 0.01, ay = sy * 0.02, ox = 0.25, oy = -0.5, n = 1, f = 100, q = sz * f / (f - n);
    // Row 3 copies the view depth into w for the perspective divide. With that, row 2 sends the
    // near distance to 0 and the far one to sz: at depth 100, q * (100 - 1) / 100 = sz.
    p[0][0] = ax, p[0][2] = ax * ox, p[0][3] = sx * -ox;
    p[1][1] = ay, p[1][2] = ay * oy, p[1][3] = sy * -oy;
    p[2][2] = q, p[2][3] = -q * n, p[3][2] = 1;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double vm = 0;
            double c = 0;
            for (int k = 0; k < 4; ++k) {
                vm = 0;
                for (int l = 0; l < 4; ++l) vm += view[k][l] * model[l][j];
                c += p[i][k] * vm;
            }
            // The tolerance grows with the size of the entry, because row 2 carries factors of
            // about 16.9 million and the registers are floats. The fixed part covers entries near
            // 0.
            EXPECT_NEAR(reg(1 + i)[j], c, 1e-5 * std::max(1.0, std::fabs(c)) + 1e-3) << i << "," << j;
        }
    // Unlit: ambient (1, 1, 1, 1); one directional slot padded with zeros; the palette of bones
    // 0 and 2 as inverse bind times bone matrix (flag 0x4000: no model matrix).
    EXPECT_EQ(reg(5), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(reg(6), (std::array<float, 4>{}));
    EXPECT_EQ(reg(7), (std::array<float, 4>{}));
    // The palette starts at register 8, behind 1 for the viewport, 4 for the composite, 1 for
    // ambient and 2 for the one directional slot. Each slot has three registers, which the faked
    // row conversion fills with the first three matrix rows unchanged.
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const uint32_t bone = slot == 0 ? 0 : 2;
        const Mat m = mul(read_mat(load32(skin + kInverseBind) + 64 * bone), read_mat(kBoneMatrices + 64 * bone));
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_NEAR(reg(8 + 3 * slot + r)[c], m[4 * r + c], 1e-5) << slot << "," << r;
    }
    // 1 + 4 + 1 + 2 registers and two palette slots of 3 make 14.
    EXPECT_EQ(load32(kCounterWord), 14u);
    ASSERT_EQ(loaded.size(), 3u);  // the staged registers, the material colour, the restore
    EXPECT_EQ(loaded[0].size(), 14u * 4);
    ASSERT_EQ(loaded[1].size(), 4u);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_NEAR(loaded[1][c], 0.2 * (c + 1), 1e-6);
    // The mesh: program, streams, untextured stage states, alpha state from the material.
    EXPECT_EQ(count("program " + std::to_string(kProgram) + " 12"), 1u);
    EXPECT_EQ(count("select " + std::to_string(kShader) + " 12"), 1u);
    // Addresses show up in decimal: 24576 is the vertex buffer 0x6000 with stride 24, and 28672 on
    // the next line is the skin's stream 0x7000 with stride 6.
    EXPECT_EQ(count("stream 0 24576 24"), 1u);
    EXPECT_EQ(count("stream 1 28672 6"), 1u);
    for (const char* s : {"stage 0 12 2", "stage 0 14 0", "stage 0 16 2", "stage 0 18 0", "texture 0", "state 12 1"})
        EXPECT_EQ(count(s), 1u) << s;
    EXPECT_TRUE(drew());

    // Opaque material, textured: alpha state off, texture stage states for texture times diffuse.
    store8(kMaterial + 7, 255);
    store32(kMaterial, 0x7100);
    draw();
    for (const char* s : {"stage 0 12 4", "stage 0 15 2", "stage 0 16 4", "stage 0 19 2", "texture 28928", "state 12 0"})
        EXPECT_EQ(count(s), 1u) << s;
    store32(kHeader + kHdrAlphaWord, 1);
    draw();
    EXPECT_EQ(count("state 12 1"), 1u);
}

TEST_F(SkinDrawTest, SamplingModesAndDepthFormats) {
    // Code 0x2021 doubles x only, (160 + 10) * 2 = 320 + 20, and 0x1233 scales both axes by 1.5
    // and has the smaller offset 0.03125. Depth format 0x2C has the maximum 65535 and 0x2D has
    // 511.9375; the other two rows use 16777215.
    const struct {
        uint32_t code, depth;
        float x, y, z;
    } cases[] = {
        {0, 0, 0.53125f + 160 + 10, 0.53125f + 120 + 20, 16777215.0f},
        {0x2021, 0x2C, 0.53125f + 320 + 20, 0.53125f + 120 + 20, 65535.0f},
        {0x1233, 0x2D, 0.03125f + 240 + 15, 0.03125f + 180 + 30, 511.9375f},
        {0x4444, 0x40, 0.53125f + 160 + 10, 0.53125f + 120 + 20, 16777215.0f},  // unknown: 0x0011, index 0
    };
    // Row 2 of the composite is q x (a fixed row), q carrying the depth maximum.
    double ratio = 0;
    for (const auto& c : cases) {
        target_code = c.code;
        depth_format = c.depth;
        draw();
        EXPECT_EQ(reg(0)[0], c.x) << std::hex << c.code;
        EXPECT_EQ(reg(0)[1], c.y) << std::hex << c.code;
        const double q = double(c.z) * 100.0 / 99.0;
        // The fixed row is not worked out here. The first case sets the ratio and so agrees with
        // itself; the later ones must scale with their own depth maximum.
        if (ratio == 0) ratio = reg(3)[3] / q;
        EXPECT_NEAR(reg(3)[3] / q / ratio, 1.0, 1e-5) << std::hex << c.code;
        // Asking for a surface adds a reference to it, so a surface that was handed out is
        // released once and a null one not at all.
        EXPECT_EQ(count("release " + std::to_string(kRenderTarget)), c.code ? 1u : 0u);
        EXPECT_EQ(count("release " + std::to_string(kDepthSurface)), c.depth ? 1u : 0u);
    }
    // A parallel view: q = z / (f - n) and the last row (0, 0, 0, 1).
    target_code = depth_format = 0;
    // In a parallel view depth is not divided by w, so q has no factor f: depth 100 gives q * 99 =
    // 16777215 directly.
    store32(kView + 20, 2);
    draw();
    EXPECT_NEAR(reg(3)[3] / (16777215.0 / 99.0) / ratio, 1.0, 1e-5);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_NEAR(reg(4)[j], j == 3 ? 1.0 : 0.0, 1e-6) << j;
}

TEST_F(SkinDrawTest, LitModelsGatherAmbientDirectionalAndPointLights) {
    store32(kGeometry + kGeomFlags, kGeomFlagNormals | kGeomFlagLit);
    store32(engine_test::kGlobals + 4, kWorld);
    // Global list: two ambient lights (red sums to 1.0), a disabled ambient, one directional.
    const GuestVa lights[] = {make_light(0, 2, {0.5f, 0.25f, 0, 0.5f}), make_light(1, 2, {0.5f, 0.25f, 0, 0.25f}),
                              make_light(2, 2, {9, 9, 9, 9}), make_light(3, 1, {0.1f, 0.2f, 0.3f, 0.4f})};
    // A disabled light must not count; its components of 9 would show at once in the ambient sums.
    store8(lights[2] + 2, 0);
    // The list is circular: the head is at world + 60, each light is linked by its word at +52,
    // and the last link points back to the head to end the walk.
    GuestVa prev = kWorld + 60;
    for (GuestVa l : lights) {
        store32(prev, l + 52);
        prev = l + 52;
    }
    store32(prev, kWorld + 60);
    // Two sectors, the first with point lights A and B, the second with B again.
    const GuestVa a = make_light(4, 0x80, {1, 0, 0, 1}, 5.0, 4.0), b = make_light(5, 0x80, {0, 1, 0, 1}, -3.0, 2.0);
    const auto link_list = [](GuestVa head, std::vector<GuestVa> links) {
        GuestVa p = head;
        for (GuestVa l : links) {
            store32(p, l);
            p = l;
        }
        store32(p, head);
    };
    const GuestVa s0 = kSectors, s1 = kSectors + 0x80;
    const GuestVa t0 = kTies, t1 = kTies + 0x10, t2 = kTies + 0x20;  // light ties {link, _, light}
    store32(t0 + 8, a);
    store32(t1 + 8, b);
    store32(t2 + 8, b);
    link_list(s0 + 72, {t0, t1});
    link_list(s1 + 72, {t2});
    const GuestVa m0 = kTies + 0x40, m1 = kTies + 0x60;  // model ties, link at +12, sector at +20
    store32(m0 + 20, s0);
    store32(m1 + 20, s1);
    // Model ties are linked by their word at +12 and not by their start, so these addresses go
    // into the list and the sector at +20 is 8 bytes further on.
    link_list(kModel + 100, {m0 + 12, m1 + 12});
    fill_staging();

    draw();
    // Ambient: sums, the red and alpha components reaching 1.0 become 1.0.
    EXPECT_EQ(reg(5), (std::array<float, 4>{1.0f, 0.5f, 0.0f, 1.0f}));
    // The descriptor serving 1 directional and 2 point lights: (2, dcap 4, pcap 4).
    EXPECT_EQ(count("program " + std::to_string(kProgram + 0x200) + " 12"), 1u);
    const Mat im = inverse(read_mat(kModelNode + 80));
    // Directional slot 0: the light's "at" row in model space, then its colour; slots 1..3 zero.
    const Mat lm = read_mat(kLights + 0x800 + 0x300 + 80);
    // The light is taken into model space with the 3x3 part of the inverse model matrix. The at
    // row is a direction, so the translation stays out.
    for (int j = 0; j < 3; ++j) {
        double d = 0;
        for (int k = 0; k < 3; ++k) d += lm[8 + k] * im[4 * k + j];
        EXPECT_NEAR(reg(6)[j], d, 1e-5);
    }
    EXPECT_EQ(reg(6)[3], 0.0f);
    EXPECT_EQ(reg(7), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    // The three unused directional slots are registers 8 to 13. They have to be zeroed, since the
    // program has 4 slots whether or not the lights fill them.
    for (uint32_t r = 8; r < 14; ++r) EXPECT_EQ(reg(r), (std::array<float, 4>{})) << r;
    // Point group: radii register, then A and B (B taken once though reached twice).
    EXPECT_EQ(reg(14), (std::array<float, 4>{0.25f, 0.5f, 10000000.0f, 10000000.0f}));
    EXPECT_EQ(reg(16), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(reg(18), (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(reg(19), (std::array<float, 4>{}));
    EXPECT_EQ(reg(22), (std::array<float, 4>{})) << "the unused lanes' lights are zero registers";
    // 6 fixed registers, 4 * 2 directional, 1 for the radii and 4 * 2 for point lights make 23,
    // and the palette adds 6.
    EXPECT_EQ(load32(kCounterWord), 23u + 6);
}

TEST_F(SkinDrawTest, SixPointSlotsWithTwoLights) {
    store32(kGeometry + kGeomFlags, kGeomFlagNormals | kGeomFlagLit);
    store32(engine_test::kGlobals + 4, kWorld);
    // A head that points to itself is an empty list, so there are no global lights.
    store32(kWorld + 60, kWorld + 60);
    // Six point slots are split into a group of four and a group of two, each with its own radii
    // register in front. With no directional slots that makes 6 + (1 + 8) + (1 + 4) = 20 registers
    // before the palette.
    set_descriptors({{0, 0, 2, 0, 6, kProgram}});
    const GuestVa a = make_light(4, 0x80, {1, 0, 0, 1}, 5.0, 4.0), b = make_light(5, 0x80, {0, 1, 0, 1}, -3.0, 2.0);
    store32(kTies + 8, a);
    store32(kTies + 0x10 + 8, b);
    store32(kSectors + 72, kTies);
    store32(kTies, kTies + 0x10);
    store32(kTies + 0x10, kSectors + 72);
    store32(kTies + 0x40 + 20, kSectors);
    store32(kModel + 100, kTies + 0x40 + 12);
    store32(kTies + 0x40 + 12, kModel + 100);
    fill_staging();
    draw();
    // Registers: 6 = radii of lights 0-3, 7..14 lights, 15 = radii of 4-5, 16..19 two empty lights.
    EXPECT_EQ(reg(6), (std::array<float, 4>{0.25f, 0.5f, 10000000.0f, 10000000.0f}));
    EXPECT_EQ(reg(15)[0], 10000000.0f);
    EXPECT_EQ(reg(15)[1], 10000000.0f);
    EXPECT_EQ(load32(kStaging + 16 * 15 + 8), 0xCDCDCDCDu) << "lanes beyond the capacity are not written";
    EXPECT_EQ(load32(kStaging + 16 * 15 + 12), 0xCDCDCDCDu);
    EXPECT_EQ(reg(19), (std::array<float, 4>{}));
    EXPECT_EQ(load32(kCounterWord), 20u + 6);
}

TEST_F(SkinDrawTest, ModelsThatCannotBeDrawnSafelyAreSkipped) {
    // No second stream: nothing at all.
    store32(skin + kStreamBuffer, 0);
    // The check comes before any constant is saved, so the only trace is the question for the
    // current shader and there is nothing to restore.
    draw();
    EXPECT_EQ(log, (std::vector<std::string>{"current shader"}));
    store32(skin + kStreamBuffer, 0x7000);
    // A palette bone beyond the skeleton.
    store32(kSkeleton + 4, 2);
    draw();
    EXPECT_EQ(count("mode 17"), 0u);
    store32(kSkeleton + 4, 3);
    // No program for the mesh, or no shader: constants saved and restored, nothing drawn.
    set_descriptors({{0, 1, 2, 1, 0, kProgram}});
    // This skip is found after the constants were saved, so the restore has to run even though
    // nothing is drawn.
    draw();
    EXPECT_FALSE(drew());
    EXPECT_EQ(log.back(), "shader " + std::to_string(kSavedShader));
    set_descriptors({{0, 0, 2, 1, 0, kProgram}});
    store32(kHeader + 40 + kMeshShader, 0);
    draw();
    EXPECT_FALSE(drew());
    store32(kHeader + 40 + kMeshShader, kShader);
    // Staged registers beyond 192: 6 + 2 x 91 directional slots + 3 x 2 palette rows.
    set_descriptors({{0, 0, 2, 91, 0, kProgram}});
    // 6 + 182 + 6 = 194 registers would run two past the staging area. The mode 0 line shows that
    // the routine still puts the constant mode back.
    draw();
    EXPECT_FALSE(drew());
    EXPECT_EQ(count("mode 0"), 1u);
    set_descriptors({{0, 0, 2, 90, 0, kProgram}});
    draw();
    EXPECT_TRUE(drew()) << "6 + 180 + 6 = 192 registers fit";
}
