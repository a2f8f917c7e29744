// The official's layer materials. The layer models were read while every texture they named became
// an empty placeholder of that name; here each material's placeholder name is resolved against the
// scene dictionary for the group's member. In layers 0 and 1 a few fixed names stand for the
// textures the layer description names; in layer 2 a material takes the dictionary texture of its
// own placeholder's name. Every texture touched is pinned (4096 references) so that the reference
// drop after the load keeps it; a material left unresolved loses its texture. Each call pushes the
// calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/official_names.h"
#include "title/setup/setup_names.h"

namespace guest {
namespace {
using namespace official;

constexpr GuestVa kStringCompareSlot = 0x3F3238;  // the engine's case-insensitive compare
constexpr GuestVa kLayer0Name = 0x2B7474, kLayer1NameA = 0x2B747C, kLayer1NameB = 0x2B7484;
constexpr uint32_t kSceneSlot = 14, kPinned = 0x1000;
constexpr uint32_t kTextureName = 16, kTextureRefs = 80, kModelGeometry = 24;

// The texture of the material, when its placeholder is named `fixed` (any letter case), replaced
// for the member by the dictionary texture named at `wanted`: true when it was attached. Both
// textures are pinned.
bool attach_named(Routine& rt, GuestVa self, GuestVa fixed, GuestVa wanted, GuestVa member) {
    bool attached = false;
    const GuestVa t = load32(arg32(0));
    if (call_cdecl_indirect(rt, load32(kStringCompareSlot), self, {t + kTextureName, fixed}) == 0) {
        const GuestVa d = call_cdecl(rt, gva::SlotObjectFindChild, self, {load32(kSceneDictSlot), wanted});
        if (d != 0) {
            if (call_cdecl(rt, gva::EngMaterialSetMemberTexture, self, {arg32(0), member, d}) != 0) attached = true;
            store32(d + kTextureRefs, kPinned);
        }
    }
    return attached;
}

// The end of each binding: an unresolved material loses its texture; the walk goes on.
void finish(Routine& rt, GuestVa self, bool attached) {
    if (!attached) call_cdecl(rt, gva::EngMaterialSetTexture, self, {arg32(0), 0});
    cpu.eax = arg32(0);
}

// One pass: the materials of each entry of the description's layer walked with the callback; a
// description absent in this load has no layer of this group and is skipped.
void bind_pass(Routine& rt, GuestVa store, GuestVa desc, uint32_t layer_word, uint32_t entries, GuestVa callback) {
    if (load32(desc + kDescKey) == 0) return;
    for (uint32_t j = 0; j < entries; ++j) {
        const GuestVa e = call_cdecl(rt, gva::EngGroupGetSetModel, gva::BindLayerMaterials, {store, j, load32(desc + layer_word)});
        if (e != 0 && load32(e + kModelGeometry) != 0)
            call_cdecl(rt, gva::EngGeometryForAllMaterials, gva::BindLayerMaterials, {load32(e + kModelGeometry), callback, desc});
    }
}
}  // namespace
}  // namespace guest

// (group, dictionary) -> 0: the member recorded in the descriptions, then layers 0, 1 and 2 bound.
GUEST_FUNCTION(BindLayerMaterials, 0x12D9EA) {
    constexpr GuestVa self = gva::BindLayerMaterials;
    frame_enter();
    const GuestVa store = call_cdecl(*this, gva::EngGroupGetPart96, self, {arg32(0)});
    if (store != 0) {
        store32(kSceneDictSlot, kSceneSlot);
        for (uint32_t i = 0; i < kExtraCount; ++i) {
            const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {arg32(0), i});
            store32(kLayerDesc0 + 40, member);
            store32(kLayerDesc1 + 36, member);
            store32(kLayerDesc2 + 32, member);
        }
        bind_pass(*this, store, kLayerDesc0, 36, 5, gva::BindLayer0Material);
        bind_pass(*this, store, kLayerDesc1, 32, 4, gva::BindLayer1Material);
        bind_pass(*this, store, kLayerDesc2, 28, 4, gva::BindLayer2Material);
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (material, layer description 0) -> material: the fixed name stands for texture name A.
GUEST_FUNCTION(BindLayer0Material, 0x12DC6A) {
    constexpr GuestVa self = gva::BindLayer0Material;
    frame_enter();
    bool attached = false;
    const GuestVa t = load32(arg32(0));
    if (t != 0) {
        attached = attach_named(*this, self, kLayer0Name, load32(arg32(1) + 28), load32(arg32(1) + 40));
        store32(t + kTextureRefs, kPinned);
    }
    finish(*this, self, attached);
    frame_leave();
    ret();
}

// (material, layer description 1) -> material: two fixed names for texture names A and B, both
// tested.
GUEST_FUNCTION(BindLayer1Material, 0x12DD20) {
    constexpr GuestVa self = gva::BindLayer1Material;
    frame_enter();
    bool attached = false;
    const GuestVa t = load32(arg32(0));
    if (t != 0) {
        if (attach_named(*this, self, kLayer1NameA, load32(arg32(1) + 24), load32(arg32(1) + 36))) attached = true;
        if (attach_named(*this, self, kLayer1NameB, load32(arg32(1) + 28), load32(arg32(1) + 36))) attached = true;
        store32(t + kTextureRefs, kPinned);
    }
    finish(*this, self, attached);
    frame_leave();
    ret();
}

// (material, layer description 2) -> material: the dictionary texture of the placeholder's own
// name.
GUEST_FUNCTION(BindLayer2Material, 0x12DE3F) {
    constexpr GuestVa self = gva::BindLayer2Material;
    frame_enter();
    bool attached = false;
    const GuestVa t = load32(arg32(0));
    if (t != 0) {
        const GuestVa d = call_cdecl(*this, gva::SlotObjectFindChild, self, {load32(kSceneDictSlot), t + kTextureName});
        if (d != 0) {
            if (call_cdecl(*this, gva::EngMaterialSetMemberTexture, self, {arg32(0), load32(arg32(1) + 32), d}) != 0)
                attached = true;
            store32(d + kTextureRefs, kPinned);
        }
        store32(t + kTextureRefs, kPinned);
    }
    finish(*this, self, attached);
    frame_leave();
    ret();
}
