// Render and texture-stage states: the simple-state push, the complex render states, the
// texture-stage routines, the state setters by number, textures and palettes.
#include <cstdio>

#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {

// The GPU keeps the fog colour with red in the low byte.
uint32_t abgr_of(uint32_t argb) { return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFF) | (argb & 0xFF) << 16; }

constexpr uint32_t kCullNone = 0, kCullClockwise = 0x900, kCullCounterClockwise = 0x901;
constexpr uint32_t kGlBack = 0x405;

// A complex render state: kept, and sent at once where the GPU has a method for it. The title
// sets 120, 124-127, 129 and 130; the others (118, 119, 121-123, 128, 131-146) are only kept.
void complex_state(uint32_t state, uint32_t value) {
    draw_state().complex[state - kRsFirstComplex] = value;
    PbWriter w;
    switch (state) {
    case 120:  // fog colour
        w = pb_begin(2);
        w.one(0x02A8, abgr_of(value));
        break;
    case 124:  // normals scaled to unit length after the transform
        w = pb_begin(2);
        w.one(0x03A4, value ? 1 : 0);
        break;
    case 130:  // the texture factor: the constant colour 0 of every combiner stage the fixed stages use
        w = pb_begin(5);
        w.method(0x0A60, 4);
        for (int s = 0; s < 4; ++s) w.word(value);
        break;
    case 125:  // depth buffer
        w = pb_begin(2);
        w.one(0x030C, value ? 1 : 0);
        break;
    case 126:  // stencil test
        w = pb_begin(2);
        w.one(0x032C, value ? 1 : 0);
        break;
    case 127:  // stencil-fail operation, in the library's (OpenGL) numbering
        w = pb_begin(2);
        w.one(0x0370, value);
        break;
    case 129:  // culling: the winding named is the one removed
        w = pb_begin(6);
        w.one(0x0308, value == kCullNone ? 0 : 1);
        if (value != kCullNone) {
            w.one(0x039C, kGlBack);
            w.one(0x03A0, value == kCullClockwise ? kCullCounterClockwise : kCullClockwise);
        }
        break;
    default: return;
    }
    pb_end(w);
}

// Bump-environment states 22-27 go with the texture program to the stage after (the one whose
// coordinates they move); 28 (coordinate index) picks each draw's arrays and the coordinates'
// generation; 29 (border colour) is sent at once; 30 (colour key) is only kept.
void stage_routine_state(uint32_t stage, uint32_t state, uint32_t value) {
    stage &= 3;
    store32(stage_state_va(stage, state), value);
    if (state >= kTssBumpM00 && state <= kTssBumpLumOffset) {
        mark_dirty(kDirtyTextureShader);
    } else if (state == kTssTexCoordIndex) {
        mark_dirty(kDirtyCoordinates);
    } else if (state == kTssBorderColour) {
        PbWriter w = pb_begin(2);
        w.one(0x1B00 + 64 * stage + 0x24, value);
        pb_end(w);
    }
}

}  // namespace

namespace {
std::vector<uint32_t> g_reported;
}  // namespace

void log_once(uint32_t key, const char* message, uint32_t value) {
    for (uint32_t k : g_reported)
        if (k == key) return;
    g_reported.push_back(key);
    std::fprintf(stderr, "  [GFX] %s 0x%X (reported once)\n", message, value);
    std::fflush(stderr);
}

void log_once_reset() { g_reported.clear(); }

}  // namespace guest::gfx

using namespace guest::gfx;

namespace {
// The complex render states' routines, by state number from 118.
constexpr GuestVa kComplexStateRoutines[] = {
    gva::GfxSetRenderState118, gva::GfxSetRenderState119, gva::GfxSetRenderState120, gva::GfxSetRenderState121,
    gva::GfxSetRenderState122, gva::GfxSetRenderState123, gva::GfxSetRenderState124, gva::GfxSetRenderState125,
    gva::GfxSetRenderState126, gva::GfxSetRenderState127, gva::GfxSetRenderState128, gva::GfxSetRenderState129,
    gva::GfxSetRenderState130, gva::GfxSetRenderState131, gva::GfxSetRenderState132, gva::GfxSetRenderState133,
    gva::GfxSetRenderState134, gva::GfxSetRenderState135, gva::GfxSetRenderState136, gva::GfxSetRenderState137,
    gva::GfxSetRenderState138, gva::GfxSetRenderState139, gva::GfxSetRenderState140, gva::GfxSetRenderState141,
    gva::GfxSetRenderState142, gva::GfxSetRenderState143, gva::GfxSetRenderState144, gva::GfxSetRenderState145,
    gva::GfxSetRenderState146};
}  // namespace

// ecx = the state's method word, edx = the value: both appended.
GUEST_FUNCTION(GfxPushSimpleState, 0x1EF310) {
    PbWriter w = pb_begin(2);
    w.word(cpu.ecx);
    w.word(cpu.edx);
    pb_end(w);
    ret();
}

