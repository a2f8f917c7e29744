#pragma once
// Steps the effect draws share: the library's states set by number, their save and restore, the
// draw of one mesh, the common opening on the material's translucency, the offset layer's
// coordinate rewrite and pass (types 1 and 3) and the environment texture matrix (types 2 and 3).
//
// Texture-stage states used: 12 colour operation, 13-15 colour arguments 0-2, 16 alpha operation,
// 18/19 alpha arguments 1/2, 21 coordinate transform flags, 28 coordinate source. Render states:
// 58 a per-pixel test's function, 59 blending, 60 a per-pixel test, 62/63 source/destination
// blend factors, 96, 102, 103 (environment map), 130 texture-factor colour.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/render/render_names.h"


namespace eng_fx_draw {
// The current view (EngGlobals +0) and its node.
inline constexpr GuestVa kCurrentView = 0x3F3120;
inline constexpr uint32_t kViewNode = 4;
// Title constants: the normal's weight in the shift direction and the shift's scale; the factor
// from intensity to a colour byte; the packed normal's scales (x and y, z).
inline constexpr GuestVa kNormalWeight = 0x2313EC, kShiftScale = 0x2324AC, kIntensityScale = 0x2313B0,
                         kNormalScaleXY = 0x23F8F0, kNormalScaleZ = 0x23F8EC, kOne = 0x2311C8;
// Title data: the environment maps' base texture matrices, the library's texture-transform
// number per stage, and the blend factor per blend code.
inline constexpr GuestVa kEnvBaseType2 = 0x3342D0, kEnvBaseType3 = 0x334290, kStageTransforms = 0x33427C,
                         kBlendCodes = 0x3341E4;
// The blend-code table's entries: the table runs up to the address-mode table at 0x334214.
inline constexpr uint32_t kBlendCodeCount = 12;
// The library's transform number of stage 0's texture matrix.
inline constexpr uint32_t kTextureTransform0 = 2;

// Instance block, mesh record and material fields.
inline constexpr uint32_t kBlockPrimType = 8, kBlockStride = 0x10, kBlockBuffer = 0x18;
inline constexpr uint32_t kMeshIndexCount = 8, kMeshIndices = 0xC, kMeshVertexShader = 0x14,
                          kMeshPixelShader = 0x18;
inline constexpr uint32_t kMatAlpha = 7;
// Flags of a draw.
inline constexpr uint32_t kFlagTexCoords = 4, kFlagExtraWord = 8, kFlagSecondSet = 0x80;

// Library numbers.
inline constexpr uint32_t kTssColorOp = 12, kTssColorArg0 = 13, kTssColorArg1 = 14, kTssColorArg2 = 15,
                          kTssAlphaOp = 16, kTssAlphaArg1 = 18, kTssAlphaArg2 = 19, kTssTransformFlags = 21,
                          kTssTexCoordIndex = 28;
inline constexpr uint32_t kRsTestFunc = 58, kRsBlend = 59, kRsTest = 60, kRsSrcBlend = 62, kRsDestBlend = 63,
                          kRsFactor = 130;
inline constexpr uint32_t kEngStateTranslucent = 12;

struct StageState {
    uint32_t stage, state, value;
};
struct RenderState {
    uint32_t state, value;
};
}  // namespace eng_fx_draw

