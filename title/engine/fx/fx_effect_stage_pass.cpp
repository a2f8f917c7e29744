// The multi-stage pass of a material's state-list binding: the binding's textures on the texture
// stages, each stage record's states (136 bytes: the words of stage states 12-21, 10, 11, 22-25,
// 28, 29 and a 4 x 4 texture transform), the pass's blend and factor states, one draw, and the
// stages reset. The counts come from data and the library has four texture stages (the fifth
// entry of its stage-state table is its render-state table), so at most four stages are applied,
// bound and reset.
//
// The binding and the state list are the effect definitions' (`EngFxBinding`, `EngFxStateList`):
// the binding's flag bytes are the stage bytes; of the list's data (definition + 48) the setting
// pair holds render states 62 and 63 for a blending pass and the setting word render state 130.
#include <algorithm>
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

namespace guest {
namespace {
using namespace eng_fx_draw;

constexpr uint32_t kStages = 4;
using eng_fx::kBindCount, eng_fx::kBindTextures, eng_fx::kBindDef;
constexpr uint32_t kBindStageBytes = eng_fx::kBindFlags, kRecordSize = eng_fx::kSlRecordSize;
// The list's fields as offsets from its data (definition + 48, where the count is).
constexpr uint32_t kData = eng_fx::kSlCount;
constexpr uint32_t kPassCount = eng_fx::kSlCount - kData, kPassRecords = eng_fx::kSlRecords - kData,
                   kPassBlendPair = eng_fx::kSlSettingPair - kData, kPassFactor = eng_fx::kSlSetting - kData;
// Record words by stage state.
constexpr uint32_t kRecTexCoordIndex = 0x40, kRecTransformFlags = 0x24, kRecTransform = 0x48;
// A record whose colour or alpha operation word is 1 (off) is not applied.
constexpr uint32_t kRecColorOp = 0x00, kRecAlphaOp = 0x10;

// (record, stage, byte): each listed state from its record word.
void apply_words(Routine& rt, std::initializer_list<RenderState> words, GuestVa self) {
    const GuestVa record = stack_arg32(0);
    const uint32_t stage = stack_arg32(1);
    for (const RenderState& w : words) fx_draw::set_ss(rt, stage, w.state, load32(record + w.value), self);
    ret();
}

void reset_all(Routine& rt, uint32_t first_state, uint32_t first_value, uint32_t second_state, uint32_t second_value,
               GuestVa self) {
    for (uint32_t stage = 0; stage < kStages; ++stage)
        fx_draw::set_ss(rt, {{stage, first_state, first_value}, {stage, second_state, second_value}}, self);
    ret();
}

uint32_t bound_textures(GuestVa binding) { return std::min(load32(binding + kBindCount), kStages); }
}  // namespace
}  // namespace guest

// (object, block, mesh, flags, binding).
GUEST_FUNCTION(EngStagePassDrawMesh, 0x19AD16) {
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngStagePassDrawMesh;
    frame_enter();
    call_args(*this, gva::EngStagePassBegin, self, 0, arg32(4), arg32(0), arg32(2));
    guest::fx_draw::draw(*this, arg32(1), arg32(2), self);
    call_args(*this, gva::EngStagePassEnd, self, 0, arg32(4));
    frame_leave();
    ret();
}

