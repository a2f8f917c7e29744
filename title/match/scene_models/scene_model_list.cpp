// The list of scene models: records made by a caller's id from a row of the table (a clone of the
// row's group, or the row's model file loaded with textures from the props dictionary only),
// each hung under a placement node of its own; destroyed one by one or all together; and the
// setters, which act on the first record of the id. Each call pushes the routine's own entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/model_names.h"
#include "title/match/scene_models/scene_models_names.h"

// Routines of lower families that no header names.
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)     // (parent, child)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)  // (node): detached from its parent
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)    // (node, vector, mode)
GUEST_EXTERN(EngVec3Length, 0x1AFF4C)       // (v) -> st(0) = the length

// Routines of the set-up and the state objects beside this family.
GUEST_EXTERN(SlotObjectLoad, 0x15B629)      // (slot, stream kind, source) -> the slot's dictionary or 0
GUEST_EXTERN(SlotObjectRelease, 0x15B751)   // (slot)
GUEST_EXTERN(LoadStreamObject, 0x16145D)    // (stream kind, source) -> a model group or 0

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)          // (tag, size, tag2, text, text, line) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)           // (block)
GUEST_EXTERN(StoreFirstModel, 0x0A66A5)     // walk callback (model, word) -> 0: the first model stored

using namespace scene_models;

namespace guest {
namespace {
constexpr uint32_t kStreamFile = 2, kAllocLine = 827, kAllocTag2 = 4;
constexpr uint32_t kQuarterTurn = float_arg(-90.0f);
constexpr uint32_t kReplace = 0, kAfter = 2;

// The first record of the id, or 0.
GuestVa find(uint32_t id) {
    GuestVa r = load32(kListHead);
    while (r != 0 && load32(r + kId) != id) r = load32(r + kNext);
    return r;
}
// The root node of a record's group (the record's group is never 0 while it is linked).
GuestVa root_of(GuestVa r) { return load32(load32(r + kGroup) + kGroupRoot); }
}  // namespace
}  // namespace guest

