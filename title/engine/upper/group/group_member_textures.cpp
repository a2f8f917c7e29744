// Per-member textures on shared materials (each player's kit): an 8-byte extension of every
// material {entry count, entries} with one 12-byte entry per group {group, slot count, slots}.
// The first-layer slot of member i is i, the second-layer slot is slot count - 1 - i; a material
// whose effect kind is 4 has twice the group's member count of slots, so its second layer fills
// the upper half in reverse. For other materials the two layers alias (member i's second layer
// is member n - 1 - i's first), as the title has it. Every filled slot holds one reference.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/group/group_names.h"

namespace guest::group {
namespace {
using namespace eng_group;

constexpr uint32_t kExtCount = 0, kExtEntries = 4;
constexpr uint32_t kEntryGroup = 0, kEntrySlotCount = 4, kEntrySlots = 8, kEntrySize = 12;
constexpr uint32_t kTextureRefs = 80;
// The effect extension of engine objects: its offset static and the kind that doubles the slots.
constexpr GuestVa kEffectExtOffset = 0x3BCA0C;
constexpr uint32_t kBlendEffect = 4;

GuestVa extension(GuestVa material) { return material + load32(kMaterialExtOffset); }

int32_t member_index(GuestVa member) {
    const GuestVa group = load32(member + kMemberGroup);
    return static_cast<int32_t>(member - load32(group + kMembers)) / static_cast<int32_t>(kMemberSize);
}

uint32_t effect_kind(Routine& rt, GuestVa material, GuestVa self) { return call_cdecl(rt, gva::EngEffectGetObjectWord96, self, {material}); }

GuestVa find_entry(GuestVa ext, GuestVa group) {
    for (uint32_t i = 0; i < load32(ext + kExtCount); ++i) {
        const GuestVa entry = load32(ext + kExtEntries) + kEntrySize * i;
        if (load32(entry + kEntryGroup) == group) return entry;
    }
    return 0;
}

// The entry of the member's group, made when absent; 0 (error recorded) when memory runs out.
GuestVa add_entry(Routine& rt, GuestVa material, GuestVa member, GuestVa self) {
    const GuestVa group = load32(member + kMemberGroup), ext = extension(material);
    const uint32_t count = load32(ext + kExtCount), bytes = kEntrySize * (count + 1);
    if (load32(ext + kExtEntries) != 0) {
        if (const GuestVa entry = find_entry(ext, group)) return entry;
        const GuestVa grown = alloc_zeroed(rt, bytes, self);
        if (grown == 0) {
            report_no_memory(rt, bytes, self);
            return 0;
        }
        for (uint32_t w = 0; w < 3 * count; ++w) store32(grown + 4 * w, load32(load32(ext + kExtEntries) + 4 * w));
        eng_steps::mem_free(rt, load32(ext + kExtEntries), self);
        store32(ext + kExtEntries, grown);
    } else {
        store32(ext + kExtEntries, alloc_zeroed(rt, bytes, self));
        if (load32(ext + kExtEntries) == 0) {
            report_no_memory(rt, bytes, self);
            return 0;
        }
    }
    const GuestVa entry = load32(ext + kExtEntries) + kEntrySize * count;
    uint32_t slots = load32(group + kMemberCount);
    if (effect_kind(rt, material, self) == kBlendEffect) slots *= 2;
    const GuestVa slot_array = alloc_zeroed(rt, 4 * slots, self);
    if (slot_array == 0) {
        report_no_memory(rt, 4 * slots, self);
        return 0;
    }
    store32(entry + kEntrySlots, slot_array);
    store32(entry + kEntrySlotCount, slots);
    store32(entry + kEntryGroup, group);
    store32(ext + kExtCount, count + 1);
    return entry;
}

void set_slot(Routine& rt, GuestVa entry, uint32_t slot, GuestVa texture, GuestVa self) {
    const GuestVa at = load32(entry + kEntrySlots) + 4 * slot;
    if (texture != 0) store32(texture + kTextureRefs, load32(texture + kTextureRefs) + 1);
    if (load32(at) != 0) call_cdecl(rt, gva::EngTextureDestroy, self, {load32(at)});
    store32(at, texture);
}

// The member's slot of the layer in an entry of `slot_count` slots; false for a member whose
// index is not below the slot count (a member of a larger group at a destroyed group's
// address), which reads as an empty slot and is never written.
bool layer_slot(GuestVa member, uint32_t slot_count, bool second, uint32_t& slot) {
    const uint32_t i = static_cast<uint32_t>(member_index(member));
    if (i >= slot_count) return false;
    slot = second ? slot_count - 1 - i : i;
    return true;
}

// (material, member, texture) -> material, or 0 with every slot as it was.
uint32_t set_member_texture(Routine& rt, GuestVa material, GuestVa member, GuestVa texture, bool second, GuestVa self) {
    const GuestVa entry = add_entry(rt, material, member, self);
    if (entry == 0) return 0;
    uint32_t slot = 0;
    if (!layer_slot(member, load32(entry + kEntrySlotCount), second, slot)) return 0;
    set_slot(rt, entry, slot, texture, self);
    return material;
}

// The texture in the member's slot of the layer, or 0 when there is none.
GuestVa member_texture(GuestVa material, GuestVa member, bool second) {
    const GuestVa ext = extension(material);
    if (load32(ext + kExtCount) == 0) return 0;
    const GuestVa entry = find_entry(ext, load32(member + kMemberGroup));
    uint32_t slot = 0;
    if (entry == 0 || !layer_slot(member, load32(entry + kEntrySlotCount), second, slot)) return 0;
    return load32(load32(entry + kEntrySlots) + 4 * slot);
}
}  // namespace
}  // namespace guest::group