// (no-vertex-shader flag, binding, object, mesh).
GUEST_FUNCTION(EngStagePassBegin, 0x19AB21) {
    using namespace guest::fx_draw;
    constexpr GuestVa self = gva::EngStagePassBegin;
    frame_enter();
    const uint32_t flag = arg32(0);
    const GuestVa binding = arg32(1), mesh = arg32(3);
    const GuestVa pass = call_args(*this, gva::EngFxStateListGetData, self, load32(binding + kBindDef));
    for (uint32_t i = 0; i < bound_textures(binding); ++i)
        call_args(*this, gva::EngDriverSetStageTexture, self, load32(binding + kBindTextures + 4 * i), i);
    const uint32_t records = std::min(load32(pass + kPassCount), kStages);
    for (uint32_t i = 0; i < records; ++i) {
        const GuestVa record = load32(pass + kPassRecords) + kRecordSize * i;
        if (load32(record + kRecAlphaOp) == 1 || load32(record + kRecColorOp) == 1) continue;
        const uint32_t b = load8(binding + kBindStageBytes + i);
        call_args(*this, gva::EngStageApplyParams, self, record, i, b);
        call_args(*this, gva::EngStageApplyOps, self, record, i, b);
        if (flag == 0) call_args(*this, gva::EngStageApplyCoords, self, record, i, b);
    }
    call_args(*this, gva::EngPassApplyFactor, self, pass + kPassFactor);
    if (load8(load32(mesh + eng_effect::kMeshMaterial) + kMatAlpha) != 0xFF) {
        set_rs(*this, {{kRsBlend, 1}, {kRsTest, 1}}, self);
        call_args(*this, gva::EngPassApplyBlend, self, pass + kPassBlendPair);
    } else {
        set_rs(*this, {{kRsBlend, 0}, {kRsTest, 0}}, self);
    }
    call_args(*this, gva::EngDriverSetPixelShader, self, load32(mesh + kMeshPixelShader));
    if (flag == 0) call_args(*this, gva::EngDriverSetVertexShader, self, load32(mesh + kMeshVertexShader));
    frame_leave();
    ret();
}

// (no-vertex-shader flag, binding).
GUEST_FUNCTION(EngStagePassEnd, 0x19ACBD) {
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngStagePassEnd;
    frame_enter();
    call_args(*this, gva::EngStagesResetOps, self);
    if (arg32(0) == 0) call_args(*this, gva::EngStagesResetCoords, self);
    for (uint32_t i = 0; i < guest::bound_textures(arg32(1)); ++i)
        call_args(*this, gva::EngDriverSetStageTexture, self, 0, i);
    frame_leave();
    ret();
}

GUEST_FUNCTION(EngStageApplyParams, 0x19A83F) {
    guest::apply_words(*this, {{29, 0x44}, {10, 0x28}, {11, 0x2C}, {22, 0x30}, {23, 0x34}, {25, 0x3C}, {24, 0x38}},
                       gva::EngStageApplyParams);
}

GUEST_FUNCTION(EngStageApplyOps, 0x19A8D7) {
    guest::apply_words(
        *this,
        {{16, 0x10}, {17, 0x14}, {18, 0x18}, {19, 0x1C}, {12, 0x00}, {13, 0x04}, {14, 0x08}, {15, 0x0C}, {20, 0x20}},
        gva::EngStageApplyOps);
}

// (record, stage, byte): coordinate transform flags and source, and the stage's texture matrix.
GUEST_FUNCTION(EngStageApplyCoords, 0x19AA0D) {
    using namespace guest::fx_draw;
    constexpr GuestVa self = gva::EngStageApplyCoords;
    const GuestVa record = stack_arg32(0);
    const uint32_t stage = stack_arg32(1);
    set_ss(*this,
           {{stage, kTssTransformFlags, load32(record + guest::kRecTransformFlags)},
            {stage, kTssTexCoordIndex, load32(record + guest::kRecTexCoordIndex)}},
           self);
    set_transform(*this, load32(kStageTransforms + 4 * stage), record + guest::kRecTransform, self);
    ret();
}

GUEST_FUNCTION(EngStagesResetOps, 0x19A998) {
    using namespace eng_fx_draw;
    guest::reset_all(*this, kTssColorOp, 1, 20, 1, gva::EngStagesResetOps);
}

GUEST_FUNCTION(EngStagesResetCoords, 0x19AA6E) {
    using namespace eng_fx_draw;
    guest::reset_all(*this, kTssTransformFlags, 0, kTssTexCoordIndex, 0, gva::EngStagesResetCoords);
}

GUEST_FUNCTION(EngPassApplyFactor, 0x19AAE3) {
    guest::fx_draw::set_rs(*this, eng_fx_draw::kRsFactor, load32(stack_arg32(0)), gva::EngPassApplyFactor);
    ret();
}

GUEST_FUNCTION(EngPassApplyBlend, 0x19AAFB) {
    using namespace eng_fx_draw;
    const GuestVa words = stack_arg32(0);
    guest::fx_draw::set_rs(*this, {{kRsSrcBlend, load32(words)}, {kRsDestBlend, load32(words + 4)}},
                           gva::EngPassApplyBlend);
    ret();
}
