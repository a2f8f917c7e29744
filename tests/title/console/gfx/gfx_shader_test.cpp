// Vertex shaders: declarations as attribute arrays, unknown and deleted handles, programs in
// the program slots with their start slot, and program constants with their read-back.
#include <cstring>
#include <string>

#include "host/core/translated.h"
#include "host/gpu/nv2a_state.h"
#include "tests/title/console/gfx/gfx_draw_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

using GfxShaders = GfxDrawTest;

// Separate areas 0x1000 bytes apart, so that shader tokens, saved constants, new constants and
// programs never overlap. The largest transfer, 96 registers of 16 bytes, takes 0x600.
constexpr GuestVa kSave = kBlock + 0x1000, kSkin = kBlock + 0x2000, kProgram = kBlock + 0x3000;

// Writes the tokens to guest memory and creates a shader from them, with its own program if one is
// given. Returns 0 when the library refuses; the out word keeps its nonzero pattern unless the
// library writes it.
uint32_t create_shader(const std::vector<uint32_t>& tokens, GuestVa program = 0) {
    for (uint32_t i = 0; i < tokens.size(); ++i) store32(kBlock + 4 * i, tokens[i]);
    store32(kOutWord, 0xDEADBEEF);
    const uint32_t r = call_guest_stdcall(gva::GfxCreateVertexShader, {kBlock, program, kOutWord, 0});
    return r == 0 ? load32(kOutWord) : 0;
}

// Draws a single point and walks it, which is enough to bring the selected shader and stream into
// the GPU state the tests read.
void draw_point(GuestVa buffer, uint32_t stride) {
    call_guest_stdcall(gva::GfxSetStreamSource, {0, buffer, stride});
    call_guest_stdcall(gva::GfxDrawStreams, {1, 0, 1});
    GfxDrawTest::rounds();
}

