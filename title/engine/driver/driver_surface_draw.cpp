// Drawing one surface into the context surface as one textured quad of pre-transformed
// vertices: at a position at its own size, blended or opaque, or stretched into a rectangle.
// Tables of the title decide which pairs of target and source types draw; every engine state
// the drawing changes is put back afterwards.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/driver/driver_lib_states.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/driver_surface_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

// Outcomes by target type, then by source type for the two checking variants.
constexpr GuestVa kTargetCases = 0x1C2C64, kFirstSourceCases = 0x1C2C7C, kFirstSourceIndex = 0x1C2C84;
// The tables lie back to back: six target words from 0x1C2C64 end at 0x1C2C7C, two words for the
// first variant end at 0x1C2C84, and its six index bytes end here at 0x1C2C8A.
constexpr GuestVa kSecondSourceCases = 0x1C2C8A;
constexpr GuestVa kRefusedMessage = 0x334FA0, kRefusedTargetMessage = 0x335008, kRefusedSourceMessage = 0x334FD4;
// Highest type the tables have an entry for; types are checked against it before they index a
// table, or the lookup would read into the next one.
constexpr uint8_t kLastType = 5;

// The quad (x, y, z, rhw, u, v per vertex: top left, bottom left, bottom right, top right).
constexpr GuestVa kQuad = 0x334F40;
// 24 bytes are six f32 words, so u lies at +16 and v at +20 of a vertex.
constexpr uint32_t kQuadStride = 24, kQuadFormat = 0x104, kQuadPrimitive = 8;
constexpr GuestVa kHalfTexel = 0x23120C;
constexpr uint32_t kFloatOne = 0x3F800000;

// Engine render states (and their values) the drawing sets.
constexpr uint32_t kStateSurface = 1, kStateShade = 2, kStateAddressU = 3, kStateAddressV = 4, kStateZTest = 6,
                   kStateFilter = 9, kStateSrcBlend = 10, kStateDestBlend = 11, kStateVertexAlpha = 12,
                   kStateFog = 14;
constexpr int32_t kLibState93 = 93;
// Texture-stage states of stage 0: colour and alpha operations and their first arguments.
constexpr int32_t kColourOp = 12, kColourArg1 = 14, kAlphaOp = 16, kAlphaArg1 = 18;

// Pushes the value on the emulated x87 stack and pops it with the store, so the stack depth is
// unchanged on return.
void store_int_f32(Routine& rt, GuestVa va, int32_t v) {
    rt.fld(static_cast<double>(v));
    rt.fstp_f32(va);
}
// numerator / denominator, both integers, as f32.
void store_ratio_f32(Routine& rt, GuestVa va, int32_t numerator, int32_t denominator) {
    rt.fld(static_cast<double>(numerator));
    rt.fdiv(static_cast<double>(denominator));
    rt.fstp_f32(va);
}
void store_half_texel_f32(Routine& rt, GuestVa va, int32_t v) {
    rt.fld(K(kHalfTexel));
    rt.fadd(static_cast<double>(v));
    rt.fstp_f32(va);
}
GuestVa vertex(unsigned i) { return kQuad + kQuadStride * i; }

// Reports first and clears eax last: the result must be written after the call, which may leave
// its own value there.
void refuse(Routine& rt, GuestVa record, GuestVa message, GuestVa self) {
    eng_steps::report_error(rt, record, 1, 2, 1, message, self);
    cpu.eax = 0;
}
}  // namespace
}  // namespace guest

// (source, position, ignored) -> 1 drawn or nothing to do, 0 refused.
GUEST_FUNCTION(EngDriverSurfaceDraw, 0x1C2B30) {
    // Passes scaled = 0 and blend = 1 in place of the caller's third argument; the checked
    // routine's eax is returned unchanged.
    call_cdecl(*this, gva::EngDriverDrawSurfaceChecked, gva::EngDriverSurfaceDraw,
               {stack_arg32(0), stack_arg32(1), 0, 1});
    ret();
}

// (source, rectangle, ignored) -> as above, stretched into the rectangle.
GUEST_FUNCTION(EngDriverSurfaceDrawScaled, 0x1C3745) {
    // Scaled = 1 makes the second argument a rectangle of four words (x, y, width, height) instead
    // of a two-word position.
    call_cdecl(*this, gva::EngDriverDrawSurfaceChecked, gva::EngDriverSurfaceDrawScaled,
               {stack_arg32(0), stack_arg32(1), 1, 1});
    ret();
}

// (source, position, ignored) -> as above, without blending.
GUEST_FUNCTION(EngDriverSurfaceDrawOpaque, 0x1C372C) {
    call_cdecl(*this, gva::EngDriverDrawSurfaceChecked, gva::EngDriverSurfaceDrawOpaque,
               {stack_arg32(0), stack_arg32(1), 0, 0});
    ret();
}

