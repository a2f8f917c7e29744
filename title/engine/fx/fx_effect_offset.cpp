// Effect types 1 and 3: the offset layer (the masked texture drawn again through coordinates
// shifted per vertex along the reference at axis bent towards the normal, blended by its alpha),
// and type 3's environment pass from slot 1 on top of it. Also the packed-normal decode.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

namespace guest {
namespace {
// Locals below ebp: the three saved render states, the coordinate loop's 48 bytes, and (type 3)
// the two 64-byte matrices of the environment pass.
constexpr uint32_t kSaved = 0x0C, kScratch = 0x40, kMatrixL = 0xC0, kMatrixT = 0x80;

// Saves 62, 63 and 60, sets the engine's translucency state, and rewrites slot 0's stream when
// the vertices carry coordinates; true when it rewrote.
bool open_offset_layer(Routine& rt, GuestVa self) {
    using namespace fx_draw;
    const GuestVa saved = cpu.ebp - kSaved;
    save_rs(rt, kRsSrcBlend, saved, self);
    save_rs(rt, kRsDestBlend, saved + 4, self);
    save_rs(rt, kRsTest, saved + 8, self);
    const GuestVa record = open_effect(rt, arg32(1), self);
    if ((arg32(3) & kFlagTexCoords) == 0) return false;
    rewrite_offsets(rt, arg32(0), arg32(1), record, arg32(3), arg32(4), cpu.ebp - kScratch, self);
    return true;
}

GuestVa record_of(GuestVa mesh) {
    return load32(load32(mesh + eng_effect::kMeshMaterial) + load32(eng_effect::kMaterialExt));
}
}  // namespace
}  // namespace guest

// (block, mesh, record, flags, object matrix).
GUEST_FUNCTION(EngEffectDrawCoordOffset, 0x1993C7) {
    using namespace guest::fx_draw;
    constexpr GuestVa self = gva::EngEffectDrawCoordOffset;
    frame_enter(kMatrixT);
    open_offset_layer(*this, self);
    draw_offset_layer(*this, arg32(0), arg32(1), record_of(arg32(1)), arg32(3), self);
    restore_saved(*this, kRsTest, cpu.ebp - kSaved, self);
    reset_layer_stages(*this, self);
    set_ss(*this, 3, kTssColorOp, 1, self);
    call_args(*this, gva::EngTextureBindStage, self, 0, 1);
    frame_leave();
    ret();
}

// (block, mesh, record, flags, object matrix): the offset layer, then without a reset the
// environment map of slot 1 blended by its colour over it.
GUEST_FUNCTION(EngEffectDrawCoordOffsetEnvMap, 0x199BC9) {
    using namespace guest::fx_draw;
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectDrawCoordOffsetEnvMap;
    frame_enter(kMatrixL);
    const GuestVa block = arg32(0), mesh = arg32(1);
    if (open_offset_layer(*this, self)) {
        unlock(*this, load32(record_of(mesh) + kK1Buffer), self);
        unlock(*this, load32(block + kBlockBuffer), self);
    }
    const GuestVa s0 = record_of(mesh), s1 = s0 + kSlotSize;
    draw_offset_layer(*this, block, mesh, s0, arg32(3), self);

    set_transform(*this, kTextureTransform0,
                  env_matrix(*this, s1, kEnvBaseType3, cpu.ebp - kMatrixL, cpu.ebp - kMatrixT, self), self);
    set_ss(*this, {{0, kTssTransformFlags, 2}, {0, kTssTexCoordIndex, 0x10000}}, self);
    call_args(*this, gva::EngDriverSetTexture, self, load32(s1 + kK2Texture));
    call_args(*this, gva::EngTextureBindStage, self, 0, 1);
    set_ss(*this,
           {{0, kTssColorOp, 4},
            {0, kTssColorArg1, 2},
            {0, kTssColorArg2, 3},
            {0, kTssAlphaOp, 2},
            {0, kTssAlphaArg1, 2},
            {0, kTssAlphaArg2, 3},
            {1, kTssColorOp, 4},
            {1, kTssColorArg1, 1},
            {1, kTssColorArg2, 0},
            {1, kTssAlphaOp, 2},
            {1, kTssAlphaArg1, 2},
            {1, kTssAlphaArg2, 3},
            {2, kTssColorOp, 1},
            {3, kTssColorOp, 1}},
           self);
    set_rs(*this, {{kRsBlend, 1}, {kRsSrcBlend, 0x300}, {kRsDestBlend, 0x301}}, self);
    set_env_factor(*this, s1 + kK2Value, self);
    set_shaders(*this, load32(mesh + kMeshPixelShader), load32(mesh + kMeshVertexShader), self);
    draw(*this, block, mesh, self);

    restore_saved(*this, kRsTest, cpu.ebp - kSaved, self);
    reset_layer_stages(*this, self);
    call_args(*this, gva::EngTextureBindStage, self, 0, 1);
    frame_leave();
    ret();
}

// (packed, out) -> out: x and y in 11 signed bits, z in the top 10, each scaled by the title's
// factor and rounded to single.
GUEST_FUNCTION(EngUnpackNormal, 0x19B3A0) {
    using namespace eng_fx_draw;
    const uint32_t w = stack_arg32(0);
    const GuestVa out = stack_arg32(1);
    const int32_t parts[3] = {static_cast<int32_t>(w << 21) >> 21, static_cast<int32_t>(w << 10) >> 21,
                              static_cast<int32_t>(w) >> 22};
    for (uint32_t c = 0; c < 3; ++c) {
        fld(static_cast<double>(parts[c]));
        fmul(K(c < 2 ? kNormalScaleXY : kNormalScaleZ));
        fstp_f32(out + 4 * c);
    }
    cpu.eax = out;
    ret();
}
