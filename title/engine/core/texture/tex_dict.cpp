// Texture dictionaries: the module's list of them, the current one, the texture lists inside
// them, and the texture module's open and close (id 0x408) with its default dictionary.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/texture/texture_steps.h"
#include "title/engine/world/world_names.h"

using namespace eng_texture;

namespace guest {
namespace {
using eng_steps::call_slot1;
using eng_steps::call_slot2;
using eng_steps::leave_with;
using eng_steps::list_insert_behind;
using eng_steps::list_unlink;
using eng_steps::texture_part;

// Calls callback(member, data) for each member of the list at `head` (member = link - `back`),
// reading the next link before each call, until a callback answers 0.
void walk(Routine& rt, GuestVa head, uint32_t back, GuestVa callback, uint32_t data, GuestVa self) {
    frame_enter(4);
    const GuestVa next = cpu.ebp - 4;
    for (GuestVa link = load32(head); link != head; link = load32(next)) {
        store32(next, load32(link));
        if (call_cdecl(rt, callback, self, {link - back, data}) == 0) break;
    }
    frame_leave();
}

// The part's free-list word at `field` destroyed (when there is one) and cleared.
void destroy_list(Routine& rt, uint32_t field, GuestVa self) {
    if (load32(texture_part() + field) != 0) call_cdecl(rt, gva::EngFreeListDestroy, self, {load32(texture_part() + field)});
    store32(texture_part() + field, 0);
}
}  // namespace
}  // namespace guest

// () -> a new empty dictionary linked in front of the module's list, or 0.
GUEST_FUNCTION(EngTexDictCreate, 0x1A6271) {
    frame_enter(4);
    const GuestVa slot = cpu.ebp - 4;
    store32(slot, call_slot1(*this, eng::kTakeHook, load32(texture_part() + kDictFreeList), gva::EngTexDictCreate));
    const GuestVa d = load32(slot);
    if (d == 0) return leave_with(0);
    store8(d + kKind, kKindTexDict);
    store8(d + 1, 0);
    store8(d + 2, 0);
    store8(d + 3, 0);
    store32(d + kUnused, 0);
    list_insert_behind(texture_part() + kDictionaries, d + kDictLink);
    store32(d + kTextures + 0, d + kTextures);
    store32(d + kTextures + 4, d + kTextures);
    call_cdecl(*this, gva::EngRegistryConstruct, gva::EngTexDictCreate, {kDictRegistry, d});
    leave_with(load32(slot));
}

// (dictionary) -> 1. Every texture loses one reference; those still held elsewhere leave the
// dictionary without owner before its record is given back.
GUEST_FUNCTION(EngTexDictDestroy, 0x1A634B) {
    constexpr GuestVa self = gva::EngTexDictDestroy;
    frame_enter();
    if (load32(texture_part() + kCurrent) == arg32(0)) store32(texture_part() + kCurrent, 0);
    call_cdecl(*this, gva::EngTexDictForAllTextures, self, {arg32(0), gva::EngTextureDestroy, 0});
    const GuestVa head = arg32(0) + kTextures;
    for (GuestVa link = load32(head); link != head; link = load32(head)) {
        store32(link - kLink + kOwner, 0);
        list_unlink(link);
    }
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kDictRegistry, arg32(0)});
    list_unlink(arg32(0) + kDictLink);
    call_slot2(*this, eng::kReturnHook, load32(texture_part() + kDictFreeList), arg32(0), self);
    leave_with(1);
}

// (dictionary, callback, data) -> dictionary.
GUEST_FUNCTION(EngTexDictForAllTextures, 0x1A63D5) {
    frame_enter();
    walk(*this, arg32(0) + kTextures, kLink, arg32(1), arg32(2), gva::EngTexDictForAllTextures);
    leave_with(arg32(0));
}

// (callback, data) -> 1.
GUEST_FUNCTION(EngTexDictForAllDictionaries, 0x1A6429) {
    frame_enter();
    walk(*this, texture_part() + kDictionaries, kDictLink, arg32(0), arg32(1), gva::EngTexDictForAllDictionaries);
    leave_with(1);
}

// (dictionary, texture) -> texture, moved out of a previous dictionary first; no reference
// is taken.
GUEST_FUNCTION(EngTexDictAddTexture, 0x1A6717) {
    const GuestVa d = stack_arg32(0), t = stack_arg32(1);
    if (load32(t + kOwner) != 0) list_unlink(t + kLink);
    store32(t + kOwner, d);
    list_insert_behind(d + kTextures, t + kLink);
    cpu.eax = t;
    ret();
}

// (texture) -> texture, out of its dictionary.
GUEST_FUNCTION(EngTexDictRemoveTexture, 0x1A678D) {
    const GuestVa t = stack_arg32(0);
    if (load32(t + kOwner) != 0) {
        store32(t + kOwner, 0);
        list_unlink(t + kLink);
    }
    cpu.eax = t;
    ret();
}

