// What the title calls on data arrays: the add, remove, count and get operations of the three
// object types (each finds the object's list with its type's offset static) and the accessors
// of one array.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/upper/dataarray/data_array_names.h"

namespace guest {
namespace {
using namespace eng_data_array;

GuestVa object_list(GuestVa offset_static) { return stack_arg32(0) + load32(offset_static); }

// (object, name or 0, format, count) -> slot index or -1.
void add(Routine& rt, GuestVa offset_static, GuestVa self) {
    cpu.eax = static_cast<uint32_t>(
        data_array::list_add(rt, object_list(offset_static), stack_arg32(1), stack_arg32(2), stack_arg32(3), self));
    ret();
}
// (object, index).
void remove(Routine& rt, GuestVa offset_static, GuestVa self) {
    data_array::list_remove(rt, object_list(offset_static), stack_arg32(1), self);
    ret();
}
// (object) -> used slots.
void count(GuestVa offset_static) {
    cpu.eax = static_cast<uint32_t>(data_array::list_count_used(object_list(offset_static)));
    ret();
}
// (object, index) -> slot address or 0.
void get(GuestVa offset_static) {
    cpu.eax = data_array::list_get(object_list(offset_static), stack_arg32(1));
    ret();
}

GuestVa element(GuestVa array, uint32_t index) { return load32(array + kElements) + kElementSize * index; }
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngGeometryAddDataArray, 0xFE11F054) {
    add(*this, eng_data_array::kGeometryOffset, gva::EngGeometryAddDataArray);
}
GUEST_FUNCTION(EngGeometryRemoveDataArray, 0xFE11F058) {
    remove(*this, eng_data_array::kGeometryOffset, gva::EngGeometryRemoveDataArray);
}
GUEST_FUNCTION(EngGeometryGetDataArrayCount, 0x16FEC7) { count(eng_data_array::kGeometryOffset); }
GUEST_FUNCTION(EngGeometryGetDataArray, 0x16FF3D) { get(eng_data_array::kGeometryOffset); }

GUEST_FUNCTION(EngWorldSectorAddDataArray, 0xFE11F05C) {
    add(*this, eng_data_array::kWorldSectorOffset, gva::EngWorldSectorAddDataArray);
}
GUEST_FUNCTION(EngWorldSectorRemoveDataArray, 0xFE11F060) {
    remove(*this, eng_data_array::kWorldSectorOffset, gva::EngWorldSectorRemoveDataArray);
}
GUEST_FUNCTION(EngWorldSectorGetDataArrayCount, 0xFE11F064) { count(eng_data_array::kWorldSectorOffset); }
GUEST_FUNCTION(EngWorldSectorGetDataArray, 0xFE11F068) { get(eng_data_array::kWorldSectorOffset); }

GUEST_FUNCTION(EngNodeAddDataArray, 0xFE11F06C) { add(*this, eng_data_array::kNodeOffset, gva::EngNodeAddDataArray); }
GUEST_FUNCTION(EngNodeRemoveDataArray, 0xFE11F070) {
    remove(*this, eng_data_array::kNodeOffset, gva::EngNodeRemoveDataArray);
}
GUEST_FUNCTION(EngNodeGetDataArrayCount, 0x170077) { count(eng_data_array::kNodeOffset); }
GUEST_FUNCTION(EngNodeGetDataArray, 0x17009F) { get(eng_data_array::kNodeOffset); }

GUEST_FUNCTION(EngDataArrayGetFormat, 0xFE11F074) {
    cpu.eax = load32(stack_arg32(0) + eng_data_array::kFormat);
    ret();
}

// The integer and the string getter are one routine: the word as stored.
GUEST_FUNCTION(EngDataArrayGetElement, 0x1700ED) {
    cpu.eax = load32(element(stack_arg32(0), stack_arg32(1)));
    ret();
}

GUEST_FUNCTION(EngDataArrayGetFloat, 0xFE11F078) {
    fld_f32(element(stack_arg32(0), stack_arg32(1)));
    ret();
}

// The integer and the float setter are one routine: the 4 bytes stored as given.
GUEST_FUNCTION(EngDataArraySetElement, 0xFE11F07C) {
    store32(element(stack_arg32(0), stack_arg32(1)), stack_arg32(2));
    ret();
}

// (array, index, string or 0): the element gets a copy of the string, or 0 when there is none
// or its block is refused. What the element held before is not released.
GUEST_FUNCTION(EngDataArraySetString, 0xFE11F080) {
    const GuestVa slot = element(stack_arg32(0), stack_arg32(1));
    store32(slot, 0);
    const GuestVa string = stack_arg32(2);
    if (string != 0) store32(slot, data_array::copy_string(*this, string, gva::EngDataArraySetString));
    ret();
}

GUEST_FUNCTION(EngDataFormatGetSize, 0xFE11F084) {
    cpu.eax = data_array::format_size(stack_arg32(0));
    ret();
}

// (record) -> its word +8. The title carries this body at five addresses.
GUEST_FUNCTION(ObjGetField8, 0x1F700, 0x7CFF7, 0x1700E2, 0x172AA3, 0x17BA38) {
    cpu.eax = load32(stack_arg32(0) + 8);
    ret();
}
