// The point field and the auxiliary frame surface through the real graphics library and the
// GPU emulation: what a drawn cell and the auxiliary header look like where the GPU takes them.
// Only the camera, the engine's view and matrix routines and the set-up words are faked.
#include <cstring>

#include "host/core/translated.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_state.h"
#include "host/gpu/texture.h"
#include "tests/title/console/gfx/gfx_draw_fixture.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/driver/driver_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/point_field_neighbours.h"
#include "title/screens/scene_names.h"

using namespace guest::gfx;

namespace {

// Title words of the point field and the auxiliary surface.
constexpr GuestVa kCells = 0x338FC0, kProgram = 0x339AC0, kFieldTexture = 0x339AC4;
constexpr GuestVa kAuxHeader = 0x339ADC, kDriverDataOffset = 0x3F3048;
// Records of the test (free guest RAM).
constexpr GuestVa kCamera = 0x00220000, kNode = kCamera + 0x100, kTextureRec = kCamera + 0x200,
                  kRaster = kCamera + 0x300, kFrameBuf = kCamera + 0x400, kAuxSurface = kCamera + 0x500;
constexpr uint32_t kDriverOffset = 0x20;
constexpr uint32_t kPointsPerCell = 7760, kVertexBytes = 12;

// What the GPU held when a draw reached it.
struct SeenDraw {
    uint32_t primitive, vertices, stride, array_offset, transform_mode, program_start;
    uint32_t program[2][4];
    TextureStageState stage3;
};

class PointFieldGpu : public GfxDrawTest {
protected:
    static inline std::vector<SeenDraw> seen;

    static void capture() {
        seen.clear();
        nv2a_set_draw_dispatch([] {
            const Nv2aMethodState& s = nv2a_state();
            SeenDraw d{s.primitive, s.index_count, s.arrays[0].stride, s.arrays[0].offset, s.transform_mode,
                       s.program_start, {}, s.tex[3]};
            std::memcpy(d.program, s.program[s.program_start], sizeof d.program);
            seen.push_back(d);
        });
    }

    // The field's vertex shader: stream 0, register 0 three floats, and a program of two
    // instructions.
    static constexpr uint32_t kInstructions[8] = {0x00000000, 0x0020001B, 0x0836106C, 0x2070F800,
                                                  0x00000000, 0x0020061B, 0x0836106C, 0x2070F829};
    static uint32_t field_program() {
        const GuestVa declaration = kBlock, program = kBlock + 0x100;
        store32(declaration + 0, 0x20000000);
        store32(declaration + 4, 0x40320000);
        store32(declaration + 8, 0xFFFFFFFF);
        store32(program, 2);
        for (uint32_t i = 0; i < 8; ++i) store32(program + 4 + 4 * i, kInstructions[i]);
        EXPECT_EQ(call_guest_stdcall(gva::GfxCreateVertexShader, {declaration, program, kOutWord, 0}), 0u);
        return load32(kOutWord);
    }
};

TEST_F(PointFieldGpu, ADrawnCellReachesTheGpuAsItsPointsUnderTheFieldProgramAndTexture) {
    capture();
    // The field texture: an engine texture whose raster's driver data is a library texture.
    const GuestVa texture = create(gva::GfxCreateTexture, {64, 64, 1, 0, 0x06, 0});
    ASSERT_NE(texture, 0u);
    store32(kFieldTexture, kTextureRec);
    store32(kTextureRec, kRaster);
    store32(kDriverDataOffset, kDriverOffset);
    store32(kRaster + kDriverOffset, texture);
    store32(kProgram, field_program());

    // One built cell near the camera, the others far away.
    GuestVa data = 0;
    const GuestVa buffer = vertex_buffer(kPointsPerCell * kVertexBytes, {}, &data);
    for (uint32_t n = 0; n < 64; ++n) storef32(kCells + 44 * n + 0x18, 1000.0f);
    const GuestVa cell = kCells + 352 * 2 + 44 * 5;
    storef32(cell + 0x18, 3.0f);
    storef32(cell + 0x24, 5.0f);
    store32(cell + 0x28, buffer);
    store32(kCamera + 4, kNode);
    storef32(0x249204, 4.0f);   // field height
    storef32(0x24920C, 1.0f);   // distance factor
    storef32(0x2313C0, 4.0f);   // distance scale
    storef32(0x2311DC, 2.0f);   // centre divisor
    storef32(0x2313C4, 0.25f);  // size scale

    CallLog log;
    log.fake(gva::GetCurrentCamera, kCamera);
    log.fake(gva::SetRenderState14);
    log.fake(gva::EngViewTestSphere, 1);
    log.fake(gva::EngMatrixTranslate, kCamera);
    log.fake(gva::PointFieldMatrix);
    log.fake(gva::GetSetupId);
    log.fake(gva::SetupGetWord54);
    call_guest_v(gva::PointFieldDraw, {});
    rounds();

    ASSERT_EQ(seen.size(), 1u);
    const SeenDraw& d = seen[0];
    EXPECT_EQ(d.primitive, 1u) << "points";
    EXPECT_EQ(d.vertices, kPointsPerCell);
    EXPECT_EQ(d.stride, kVertexBytes);
    EXPECT_EQ(d.array_offset, data) << "the cell's vertex buffer";
    EXPECT_EQ(d.transform_mode, 2u) << "a vertex program runs";
    EXPECT_EQ(std::memcmp(d.program, kInstructions, sizeof kInstructions), 0) << "the field's program";
    EXPECT_EQ(d.stage3.valid, 1u) << "the field texture on stage 3";
    EXPECT_EQ(d.stage3.width, 64u);
    EXPECT_EQ(d.stage3.height, 64u);
    EXPECT_EQ(d.stage3.address, contiguous_of(load32(texture + kHdrData)));
}

class AuxSurfaceGpu : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        ASSERT_EQ(create_device({.width = 640, .height = 480}), 0u);
        rounds();
    }
};