GUEST_FUNCTION(EngMaterialSetMemberTexture, 0x173A09) {
    cpu.eax = group::set_member_texture(*this, stack_arg32(0), stack_arg32(1), stack_arg32(2), false,
                                        gva::EngMaterialSetMemberTexture);
    ret();
}
GUEST_FUNCTION(EngMaterialSetMemberTexture2, 0x173DD0) {
    cpu.eax = group::set_member_texture(*this, stack_arg32(0), stack_arg32(1), stack_arg32(2), true,
                                        gva::EngMaterialSetMemberTexture2);
    ret();
}

// (material, member) -> the member's first-layer texture, else the material's own.
GUEST_FUNCTION(EngMaterialGetMemberTexture, 0x173D40) {
    const GuestVa texture = group::member_texture(stack_arg32(0), stack_arg32(1), false);
    cpu.eax = texture != 0 ? texture : load32(stack_arg32(0));
    ret();
}

// (material, member) -> the member's second-layer texture, else the first word of the material's
// effect record (0 for a material without one).
GUEST_FUNCTION(EngMaterialGetMemberTexture2, 0x173E48) {
    const GuestVa material = stack_arg32(0);
    GuestVa texture = group::member_texture(material, stack_arg32(1), true);
    if (texture == 0) {
        const GuestVa record = load32(material + load32(group::kEffectExtOffset));
        texture = record != 0 ? load32(record) : 0;
    }
    cpu.eax = texture;
    ret();
}

// (material, offset, size) -> material: no entries.
GUEST_FUNCTION(EngMaterialMemberTexturesCtor, 0xFE124110) {
    const GuestVa ext = group::extension(stack_arg32(0));
    store32(ext + group::kExtCount, 0);
    store32(ext + group::kExtEntries, 0);
    cpu.eax = stack_arg32(0);
    ret();
}

// (material, offset, size) -> material: every filled slot gives back its reference. An entry
// array left without a counted entry (its first slot array was refused) is freed too.
GUEST_FUNCTION(EngMaterialMemberTexturesDtor, 0xFE124114) {
    using namespace group;
    constexpr GuestVa self = gva::EngMaterialMemberTexturesDtor;
    const GuestVa ext = extension(stack_arg32(0));
    for (uint32_t i = 0; i < load32(ext + kExtCount); ++i) {
        const GuestVa entry = load32(ext + kExtEntries) + kEntrySize * i;
        for (uint32_t slot = 0; slot < load32(entry + kEntrySlotCount); ++slot) set_slot(*this, entry, slot, 0, self);
        eng_steps::mem_free(*this, load32(entry + kEntrySlots), self);
        for (uint32_t w = 0; w < 3; ++w) store32(entry + 4 * w, 0);
    }
    if (load32(ext + kExtEntries) != 0) eng_steps::mem_free(*this, load32(ext + kExtEntries), self);
    store32(ext + kExtEntries, 0);
    store32(ext + kExtCount, 0);
    cpu.eax = stack_arg32(0);
    ret();
}

// (destination, source, offset, size) -> destination: each source slot set again for the
// member it belongs to, through the ordinary setters, so the destination's entries follow its
// own effect kind.
GUEST_FUNCTION(EngMaterialMemberTexturesCopy, 0xFE124118) {
    using namespace group;
    constexpr GuestVa self = gva::EngMaterialMemberTexturesCopy;
    const GuestVa destination = stack_arg32(0), source = stack_arg32(1), ext = extension(source);
    if (load32(ext + kExtEntries) != 0) {
        const uint32_t kind = effect_kind(*this, source, self);
        for (uint32_t e = 0; e < load32(ext + kExtCount); ++e) {
            const GuestVa entry = load32(ext + kExtEntries) + kEntrySize * e;
            const uint32_t count = load32(entry + kEntrySlotCount), group = load32(entry + kEntryGroup);
            const uint32_t n = kind == kBlendEffect ? count >> 1 : count;
            for (uint32_t j = 0; j < count; ++j) {
                const bool second = j >= n;
                const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {group, second ? count - 1 - j : j});
                call_cdecl(*this, second ? gva::EngMaterialSetMemberTexture2 : gva::EngMaterialSetMemberTexture, self, {destination, member, load32(load32(entry + kEntrySlots) + 4 * j)});
            }
        }
    }
    cpu.eax = destination;
    ret();
}
