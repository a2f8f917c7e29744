// The default draw of an instanced mesh set: the stream bound, per-draw states, then each mesh
// with its material, either as the lighting material or through the texture factor and stage 1.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/world/instanced_names.h"
#include "title/engine/world/instanced_steps.h"

using namespace eng_inst;

namespace guest {
namespace {
using inst_steps::leave_with;

void render_state(Routine& rt, uint32_t state, uint32_t value, GuestVa self) { call_cdecl(rt, gva::InstSetRenderState, self, {state, value}); }
void stage_state(Routine& rt, uint32_t stage, uint32_t type, uint32_t value, GuestVa self) {
    call_cdecl(rt, gva::InstSetStageState, self, {stage, type, value});
}
// The four mesh operations the draw and the begin/end pair share an argument list with.
void four_args(Routine& rt, GuestVa routine, GuestVa self) {
    // Forwards the caller's own arguments: arg32 reads the open frame and this helper opens none,
    // so call it only between frame_enter and frame_leave.
    call_cdecl(rt, routine, self, {arg32(0), arg32(1), arg32(2), arg32(3)});
}
// d = (x*x + y*y) + z*z, each step rounded to single.
float row_length2(GuestVa row) {
    const float x = loadf32(row), y = loadf32(row + 4), z = loadf32(row + 8);
    // The sums keep this order because single-precision rounding depends on it, and the result is
    // compared with fixed limits in EngModelHasScale.
    const float xx = x * x, yy = y * y, zz = z * z;
    const float s = xx + yy;
    return s + zz;
}
}  // namespace
}  // namespace guest

// (set, model, flags byte, render flags).
GUEST_FUNCTION(EngInstancedMeshSetDraw, 0x18D535) {
    constexpr GuestVa self = gva::EngInstancedMeshSetDraw;
    frame_enter();
    const GuestVa set = arg32(0);
    // Bound once for the whole set; the per-mesh draw passes only a primitive type, a count and
    // indices.
    call_stdcall(*this, gva::GfxSetStreamSource, self, {0, load32(set + kSetBuffer), load32(set + kSetStride)});
    four_args(*this, gva::EngInstancedDrawBegin, self);
    // Records lie kMeshSize apart from first up to, but not including, end. An empty range draws
    // nothing, yet the begin and end steps still run.
    for (GuestVa r = load32(arg32(0) + kSetFirst); r < load32(arg32(0) + kSetEnd); r += kMeshSize) {
        // Must follow the begin step, which sets kLightingActive. When that is 0 this call does
        // nothing and the material colour is applied by EngInstancedMeshApplyStages instead.
        call_cdecl(*this, gva::EngInstancedMeshApplyMaterial, self, {r, arg32(3)});
        call_cdecl(*this, gva::EngInstancedMeshDraw, self, {arg32(0), r, arg32(3)});
    }
    four_args(*this, gva::EngInstancedDrawEnd, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(EngInstancedDrawBegin, 0x18CB80) {
    constexpr GuestVa self = gva::EngInstancedDrawBegin;
    frame_enter();
    const uint32_t flags = arg32(3);
    const uint32_t prelit = (flags & kRfPrelit) ? 1 : 0;
    render_state(*this, 96, prelit, self);
    render_state(*this, 104, prelit, self);
    // The value read here is kept apart from kLightingActive, because EngInstancedMeshApplyStages
    // must tell lighting that is switched off from a draw that did not ask for it.
    call_cdecl(*this, gva::InstGetRenderState, self, {93, kLightingCopy});
    store32(kLightingActive, (load32(kLightingCopy) != 0 && (flags & kRfLit)) ? 1 : 0);
    // Cleared on each begin, so the end step does not act on a value left by an earlier draw.
    store32(kRenormalise, 0);
    // The tests run left to right, so the world matrix is fetched only when the draw uses normals
    // and the third argument equals kModelFlagsByte.
    if ((flags & kRfNormals) && arg32(2) == kModelFlagsByte && call_cdecl(*this, gva::EngModelHasScale, self, {arg32(1)}) == 1) {
        render_state(*this, 124, 1, self);
        store32(kRenormalise, 1);
    }
    frame_leave();
    ret();
}

// (model) -> 1 when a row of its world matrix has a squared length outside [0.95, 1.05].
GUEST_FUNCTION(EngModelHasScale, 0x18CF21) {
    constexpr GuestVa self = gva::EngModelHasScale;
    frame_enter();
    const GuestVa m = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(arg32(0) + kModelNode)});
    // The matrix's own flag settles the answer without measuring any row.
    if (load32(m + kMatrixFlags) & kMatrixUnscaled) return leave_with(0);
    // Rows are 16 bytes apart and only their first three floats count; the fourth row is not
    // tested.
    for (uint32_t row = 0; row < 3; ++row) {
        const double d = row_length2(m + 16 * row);
        // A row (1.02, 0, 0) gives about 1.040 and passes; (1.03, 0, 0) gives about 1.061 and
        // returns 1, as does (0.97, 0, 0) with about 0.941.
        if (d > 1.05) return leave_with(1);
        if (d < 0.95) return leave_with(1);
    }
    leave_with(0);
}