TEST_F(AuxSurfaceGpu, TheAuxiliaryHeaderBindsAsTheLastPresentedFrame) {
    store32(kDriverDataOffset, kDriverOffset);
    store32(kCamera + 0x60, kFrameBuf);
    store32(kFrameBuf + 12, 640);
    store32(kFrameBuf + 16, 480);
    storef32(0x2311C8, 1.0f);
    storef32(0x23120C, 0.5f);
    CallLog log;
    log.fake(gva::GetCurrentCamera, kCamera);
    log.fake(gva::EngSurfaceCreate, kAuxSurface);
    log.fake(gva::EngSurfaceSubSurface, kAuxSurface);
    log.fake(gva::SetGameFlags);
    log.fake(gva::AuxSlotsReset);
    call_guest_v(gva::CreateAuxSurface, {});
    ASSERT_EQ(load32(kAuxSurface + kDriverOffset), kAuxHeader);

    // A frame in a colour of its own, presented; then the header is pointed at it.
    const uint32_t frame = load32(device().back_surface + kHdrData);
    EXPECT_EQ(call_guest_stdcall(gva::GfxClear, {0, 0, 0xF1, 0xFF204080u, f32_bits(1.0f), 0}), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxSwapBuffers, {0}), 0u);
    rounds();
    call_guest_v(gva::RecreateGfxResource, {});

    // Bound to a stage, it reaches the GPU with the next draw.
    call_guest_stdcall(gva::GfxSetTexture, {1, kAuxHeader});
    call_guest_stdcall(gva::GfxSetVertexShader, {0x002});  // positions only
    call_guest_stdcall(gva::GfxSetStreamSource, {0, GfxDrawTest::vertex_buffer(12, {0, 0, 0}), 12});
    call_guest_stdcall(gva::GfxDrawStreams, {1, 0, 1});
    rounds();
    const TextureStageState& t = nv2a_state().tex[1];
    EXPECT_EQ(t.valid, 1u);
    EXPECT_EQ(t.width, 640u);
    EXPECT_EQ(t.height, 480u);
    EXPECT_EQ(t.pitch, 2560u);
    EXPECT_EQ(t.format, 0x12u) << "linear 32-bit";
    EXPECT_EQ(t.address, contiguous_of(frame)) << "the frame just presented";
    uint32_t texel = 0;
    ASSERT_EQ(texel_fetch(1, 0, 321, 239, &texel), 1);
    EXPECT_EQ(texel, 0xFF204080u);
}

}  // namespace
