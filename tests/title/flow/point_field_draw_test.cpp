// Drawing the point field over recording fakes of the camera, the engine and the graphics
// library's setters; the matrix against a double-precision reference.
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/driver/driver_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/point_field_neighbours.h"
#include "title/screens/scene_names.h"

namespace {
constexpr GuestVa kCamera = kScratch, kNode = kScratch + 0x100, kTextureRec = kScratch + 0x200,
                  kRaster = kScratch + 0x300, kView = kScratch + 0x400, kWorld = kScratch + 0x500,
                  kInverse = kScratch + 0x600, kModel = kScratch + 0x700, kOut = kScratch + 0x800;
constexpr GuestVa kCells = 0x338FC0, kProgram = 0x339AC0, kTexture = 0x339AC4;
constexpr uint32_t kDriverOffset = 0x20, kLibTexture = 0x00700000;

GuestVa cell(uint32_t i, uint32_t j) { return kCells + 352 * i + 44 * j; }

class PointFieldDrawTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        test_guest_clear(kCells, 64 * 44);
        store32(kProgram, 0x55);
        store32(kTexture, kTextureRec);
        store32(kTextureRec, kRaster);
        // The library texture is found in two steps: the texture record points to its raster, and
        // the word at this offset inside the raster is the texture passed to the library.
        store32(0x3F3048, kDriverOffset);
        store32(kRaster + kDriverOffset, kLibTexture);
        store32(kCamera + 4, kNode);
        storef32(kNode + 0x40, 0.0f);  // camera position: the node matrix's position row
        storef32(kNode + 0x44, 0.0f);
        storef32(kNode + 0x48, 0.0f);
        storef32(0x249204, 4.0f);
        store32(0x249208, 0x1234);
        storef32(0x24920C, 1.0f);   // A
        storef32(0x2313C0, 4.0f);   // B
        storef32(0x2311DC, 2.0f);   // C5
        storef32(0x2313C4, 0.25f);  // C7
    }
    // A cell with a buffer whose sphere centre lies at distance `dist` on x, radius 5: with
    // A x B = 4 its limit is d^2 < 100.
    void place(uint32_t i, uint32_t j, float dist, uint32_t buffer) {
        // Only x is set. The centre's y and z stay 0 from SetUp and the camera is at the origin,
        // so the squared distance is just dist x dist. Radius 5 gives 25 x 4 = 100 as the limit.
        storef32(cell(i, j) + 0x18, dist);
        storef32(cell(i, j) + 0x24, 5.0f);
        store32(cell(i, j) + 0x28, buffer);
    }
    // The defaults give a valid camera and put each sphere in view, so a test passes other values
    // to stop the draw at one of these checks.
    void fakes(CallLog& log, uint32_t camera = kCamera, uint32_t in_view = 1) {
        log.fake(gva::GetCurrentCamera, camera);
        log.fake(gva::SetRenderState14);
        log.fake(gva::GfxSetRenderState, 0, 8);
        log.fake(gva::GfxSetTextureStageState, 0, 12);
        log.fake(gva::GfxSetTexture, 0, 8);
        log.fake(gva::GfxSetVertexShaderConstant, [](const CallLog::Call& c) {
            // The log keeps only the address of the constant, so its four words are copied while
            // the call is running. Only register 4 is kept.
            if (c.arg[0] == 4) constant4 = {load32(c.arg[1]), load32(c.arg[1] + 4), load32(c.arg[1] + 8), load32(c.arg[1] + 12)};
            return 0u;
        }, 12);
        log.fake(gva::GfxSetStreamSource, 0, 12);
        log.fake(gva::GfxDrawStreams, 0, 12);
        log.fake(gva::EngDriverSetVertexShader);
        log.fake(gva::EngViewTestSphere, in_view);
        log.fake(gva::EngMatrixTranslate, kCamera);
        log.fake(gva::PointFieldMatrix);
        // The setup id 7 leads to the word 0x99, which the draw must put into state 14 at its end.
        log.fake(gva::GetSetupId, 7);
        log.fake(gva::SetupGetWord54, 0x99);
    }
    // The fake's lambda captures nothing, so it can only write to a static member.
    static inline std::array<uint32_t, 4> constant4{};
};

std::vector<std::pair<uint32_t, uint32_t>> render_states(const CallLog& log) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& c : log.calls_of(gva::GfxSetRenderState)) out.push_back({c.arg[0], c.arg[1]});
    return out;
}

