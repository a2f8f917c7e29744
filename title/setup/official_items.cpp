// The items the official can hold: their texture dictionary read from the scene pack into its
// object slot, and up to three model groups, each under a node of its own that the per-frame step
// places at the model's hand. While they are read their dictionary is the current one, so their
// own texture references resolve there; each item's materials then take its named texture.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/official_names.h"
#include "title/setup/setup_names.h"

// An engine routine no engine header names.
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)        // (parent, child)

// A routine of a family beside this one.
GUEST_EXTERN(LoadStreamObject, 0x16145D)       // (stream kind, data) -> model group or 0

// Routines of families above this one.
GUEST_EXTERN(PackFindEntry, 0x074B3B)          // (pack, name, descriptor) -> 1 when found

namespace guest {
namespace {
using namespace official;

constexpr GuestVa kItemDictName = 0x2B748C;
constexpr uint32_t kItemSlot = 15, kMemoryStream = 3, kGroupNode = 4, kModelGeometry = 24;

// Item i loaded into its slot; false where its model group or a node is missing.
bool load_item(Routine& rt, GuestVa e, GuestVa s) {
    constexpr GuestVa self = gva::LoadShownItems;
    const GuestVa descriptor = cpu.ebp - 8;
    if (call_cdecl(rt, gva::PackFindEntry, self, {arg32(0), load32(e + 4), descriptor}) != 0)
        store32(s + 0, call_cdecl(rt, gva::LoadStreamObject, self, {kMemoryStream, descriptor}));
    if (load32(s + 0) == 0) return false;
    store32(s + 4, call_cdecl(rt, gva::EngNodeCreate, self));
    if (load32(s + 4) == 0) return false;
    const GuestVa node = load32(load32(s + 0) + kGroupNode);
    if (node == 0) return false;
    call_cdecl(rt, gva::EngNodeAddChild, self, {load32(s + 4), node});
    const GuestVa current = call_cdecl(rt, gva::EngTexDictGetCurrent, self);
    const GuestVa texture = call_cdecl(rt, gva::EngTexDictFindTexture, self, {current, load32(e + 8)});
    if (texture != 0)
        call_cdecl(rt, gva::EngModelGroupForAllModels, self, {load32(s + 0), gva::SetModelTextureCallback, texture});
    return true;
}
}  // namespace
}  // namespace guest

// (pack or 0) -> 1 when every present item loaded; what was made stays on a failure, and the
// dictionary current before is current again.
GUEST_FUNCTION(LoadShownItems, 0x12DF08) {
    constexpr GuestVa self = gva::LoadShownItems;
    frame_enter(8);
    const GuestVa descriptor = cpu.ebp - 8;
    bool failed = false;
    const GuestVa previous = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
    if (call_cdecl(*this, gva::PackFindEntry, self, {arg32(0), kItemDictName, descriptor}) != 0) {
        const GuestVa dictionary = call_cdecl(*this, gva::SlotObjectLoad, self, {kItemSlot, kMemoryStream, descriptor});
        if (dictionary != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {dictionary});
    }
    store32(kShownItemIndex, 0);
    for (uint32_t i = 0; i < kShownItemCount; ++i) {
        const GuestVa e = kShownItems + kShownItemBytes * i, s = kShownItemSlots + kShownSlotBytes * i;
        if (load32(e) == 0) continue;
        if (!load_item(*this, e, s)) {
            failed = true;
            break;
        }
    }
    call_cdecl(*this, gva::EngTexDictSetCurrent, self, {previous});
    cpu.eax = failed ? 0 : 1;
    frame_leave();
    ret();
}

// (model, texture) -> model: the texture set on its geometry's materials.
GUEST_FUNCTION(SetModelTextureCallback, 0x12E0AC) {
    frame_enter();
    if (load32(arg32(0) + kModelGeometry) != 0)
        call_cdecl(*this, gva::EngGeometryForAllMaterials, gva::SetModelTextureCallback,
                   {load32(arg32(0) + kModelGeometry), gva::ReplaceMaterialTextureCallback, arg32(1)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (material, texture) -> material: the texture set unless it is 0 or already the material's.
GUEST_FUNCTION(ReplaceMaterialTextureCallback, 0x12E0DB) {
    frame_enter();
    if (arg32(1) != 0 && arg32(1) != load32(arg32(0)))
        call_cdecl(*this, gva::EngMaterialSetTexture, gva::ReplaceMaterialTextureCallback, {arg32(0), arg32(1)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