// (value): one routine per complex render state.
GUEST_FUNCTION(GfxSetRenderState118, 0x1EF2E0) { complex_state(118, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState119, 0x1EFD70) { complex_state(119, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState120, 0x1EF8E0) { complex_state(120, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState121, 0x1EFC50) { complex_state(121, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState122, 0x1EFCA0) { complex_state(122, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState123, 0x1EFD00) { complex_state(123, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState124, 0x1EF9E0) { complex_state(124, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState125, 0x1F0580) { complex_state(125, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState126, 0x1F0610) { complex_state(126, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState127, 0x1F06A0) { complex_state(127, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState128, 0x1EF9A0) { complex_state(128, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState129, 0x1EF930) { complex_state(129, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState130, 0x1EFA20) { complex_state(130, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState131, 0x1EFB70) { complex_state(131, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState132, 0x1EFBF0) { complex_state(132, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState133, 0x1EF860) { complex_state(133, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState134, 0x1F0880) { complex_state(134, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState135, 0x1F08E0) { complex_state(135, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState136, 0x1EF280) { complex_state(136, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState137, 0x1EF2B0) { complex_state(137, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState138, 0x1EF8A0) { complex_state(138, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState139, 0x1EFA80) { complex_state(139, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState140, 0x1EFAF0) { complex_state(140, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState141, 0x1F0710) { complex_state(141, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState142, 0x1F0740) { complex_state(142, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState143, 0x1F07B0) { complex_state(143, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState144, 0x1F0820) { complex_state(144, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState145, 0x1F0840) { complex_state(145, stack_arg32(0)); ret(4); }
GUEST_FUNCTION(GfxSetRenderState146, 0x1F0860) { complex_state(146, stack_arg32(0)); ret(4); }

// (stage, state 22-27, value).
GUEST_FUNCTION(GfxSetTextureStageState22To27, 0x1EFEE0) {
    const uint32_t state = stack_arg32(1);
    if (state >= 22 && state <= 27) stage_routine_state(stack_arg32(0), state, stack_arg32(2));
    ret(12);
}

// (stage, value) for states 28, 29 and 30.
GUEST_FUNCTION(GfxSetTextureStageState28, 0x1EFDC0) { stage_routine_state(stack_arg32(0), 28, stack_arg32(1)); ret(8); }
GUEST_FUNCTION(GfxSetTextureStageState29, 0x1EFF50) { stage_routine_state(stack_arg32(0), 29, stack_arg32(1)); ret(8); }
GUEST_FUNCTION(GfxSetTextureStageState30, 0x1EFF90) { stage_routine_state(stack_arg32(0), 30, stack_arg32(1)); ret(8); }

// (state, value): a render state by its number, as the title's own state helpers apply it:
// simple states pushed at once with their method word, deferred ones stored and their group
// marked, complex ones through their routine; numbers above 146 change nothing.
GUEST_FUNCTION(GfxSetRenderState, 0xFE10081C) {
    const int32_t state = static_cast<int32_t>(stack_arg32(0));
    const uint32_t value = stack_arg32(1);
    if (state < 83) {
        cpu.ecx = load32(kGfxSimpleStateMethods + 4 * state);
        cpu.edx = value;
        call(gva::GfxPushSimpleState, gva::GfxSetRenderState);
        store32(kGfxRenderStateArray + 4 * state, value);
    } else if (state < 118) {
        mark_dirty(load32(kGfxDeferredStateDirtyBits + 4 * state));
        store32(kGfxRenderStateArray + 4 * state, value);
    } else if (state <= 146) {
        push32(value);
        call(kComplexStateRoutines[state - 118], gva::GfxSetRenderState);
    }
    ret(8);
}

// (stage, state, value): a texture-stage state by its number, as the title's own helpers apply
// it; other numbers change nothing.
GUEST_FUNCTION(GfxSetTextureStageState, 0xFE100820) {
    const uint32_t stage = stack_arg32(0) & 3, value = stack_arg32(2);
    const int32_t state = static_cast<int32_t>(stack_arg32(1));
    if (state >= 0 && state < 12) {
        mark_dirty(1u << stage);
        store32(stage_state_va(stage, state), value);
    } else if (state == 12) {
        mark_dirty(value < 25 ? 0x800 : 0x480F);
        store32(stage_state_va(stage, 12), value);
    } else if (state >= 13 && state <= 21) {
        mark_dirty(load32(kGfxTextureStageDirtyBits + 4 * state));
        store32(stage_state_va(stage, state), value);
    } else if (state == 28 || state == 29 || state == 30) {
        push32(value);
        push32(stage);
        call(state == 28 ? gva::GfxSetTextureStageState28
                         : state == 29 ? gva::GfxSetTextureStageState29 : gva::GfxSetTextureStageState30,
             gva::GfxSetTextureStageState);
    } else if (state >= 22 && state <= 27) {
        push32(value);
        push32(static_cast<uint32_t>(state));
        push32(stage);
        call(gva::GfxSetTextureStageState22To27, gva::GfxSetTextureStageState);
    }
    ret(12);
}

// (stage, texture or 0): binds it now; the stage's texture program follows at the next draw.
GUEST_FUNCTION(GfxSetTexture, 0x1EE440) {
    const uint32_t stage = stack_arg32(0) & 3;
    const GuestVa texture = stack_arg32(1);
    draw_state().texture[stage] = texture;
    PbWriter w = pb_begin(kBindTextureWords);
    bind_texture(w, stage, texture);
    pb_end(w);
    mark_dirty(kDirtyTextureShader | (1u << stage));
    cpu.eax = kOk;
    ret(8);
}

// (stage, palette): the stage's palette method points at the palette's entries.
GUEST_FUNCTION(GfxSetPalette, 0x1EE600) {
    const uint32_t stage = stack_arg32(0) & 3;
    const GuestVa palette = stack_arg32(1);
    draw_state().palette[stage] = palette;
    if (palette) {
        const Resource* r = resource_of(palette);
        PbWriter w = pb_begin(2);
        w.one(0x1B20 + 64 * stage, load32(palette + kHdrData) | (r ? r->format : 0) << 2 | 1);
        pb_end(w);
        resource_mark_used(palette);
    }
    cpu.eax = kOk;
    ret(8);
}