// (source, position or rectangle, scaled, blend) -> 1 or 0.
GUEST_FUNCTION(EngDriverDrawSurfaceChecked, 0x1C2B49) {
    constexpr GuestVa self = gva::EngDriverDrawSurfaceChecked;
    frame_enter(8);
    const GuestVa record = cpu.ebp - 8;
    auto leave = [] {
        frame_leave();
        ret();
    };
    // The target is not an argument: it is whatever surface the context holds at the time of the
    // call.
    const uint8_t target = load8(load32(kContextSurface) + kSurfType);
    if (target > kLastType) {
        report_code(*this, record, 2, self);
        cpu.eax = 0;
        return leave();
    }
    // Preset result: a case that merely breaks returns 1, meaning there was nothing to draw but no
    // error either.
    cpu.eax = 1;
    // The tables are read from title memory and their entries compared with the known case bodies.
    // An entry that matches none of them is jumped to after the frame is taken down.
    switch (GuestVa entry = jump_table_entry(kTargetCases, target)) {
        case 0x1C2B90:
            refuse(*this, record, kRefusedMessage, self);
            break;
        case 0x1C2C2C:
            refuse(*this, record, kRefusedTargetMessage, self);
            break;
        case 0x1C2BC2:
            break;
        // For these targets the source type goes through a byte index into a two-entry table. The
        // listed outcomes are a refusal or a quiet 1; neither draws.
        case 0x1C2B6F: {
            const uint8_t source = load8(arg32(0) + kSurfType);
            // A source type out of range ends quietly with 1, unlike a target type out of range,
            // which is reported and gives 0.
            if (source > kLastType) break;
            switch (GuestVa body = jump_table_entry(kFirstSourceCases, load8(kFirstSourceIndex + source))) {
                case 0x1C2B90:
                    refuse(*this, record, kRefusedMessage, self);
                    break;
                case 0x1C2BC2:
                    break;
                default:
                    frame_leave();
                    return jump_indirect(body);
            }
            break;
    }
    // For these targets the source type selects its table entry directly, and one of the outcomes
    // is the drawing itself.
    case 0x1C2BC7: {
        const uint8_t source = load8(arg32(0) + kSurfType);
        if (source > kLastType) break;
        switch (GuestVa body = jump_table_entry(kSecondSourceCases, source)) {
        case 0x1C2BE1:
            call_cdecl(*this, gva::EngDriverDrawSurface, self, {arg32(0), arg32(1), arg32(2), arg32(3)});
            // The drawing routine sets no result of its own, so success is written after it
            // returns.
            cpu.eax = 1;
            break;
        case 0x1C2BFB:
            refuse(*this, record, kRefusedSourceMessage, self);
            break;
        case 0x1C2C2A: break;
        default: frame_leave(); return jump_indirect(body);
        }
        break;
    }
    default:
        frame_leave();
        return jump_indirect(entry);
    }
    leave();
}

