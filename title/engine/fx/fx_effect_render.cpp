// The draw-all callback of the effect module's render nodes: the standard block draw's opening
// and closing around a loop that draws each mesh by its material's state-list binding, else by
// its effect record's type, else with the standard per-mesh draw. Types 1 and 3 also get the
// object's world matrix (a model's node matrix, else the identity).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

namespace guest {
namespace {
// The material link of state-list bindings (no extension id while not linked).
constexpr GuestVa kStateListLink = eng_fx::link_entry(eng_fx::kStateListType);
constexpr uint32_t kModelNode = 4;
constexpr uint8_t kObjectModel = 1;
// Local matrix M below the body's ebp (16-byte aligned), its flags word at +12.
constexpr uint32_t kMatrix = 0x40, kMatrixFlags = 12, kIdentityFlags = 0x20003;

GuestVa state_list_binding(GuestVa material) {
    if (load32(kStateListLink + eng_fx::kLinkExtId) == 0) return 0;
    return load32(material + load32(kStateListLink + eng_fx::kLinkOffset));
}
}  // namespace
}  // namespace guest

// (block, object, object type, flags): aligned to 16 bytes for the body's matrix.
GUEST_FUNCTION(EngEffectRenderCallback, 0x19AD6E) {
    aligned_frame_enter(16);
    jump(gva::EngEffectRenderBody);
}

GUEST_FUNCTION(EngEffectRenderBody, 0x19AD78) {
    using namespace guest::fx_draw;
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectRenderCallback;
    frame_enter(kMatrix);
    const GuestVa block = aligned_arg32(0), object = aligned_arg32(1);
    const uint32_t type_word = aligned_arg32(2), flags = aligned_arg32(3);
    const GuestVa m = cpu.ebp - kMatrix;
    if ((type_word & 0xFF) == kObjectModel) {
        const GuestVa world = call_args(*this, gva::EngNodeGetWorldMatrix, self, load32(object + kModelNode));
        for (uint32_t off = 0; off < 64; off += 4) store32(m + off, load32(world + off));
    } else {
        for (uint32_t row = 0; row < 4; ++row)
            for (uint32_t col = 0; col < 3; ++col) storef32(m + 16 * row + 4 * col, row == col ? 1.0f : 0.0f);
        store32(m + kMatrixFlags, load32(m + kMatrixFlags) | kIdentityFlags);
    }
    call_args(*this, gva::EngInstancedDrawBegin, self, block, object, type_word, flags);
    set_stream(*this, 0, load32(block + kBlockBuffer), load32(block + kBlockStride), self);
    for (GuestVa mesh = load32(block + kBlockFirstMesh); mesh < load32(block + kBlockEndMesh); mesh += kMeshSize) {
        call_args(*this, gva::EngInstancedMeshApplyMaterial, self, mesh, flags);
        const GuestVa material = load32(mesh + kMeshMaterial);
        const GuestVa binding = guest::state_list_binding(material);
        if (binding != 0 && load32(binding + eng_fx::kBindDef) != 0) {
            call_args(*this, gva::EngStagePassDrawMesh, self, object, block, mesh, flags, binding);
            continue;
        }
        const GuestVa record = load32(material + load32(kMaterialExt));
        switch (record != 0 ? load32(record + kType) : 0) {
            case 1:
                call_args(*this, gva::EngEffectDrawCoordOffset, self, block, mesh, record, flags, m);
                break;
            case 2:
                call_args(*this, gva::EngEffectDrawEnvMap, self, block, mesh, record, flags);
                break;
            case 3:
                call_args(*this, gva::EngEffectDrawCoordOffsetEnvMap, self, block, mesh, record, flags, m);
                break;
            case 4:
                call_args(*this, gva::EngEffectDrawBlendLayer, self, block, mesh, record, flags);
                break;
            default:
                call_args(*this, gva::EngInstancedMeshDraw, self, block, mesh, flags);
                break;
        }
    }
    call_args(*this, gva::EngInstancedDrawEnd, self, block, object, type_word, flags);
    aligned_frame_leave();
}
