/*
 * Prepares the state tables and the device for the drawing tests and wraps the guest calls they
 * repeat. SetUp fills the tables before it creates the device; the setters then go through the
 * guest's own entry points. Captured draws collect in one static list, which SetUp empties so that
 * no test sees another's.
 */
#include "tests/title/console/gfx/gfx_draw_fixture.h"

#include "host/core/translated.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_state.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

void GfxDrawTest::SetUp() {
    GfxTest::SetUp();
    // Simple states: 57 depth compare, 62/63 blend factors, 64 depth write.
    const uint32_t simple[][2] = {{57, 0x0354}, {62, 0x0344}, {63, 0x0348}, {64, 0x035C}};
    // Tables are indexed by state number in 4-byte words: state 57 is at offset 228. Each entry is
    // a ready header for one data word.
    for (const auto& s : simple) store32(kGfxSimpleStateMethods + 4 * s[0], method_header(s[1], 1));
    for (uint32_t n = 83; n < 118; ++n) store32(kGfxDeferredStateDirtyBits + 4 * n, kRenderStateGroup);
    for (uint32_t n = 13; n <= 21; ++n) store32(kGfxTextureStageDirtyBits + 4 * n, kDirtyCombiners);
    draws.clear();
    ASSERT_EQ(create_device(), 0u);
}

void GfxDrawTest::render_state(uint32_t state, uint32_t value) {
    call_guest_stdcall(gva::GfxSetRenderState, {state, value});
}

void GfxDrawTest::stage_state(uint32_t stage, uint32_t state, uint32_t value) {
    call_guest_stdcall(gva::GfxSetTextureStageState, {stage, state, value});
}

void GfxDrawTest::matrix(GuestVa at, const float m[16]) {
    for (uint32_t i = 0; i < 16; ++i) storef32(at + 4 * i, m[i]);
}

void GfxDrawTest::set_transform(uint32_t n, const float m[16]) {
    matrix(kMatrices, m);
    call_guest_stdcall(gva::GfxSetTransform, {n, kMatrices});
}

void GfxDrawTest::capture_draws() {
    nv2a_set_draw_dispatch([] {
        const Nv2aMethodState& s = nv2a_state();
        // With no indices, both index fields are recorded as 0 and the list is not read.
        draws.push_back({s.primitive, s.index_count, s.inline_word_count, s.index_count ? s.index_list[0] : 0,
                         s.index_count ? s.index_list[s.index_count - 1] : 0});
    });
}

GuestVa GfxDrawTest::vertex_buffer(uint32_t bytes, const std::vector<uint32_t>& words, GuestVa* data) {
    const GuestVa b = create(gva::GfxCreateVertexBuffer, {bytes, 0, 0, 0});
    const GuestVa at = contiguous_of(load32(b + kHdrData));
    for (uint32_t i = 0; i < words.size(); ++i) store32(at + 4 * i, words[i]);
    if (data) *data = at;
    return b;
}