namespace guest::fx_draw {
using namespace eng_fx_draw;
using pipe_steps::call_args;

inline void set_rs(Routine& rt, uint32_t state, uint32_t value, GuestVa self) {
    call_args(rt, gva::EngSetDeviceRenderState, self, state, value);
}
inline void set_ss(Routine& rt, uint32_t stage, uint32_t state, uint32_t value, GuestVa self) {
    call_args(rt, gva::EngSetDeviceStageState, self, stage, state, value);
}
inline void set_ss(Routine& rt, std::initializer_list<StageState> list, GuestVa self) {
    for (const StageState& s : list) set_ss(rt, s.stage, s.state, s.value, self);
}
inline void set_rs(Routine& rt, std::initializer_list<RenderState> list, GuestVa self) {
    for (const RenderState& r : list) set_rs(rt, r.state, r.value, self);
}
inline void save_rs(Routine& rt, uint32_t state, GuestVa out, GuestVa self) {
    call_args(rt, gva::EngGetDeviceRenderState, self, state, out);
}

// The library's routines remove their own arguments.
inline void draw(Routine& rt, GuestVa block, GuestVa mesh, GuestVa self) {
    push32(load32(mesh + kMeshIndices));
    push32(load32(mesh + kMeshIndexCount));
    push32(load32(block + kBlockPrimType));
    rt.call(gva::GfxDrawIndexedStreams, self);
}
inline void set_stream(Routine& rt, uint32_t stream, GuestVa buffer, uint32_t stride, GuestVa self) {
    push32(stride);
    push32(buffer);
    push32(stream);
    rt.call(gva::GfxSetStreamSource, self);
}
inline void set_transform(Routine& rt, uint32_t number, GuestVa matrix, GuestVa self) {
    push32(matrix);
    push32(number);
    rt.call(gva::GfxSetTransform, self);
}
inline void lock(Routine& rt, GuestVa buffer, GuestVa out, uint32_t flags, GuestVa self) {
    push32(flags);
    push32(out);
    push32(0);
    push32(0);
    push32(buffer);
    rt.call(gva::GfxVertexBufferLock, self);
}
inline void unlock(Routine& rt, GuestVa buffer, GuestVa self) {
    push32(buffer);
    rt.call(gva::EngEffectVertexBufferUnlock, self);
}

inline void set_shaders(Routine& rt, uint32_t pixel, uint32_t vertex, GuestVa self) {
    call_args(rt, gva::EngDriverSetPixelShader, self, pixel);
    call_args(rt, gva::EngDriverSetVertexShader, self, vertex);
}

// Engine state 12 after the material's alpha; the material's effect record.
inline GuestVa open_effect(Routine& rt, GuestVa mesh, GuestVa self) {
    const GuestVa material = load32(mesh + eng_effect::kMeshMaterial);
    call_args(rt, gva::EngSetRenderState, self, kEngStateTranslucent, load8(material + kMatAlpha) != 0xFF ? 1 : 0);
    return load32(material + load32(eng_effect::kMaterialExt));
}

// The texture-factor colour of an environment pass: the intensity times the title's factor, as
// an integer, its low byte in all four bytes.
inline void set_env_factor(Routine& rt, GuestVa intensity, GuestVa self) {
    rt.fld(K(kIntensityScale));
    rt.fmul(loadf32(intensity));
    rt.call(gva::CrtFloatToInt, self);
    set_rs(rt, kRsFactor, (cpu.eax & 0xFF) * 0x01010101u, self);
}

// The render node's at axis of the slot's reference node, or of the current view's node.
inline GuestVa reference_at_axis(Routine& rt, GuestVa node, GuestVa self) {
    if (node == 0) node = load32(load32(kCurrentView) + kViewNode);
    return call_args(rt, gva::EngNodeGetWorldMatrix, self, node) + 32;
}

// Offset layer, slot s of kind 1: every vertex of the mesh gets, in the slot's stream, its own
// coordinates shifted along the reference at axis bent towards the vertex's normal (transformed
// by the object matrix as a point, then normalised). The locals are 48 bytes at `scratch`:
// decoded normal, transformed normal, shift direction, the two lock outputs.
inline void rewrite_offsets(Routine& rt, GuestVa block, GuestVa mesh, GuestVa s, uint32_t flags, GuestVa matrix,
                            GuestVa scratch, GuestVa self) {
    const GuestVa n = scratch, nt = scratch + 12, w = scratch + 24, p_out = scratch + 36, q_out = scratch + 40;
    lock(rt, load32(block + kBlockBuffer), p_out, 0x80, self);
    GuestVa p = load32(p_out) + load32(mesh + eng_effect::kMeshFirst) * load32(block + kBlockStride);
    lock(rt, load32(s + eng_effect::kK1Buffer), q_out, 0, self);
    GuestVa q = load32(q_out) + load32(mesh + eng_effect::kMeshFirst) * load32(s + eng_effect::kK1Stride);
    const uint32_t coords = (flags & kFlagExtraWord) != 0 ? 20 : 16;
    for (uint32_t i = 0; i < load32(mesh + eng_effect::kMeshCount); ++i) {
        call_args(rt, gva::EngUnpackNormal, self, load32(p + 12), n);
        call_args(rt, gva::EngTransformPoints, self, nt, n, 1, matrix);
        call_args(rt, gva::EngVec3NormalizeFast, self, nt, nt);
        rt.fpop();
        const GuestVa a = reference_at_axis(rt, load32(s + eng_effect::kK1Node), self);
        for (uint32_t c = 0; c < 3; ++c) {
            rt.fld(K(kNormalWeight));
            rt.fmul(loadf32(nt + 4 * c));
            rt.fadd(loadf32(a + 4 * c));
            rt.fstp_f32(w + 4 * c);
        }
        call_args(rt, gva::EngVec3NormalizeFast, self, w, w);
        rt.fpop();
        for (uint32_t c = 0; c < 2; ++c) {
            rt.fld_f32(w + 4 * c);
            rt.fmul(K(kShiftScale));
            rt.fmul(loadf32(s + eng_effect::kK1Value));
            rt.fld_f32(p + coords + 4 * c);
            rt.faddp(1);
            rt.fstp_f32(q + 4 * c);
        }
        p += load32(block + kBlockStride);
        q += load32(s + eng_effect::kK1Stride);
    }
}

// The offset layer's pass: the masked texture on stages 0 and 1 (stage 1 through the slot's
// stream), blended by source alpha, and its draw.
inline void draw_offset_layer(Routine& rt, GuestVa block, GuestVa mesh, GuestVa s, uint32_t flags, GuestVa self) {
    set_rs(rt, kRsFactor, 0xFF000000, self);
    call_args(rt, gva::EngDriverSetTexture, self, load32(s + eng_effect::kK1Masked));
    call_args(rt, gva::EngTextureBindStage, self, load32(s + eng_effect::kK1Masked), 1);
    set_ss(rt,
           {{0, kTssTexCoordIndex, 0},
            {0, kTssColorOp, 4},
            {0, kTssColorArg1, 2},
            {0, kTssColorArg2, 0},
            {0, kTssAlphaOp, 2},
            {0, kTssAlphaArg1, 2},
            {1, kTssTexCoordIndex, 1},
            {1, kTssColorOp, 3},
            {1, kTssColorArg1, 2},
            {1, kTssColorArg2, 1},
            {1, kTssAlphaOp, 8},
            {1, kTssAlphaArg1, 0x12},
            {1, kTssAlphaArg2, 1}},
           self);
    set_rs(rt, {{kRsTest, 0}, {kRsBlend, 1}, {kRsSrcBlend, 0x302}, {kRsDestBlend, 0}}, self);
    set_shaders(rt, load32(mesh + kMeshPixelShader),
                load32((flags & kFlagExtraWord) != 0 ? eng_effect::kShaderB : eng_effect::kShaderA), self);
    set_stream(rt, 1, load32(s + eng_effect::kK1Buffer), load32(s + eng_effect::kK1Stride), self);
    draw(rt, block, mesh, self);
}

// Blending off and the three saved states back (62, 63 and the third, at saved + 0, 4, 8).
inline void restore_saved(Routine& rt, uint32_t third_state, GuestVa saved, GuestVa self) {
    set_rs(rt,
           {{kRsBlend, 0},
            {kRsSrcBlend, load32(saved)},
            {kRsDestBlend, load32(saved + 4)},
            {third_state, load32(saved + 8)}},
           self);
}

// Stages 0-2 reset in the order the layer draws leave them.
inline void reset_layer_stages(Routine& rt, GuestVa self) {
    set_ss(rt,
           {{0, kTssTexCoordIndex, 0},
            {1, kTssTexCoordIndex, 0},
            {0, kTssTransformFlags, 0},
            {1, kTssTransformFlags, 0},
            {0, kTssColorOp, 1},
            {0, kTssTransformFlags, 0},
            {0, kTssTexCoordIndex, 0},
            {1, kTssColorOp, 1},
            {1, kTssTransformFlags, 0},
            {1, kTssTexCoordIndex, 0},
            {2, kTssColorOp, 1},
            {2, kTssTransformFlags, 0},
            {2, kTssTexCoordIndex, 0}},
           self);
}

// Colour operation off, transform flags and coordinate source 0, for stages 0 to last.
inline void reset_stages(Routine& rt, uint32_t last, GuestVa self) {
    for (uint32_t stage = 0; stage <= last; ++stage)
        set_ss(rt, {{stage, kTssColorOp, 1}, {stage, kTssTransformFlags, 0}, {stage, kTssTexCoordIndex, 0}}, self);
}

// The environment texture matrix of a kind-2 slot over the base matrix: the base itself without
// a reference node; else L x base, L being the rotation of (node world)^-1 x (camera world) with
// its first row negated. `l` and `t` are 64-byte locals; returns the matrix to use. Without the
// engine's two matrices the base is used.
inline GuestVa env_matrix(Routine& rt, GuestVa s, GuestVa base, GuestVa l, GuestVa t, GuestVa self) {
    const GuestVa node = load32(s + eng_effect::kK2Node);
    if (node == 0) return base;
    const GuestVa a = call_args(rt, gva::EngMatrixCreate, self);
    const GuestVa b = call_args(rt, gva::EngMatrixCreate, self);
    if (a == 0 || b == 0) {
        if (b != 0) call_args(rt, gva::EngMatrixDestroy, self, b);
        if (a != 0) call_args(rt, gva::EngMatrixDestroy, self, a);
        return base;
    }
    const GuestVa camera = call_args(rt, gva::EngNodeGetWorldMatrix, self, load32(load32(kCurrentView) + kViewNode));
    const GuestVa frame = call_args(rt, gva::EngNodeGetWorldMatrix, self, load32(s + eng_effect::kK2Node));
    call_args(rt, gva::EngMatrixInvert, self, a, frame);
    call_args(rt, gva::EngMatrixMultiply, self, b, a, camera);
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 3; ++col) {
            rt.fld_f32(b + 16 * row + 4 * col);
            if (row == 0) rt.fchs();
            rt.fstp_f32(l + 16 * row + 4 * col);
        }
        storef32(l + 16 * row + 12, 0.0f);
    }
    for (uint32_t col = 0; col < 3; ++col) storef32(l + 48 + 4 * col, 0.0f);
    storef32(l + 60, K(kOne));
    call_args(rt, gva::EngMatrixDestroy, self, b);
    call_args(rt, gva::EngMatrixDestroy, self, a);
    push32(base);
    push32(l);
    push32(t);
    rt.call(gva::GfxMatrixMultiply, self);
    return t;
}
}  // namespace guest::fx_draw
