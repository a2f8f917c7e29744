// The sides' layer models. Each owner of a layer part takes the lowest layer record of the side's
// group no member uses and loads every entry of its part into it: the entry is read from the team's
// pack in memory, or else from the common pack's slot, as a carrier model group whose first model
// the engine copies into the layer record; the carrier goes at once. While a model reads, a
// texture its dictionary lacks is made by name in the current dictionary (the side's), pinned at
// 4096 references; layer 2's textures are shared by the last character of the name asked for.
// The first skeleton met gives the side its template. The first failure ends the load. Each call
// pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/setup/side_names.h"
#include "title/setup/skeleton_steps.h"

// A routine of a family beside this one.
GUEST_EXTERN(LoadStreamObject, 0x16145D)       // (stream kind, data) -> model group or 0
// The later entries of the one texture read callback.
GUEST_EXTERN(SideTextureReadCallback1, 0x1569E5)
GUEST_EXTERN(SideTextureReadCallback3, 0x156B0B)

// Routines of families above this one.
GUEST_EXTERN(PackFindEntry, 0x074B3B)          // (pack, name, descriptor) -> 1 when found
GUEST_EXTERN(PackLoadEntry, 0x074201)          // (slot, name, size address) -> the entry's bytes or 0
GUEST_EXTERN(PackUnloadData, 0x0745D9)         // (slot, bytes): the loaded entry freed
GUEST_EXTERN(SideStoreFirstModel, 0x15680D)    // the side set-up's own copy of StoreFirstModel

namespace guest {
namespace {
using namespace side;

constexpr uint32_t kMemoryStream = 3, kModelGeometry = 24, kGeometryFlags = 8;
constexpr uint32_t kTextureRefs = 80, kPinned = 0x1000, kUsedSlots = 54, kNone = 0xFFFFFFFF;
// The engine's string functions: copy, append and length.
constexpr GuestVa kStringCopySlot = 0x3F3218, kStringAppendSlot = 0x3F3220, kStringLengthSlot = 0x3F323C;
// A layer-1 entry of this name is skipped; a name set whose first name is this one loads nothing;
// the prefix of the layer-2 textures.
constexpr GuestVa kSkippedLayer1Name = 0x2FBBBC, kEmptyNameSet = 0x2FBBC8, kLayer2Prefix = 0x2FBBB4;

// The texture of `name` in the dictionary, or a new surfaceless one of that name added to it and
// pinned; 0 when it cannot be made.
uint32_t find_or_create(Routine& rt, GuestVa self, GuestVa dictionary, GuestVa name) {
    GuestVa texture = call_cdecl(rt, gva::EngTexDictFindTexture, self, {dictionary, name});
    if (texture == 0) {
        texture = call_cdecl(rt, gva::EngTextureCreate, self, {0});
        if (texture != 0) {
            call_cdecl(rt, gva::EngTextureSetName, self, {texture, name});
            store32(texture + kTextureRefs, kPinned);
            call_cdecl(rt, gva::EngTexDictAddTexture, self, {dictionary, texture});
        }
    }
    return texture;
}
}  // namespace
}  // namespace guest