// (id, row, rate, axis, angle, position, turn, clone) -> 1 when a record was made and appended.
// While the group loads, the props dictionary is current and the read callback takes textures
// from it only; both are put back on every path past the allocation. A row outside the table,
// or a clone of a row that is not loaded, is refused before anything is touched.
GUEST_FUNCTION(CreateSceneModel, 0x0A72EB) {
    constexpr GuestVa self = gva::CreateSceneModel;
    frame_enter(0x18);
    const GuestVa rec = cpu.ebp - 4, kept_dict = cpu.ebp - 8, kept_callback = cpu.ebp - 12, result = cpu.ebp - 16,
                  combine = cpu.ebp - 20, root = cpu.ebp - 24;
    const uint32_t r = arg32(1);
    if (r >= kRows || (arg32(7) != 0 && (load32(row(r) + kRowGroup) == 0 || load32(row(r) + kRowModel) == 0))) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(rec, call_cdecl(*this, gva::TitleAlloc, self, {0, kRecordBytes, kAllocTag2, kAllocText, kAllocFile, kAllocLine}));
    if (load32(rec) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const GuestVa m = load32(rec);
    store32(m + kRow, arg32(1));
    store32(m + kId, arg32(0));
    store32(m + kVisible, 1);
    store32(m + kRate, arg32(2));
    store32(m + kCameraMode, 0);
    store32(m + kUnused12, 0);
    store32(m + kUnused16, 0);
    store32(m + kUnused20, 0);
    store32(kept_dict, call_cdecl(*this, gva::EngTexDictGetCurrent, self));
    const uint32_t props = call_cdecl(*this, gva::SlotObjectLoad, self, {kPropsSlot, kStreamFile, kPropsFileForModel});
    if (props != 0) call_cdecl(*this, gva::EngTexDictSetCurrent, self, {props});
    store32(kept_callback, call_cdecl(*this, gva::EngTextureGetReadCallback, self));
    call_cdecl(*this, gva::EngTextureSetReadCallback, self, {gva::FindTextureInCurrentDict});
    store32(m + kClone, arg32(7));
    if (arg32(7) != 0) {
        const GuestVa model = load32(row(r) + kRowModel);
        store32(model + kModelMorphFlags, load32(model + kModelMorphFlags) | kMorphNoDirty);
        store32(m + kGroup, call_cdecl(*this, gva::EngModelGroupClone, self, {load32(row(r) + kRowGroup)}));
        store32(model + kModelMorphFlags, load32(model + kModelMorphFlags) & ~kMorphNoDirty);
    } else {
        store32(m + kGroup, call_cdecl(*this, gva::LoadStreamObject, self, {kStreamFile, load32(row(r) + kRowFile)}));
    }
    store32(result, 0);
    if (load32(m + kGroup) == 0) {
        call_cdecl(*this, gva::TitleFree, self, {m});
    } else {
        store32(m + kFirstModel, 0);
        call_cdecl(*this, gva::EngModelGroupForAllModels, self, {load32(m + kGroup), gva::StoreFirstModel, m + kFirstModel});
        if (arg32(7) == 0)
            call_cdecl(*this, gva::EngModelGroupForAllModels, self, {load32(m + kGroup), gva::SetupModelMorphLoop, 0});
        store32(m + kNode, call_cdecl(*this, gva::EngNodeCreate, self));
        if (load32(m + kNode) != 0) store32(root, root_of(m));
        if (load32(m + kNode) == 0) {
            call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(m + kGroup)});
            call_cdecl(*this, gva::TitleFree, self, {m});
        } else if (load32(root) == 0) {
            // A group without a root node is refused.
            call_cdecl(*this, gva::EngNodeDestroy, self, {load32(m + kNode)});
            call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(m + kGroup)});
            call_cdecl(*this, gva::TitleFree, self, {m});
        } else {
            call_cdecl(*this, gva::EngNodeAddChild, self, {load32(m + kNode), load32(root)});
            call_cdecl(*this, gva::EngNodeTranslate, self, {load32(m + kNode), arg32(5), kReplace});
            store32(combine, kReplace);
            call_cdecl(*this, gva::EngVec3Length, self, {arg32(3)});
            if (fcomp(K(kZero)) != kEqual) {
                call_cdecl(*this, gva::EngNodeRotate, self, {load32(root), arg32(3), arg32(4), kReplace});
                store32(combine, kAfter);
            }
            // The turn is about the root's own x axis, as the rotation left it.
            if (arg32(6) != 0)
                call_cdecl(*this, gva::EngNodeRotate, self, {load32(root), load32(root) + 16, kQuarterTurn, load32(combine)});
            if (arg32(7) != 0) store32(row(r) + kRowClones, load32(row(r) + kRowClones) + 1);
            store32(m + kNext, 0);
            if (load32(kListHead) == 0) {
                store32(kListHead, m);
            } else {
                GuestVa last = load32(kListHead);
                while (load32(last + kNext) != 0) last = load32(last + kNext);
                store32(last + kNext, m);
            }
            store32(result, 1);
        }
    }
    call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(kept_dict)});
    call_cdecl(*this, gva::EngTextureSetReadCallback, self, {load32(kept_callback)});
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// The read callback while a scene model loads: (name, mask name) -> the current dictionary's
// texture of the name, or 0; the mask name is not used.
GUEST_FUNCTION(FindTextureInCurrentDict, 0x0A7635) {
    constexpr GuestVa self = gva::FindTextureInCurrentDict;
    frame_enter();
    const uint32_t dict = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
    cpu.eax = call_cdecl(*this, gva::EngTexDictFindTexture, self, {dict, arg32(0)});
    frame_leave();
    ret();
}

// (id) -> 1 when the first record of the id was unlinked, its clone uncounted, its group (taken
// off the placement node first) and node destroyed and the record freed; else 0.
GUEST_FUNCTION(DestroySceneModel, 0x0A79D4) {
    constexpr GuestVa self = gva::DestroySceneModel;
    frame_enter(4);
    const GuestVa rec = cpu.ebp - 4;
    GuestVa prev = 0, r = load32(kListHead);
    while (r != 0 && load32(r + kId) != arg32(0)) prev = r, r = load32(r + kNext);
    if (r == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(rec, r);
    store32(prev != 0 ? prev + kNext : kListHead, load32(r + kNext));
    if (load32(r + kClone) != 0) {
        const GuestVa entry = row(load32(r + kRow));
        store32(entry + kRowClones, load32(entry + kRowClones) - 1);
    }
    if (load32(load32(rec) + kGroup) != 0) {
        const GuestVa root = root_of(load32(rec));
        if (root != 0 && load32(load32(rec) + kNode) != 0) call_cdecl(*this, gva::EngNodeRemoveChild, self, {root});
        call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(load32(rec) + kGroup)});
    }
    if (load32(load32(rec) + kNode) != 0) call_cdecl(*this, gva::EngNodeDestroy, self, {load32(load32(rec) + kNode)});
    call_cdecl(*this, gva::TitleFree, self, {load32(rec)});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (): every record destroyed from the head; with the list empty and no table row loaded, the
