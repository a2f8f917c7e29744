// The sides' kit bound per member. The layer models several members share were read with
// placeholder textures; for each pending member every material of its three layers is looked at
// by its placeholder's name, and a name the layer knows stands for one of the member's own
// textures (its style's, its look's, or its name-and-number texture), found in the current
// dictionary and hung on the material for that member. Every texture touched is pinned (4096
// references) so that the reference drops after the load keep it; a material that gets no member
// texture loses its own. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/side_names.h"

namespace guest {
namespace {
using namespace side;

constexpr uint32_t kTextureName = 0x10, kTextureRefs = 0x50, kTexAddressU = 0x58, kTexAddressV = 0x5C;
constexpr uint32_t kPinned = 0x1000, kModelGeometry = 0x18, kEffectKind4 = 4, kAddressing = 3;
// The material context: side, member index, member entry, the group's member record.
constexpr uint32_t kCtxSide = 0, kCtxIndex = 4, kCtxEntry = 8, kCtxMember = 12, kCtxBytes = 16;
// The layer index of a layer whose load failed.
constexpr uint32_t kNoLayer = 0xFFFFFFFF;
// The engine's string functions: formatting, the case-insensitive compare and the length.
constexpr GuestVa kStringFormatSlot = 0x3F3210, kStringCompareSlot = 0x3F3238, kStringLengthSlot = 0x3F323C;
// Layer 0's four names (for texture names A, D, B and C), layer 1's two (A and D), and the format
// of the members' name-and-number textures.
constexpr GuestVa kLayer0NameA = 0x2FBBF0, kLayer0NameD = 0x2FBC04, kLayer0NameB = 0x2FBC0C, kLayer0NameC = 0x2FBC18,
                  kLayer1NameA = 0x2FBC20, kLayer1NameD = 0x2FBC28, kNameNumberFormat = 0x2FBBF8;

// One callback's frame over (material, context): `test` runs on the material's texture, which is
// pinned afterwards, and answers whether a member texture was hung on the material; a material
// left without one loses its texture.
template <typename Test>
void bind_material(Routine& rt, GuestVa self, Test test) {
    bool attached = false;
    const GuestVa t0 = load32(arg32(0));
    if (t0 != 0) {
        attached = test(t0);
        store32(t0 + kTextureRefs, kPinned);
    }
    if (!attached) call_cdecl(rt, gva::EngMaterialSetTexture, self, {arg32(0), 0});
    cpu.eax = arg32(0);
}

// The texture named at `name` in the current dictionary hung on the material for the context's
// member and pinned: true when the engine took it.
bool attach(Routine& rt, GuestVa self, GuestVa name) {
    const GuestVa dictionary = call_cdecl(rt, gva::EngTexDictGetCurrent, self);
    const GuestVa t = call_cdecl(rt, gva::EngTexDictFindTexture, self, {dictionary, name});
    if (t == 0 || call_cdecl(rt, gva::EngMaterialSetMemberTexture, self, {arg32(0), load32(arg32(1) + kCtxMember), t}) == 0)
        return false;
    store32(t + kTextureRefs, kPinned);
    return true;
}

bool same_name(Routine& rt, GuestVa self, GuestVa a, GuestVa b) {
    return call_cdecl_indirect(rt, load32(kStringCompareSlot), self, {a, b}) == 0;
}
}  // namespace
}  // namespace guest