// (set, model, flags byte, render flags): render state 124 off again if the begin turned it on.
GUEST_FUNCTION(EngInstancedDrawEnd, 0x18CFF1) {
    frame_enter();
    if (load32(kRenormalise) != 0) render_state(*this, 124, 0, gva::EngInstancedDrawEnd);
    frame_leave();
    ret();
}

// (mesh, render flags): the lighting material, only while lighting is active.
GUEST_FUNCTION(EngInstancedMeshApplyMaterial, 0x18D00B) {
    constexpr GuestVa self = gva::EngInstancedMeshApplyMaterial;
    frame_enter(8);
    if (load32(kLightingActive) == 0) return leave_with(0);
    const GuestVa material = load32(arg32(0) + kMeshMaterial);
    if (arg32(1) & kRfModulate) {
        // The two slots reserved by frame_enter(8) hold the scaled coefficients, rounded to single
        // once before the loop; folding the scale into each product could change the last bits.
        const GuestVa kd = cpu.ebp - 4, ka = cpu.ebp - 8;
        fld_f32(material + kMatDiffuse);
        fmul(K(kColourByteScale));
        fstp_f32(kd);
        fld_f32(material + kMatAmbient);
        fmul(K(kColourByteScale));
        fstp_f32(ka);
        // Diffuse goes to the record's first four floats and ambient to the next four, so i = 2
        // writes offsets 8 and 24. The fourth colour byte is scaled like the others.
        for (uint32_t i = 0; i < 4; ++i) {
            fld(static_cast<double>(load8(material + kMatColour + i)));  // movzx; fild
            fmul(loadf32(kd));
            fstp_f32(kMaterialRecord + 4 * i);
            fld(static_cast<double>(load8(material + kMatColour + i)));
            fmul(loadf32(ka));
            fstp_f32(kMaterialRecord + 16 + 4 * i);
        }
    } else {
        // Without modulation the material's colour bytes are ignored: all four components, the
        // fourth included, receive the plain coefficient, copied as raw bits.
        for (uint32_t i = 0; i < 4; ++i) {
            store32(kMaterialRecord + 4 * i, load32(material + kMatDiffuse));
            store32(kMaterialRecord + 16 + 4 * i, load32(material + kMatAmbient));
        }
    }
    // The record is shared by all meshes and only its first 32 bytes are rewritten here; the rest
    // keeps what it held.
    call_stdcall(*this, gva::GfxSetMaterial, self, {kMaterialRecord});
    frame_leave();
    ret();
}