// (dictionary, name) -> the newest texture of that name, or 0.
GUEST_FUNCTION(EngTexDictFindTexture, 0x1A67CB) {
    frame_enter();
    const GuestVa head = arg32(0) + kTextures;
    for (GuestVa link = load32(head); link != head; link = load32(link)) {
        if (call_cdecl(*this, gva::EngTextureNameMatch, gva::EngTexDictFindTexture, {link - kLink + kName, arg32(1)}) != 0)
            return leave_with(link - kLink);
    }
    leave_with(0);
}

// (name) -> the first texture of that name over all dictionaries, newest dictionary first, or 0.
GUEST_FUNCTION(EngTexDictFindInAll, 0x1A6A3C) {
    frame_enter();
    const GuestVa head = texture_part() + kDictionaries;
    for (GuestVa link = load32(head); link != head; link = load32(link)) {
        const uint32_t t = call_cdecl(*this, gva::EngTexDictFindTexture, gva::EngTexDictFindInAll, {link - kDictLink, arg32(0)});
        if (t != 0) return leave_with(t);
    }
    leave_with(0);
}

// (dictionary or 0) -> the argument, now the current dictionary.
GUEST_FUNCTION(EngTexDictSetCurrent, 0x1A68CB) {
    store32(texture_part() + kCurrent, stack_arg32(0));
    cpu.eax = stack_arg32(0);
    ret();
}

// () -> the current dictionary.
GUEST_FUNCTION(EngTexDictGetCurrent, 0x1A68E1) {
    cpu.eax = load32(texture_part() + kCurrent);
    ret();
}

// (instance, offset) -> instance, or 0 with the lists made so far destroyed.
GUEST_FUNCTION(EngTextureModuleOpen, 0x1A6D4C) {
    constexpr GuestVa self = gva::EngTextureModuleOpen;
    frame_enter();
    store32(kPartOffset, arg32(1));
    store32(texture_part() + kTextureFreeList, call_cdecl(*this, gva::EngFreeListCreate, self, {load32(kTextureRegistry), 20, 0}));
    if (load32(texture_part() + kTextureFreeList) == 0) return leave_with(0);
    store32(texture_part() + kDictFreeList, call_cdecl(*this, gva::EngFreeListCreate, self, {load32(kDictRegistry), 5, 0}));
    if (load32(texture_part() + kDictFreeList) == 0) {
        destroy_list(*this, kTextureFreeList, self);
        return leave_with(0);
    }
    store32(texture_part() + kDictionaries + 0, texture_part() + kDictionaries);
    store32(texture_part() + kDictionaries + 4, texture_part() + kDictionaries);
    store32(kOpenCount, load32(kOpenCount) + 1);
    store32(kDefaultDict, call_cdecl(*this, gva::EngTexDictCreate, self, {}));
    store32(texture_part() + kCurrent, load32(kDefaultDict));
    if (load32(kDefaultDict) == 0) {
        destroy_list(*this, kDictFreeList, self);
        destroy_list(*this, kTextureFreeList, self);
        return leave_with(0);
    }
    store32(texture_part() + kMipmapping, 0);
    store32(texture_part() + kAutoMipmapping, 0);
    call_cdecl(*this, gva::EngTextureSetReadCallback, self, {gva::EngTextureDefaultRead});
    call_cdecl(*this, gva::EngTextureSetMipBuilder, self, {gva::EngTextureDefaultMipBuilder});
    call_cdecl(*this, gva::EngTextureSetLevelNameHook, self, {gva::EngTextureDefaultLevelName});
    store32(texture_part() + kReserved, 0);
    store16(texture_part() + kReservedCount, 0);
    leave_with(arg32(0));
}

// (instance) -> instance. Only the default dictionary is destroyed; records still taken from
// the free lists go with them, without their destructors.
GUEST_FUNCTION(EngTextureModuleClose, 0x1A6BC7) {
    constexpr GuestVa self = gva::EngTextureModuleClose;
    frame_enter();
    if (load32(texture_part() + kReserved) != 0) {
        eng_steps::mem_free(*this, load32(texture_part() + kReserved), self);
        store32(texture_part() + kReserved, 0);
        store16(texture_part() + kReservedCount, 0);
    }
    if (load32(texture_part() + kTextureFreeList) != 0 && load32(texture_part() + kDictFreeList) != 0) {
        const GuestVa head = texture_part() + kDictionaries;
        for (GuestVa link = load32(head); link != head; link = load32(link)) {
            if (link - kDictLink == load32(kDefaultDict)) {
                call_cdecl(*this, gva::EngTexDictDestroy, self, {load32(kDefaultDict)});
                store32(kDefaultDict, 0);
                break;
            }
        }
    }
    if (load32(texture_part() + kTextureFreeList) != 0) destroy_list(*this, kTextureFreeList, self);
    if (load32(texture_part() + kDictFreeList) != 0) destroy_list(*this, kDictFreeList, self);
    store32(kOpenCount, load32(kOpenCount) - 1);
    leave_with(arg32(0));
}