// (side record, group, side) -> 0: for each pending member, the materials of its layer-0 entries
// 0..4, then its layer-1 and layer-2 entries 0..3, walked with the layer's callback. A member
// without a key in a layer uses its owner's layer record there. A layer index of -1 (a layer whose
// load failed) names no record and is passed over: the title asked the group for the models
// before its record array and bound the materials of whatever words it found there.
GUEST_FUNCTION(AttachSideMemberTextures, 0x158243) {
    constexpr GuestVa self = gva::AttachSideMemberTextures;
    frame_enter(kCtxBytes);
    const GuestVa ctx = cpu.ebp - kCtxBytes;
    const GuestVa part = call_cdecl(*this, gva::EngGroupGetPart96, self, {arg32(1)});
    if (part != 0) {
        for (uint32_t k = 0; k < kMembers; ++k) {
            const GuestVa m = member_at(arg32(0), k);
            if (load32(m + kPending) == 0 || load32(m + kDone) != 0) continue;
            const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {arg32(1), k});
            const auto pass = [&](uint32_t key, uint32_t owner, uint32_t index_word, uint32_t entries, GuestVa callback) {
                for (uint32_t j = 0; j < entries; ++j) {
                    const uint32_t i = load32(m + key) != 0 ? load32(m + index_word)
                                                            : load32(member_at(arg32(0), load32(m + owner)) + index_word);
                    if (i == kNoLayer) continue;
                    const GuestVa model = call_cdecl(*this, gva::EngGroupGetSetModel, self, {part, j, i});
                    if (model == 0 || load32(model + kModelGeometry) == 0) continue;
                    store32(ctx + kCtxSide, arg32(2));
                    store32(ctx + kCtxIndex, k);
                    store32(ctx + kCtxEntry, m);
                    store32(ctx + kCtxMember, member);
                    call_cdecl(*this, gva::EngGeometryForAllMaterials, self, {load32(model + kModelGeometry), callback, ctx});
                }
            };
            pass(kKey0, kOwner0, kLayer0, 5, gva::BindMemberLayer0Material);
            pass(kKey1, kOwner1, kLayer1, 4, gva::BindMemberLayer1Material);
            pass(kKey2, kOwner2, kLayer2, 4, gva::BindMemberLayer2Material);
        }
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (material, context) -> material: the first of four names decides: texture A (and, on a material
// whose effect is of kind 4, the member's name-and-number texture as its effect texture and in its
// slot counted from the end), D, B or C.
GUEST_FUNCTION(BindMemberLayer0Material, 0x158524) {
    constexpr GuestVa self = gva::BindMemberLayer0Material;
    frame_enter(36);
    const GuestVa buffer = cpu.ebp - 36;
    bind_material(*this, self, [&](GuestVa t0) {
        const GuestVa name = t0 + kTextureName, entry = load32(arg32(1) + kCtxEntry);
        if (same_name(*this, self, name, kLayer0NameA)) {
            bool attached = attach(*this, self, load32(entry + kNameA));
            if (call_cdecl(*this, gva::EngEffectGetObjectWord96, self, {arg32(0)}) == kEffectKind4) {
                call_cdecl_indirect(*this, load32(kStringFormatSlot), self,
                                    {buffer, kNameNumberFormat, load32(arg32(1) + kCtxSide), load32(arg32(1) + kCtxIndex)});
                const GuestVa dictionary = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
                const GuestVa t2 = call_cdecl(*this, gva::EngTexDictFindTexture, self, {dictionary, buffer});
                if (t2 != 0) {
                    store32(t2 + kTexAddressU, kAddressing);
                    store32(t2 + kTexAddressV, kAddressing);
                    call_cdecl(*this, gva::EngEffectSetKind4, self, {arg32(0), t2, 5, 6});
                    if (call_cdecl(*this, gva::EngMaterialSetMemberTexture2, self,
                                   {arg32(0), load32(arg32(1) + kCtxMember), t2}) != 0) {
                        store32(t2 + kTextureRefs, kPinned);
                        attached = true;
                    }
                }
            }
            return attached;
        }
        if (same_name(*this, self, name, kLayer0NameD)) return attach(*this, self, load32(entry + kNameD));
        if (same_name(*this, self, name, kLayer0NameB)) return attach(*this, self, load32(entry + kNameB));
        if (same_name(*this, self, name, kLayer0NameC)) return attach(*this, self, load32(entry + kNameC));
        return false;
    });
    frame_leave();
    ret();
}

// (material, context) -> material: two names, both tested, for textures A and D.
GUEST_FUNCTION(BindMemberLayer1Material, 0x1587E8) {
    constexpr GuestVa self = gva::BindMemberLayer1Material;
    frame_enter();
    bind_material(*this, self, [&](GuestVa t0) {
        const GuestVa entry = load32(arg32(1) + kCtxEntry);
        bool attached = false;
        if (same_name(*this, self, t0 + kTextureName, kLayer1NameA) && attach(*this, self, load32(entry + kNameA))) attached = true;
        if (same_name(*this, self, t0 + kTextureName, kLayer1NameD) && attach(*this, self, load32(entry + kNameD))) attached = true;
        return attached;
    });
    frame_leave();
    ret();
}

// (material, context) -> material: the last letter of the placeholder's name, a-d or A-D, picks
// one of the look's four texture names (any other character the first); an empty name, a name
// word of 0 or a member without look takes the placeholder's own name.
GUEST_FUNCTION(BindMemberLayer2Material, 0x15891B) {
    constexpr GuestVa self = gva::BindMemberLayer2Material;
    frame_enter();
    bind_material(*this, self, [&](GuestVa t0) {
        const GuestVa own = t0 + kTextureName, look = load32(load32(arg32(1) + kCtxEntry) + kLook);
        GuestVa name = 0;
        const uint32_t n = call_cdecl_indirect(*this, load32(kStringLengthSlot), self, {own});
        if (n != 0 && look != 0) {
            const int8_t c = static_cast<int8_t>(load8(own + n - 1));
            uint32_t word = 2;
            if (c >= 0x61 && c <= 0x64) word = static_cast<uint32_t>(c - 0x61 + 2);
            else if (c >= 0x41 && c <= 0x44) word = static_cast<uint32_t>(c - 0x41 + 2);
            name = load32(look + 4 * word);
        }
        if (name == 0) name = own;
        return attach(*this, self, name);
    });
    frame_leave();
    ret();
}
