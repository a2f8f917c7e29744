// Effect types 2 and 4: an environment map from camera-space normals scaled by a grey factor and
// added to the mesh's own colour, in one pass; and a second texture layer blended over the mesh
// by the slot's two blend codes.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

namespace guest {
namespace {
// Locals below ebp: the saved render states; the environment pass's two 64-byte matrices.
constexpr uint32_t kSaved = 0x0C, kMatrixT = 0x4C, kMatrixL = 0x8C;

// A blend code's factor; a code past the table takes the slot's default.
uint32_t blend_factor(uint32_t code, uint32_t fallback) {
    using namespace eng_fx_draw;
    return load32(kBlendCodes + 4 * (code < kBlendCodeCount ? code : fallback));
}
}  // namespace
}  // namespace guest

// (block, mesh, record, flags).
GUEST_FUNCTION(EngEffectDrawEnvMap, 0x19A3CD) {
    using namespace guest::fx_draw;
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectDrawEnvMap;
    frame_enter(kMatrixL);
    const GuestVa block = arg32(0), mesh = arg32(1);
    const GuestVa s = open_effect(*this, mesh, self);
    const GuestVa texture = load32(load32(mesh + kMeshMaterial) + kMatTexture);
    set_rs(*this, {{102, 0}, {103, 0}, {96, 1}}, self);
    set_transform(*this, kTextureTransform0,
                  env_matrix(*this, s, kEnvBaseType2, cpu.ebp - kMatrixL, cpu.ebp - kMatrixT, self), self);
    set_ss(*this, {{0, kTssTransformFlags, 2}, {0, kTssTexCoordIndex, 0x10000}}, self);
    call_args(*this, gva::EngDriverSetTexture, self, load32(s + kK2Texture));
    if ((arg32(3) & kFlagTexCoords) != 0 && texture != 0) {
        call_args(*this, gva::EngTextureBindStage, self, texture, 1);
        set_ss(*this,
               {{0, kTssColorOp, 4},
                {0, kTssColorArg1, 2},
                {0, kTssColorArg2, 3},
                {0, kTssAlphaOp, 2},
                {0, kTssAlphaArg1, 2},
                {0, kTssAlphaArg2, 3},
                {1, kTssColorOp, 23},
                {1, kTssColorArg0, 1},
                {1, kTssColorArg1, 2},
                {1, kTssColorArg2, 0},
                {1, kTssAlphaOp, 3},
                {1, kTssAlphaArg2, 2},
                {1, kTssAlphaArg1, 1}},
               self);
    } else {
        set_ss(*this,
               {{0, kTssColorOp, 4},
                {0, kTssColorArg1, 2},
                {0, kTssColorArg2, 3},
                {1, kTssColorOp, 7},
                {1, kTssColorArg1, 1},
                {1, kTssColorArg2, 0}},
               self);
    }
    set_env_factor(*this, s + kK2Value, self);
    set_shaders(*this, load32(mesh + kMeshPixelShader), load32(mesh + kMeshVertexShader), self);
    draw(*this, block, mesh, self);
    reset_stages(*this, 3, self);
    call_args(*this, gva::EngTextureBindStage, self, 0, 1);
    frame_leave();
    ret();
}

// (block, mesh, record, flags): the mesh with its material's texture (when the vertices carry
// coordinates), then the slot's layer blended over it.
GUEST_FUNCTION(EngEffectDrawBlendLayer, 0x1998B9) {
    using namespace guest::fx_draw;
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectDrawBlendLayer;
    frame_enter(kSaved);
    const GuestVa block = arg32(0), mesh = arg32(1), saved = cpu.ebp - kSaved;
    const uint32_t flags = arg32(3);
    const GuestVa texture = load32(load32(mesh + kMeshMaterial) + kMatTexture);
    save_rs(*this, kRsSrcBlend, saved, self);
    save_rs(*this, kRsDestBlend, saved + 4, self);
    save_rs(*this, kRsTestFunc, saved + 8, self);
    const GuestVa s = open_effect(*this, mesh, self);
    const bool textured = texture != 0 && (flags & (kFlagTexCoords | kFlagSecondSet)) != 0;
    call_args(*this, gva::EngDriverSetTexture, self, textured ? texture : 0);
    set_ss(*this,
           {{0, kTssTexCoordIndex, 0},
            {0, kTssColorOp, 4},
            {0, kTssColorArg1, 2},
            {0, kTssColorArg2, 0},
            {0, kTssAlphaOp, 2},
            {0, kTssAlphaArg1, 2},
            {0, kTssAlphaArg2, 2}},
           self);
    set_shaders(*this, load32(mesh + kMeshPixelShader), load32(mesh + kMeshVertexShader), self);
    draw(*this, block, mesh, self);

    set_ss(*this, 0, kTssTexCoordIndex, (flags & kFlagSecondSet) != 0 ? 1 : 0, self);
    set_rs(*this,
           {{kRsBlend, 1},
            {kRsSrcBlend, blend_factor(load32(s + kK4Source), kK4DefaultSource)},
            {kRsDestBlend, blend_factor(load32(s + kK4Dest), kK4DefaultDest)},
            {kRsTestFunc, 0x207}},
           self);
    set_ss(*this,
           {{0, kTssColorOp, 4},
            {0, kTssColorArg1, 2},
            {0, kTssColorArg2, 0},
            {0, kTssAlphaOp, 2},
            {0, kTssAlphaArg1, 2},
            {0, kTssAlphaArg2, 2}},
           self);
    set_shaders(*this, load32(mesh + kMeshPixelShader), load32(mesh + kMeshVertexShader), self);
    call_args(*this, gva::EngDriverSetTexture, self, load32(s + kK4Texture));
    draw(*this, block, mesh, self);

    restore_saved(*this, kRsTestFunc, saved, self);
    reset_stages(*this, 2, self);
    frame_leave();
    ret();
}
