// The group's texture bindings: for every material of the models in slots 0-4 of its sets whose
// texture has a namesake in the group's own dictionary, a record {material, the namesake, the
// material's own texture}. The draw writes the second word into the material before drawing
// the group and the third afterwards. A material used by several geometries gets one record per
// use.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/geometry_names.h"

namespace guest::group {
namespace {
using namespace eng_group;

constexpr uint32_t kRecordSize = 12;
constexpr uint32_t kTextureName = 16;
// The walk's data: the count, the dictionary, the group's binding words (+60).
constexpr uint32_t kDataCount = 0, kDataDictionary = 4, kDataBindings = 8, kDataSize = 12;

// The materials of the models in slots 0-4 of every set; slots 5 and 6 are the shadow passes'.
void for_all_store_materials(Routine& rt, GuestVa store, GuestVa callback, GuestVa data, GuestVa self) {
    for (uint32_t s = 0; s < load32(store + kStoreSetCount); ++s) {
        const GuestVa set = load32(store + kStoreSets) + kSetSize * s;
        for (uint32_t slot = 0; slot < kLevelSlots; ++slot) {
            const GuestVa model = load32(set + 4 * slot);
            if (model != 0) call_cdecl(rt, gva::EngGeometryForAllMaterials, self, {load32(model + kModelGeometry), callback, data});
        }
    }
}

// The dictionary's texture named like the material's, or 0.
GuestVa namesake(Routine& rt, GuestVa material, GuestVa data, GuestVa self) {
    const GuestVa texture = load32(material);
    if (texture == 0) return 0;
    return call_cdecl(rt, gva::EngTexDictFindTexture, self, {load32(data + kDataDictionary), texture + kTextureName});
}
}  // namespace

GuestVa build_bindings(Routine& rt, GuestVa group, GuestVa self) {
    const GuestVa store = group + kStore;
    if (load32(group + kDictionary) != 0) {
        cpu.esp -= kDataSize;
        const GuestVa data = cpu.esp;
        store32(data + kDataCount, 0);
        store32(data + kDataDictionary, load32(group + kDictionary));
        for_all_store_materials(rt, store, gva::EngGroupCountBindingCb, data, self);
        const uint32_t count = load32(data + kDataCount);
        // No namesake: nothing to allocate, the bindings are current and empty.
        if (count != 0) {
            const uint32_t bytes = kRecordSize * count;
            const GuestVa records = eng_steps::mem_alloc(rt, bytes, self);
            store32(group + kBindings, records);
            if (records == 0) {
                cpu.esp += kDataSize;
                report_no_memory(rt, bytes, self);
                return 0;
            }
            for (uint32_t i = 0; i < bytes; ++i) store8(records + i, 0);
            store32(data + kDataBindings, group + kBindingsCurrent);
            for_all_store_materials(rt, store, gva::EngGroupAddBindingCb, data, self);
        }
        cpu.esp += kDataSize;
    }
    set_current(rt, group, 0, kSelectBindings, 1, self);
    return group;
}
}  // namespace guest::group

// (material, data) -> material: counts the materials that get a record.
GUEST_FUNCTION(EngGroupCountBindingCb, 0xFE12413C) {
    const GuestVa data = stack_arg32(1);
    if (group::namesake(*this, stack_arg32(0), data, gva::EngGroupCountBindingCb) != 0)
        store32(data + group::kDataCount, load32(data + group::kDataCount) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// (material, data) -> material: appends the material's record.
GUEST_FUNCTION(EngGroupAddBindingCb, 0xFE124140) {
    using namespace eng_group;
    const GuestVa material = stack_arg32(0), data = stack_arg32(1);
    const GuestVa found = group::namesake(*this, material, data, gva::EngGroupAddBindingCb);
    if (found != 0) {
        // The binding words: +0 current flag, +4 records, +8 count.
        const GuestVa words = load32(data + group::kDataBindings);
        const uint32_t n = load32(words + 8);
        const GuestVa record = load32(words + 4) + group::kRecordSize * n;
        store32(record + 0, material);
        store32(record + 4, found);
        store32(record + 8, load32(material));
        store32(words + 8, n + 1);
    }
    cpu.eax = material;
    ret();
}