TEST_F(PointFieldDrawTest, DrawsNearCellsInViewBetweenItsStates) {
    place(0, 0, 9.0f, 0x1000);   // d^2 81 < 100: drawn
    place(0, 1, 10.0f, 0x1001);  // d^2 100 = limit: not drawn
    place(2, 3, 3.0f, 0);        // near but no buffer: skipped
    // The distance is squared, so a cell on the negative side counts the same: d^2 is 4.
    place(5, 6, -2.0f, 0x1002);  // drawn
    // A radius of 0 marks the cells that were not placed. They are moved far away so that they
    // cannot pass the distance check.
    for (uint32_t n = 0; n < 64; ++n)
        if (load32(kCells + 44 * n + 0x24) == 0) storef32(kCells + 44 * n + 0x18, 1000.0f);
    CallLog log;
    fakes(log);
    call_guest_v(gva::PointFieldDraw, {});

    using P = std::pair<uint32_t, uint32_t>;
    // States 109 and 110 are switched on first and off again last, while 108, 114 and 107 are set
    // once and not put back.
    EXPECT_EQ(render_states(log), (std::vector<P>{{109, 1}, {110, 1}, {108, 0x3F800000}, {114, 0x43C80000},
                                                  {107, 0x43700000}, {109, 0}, {110, 0}}));
    const auto r14 = log.calls_of(gva::SetRenderState14);
    ASSERT_EQ(r14.size(), 2u);
    EXPECT_EQ(r14[0].arg[0], 0u);
    EXPECT_EQ(r14[1].arg[0], 0x99u);
    EXPECT_EQ(log.calls_of(gva::SetupGetWord54)[0].arg[0], 7u);

    // Stage 3: the texture's states, state 6 from the title data, then state 6 back to 0.
    std::vector<std::array<uint32_t, 3>> stage;
    for (const auto& c : log.calls_of(gva::GfxSetTextureStageState)) stage.push_back({c.arg[0], c.arg[1], c.arg[2]});
    // The order is compared as well as the values. State 6 appears twice because it is the one
    // stage state that is reset after drawing.
    const std::vector<std::array<uint32_t, 3>> expect_stage = {
        {3, 0, 3}, {3, 1, 3}, {3, 12, 8}, {3, 14, 0}, {3, 15, 2}, {3, 16, 2}, {3, 18, 2},
        {3, 4, 2}, {3, 3, 2}, {3, 5, 2}, {3, 6, 0x1234}, {3, 6, 0}};
    EXPECT_EQ(stage, expect_stage);
    const auto tex = log.calls_of(gva::GfxSetTexture);
    ASSERT_EQ(tex.size(), 2u);
    EXPECT_EQ(tex[0].arg[0], 3u);
    EXPECT_EQ(tex[0].arg[1], kLibTexture);
    EXPECT_EQ(tex[1].arg[1], 0u) << "stage 3 left without a texture";
    EXPECT_EQ(constant4, (std::array<uint32_t, 4>{0x3F800000, 0, 0, 0})) << "C7 x 4.0, the rest 0";

    const auto draws = log.calls_of(gva::GfxDrawStreams);
    ASSERT_EQ(draws.size(), 2u);
    for (const auto& d : draws) {
        EXPECT_EQ(d.arg[0], 1u);
        EXPECT_EQ(d.arg[1], 0u);
        // This is the full 97 x 80 points of a cell, drawn from vertices 12 bytes apart.
        EXPECT_EQ(d.arg[2], 7760u);
    }
    const auto streams = log.calls_of(gva::GfxSetStreamSource);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].arg[1], 0x1000u);
    EXPECT_EQ(streams[1].arg[1], 0x1002u);
    EXPECT_EQ(streams[0].arg[2], 12u);
    for (const auto& s : log.calls_of(gva::EngDriverSetVertexShader)) EXPECT_EQ(s.arg[0], 0x55u);
    const auto spheres = log.calls_of(gva::EngViewTestSphere);
    // Only the two drawn cells reach the sphere test. The one at the limit and the one without a
    // buffer are dropped before it.
    ASSERT_EQ(spheres.size(), 2u);
    EXPECT_EQ(spheres[0].arg[0], kCamera);
    EXPECT_EQ(spheres[0].arg[1], cell(0, 0) + 0x18);
    const auto translate = log.calls_of(gva::EngMatrixTranslate);
    ASSERT_EQ(translate.size(), 2u);
    EXPECT_EQ(loadf32(translate[0].arg[1] + 4), 2.0f) << "offset (0, 4.0 / C5, 0)";
    EXPECT_EQ(translate[0].arg[2], 0u);
    const auto matrices = log.calls_of(gva::PointFieldMatrix);
    ASSERT_EQ(matrices.size(), 2u);
    // The matrix is built from the same address that the translation was given, so the offset is
    // part of what is drawn.
    EXPECT_EQ(matrices[0].arg[1], translate[0].arg[0]);
}

TEST_F(PointFieldDrawTest, CellsOutsideTheViewAreNotDrawn) {
    place(1, 1, 1.0f, 0x1000);
    CallLog log;
    // A sphere answer of 0 puts the near cell out of view. The other cells also lie at distance 0
    // but have no buffer.
    fakes(log, kCamera, 0);
    call_guest_v(gva::PointFieldDraw, {});
    EXPECT_EQ(log.count(gva::EngViewTestSphere), 1u) << "only the cell with a buffer is tested";
    EXPECT_EQ(log.count(gva::GfxDrawStreams), 0u);
}