uint32_t occurrences(const std::string& text, const std::string& what) {
    uint32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(GfxShaders, ADeclarationGivesTheArrayFormatsOffsetsAndStride) {
    // Position, packed normal, colour and one coordinate pair, as the mesh sets declare them.
    const uint32_t h = create_shader({0x20000000, 0x40320000, 0x40160002, 0x40400003, 0x40220009, 0xFFFFFFFF});
    ASSERT_EQ(h & 1, 1u);
    GuestVa data = 0;
    const GuestVa b = vertex_buffer(64, {}, &data);
    call_guest_stdcall(gva::GfxSetVertexShader, {h});
    draw_point(b, 28);
    const Nv2aMethodState& s = nv2a_state();
    // Offsets add up in token order: three floats take 12 bytes, the packed normal 4 and the
    // colour 4, so the coordinate pair starts at 20 and ends at 28, the stride. Each array has the
    // number of the register its token names.
    struct Want {
        uint32_t array, size, type, offset;
    } wants[] = {{0, 3, 2, 0}, {2, 1, 6, 12}, {3, 4, 0, 16}, {9, 2, 2, 20}};
    for (const Want& w : wants) {
        EXPECT_EQ(s.arrays[w.array].size, w.size) << "array " << w.array;
        EXPECT_EQ(s.arrays[w.array].type, w.type) << "array " << w.array;
        EXPECT_EQ(s.arrays[w.array].offset, data + w.offset) << "array " << w.array;
        EXPECT_EQ(s.arrays[w.array].stride, 28u) << "array " << w.array;
    }
    // No token names register 1, so its array stays off.
    EXPECT_EQ(s.arrays[1].size, 0u);

    EXPECT_EQ(create_shader({0x20000000, 0x12345678, 0xFFFFFFFF}), 0u) << "an unknown token is refused";
    EXPECT_EQ(load32(kOutWord), 0u);
}

TEST_F(GfxShaders, AnUnknownOrDeletedHandleKeepsThePreviousShaderAndIsLoggedOnce) {
    const uint32_t h = create_shader({0x20000000, 0x40320000, 0x40400003, 0xFFFFFFFF});
    const GuestVa b = vertex_buffer(64, {});
    call_guest_stdcall(gva::GfxSetVertexShader, {0x002});
    call_guest_stdcall(gva::GfxDeleteVertexShader, {h});
    testing::internal::CaptureStderr();
    // Two different bad handles follow, one deleted and one never created, and together they may
    // log only one line.
    call_guest_stdcall(gva::GfxSetVertexShader, {h});
    call_guest_stdcall(gva::GfxSetVertexShader, {0x7771});
    const std::string log = testing::internal::GetCapturedStderr();
    draw_point(b, 12);
    // The deleted shader declared a colour in register 3. An array of size 0 there shows that its
    // declaration did not take effect.
    EXPECT_EQ(nv2a_state().arrays[3].size, 0u) << "the format 0x002 is still in use";
    EXPECT_EQ(nv2a_state().arrays[0].stride, 12u);
    EXPECT_EQ(occurrences(log, "vertex shader handle unknown"), 1u) << log;
}

TEST_F(GfxShaders, ProgramsGoToTheirSlotsAndRunFromTheStartSlot) {
    const uint32_t words[8] = {0x00000000, 0x0020001B, 0x0836106C, 0x2070F800,
                               0x00000000, 0x0020061B, 0x0836106C, 0x2070F829};
    // A program block starts with its number of instructions, followed by four words for each; two
    // instructions loaded at slot 5 fill slots 5 and 6.
    store32(kProgram, 2);
    for (uint32_t i = 0; i < 8; ++i) store32(kProgram + 4 + 4 * i, words[i]);
    ASSERT_EQ(call_guest_stdcall(gva::GfxLoadVertexProgram, {kProgram, 5}), 0u);
    const uint32_t h = create_shader({0x20000000, 0x40320000, 0xFFFFFFFF});
    ASSERT_EQ(call_guest_stdcall(gva::GfxSelectVertexProgram, {h, 5}), 0u);
    draw_point(vertex_buffer(64, {}), 12);
    // This is a reference to the live state, so the later checks through it see what each further
    // draw has changed.
    const Nv2aMethodState& s = nv2a_state();
    EXPECT_EQ(std::memcmp(s.program[5], words, 16), 0);
    EXPECT_EQ(std::memcmp(s.program[6], words + 4, 16), 0);
    EXPECT_EQ(s.program_start, 5u);
    EXPECT_EQ(s.transform_mode, 2u);

    // A shader created with its program loads it at slot 0 when selected.
    const uint32_t with_program = create_shader({0x20000000, 0x40320000, 0xFFFFFFFF}, kProgram);
    ASSERT_NE(with_program, 0u);
    call_guest_stdcall(gva::GfxSetVertexShader, {with_program});
    draw_point(vertex_buffer(64, {}), 12);
    EXPECT_EQ(std::memcmp(s.program[0], words, 16), 0);
    EXPECT_EQ(s.program_start, 0u);
    // Selected again it is still there; after another program took slot 0 it is loaded again.
    const uint64_t before = device().pushed;
    call_guest_stdcall(gva::GfxSetVertexShader, {with_program});
    EXPECT_EQ(device().pushed, before) << "the program is already in its slots";
    // Changes the first word of the title's block and loads that over slot 0. The shader must then
    // bring back the original words, so it cannot depend on the block it was created from.
    store32(kProgram + 4, 0x11111111);
    ASSERT_EQ(call_guest_stdcall(gva::GfxLoadVertexProgram, {kProgram, 0}), 0u);
    call_guest_stdcall(gva::GfxSetVertexShader, {with_program});
    draw_point(vertex_buffer(64, {}), 12);
    EXPECT_EQ(std::memcmp(s.program[0], words, 16), 0);
    // Back to a vertex format: the fixed-function transform.
    call_guest_stdcall(gva::GfxSetVertexShader, {0x002});
    draw_point(vertex_buffer(64, {}), 12);
    EXPECT_EQ(s.transform_mode, 0u);
}

TEST_F(GfxShaders, ASkinningSequenceLeavesTheConstantsAsTheyWere) {
    // Register r is GPU constant r + 96; a read-back returns what was loaded.
    for (uint32_t i = 0; i < 16; ++i) storef32(kSkin + 4 * i, 1.5f + i);
    // Registers 4 to 7 land in constants 100 to 103. The sixteen values run from 1.5 to 16.5, so
    // register 5 starts at 5.5 and its second component is 6.5.
    ASSERT_EQ(call_guest_stdcall(gva::GfxSetVertexShaderConstant, {4, kSkin, 4}), 0u);
    rounds();
    EXPECT_EQ(nv2a_state().constants[100][0], f32_bits(1.5f));
    EXPECT_EQ(nv2a_state().constants[103][3], f32_bits(16.5f));
    ASSERT_EQ(call_guest_stdcall(gva::GfxGetVertexShaderConstant, {5, kSave, 1}), 0u);
    EXPECT_EQ(loadf32(kSave + 4), 6.5f);
    // Two registers starting at 95 would reach 96, one past the end, so the whole call is refused.
    EXPECT_NE(call_guest_stdcall(gva::GfxSetVertexShaderConstant, {95, kSkin, 2}), 0u) << "past register 95";

    // The snapshot covers the whole table, so the final comparison also catches changes outside
    // the range that is saved and restored.
    uint32_t before[kConstants][4];
    std::memcpy(before, nv2a_state().constants, sizeof(before));
    ASSERT_NE(before[59][0], 0u) << "the viewport's offset is one of the library's own constants";

    call_guest_stdcall(gva::GfxSetShaderConstantMode, {17});
    // 0xFFFFFFA0 is -96 as a signed number, and -96 + 96 = 0, so the 96 registers are constants 0
    // to 95, where the library keeps its own values.
    ASSERT_EQ(call_guest_stdcall(gva::GfxGetVertexShaderConstant, {0xFFFFFFA0u, kSave, 96}), 0u);
    for (uint32_t i = 0; i < 96 * 4; ++i) storef32(kSkin + 4 * i, -3.0f - i);
    ASSERT_EQ(call_guest_stdcall(gva::GfxSetVertexShaderConstant, {0xFFFFFFA0u, kSkin, 96}), 0u);
    call_guest_stdcall(gva::GfxSetVertexShader, {create_shader({0x20000000, 0x40320000, 0xFFFFFFFF})});
    draw_point(vertex_buffer(64, {}), 12);
    // Component 0 of constant 59 is value 59 * 4 = 236 of the skin, which is -3 - 236 = -239. The
    // draw must not have put the library's viewport offset back.
    EXPECT_EQ(nv2a_state().constants[59][0], f32_bits(-3.0f - 59 * 4)) << "the skin overwrote everything";
    // The saved values go back while mode 17, in which they were read, is still set; only then
    // does the mode return to 0.
    ASSERT_EQ(call_guest_stdcall(gva::GfxSetVertexShaderConstant, {0xFFFFFFA0u, kSave, 96}), 0u);
    call_guest_stdcall(gva::GfxSetShaderConstantMode, {0});
    rounds();
    EXPECT_EQ(std::memcmp(before, nv2a_state().constants, sizeof(before)), 0);
}