// (mesh, render flags): stage 0 for the texture, and without lighting the material colour as
// the texture factor that stage 1 modulates with.
GUEST_FUNCTION(EngInstancedMeshApplyStages, 0x18D17C) {
    constexpr GuestVa self = gva::EngInstancedMeshApplyStages;
    frame_enter();
    const uint32_t flags = arg32(1);
    if (flags & kRfTextured) {
        stage_state(*this, 0, 12, 4, self);
        stage_state(*this, 0, 14, 0, self);
        stage_state(*this, 0, 15, 2, self);
        stage_state(*this, 0, 16, 4, self);
        stage_state(*this, 0, 18, 0, self);
        stage_state(*this, 0, 19, 2, self);
    } else {
        // Types 15 and 19 are not set on this path, so they keep the values of an earlier textured
        // mesh.
        stage_state(*this, 0, 12, 2, self);
        stage_state(*this, 0, 14, 0, self);
        stage_state(*this, 0, 16, 2, self);
        stage_state(*this, 0, 18, 0, self);
    }
    if (load32(kLightingActive) == 0) {
        const GuestVa material = load32(arg32(0) + kMeshMaterial);
        const uint32_t a = load8(material + kMatColour + 3);
        uint32_t c;
        // Lighting was requested but is switched off, and there are no prelit colours: the factor
        // is black and keeps only alpha. With a = 0x80 it is 0x80000000 when modulating, otherwise
        // 0xFF000000.
        if (load32(kLightingCopy) == 0 && (flags & kRfLit) && !(flags & kRfPrelit)) {
            c = (flags & kRfModulate) ? a << 24 : 0xFF000000u;
        } else {
            // Colour bytes 10 20 30 80 (hex) pack to 0x80102030: byte 3 on top, then bytes 0, 1
            // and 2.
            c = (flags & kRfModulate) ? a << 24 | load8(material + kMatColour) << 16 |
                                            load8(material + kMatColour + 1) << 8 | load8(material + kMatColour + 2)
                                      : 0xFFFFFFFFu;
        }
        render_state(*this, 130, c, self);
        stage_state(*this, 1, 12, 4, self);
        stage_state(*this, 1, 14, 3, self);
        stage_state(*this, 1, 15, 1, self);
        stage_state(*this, 1, 16, 4, self);
        stage_state(*this, 1, 18, 3, self);
        stage_state(*this, 1, 19, 1, self);
    }
    frame_leave();
    ret();
}

// (mesh, render flags): stage 1 off again after a draw without lighting.
GUEST_FUNCTION(EngInstancedMeshResetStages, 0x18D433) {
    constexpr GuestVa self = gva::EngInstancedMeshResetStages;
    frame_enter();
    // The same test as in EngInstancedMeshApplyStages, so kLightingActive must not change between
    // the two calls. Only types 12 and 16 are put back; the other stage 1 values and state 130
    // stay.
    if (load32(kLightingActive) == 0) {
        stage_state(*this, 1, 12, 1, self);
        stage_state(*this, 1, 16, 1, self);
    }
    frame_leave();
    ret();
}

// (set, mesh, render flags).
GUEST_FUNCTION(EngInstancedMeshDraw, 0x18D45D) {
    constexpr GuestVa self = gva::EngInstancedMeshDraw;
    frame_enter();
    const GuestVa set = arg32(0), r = arg32(1);
    const GuestVa material = load32(r + kMeshMaterial);
    call_cdecl(*this, gva::EngDriverSetTexture, self, {(arg32(2) & kRfTextured) ? load32(material + kMatTexture) : 0});
    // Either source is enough: a set marked translucent affects all its meshes, while in an
    // unmarked set a material alpha of 0xFE gives 1 and 0xFF gives 0.
    const bool translucent = load32(set + kSetTranslucent) != 0 || load8(material + kMatAlpha) != 0xFF;
    call_cdecl(*this, gva::EngSetRenderState, self, {12, translucent ? 1u : 0u});
    call_cdecl(*this, gva::EngDriverSetVertexShader, self, {load32(r + kMeshVertexShader)});
    if (load32(r + kMeshPixelShader) == 0) call_cdecl(*this, gva::EngInstancedMeshApplyStages, self, {r, arg32(2)});
    // Set even when it is 0, so that a shader bound for the previous mesh does not carry over to
    // this one.
    call_cdecl(*this, gva::EngDriverSetPixelShader, self, {load32(r + kMeshPixelShader)});
    call_stdcall(*this, gva::GfxDrawIndexedStreams, self, {load32(set + kSetPrimType), load32(r + kMeshCount), load32(r + kMeshIndices)});
    // Mirrors the condition before the draw, so stage 1 is not left on for a following mesh that
    // has a pixel shader and skips the stage setup.
    if (load32(r + kMeshPixelShader) == 0) call_cdecl(*this, gva::EngInstancedMeshResetStages, self, {r, arg32(2)});
    frame_leave();
    ret();
}
