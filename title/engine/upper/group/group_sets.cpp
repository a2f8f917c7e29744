// The group's model sets: copies of the title's models in seven slots per set (five detail
// levels, two for the shadow passes), each bound to the render mode of its set's kind, and the
// group's own texture dictionary.
//
// Kind-1 copies own a node that carries the source node's skeleton id; kind-2 copies get the
// member's node only while they are drawn.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/skeleton/eng_skeleton.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/model_names.h"

namespace guest::group {
using namespace eng_group;

GuestVa mode_entry(GuestVa index_static) {
    const int32_t index = static_cast<int32_t>(load32(index_static));
    return index < 0 ? 0 : kRenderModes + kRenderModeSize * static_cast<uint32_t>(index);
}

namespace {
GuestVa store_set(GuestVa store, uint32_t set) { return load32(store + kStoreSets) + kSetSize * set; }

void release_slot(Routine& rt, GuestVa set, uint32_t slot, GuestVa self) {
    const GuestVa model = load32(set + 4 * slot);
    if (model == 0) return;
    if (load32(set + kSetKind) == 1) {
        const GuestVa node = load32(model + kModelNode);
        call_cdecl(rt, gva::EngModelSetNode, self, {model, 0});
        call_cdecl(rt, gva::EngNodeDestroy, self, {node});
    }
    call_cdecl(rt, gva::EngModelDestroy, self, {model});
    store32(set + 4 * slot, 0);
}

void clear_set(Routine& rt, GuestVa set, GuestVa self) {
    for (uint32_t slot = 0; slot < kSetSlots; ++slot) release_slot(rt, set, slot, self);
    store32(set + kSetKind, 0);
}

// The copy's own node for a kind-1 set, carrying the source node's skeleton id. Answers false,
// having destroyed the copy, when no node can be made.
bool give_node(Routine& rt, GuestVa model, GuestVa source, GuestVa self) {
    const int32_t id = EngObjectGetSkeletonId(load32(source + kModelNode));
    rt.call(gva::EngNodeCreate, self);
    const GuestVa node = cpu.eax;
    if (node == 0) return false;
    EngObjectSetSkeletonId(node, id);
    call_cdecl(rt, gva::EngModelSetNode, self, {model, node});
    return true;
}

void build_model(Routine& rt, GuestVa store, GuestVa source, uint32_t kind, uint32_t slot, uint32_t set_index,
                 GuestVa self) {
    const GuestVa set = store_set(store, set_index);
    release_slot(rt, set, slot, self);
    if (source == 0) return;
    const GuestVa model = call_cdecl(rt, gva::EngModelClone, self, {source});
    // A copy that could not be made leaves the slot empty.
    if (model == 0) return;
    store32(model + kModelRender, 0);
    store32(set + 4 * slot, model);
    store32(set + kSetKind, kind);
    if (kind == 1) {
        if (!give_node(rt, model, source, self)) {
            call_cdecl(rt, gva::EngModelDestroy, self, {model});
            store32(set + 4 * slot, 0);
            return;
        }
        call_cdecl(rt, gva::EngGroupModelSetWorldMode, self, {model});
    } else if (kind == 2) {
        call_cdecl(rt, gva::EngGroupModelSetLitMode, self, {model});
    }
    if (slot >= kFirstExtraSlot) {
        call_cdecl(rt, gva::EngGroupBindExtraMode, self, {model, kind, 0});
    } else if (call_cdecl(rt, gva::EngModelHasEffectMaterial, self, {model}) == 1) {
        call_cdecl(rt, gva::EngGroupModelSetKindMode, self, {model, kind});
    }
}
}  // namespace
}  // namespace guest::group

