// The group draw's constant save over the real graphics library and the GPU emulation.
#include <cstdint>
#include <cstring>

#include "host/core/translated.h"
#include "host/gpu/nv2a_state.h"
#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/console/gfx/gfx_draw_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/upper/group/group_names.h"

namespace {

using GroupConstantsOnGpu = GfxDrawTest;

constexpr GuestVa kBefore = kBlock + 0x1000, kDraw = kBlock + 0x2000;
constexpr uint32_t kRegisters = 96;

TEST_F(GroupConstantsOnGpu, ABeginAndEndAroundADrawLeaveTheTitlesConstants) {
    ScopedFake pixel_shader(gva::EngDriverSetPixelShader, [] { ret(); });  // no engine driver here
    for (uint32_t i = 0; i < 4 * kRegisters; ++i) storef32(kBefore + 4 * i, 0.5f + i);
    ASSERT_EQ(call_guest_stdcall(gva::GfxSetVertexShaderConstant, {0xFFFFFFA0u, kBefore, kRegisters}), 0u);
    call_guest_stdcall(gva::GfxSetShaderConstantMode, {0});  // outside a group draw 56-59 are the library's
    rounds();
    uint32_t before[kRegisters][4];
    std::memcpy(before, nv2a_state().constants, sizeof(before));

    call_guest_v(gva::EngGroupLitShadowModeBegin, {});
    // The draw loads constants of its own over every register and draws with them.
    for (uint32_t i = 0; i < 4 * kRegisters; ++i) storef32(kDraw + 4 * i, -7.0f - i);
    ASSERT_EQ(call_guest_stdcall(gva::GfxSetVertexShaderConstant, {0xFFFFFFA0u, kDraw, kRegisters}), 0u);
    store32(kBlock, 0x20000000);
    store32(kBlock + 4, 0x40320000);
    store32(kBlock + 8, 0xFFFFFFFF);
    store32(kOutWord, 0);
    ASSERT_EQ(call_guest_stdcall(gva::GfxCreateVertexShader, {kBlock, 0, kOutWord, 0}), 0u);
    call_guest_stdcall(gva::GfxSetVertexShader, {load32(kOutWord)});
    call_guest_stdcall(gva::GfxSetStreamSource, {0, vertex_buffer(64, {}), 12});
    call_guest_stdcall(gva::GfxDrawStreams, {1, 0, 1});
    rounds();
    ASSERT_EQ(nv2a_state().constants[10][0], f32_bits(-7.0f - 40)) << "the draw's constants reached the GPU";
    call_guest_v(gva::EngGroupLitShadowModeEnd, {});
    rounds();

    // GPU constants 58 and 59 (registers -38 and -37) are the library's own, outside the save.
    for (uint32_t r = 0; r < kRegisters; ++r) {
        if (r == 58 || r == 59) continue;
        for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(nv2a_state().constants[r][w], before[r][w]) << r << " " << w;
    }
}

}  // namespace