// Without the field texture, a camera or its node: nothing drawn, no state changed.
TEST_F(PointFieldDrawTest, NothingWithoutTextureCameraOrNode) {
    place(0, 0, 1.0f, 0x1000);
    const struct {
        const char* what;
        // Each case takes away one of the three and keeps the other two valid.
        uint32_t texture, camera, node;
    } cases[] = {{"no texture", 0, kCamera, kNode}, {"no camera", kTextureRec, 0, kNode}, {"no node", kTextureRec, kCamera, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kTexture, c.texture);
        store32(kCamera + 4, c.node);
        CallLog log;
        fakes(log, c.camera);
        call_guest_v(gva::PointFieldDraw, {});
        // The camera is asked for even when the texture is missing, so this one call is expected
        // in each case.
        EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetCurrentCamera}));
    }
}

TEST_F(PointFieldDrawTest, SetTextureNeedsATextureAndItsRaster) {
    CallLog log;
    fakes(log);
    EXPECT_EQ(call_guest(gva::PointFieldSetTexture, {0}), 0u);
    store32(kTextureRec, 0);
    // The call returns the texture it was given, even when the raster is 0 and no state is set.
    EXPECT_EQ(call_guest(gva::PointFieldSetTexture, {kTextureRec}), kTextureRec);
    EXPECT_TRUE(log.calls().empty());
}

// The matrix against a double-precision product of the same rows.
TEST_F(PointFieldDrawTest, MatrixMatchesADoubleReference) {
    store32(0x3F3120, kView);
    store32(kView + 4, kNode);
    storef32(kView + 0x70, 1.25f);
    storef32(kView + 0x74, 1.6f);
    storef32(kView + 0x80, 0.5f);
    storef32(kView + 0x84, 300.0f);
    // The invert fake hands out these numbers whatever it is given, so they need not be the
    // inverse of the world matrix.
    const float inv[16] = {0.8f, 0.1f, -0.6f, 0, -0.2f, 0.97f, 0.1f, 0, 0.55f, 0.2f, 0.8f, 0, 12.0f, -3.5f, 40.0f, 1};
    const float m[16] = {1, 0, 0, 0, 0, 0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 5.0f, 2.0f, -7.0f, 1};
    for (unsigned n = 0; n < 16; ++n) {
        storef32(kInverse + 4 * n, inv[n]);
        storef32(kModel + 4 * n, m[n]);
    }
    CallLog log;
    log.fake(gva::EngNodeGetWorldMatrix, kWorld);
    log.fake(gva::EngMatrixInvert, [](const CallLog::Call& c) {
        for (unsigned n = 0; n < 16; ++n) store32(c.arg[0] + 4 * n, load32(kInverse + 4 * n));
        return 0u;
    });

    using M = std::array<double, 16>;
    auto mul = [](const M& a, const M& b) {
        M o{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k) o[4 * r + c] += a[4 * r + k] * b[4 * k + c];
        return o;
    };
    const double sx = 1.25f, sy = 1.6f, n = 0.5, f = 300.0;
    // The reference works on column vectors. With n = 0.5 and f = 300 the depth row is about
    // 1.00167 and -0.5008, which takes depth n to 0 and depth f to 1 after the divide by w.
    const M proj = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, f / (f - n), -n * f / (f - n), 0, 0, 1, 0};
    M view{};
    for (int c = 0; c < 4; ++c) {
        // The columns of the inverse become rows here, with the x row negated: row 0 is -0.8, 0.2,
        // -0.55, -12.
        view[c] = -double(inv[4 * c]);
        view[4 + c] = inv[4 * c + 1];
        view[8 + c] = inv[4 * c + 2];
    }
    view[15] = 1;
    M model{};
    // The model matrix is turned over in the same way, so its position 5, 2, -7 ends up in the
    // last column.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) model[4 * r + c] = m[4 * c + r];
    model[15] = 1;
    for (const uint16_t pc : {kPcDouble, kPcSingle})
    for (GuestVa with : {0u, kModel}) {
        SCOPED_TRACE(testing::Message() << (with ? "with a model matrix" : "without")
                                        << (pc == kPcSingle ? ", single precision" : ", double precision"));
        cpu.x87_control = pc;
        call_guest_v(gva::PointFieldMatrix, {kOut, with});
        const M expect = with ? mul(proj, mul(view, model)) : mul(proj, view);
        // The tolerance grows with the value, since the guest works with floats: an expected 40
        // may be off by about 0.0004.
        for (unsigned k = 0; k < 16; ++k) EXPECT_NEAR(loadf32(kOut + 4 * k), expect[k], 1e-5 * (1 + std::abs(expect[k]))) << k;
    }
    EXPECT_EQ(log.calls_of(gva::EngNodeGetWorldMatrix)[0].arg[0], kNode);
    // Argument 1 of the invert call is the source, here the node's world matrix, and argument 0 is
    // where the result goes.
    EXPECT_EQ(log.calls_of(gva::EngMatrixInvert)[0].arg[1], kWorld);
}
}  // namespace
