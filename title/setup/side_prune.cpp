// The pruning of a side's textures once its kit is bound: the names of every texture a material
// of the group's layer models uses (its own, its effect texture, each member's texture and
// name-and-number texture) are listed, and every texture of the current dictionary whose name is
// not listed, letter case aside, is destroyed, pinned or not. The list lives for one pruning.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/setup/side_names.h"

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)   // (word, size, word, tag, file, line) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)    // (block)

namespace guest {
namespace {
using namespace side;

constexpr uint32_t kTextureName = 0x10, kTextureRefs = 0x50, kModelGeometry = 0x18, kEffectKind4 = 4, kEntries = 5;
// TextureNameNode: the name's copy and the next node.
constexpr uint32_t kNodeName = 0, kNodeNext = 4, kNodeBytes = 8;
// The allocation tags and lines the title passes (the heap reads none of them).
constexpr GuestVa kNodeTag = 0x2FBC64, kNodeFile = 0x2FBC40, kNameTag = 0x2FBC94, kNameFile = 0x2FBC70;
constexpr uint32_t kNodeLine = 6721, kNameLine = 6730;

// The texture's name listed unless it is there already (letter case counting); a name whose
// node cannot be made is left out.
void record(Routine& rt, GuestVa self, GuestVa texture) {
    if (texture == 0 || call_cdecl(rt, gva::TextureNameListContains, self, {texture + kTextureName}) != 0) return;
    const GuestVa node = call_cdecl(rt, gva::TextureNameNodeCreate, self, {texture + kTextureName});
    if (node != 0) call_cdecl(rt, gva::TextureNameListPush, self, {kTextureNameList, node});
}
}  // namespace
}  // namespace guest

// (group): every texture of the current dictionary that no material of the group's layer models
// uses is destroyed.
GUEST_FUNCTION(PruneUnusedTextures, 0x158A85) {
    constexpr GuestVa self = gva::PruneUnusedTextures;
    frame_enter();
    const GuestVa part = call_cdecl(*this, gva::EngGroupGetPart96, self, {arg32(0)});
    if (part != 0) {
        const uint32_t n = call_cdecl(*this, gva::ObjGetField8, self, {part});
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < kEntries; ++j) {
                const GuestVa model = call_cdecl(*this, gva::EngGroupGetSetModel, self, {part, j, i});
                if (model != 0 && load32(model + kModelGeometry) != 0)
                    call_cdecl(*this, gva::EngGeometryForAllMaterials, self,
                               {load32(model + kModelGeometry), gva::CollectMaterialTextureNames, arg32(0)});
            }
        }
    }
    const GuestVa dictionary = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
    call_cdecl(*this, gva::EngTexDictForAllTextures, self, {dictionary, gva::DestroyUnlistedTexture, 0});
    call_cdecl(*this, gva::FreeTextureNameList, self);
    frame_leave();
    ret();
}

// (): every node and name copy freed, the list emptied.
GUEST_FUNCTION(FreeTextureNameList, 0x158B48) {
    constexpr GuestVa self = gva::FreeTextureNameList;
    frame_enter();
    for (GuestVa node = load32(kTextureNameList); node != 0;) {
        const GuestVa next = load32(node + kNodeNext);
        call_cdecl(*this, gva::TitleFree, self, {load32(node + kNodeName)});
        call_cdecl(*this, gva::TitleFree, self, {node});
        node = next;
    }
    store32(kTextureNameList, 0);
    frame_leave();
    ret();
}

// (material, group) -> material: its texture, its effect texture (kind 4), and for each member
// record of the group the member's texture and, with the kind-4 effect, its name-and-number
// texture, listed.
GUEST_FUNCTION(CollectMaterialTextureNames, 0x158B97) {
    constexpr GuestVa self = gva::CollectMaterialTextureNames;
    frame_enter();
    record(*this, self, load32(arg32(0)));
    if (call_cdecl(*this, gva::EngEffectGetObjectWord96, self, {arg32(0)}) == kEffectKind4)
        record(*this, self, call_cdecl(*this, gva::EngEffectGetType4Word, self, {arg32(0)}));
    for (uint32_t m = 0; m < call_cdecl(*this, gva::EngGroupGetWord16, self, {arg32(1)}); ++m) {
        const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {arg32(1), m});
        if (member == 0) continue;
        record(*this, self, call_cdecl(*this, gva::EngMaterialGetMemberTexture, self, {arg32(0), member}));
        if (call_cdecl(*this, gva::EngEffectGetObjectWord96, self, {arg32(0)}) == kEffectKind4)
            record(*this, self, call_cdecl(*this, gva::EngMaterialGetMemberTexture2, self, {arg32(0), member}));
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (name) -> a node holding a copy of the name, or 0 (nothing kept) when the heap refuses either.
GUEST_FUNCTION(TextureNameNodeCreate, 0x158D84) {
    constexpr GuestVa self = gva::TextureNameNodeCreate;
    frame_enter();
    uint32_t result = 0;
    const GuestVa node = call_cdecl(*this, gva::TitleAlloc, self, {0, kNodeBytes, 4, kNodeTag, kNodeFile, kNodeLine});
    if (node != 0) {
        const uint32_t length = call_cdecl(*this, gva::CrtStrlen, self, {arg32(0)});
        const GuestVa copy = call_cdecl(*this, gva::TitleAlloc, self, {0, length + 1, 4, kNameTag, kNameFile, kNameLine});
        if (copy == 0) {
            call_cdecl(*this, gva::TitleFree, self, {node});
        } else {
            call_cdecl(*this, gva::CrtStrcpy, self, {copy, arg32(0)});
            store32(node + kNodeName, copy);
            store32(node + kNodeNext, 0);
            result = node;
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (head address, node): the node put in front.
GUEST_FUNCTION(TextureNameListPush, 0x158E20) {
    frame_enter();
    store32(arg32(1) + kNodeNext, load32(arg32(0)));
    store32(arg32(0), arg32(1));
    frame_leave();
    ret();
}

// (name) -> 1 when a node holds exactly the name (letter case counting), else 0.
GUEST_FUNCTION(TextureNameListContains, 0x158E38) {
    constexpr GuestVa self = gva::TextureNameListContains;
    frame_enter();
    uint32_t found = 0;
    for (GuestVa node = load32(kTextureNameList); node != 0; node = load32(node + kNodeNext)) {
        if (call_cdecl(*this, gva::CrtStrcmp, self, {load32(node + kNodeName), arg32(0)}) == 0) {
            found = 1;
            break;
        }
    }
    cpu.eax = found;
    frame_leave();
    ret();
}

// (texture, data) -> texture: destroyed, whatever its count, unless a node holds its name with
// letter case aside.
GUEST_FUNCTION(DestroyUnlistedTexture, 0x158E86) {
    constexpr GuestVa self = gva::DestroyUnlistedTexture;
    frame_enter();
    bool listed = false;
    for (GuestVa node = load32(kTextureNameList); node != 0 && !listed; node = load32(node + kNodeNext))
        listed = call_cdecl(*this, gva::CrtStricmp, self, {arg32(0) + kTextureName, load32(node + kNodeName)}) == 0;
    if (!listed) {
        store32(arg32(0) + kTextureRefs, 1);
        call_cdecl(*this, gva::EngTextureDestroy, self, {arg32(0)});
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