// (source, position or rectangle, scaled, blend): the quad drawn with the source's parent on
// stage 0; states saved before and restored after.
GUEST_FUNCTION(EngDriverDrawSurface, 0x1C2CA2) {
    constexpr GuestVa self = gva::EngDriverDrawSurface;
    constexpr uint32_t kSaved = 9;
    frame_enter(24 + 4 * kSaved);
    // The frame holds 24 bytes of viewport at ebp - 24 and below it nine saved state words,
    // starting at ebp - 60.
    const GuestVa viewport = cpu.ebp - 24, saved = viewport - 4 * kSaved;
    const GuestVa t = load32(kContextSurface), src = arg32(0), where = arg32(1), p = load32(src + kSurfParent);
    const bool scaled = arg32(2) != 0, blend = arg32(3) != 0;
    const int32_t ox = load_s16(t + kSurfX), oy = load_s16(t + kSurfY);

    // The position is relative to the target, which may itself be offset. With a target offset of
    // (8, 16), position (10, 20) and size 64 x 32, the corners run from (18, 36) to (82, 68).
    const int32_t x0 = load_s32(where + 0) + ox, y0 = load_s32(where + 4) + oy;
    // The third and fourth words of `where` are read only when scaled; an unscaled caller need
    // supply just x and y.
    const int32_t w = scaled ? load_s32(where + 8) : load_s32(src + kSurfWidth);
    const int32_t h = scaled ? load_s32(where + 12) : load_s32(src + kSurfHeight);
    store_int_f32(*this, vertex(0) + 0, x0);
    store_int_f32(*this, vertex(0) + 4, y0);
    store_int_f32(*this, vertex(1) + 0, x0);
    store_int_f32(*this, vertex(1) + 4, y0 + h);
    store_int_f32(*this, vertex(2) + 0, x0 + w);
    store_int_f32(*this, vertex(2) + 4, y0 + h);
    store_int_f32(*this, vertex(3) + 0, x0 + w);
    store_int_f32(*this, vertex(3) + 4, y0);

    const int32_t sx = load_s16(src + kSurfX), sy = load_s16(src + kSurfY);
    // The texture extent is always the source's own size, so scaling changes the vertex positions
    // alone.
    const int32_t sw = load_s32(src + kSurfWidth), sh = load_s32(src + kSurfHeight);
    const GuestVa u_left = vertex(0) + 16, v_top = vertex(0) + 20, u_right = vertex(2) + 16,
                  v_bottom = vertex(2) + 20;
    // Example: a source at x 16, 32 wide, in a parent 128 wide gets u from 16 / 128 = 0.125 to 48
    // / 128 = 0.375.
    if (load8(src + kSurfType) != 0) {  // normalised by the parent's size
        const int32_t pw = load_s32(p + kSurfWidth), ph = load_s32(p + kSurfHeight);
        store_ratio_f32(*this, u_left, sx, pw);
        store_ratio_f32(*this, v_top, sy, ph);
        store_ratio_f32(*this, u_right, sx + sw, pw);
        store_ratio_f32(*this, v_bottom, sy + sh, ph);
    } else {  // texel units, the start half a texel in
        store_half_texel_f32(*this, u_left, sx);
        store_half_texel_f32(*this, v_top, sy);
        store_int_f32(*this, u_right, sx + sw);
        store_int_f32(*this, v_bottom, sy + sh);
    }
    // The four coordinates were computed at two opposite corners, top left and bottom right; the
    // other corners receive them as raw words. The z and rhw words are not written here, so the
    // quad keeps those it already has in title memory.
    store32(vertex(1) + 16, load32(u_left));
    store32(vertex(1) + 20, load32(v_bottom));
    store32(vertex(2) + 16, load32(u_right));
    store32(vertex(3) + 16, load32(u_right));
    store32(vertex(3) + 20, load32(v_top));

    // The viewport takes the target's offset and size, with depth from 0 to 1. The vertices are
    // pre-transformed, which is why the offset was added to them as well.
    store32(viewport + 0, static_cast<uint32_t>(ox));
    store32(viewport + 4, static_cast<uint32_t>(oy));
    store32(viewport + 8, load32(t + kSurfWidth));
    store32(viewport + 12, load32(t + kSurfHeight));
    store32(viewport + 16, 0);
    store32(viewport + 20, kFloatOne);
    call_stdcall(*this, gva::GfxSetViewport, self, {viewport});
    lib_state(*this, gva::EngApplyLibRenderStateSurface, kLibState93, 0, self);
    call_cdecl(*this, gva::EngDriverSetVertexShader, self, {kQuadFormat});
    call_cdecl(*this, gva::EngDriverSetPixelShader, self, {0});

    // The order matters to the restore below: entries 0 to 5 go back in a loop, 6 and 7 are the
    // address modes, and 8 is the surface. Changing it means changing those indices too.
    constexpr uint32_t kSaveOrder[kSaved] = {kStateZTest,       kStateSrcBlend, kStateDestBlend,
                                             kStateVertexAlpha, kStateFog,      kStateFilter,
                                             kStateAddressU,    kStateAddressV, kStateSurface};
    auto saved_word = [&](unsigned i) { return saved + 4 * i; };
    for (unsigned i = 0; i < kSaved; ++i)
        call_cdecl(*this, gva::EngDriverGetRenderState, self, {kSaveOrder[i], saved_word(i)});
    auto set = [&](uint32_t state, uint32_t value) {
        call_cdecl(*this, gva::EngDriverSetRenderState, self, {state, value});
    };
    auto stage = [&](int32_t state, uint32_t value) {
        stage_state(*this, gva::EngApplyLibTextureStageStateSurface, 0, state, value, self);
    };

    set(kStateZTest, 0);
    // Both branches set the colour stage alike; they differ in the blend factors and the alpha
    // operation, and the opaque one leaves the first alpha argument untouched.
    if (!blend) {
        set(kStateSrcBlend, 2);
        set(kStateDestBlend, 1);
        stage(kColourOp, 2);
        stage(kColourArg1, 2);
        stage(kAlphaOp, 1);
    } else {
        set(kStateSrcBlend, 5);
        set(kStateDestBlend, 6);
        stage(kColourOp, 2);
        stage(kColourArg1, 2);
        stage(kAlphaOp, 2);
        stage(kAlphaArg1, 2);
    }
    set(kStateVertexAlpha, 0);
    set(kStateFog, 0);
    set(kStateFilter, scaled ? 2 : 1);
    set(kStateShade, 3);
    // The parent is bound, not the source, because the texture coordinates were formed from the
    // source's offset inside it. The previous surface must already have been saved.
    call_cdecl(*this, gva::EngDriverSetSurface, self, {p});
    // The vertices are read straight from the one fixed quad in title memory, which the next draw
    // overwrites.
    call_stdcall(*this, gva::GfxDrawVertices, self, {kQuadPrimitive, 4, kQuad, kQuadStride});

    for (unsigned i = 0; i < 6; ++i) set(kSaveOrder[i], load32(saved_word(i)));
    // The surface goes back before the address modes, so whatever this call leaves in them is
    // overwritten by the saved values.
    call_cdecl(*this, gva::EngDriverSetSurface, self, {load32(saved_word(8))});
    set(kStateAddressU, load32(saved_word(6)));
    set(kStateAddressV, load32(saved_word(7)));
    frame_leave();
    ret();
}