// (pack, slot, side record, group, variant, mode) -> 1 when every owner's entries loaded (1 too for
// a group without its layer records). Layer-0 owners by member, then layer-1, then layer-2 owners
// take their records in turn; a member's layer index is stored also when its load failed. An index
// the group has no record for fails the member's load, which then keeps no index.
GUEST_FUNCTION(LoadSideLayers, 0x156126) {
    constexpr GuestVa self = gva::LoadSideLayers;
    frame_enter();
    bool failed = false;
    const GuestVa part = call_cdecl(*this, gva::EngGroupGetPart96, self, {arg32(3)});
    if (part == 0) {
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    // One layer over the owners: `entry` (member entry, k) loads entry k and answers false on a
    // failure; it is called for k = 0 .. entries - 1 until one fails.
    const auto layer_pass = [&](uint32_t key, uint32_t index_word, uint32_t entries, auto entry) {
        for (uint32_t i = 0; i < kMembers && !failed; ++i) {
            const GuestVa m = member_at(arg32(2), i);
            if (load32(m + kPending) == 0 || load32(m + kDone) != 0 || load32(m + key) == 0) continue;
            uint32_t layer = call_cdecl(*this, gva::FindFreeLayerIndex, self, {arg32(2), arg32(3)});
            if (layer >= call_cdecl(*this, gva::ObjGetField8, self, {part})) {
                failed = true;
                layer = kNone;
            } else {
                for (uint32_t k = 0; k < entries; ++k) {
                    if (!entry(m, k, layer)) {
                        failed = true;
                        break;
                    }
                }
            }
            store32(m + index_word, layer);
        }
    };
    const auto load = [&](GuestVa name, uint32_t kind, uint32_t index, uint32_t layer, uint32_t callback) {
        return call_cdecl(*this, gva::LoadSideLayerModel, self,
                          {arg32(0), arg32(1), arg32(2), part, name, kind, index, layer, callback, 0}) != 0;
    };
    layer_pass(kKey0, kLayer0, 5, [&](GuestVa m, uint32_t k, uint32_t layer) {
        const GuestVa e = load32(m + kEntries0 + 4 * k);
        return e != 0 && load(load32(e + 12), load32(e + 16), load32(e + 20), layer, 0);
    });
    if (!failed)
        layer_pass(kKey1, kLayer1, 4, [&](GuestVa m, uint32_t k, uint32_t layer) {
            const GuestVa e = load32(m + kEntries1 + 4 * k);
            if (e == 0) return false;
            if (call_cdecl(*this, gva::CrtStricmp, self, {load32(e + 8), kSkippedLayer1Name}) == 0) return true;
            return load(load32(e + 8), load32(e + 12), load32(e + 16), layer, 1);
        });
    if (!failed)
        layer_pass(kKey2, kLayer2, 4, [&](GuestVa m, uint32_t k, uint32_t layer) {
            const GuestVa names = load32(m + kNameSet);
            if (names == 0) return false;
            if (call_cdecl(*this, gva::CrtStricmp, self, {load32(names), kEmptyNameSet}) == 0) return true;
            return load(load32(names + 4 * k), 2, k, layer, 2);
        });
    cpu.eax = failed ? 0 : 1;
    frame_leave();
    ret();
}

// (side record, group) -> the lowest layer index 0..53 that no member's three indexes use, -1
// when all are used. Every member counts, done ones too; indexes not below the group's record
// count (or 54) are not counted.
GUEST_FUNCTION(FindFreeLayerIndex, 0x1564E2) {
    constexpr GuestVa self = gva::FindFreeLayerIndex;
    frame_enter(4 * kUsedSlots);
    const GuestVa used = cpu.ebp - 4 * kUsedSlots;
    uint32_t result = kNone;
    const GuestVa part = call_cdecl(*this, gva::EngGroupGetPart96, self, {arg32(1)});
    if (part != 0) {
        for (uint32_t c = 0; c < kUsedSlots; ++c) store32(used + 4 * c, kNone);
        const uint32_t n = call_cdecl(*this, gva::ObjGetField8, self, {part});
        for (uint32_t i = 0; i < kMembers; ++i) {
            for (const uint32_t word : {kLayer0, kLayer1, kLayer2}) {
                const uint32_t v = load32(member_at(arg32(0), i) + word);
                if (v != kNone && v < n && v < kUsedSlots) store32(used + 4 * v, v);
            }
        }
        for (uint32_t c = 0; c < kUsedSlots; ++c) {
            if (load32(used + 4 * c) == kNone) {
                result = c;
                break;
            }
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (pack, slot, side record, store, name, kind, entry index, layer, callback kind, geometry flag)
// -> 1 when the entry's first model was installed and the side has its skeleton template. The read
// callback of the kind is in force during the read and the previous one put back on every path;
// the carrier is destroyed whenever it was read, and bytes loaded from the slot are freed.
GUEST_FUNCTION(LoadSideLayerModel, 0x156698) {
    constexpr GuestVa self = gva::LoadSideLayerModel;
    frame_enter(16);
    const GuestVa descriptor = cpu.ebp - 8, first = cpu.ebp - 12;
    uint32_t result = 0;
    GuestVa carrier = 0;
    store32(first, 0);
    const uint32_t saved = call_cdecl(*this, gva::EngTextureGetReadCallback, self);
    const uint32_t kind = arg32(8);
    const GuestVa callback = kind == 0   ? gva::SideTextureReadCallback0
                             : kind == 1 ? gva::SideTextureReadCallback1
                             : kind == 2 ? gva::SideTextureReadCallback2
                                         : gva::SideTextureReadCallback3;
    call_cdecl(*this, gva::EngTextureSetReadCallback, self, {callback});
    if (arg32(4) != 0) {
        if (arg32(0) != 0) {
            if (call_cdecl(*this, gva::PackFindEntry, self, {arg32(0), arg32(4), descriptor}) != 0)
                carrier = call_cdecl(*this, gva::LoadStreamObject, self, {kMemoryStream, descriptor});
        } else if (arg32(1) != 0) {
            const GuestVa data = call_cdecl(*this, gva::PackLoadEntry, self, {arg32(1), arg32(4), descriptor + 4});
            if (data != 0) {
                store32(descriptor, data);
                carrier = call_cdecl(*this, gva::LoadStreamObject, self, {kMemoryStream, descriptor});
                call_cdecl(*this, gva::PackUnloadData, self, {arg32(1), data});
            }
        }
        if (carrier != 0) {
            call_cdecl(*this, gva::EngModelGroupForAllModels, self, {carrier, gva::SideStoreFirstModel, first});
            if (load32(first) != 0) {
                if (arg32(9) != 0) call_cdecl(*this, gva::ClearGeometryFlagBit0, self, {load32(first)});
                if (call_cdecl(*this, gva::EngGroupBuildModel, self, {arg32(3), load32(first), arg32(5), arg32(6), arg32(7)}) != 0)
                    result = call_cdecl(*this, gva::EnsureSideSkeleton, self, {arg32(2), carrier});
            }
            call_cdecl(*this, gva::EngModelGroupDestroy, self, {carrier});
        }
    }
    call_cdecl(*this, gva::EngTextureSetReadCallback, self, {saved});
    cpu.eax = result;
    frame_leave();
    ret();
}

// (side record, model group) -> 1 when the side's template exists afterwards: copied from the
// first skeleton found while there is none.
GUEST_FUNCTION(EnsureSideSkeleton, 0x156825) {
    frame_enter();
    cpu.eax = setup_steps::ensure_skeleton_template(*this, gva::EnsureSideSkeleton, arg32(0) + kSkeletonTemplate, arg32(1),
                                                    gva::SideFindSkeletonNode);
    frame_leave();
    ret();
}

// (model group) -> its node when that carries a skeleton, else the first one down the chain of
// first children; 0 for none.
GUEST_FUNCTION(SideFindSkeletonNode, 0x156891) {
    frame_enter(4);
    cpu.eax = setup_steps::find_skeleton_node(*this, gva::SideFindSkeletonNode, arg32(0), cpu.ebp - 4,
                                              gva::SideFindSkeletonNodeCallback);
    frame_leave();
    ret();
}

// (child, result word) -> 0, which ends the walk after the first child.
GUEST_FUNCTION(SideFindSkeletonNodeCallback, 0x1568E7) {
    frame_enter();
    setup_steps::skeleton_node_step(*this, gva::SideFindSkeletonNodeCallback, arg32(0), arg32(1),
                                    gva::SideFindSkeletonNodeCallback);
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (model): bit 0 of its geometry's format word cleared under a lock.
GUEST_FUNCTION(ClearGeometryFlagBit0, 0x156932) {
    constexpr GuestVa self = gva::ClearGeometryFlagBit0;
    frame_enter();
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    if (geometry != 0) {
        const uint32_t w = load32(geometry + kGeometryFlags);
        call_cdecl(*this, gva::EngGeometryLock, self, {geometry, 1});
        store32(geometry + kGeometryFlags, w & ~1u);
        call_cdecl(*this, gva::EngGeometryUnlock, self, {geometry});
    }
    frame_leave();
    ret();
}

// (name, mask name) -> the texture of the name in the current dictionary, or a new one made there.
GUEST_FUNCTION(SideTextureReadCallback0, 0x15697A, 0x1569E5, 0x156B0B) {
    frame_enter();
    constexpr GuestVa self = gva::SideTextureReadCallback0;
    const GuestVa dictionary = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
    cpu.eax = find_or_create(*this, self, dictionary, arg32(0));
    frame_leave();
    ret();
}

// (name, mask name) -> as the other callback, for the prefix of layer 2's textures followed by the
// name's last character (the empty name as it is).
GUEST_FUNCTION(SideTextureReadCallback2, 0x156A50) {
    constexpr GuestVa self = gva::SideTextureReadCallback2;
    frame_enter(32);
    const GuestVa buffer = cpu.ebp - 32;
    const GuestVa dictionary = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
    const uint32_t n = call_cdecl_indirect(*this, load32(kStringLengthSlot), self, {arg32(0)});
    if (n != 0) {
        call_cdecl_indirect(*this, load32(kStringCopySlot), self, {buffer, kLayer2Prefix});
        call_cdecl_indirect(*this, load32(kStringAppendSlot), self, {buffer, arg32(0) + n - 1});
    } else {
        call_cdecl_indirect(*this, load32(kStringCopySlot), self, {buffer, arg32(0)});
    }
    cpu.eax = find_or_create(*this, self, dictionary, buffer);
    frame_leave();
    ret();
}