// (store, source or 0, kind, slot, set) -> store: the slot's old copy (and a kind-1 copy's node)
// goes first; a source of 0 only empties the slot.
GUEST_FUNCTION(EngGroupBuildModel, 0x172AF6) {
    group::build_model(*this, stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3), stack_arg32(4),
                       gva::EngGroupBuildModel);
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngGroupBuildModelSlot0, 0xFE12411C) {
    group::build_model(*this, stack_arg32(0), stack_arg32(1), stack_arg32(2), 0, stack_arg32(3),
                       gva::EngGroupBuildModelSlot0);
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngGroupGetSetModel, 0x172C1B) {
    cpu.eax = load32(group::store_set(stack_arg32(0), stack_arg32(2)) + 4 * stack_arg32(1));
    ret();
}
GUEST_FUNCTION(EngGroupGetSetModel0, 0xFE124120) {
    cpu.eax = load32(group::store_set(stack_arg32(0), stack_arg32(1)));
    ret();
}

GUEST_FUNCTION(EngGroupModelSetCount, 0xFE124124) {
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < eng_group::kSetSlots; ++slot)
        if (load32(stack_arg32(0) + 4 * slot) != 0) ++count;
    cpu.eax = count;
    ret();
}

GUEST_FUNCTION(EngGroupModelSetReleaseSlot, 0xFE124128) {
    group::release_slot(*this, stack_arg32(0), stack_arg32(1), gva::EngGroupModelSetReleaseSlot);
    cpu.eax = stack_arg32(0);
    ret();
}

// (set) -> set: every slot released and the kind reset; the counts stay.
GUEST_FUNCTION(EngGroupModelSetClear, 0xFE12412C) {
    group::clear_set(*this, stack_arg32(0), gva::EngGroupModelSetClear);
    cpu.eax = stack_arg32(0);
    ret();
}

// (store): every set cleared, then the group's dictionary destroyed with its textures (the word
// keeps its value; the group goes with it).
GUEST_FUNCTION(EngGroupModelStoreClear, 0xFE12410C) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupModelStoreClear;
    const GuestVa store = stack_arg32(0);
    for (uint32_t i = 0; i < load32(store + kStoreSetCount); ++i) group::clear_set(*this, group::store_set(store, i), self);
    if (load32(store + kStoreDictionary) != 0) call_cdecl(*this, gva::EngTexDictDestroy, self, {load32(store + kStoreDictionary)});
    ret();
}

// (model, kind, variant) -> model, bound to a shadow pass's mode: kind 2 lit-and-shadow (variant
// not 0) or shadow only, kind 1 with variant 0 node shadow, anything else none.
GUEST_FUNCTION(EngGroupBindExtraMode, 0xFE124130) {
    using namespace eng_group;
    const uint32_t kind = stack_arg32(1), variant = stack_arg32(2);
    GuestVa entry = 0;
    if (kind == 2) entry = group::mode_entry(variant != 0 ? kLitShadowModeIndex : kShadowOnlyModeIndex);
    else if (kind == 1 && variant == 0) entry = group::mode_entry(kNodeShadowModeIndex);
    store32(stack_arg32(0) + kModelMode, entry);
    cpu.eax = stack_arg32(0);
    ret();
}

// (store, source dictionary) -> store: every texture of the source moves into the group's own
// dictionary, made on first use; the texture bindings become stale.
GUEST_FUNCTION(EngGroupAddTextures, 0xFE124134) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupAddTextures;
    const GuestVa store = stack_arg32(0);
    if (load32(store + kStoreDictionary) == 0) {
        call(gva::EngTexDictCreate, self);
        store32(store + kStoreDictionary, cpu.eax);
    }
    // Without a dictionary (creation failed) the source keeps its textures.
    if (load32(store + kStoreDictionary) != 0) {
        call_cdecl(*this, gva::EngTexDictForAllTextures, self, {stack_arg32(1), gva::EngGroupAddTextureCallback, load32(store + kStoreDictionary)});
        group::set_current(*this, load32(store + kStoreGroup), 0, kSelectBindings, 0, self);
    }
    cpu.eax = store;
    ret();
}

GUEST_FUNCTION(EngGroupAddTextureCallback, 0xFE124138) {
    call_cdecl(*this, gva::EngTexDictAddTexture, gva::EngGroupAddTextureCallback, {stack_arg32(1), stack_arg32(0)});
    cpu.eax = stack_arg32(0);
    ret();
}