// team texture cache (slot 7) and then the props dictionary (slot 19) released.
GUEST_FUNCTION(DestroyAllSceneModels, 0x0A7ADA) {
    constexpr GuestVa self = gva::DestroyAllSceneModels;
    frame_enter();
    while (load32(kListHead) != 0)
        if (call_cdecl(*this, gva::DestroySceneModel, self, {load32(load32(kListHead) + kId)}) == 0) break;
    if (load32(kListHead) == 0) {
        uint32_t r = 0;
        while (r < kRows && load32(row(r) + kRowGroup) == 0) ++r;
        if (r == kRows) {
            call_cdecl(*this, gva::SlotObjectRelease, self, {kCacheSlot});
            call_cdecl(*this, gva::SlotObjectRelease, self, {kPropsSlot});
        }
    }
    frame_leave();
    ret();
}

// (id, position): the placement node becomes the pure translation by the vector.
GUEST_FUNCTION(SetSceneModelPosition, 0x0A7B70) {
    frame_enter();
    const GuestVa r = guest::find(arg32(0));
    if (r != 0) call_cdecl(*this, gva::EngNodeTranslate, gva::SetSceneModelPosition, {load32(r + kNode), arg32(1), kReplace});
    frame_leave();
    ret();
}

// (id, mode): the camera mode.
GUEST_FUNCTION(SetSceneModelWord24, 0x0A7BB5) {
    frame_enter();
    const GuestVa r = guest::find(arg32(0));
    if (r != 0) store32(r + kCameraMode, arg32(1));
    frame_leave();
    ret();
}

// (id, axis, angle): the root's modelling matrix replaced by the rotation.
GUEST_FUNCTION(SetSceneModelRotation, 0x0A7BEE) {
    frame_enter();
    const GuestVa r = guest::find(arg32(0));
    if (r != 0 && guest::root_of(r) != 0)
        call_cdecl(*this, gva::EngNodeRotate, gva::SetSceneModelRotation, {guest::root_of(r), arg32(1), arg32(2), kReplace});
    frame_leave();
    ret();
}

// (id, axis, angle, combine mode): the rotation combined with the root's modelling matrix.
GUEST_FUNCTION(RotateSceneModel, 0x0A7C48) {
    frame_enter();
    const GuestVa r = guest::find(arg32(0));
    if (r != 0 && guest::root_of(r) != 0)
        call_cdecl(*this, gva::EngNodeRotate, gva::RotateSceneModel, {guest::root_of(r), arg32(1), arg32(2), arg32(3)});
    frame_leave();
    ret();
}

// (id, value): drawn while non-zero.
GUEST_FUNCTION(SetSceneModelVisible, 0x0A7CA4) {
    frame_enter();
    const GuestVa r = guest::find(arg32(0));
    if (r != 0) store32(r + kVisible, arg32(1));
    frame_leave();
    ret();
}

// (id, texture): the texture on every material of the group that has none or a flag texture.
GUEST_FUNCTION(SetSceneModelFlagTexture, 0x0A7CDD) {
    constexpr GuestVa self = gva::SetSceneModelFlagTexture;
    frame_enter();
    const uint32_t group = call_cdecl(*this, gva::GetSceneModelGroup, self, {arg32(0)});
    if (group != 0) call_cdecl(*this, gva::EngModelGroupForAllModels, self, {group, gva::SetModelFlagTexture, arg32(1)});
    frame_leave();
    ret();
}

// (id) -> the record's model group, or 0.
GUEST_FUNCTION(GetSceneModelGroup, 0x0A7D0F) {
    frame_enter();
    const GuestVa r = guest::find(arg32(0));
    cpu.eax = r != 0 ? load32(r + kGroup) : 0;
    frame_leave();
    ret();
}
