// The data-array module's attach, open and close, and the extension callbacks through which the
// engine constructs, destroys, copies and streams the list of every geometry, world sector and
// node. Each callback finds the list with its own type's offset static and ignores the offset
// and size the engine passes.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"

namespace guest {
namespace {
using namespace eng_data_array;

// The list of the object given as stack argument `n`.
GuestVa list_arg(unsigned n, GuestVa offset_static) { return stack_arg32(n) + load32(offset_static); }

// (object, offset, size) -> object.
void construct(GuestVa offset_static) {
    // The offset is read from its static at each call, so the attach must have stored it before
    // the engine constructs an object.
    data_array::list_init(list_arg(0, offset_static));
    cpu.eax = stack_arg32(0);
    ret();
}
void destruct(Routine& rt, GuestVa offset_static, GuestVa self) {
    // eax is set after the list work, because the guest routines called on the way use it for
    // their own results.
    data_array::list_destroy(rt, list_arg(0, offset_static), self);
    cpu.eax = stack_arg32(0);
    ret();
}
// (destination, source, offset, size) -> destination.
void copy(Routine& rt, GuestVa offset_static, GuestVa self) {
    // list_copy returns nothing, so the destination is returned even when memory ran out; its list
    // is then empty.
    data_array::list_copy(rt, list_arg(0, offset_static), list_arg(1, offset_static), self);
    cpu.eax = stack_arg32(0);
    ret();
}
// (stream, chunk length, object, offset, size) -> stream or 0.
void stream_read(Routine& rt, GuestVa offset_static, GuestVa self) {
    // The object is the third argument here, after the stream and the chunk length, so the list is
    // found through argument 2. The result of the list reader goes back to the engine unchanged.
    cpu.eax = data_array::list_stream_read(rt, list_arg(2, offset_static), stack_arg32(0), stack_arg32(1), self);
    ret();
}
void stream_write(Routine& rt, GuestVa offset_static, GuestVa self) {
    // The object is again argument 2. The chunk length is not passed on; the writer gets only the
    // list and the stream.
    cpu.eax = data_array::list_stream_write(rt, list_arg(2, offset_static), stack_arg32(0), self);
    ret();
}
// (object, offset, size) -> payload bytes.
void stream_size(Routine& rt, GuestVa offset_static, GuestVa self) {
    // This callback has no stream argument, so the object is argument 0, unlike in the read and
    // write callbacks.
    cpu.eax = static_cast<uint32_t>(data_array::list_stream_size(rt, list_arg(0, offset_static), self));
    ret();
}

// One registration of the attach: its result stored at `result_static` (when given) and tested.
bool registered(Routine& rt, GuestVa routine, std::initializer_list<uint32_t> args, GuestVa result_static) {
    // The call is made in the name of the attach routine, the only user of this helper.
    const uint32_t result = call_cdecl(rt, routine, gva::EngDataArrayModuleAttach, args);
    // The result is stored before it is tested, so a refused registration leaves its negative
    // value in the static. For an extension, this is the offset that list_arg later adds to the
    // object.
    if (result_static != 0) store32(result_static, result);
    // The test is signed: 0 is a valid result and only negative values are refusals.
    return static_cast<int32_t>(result) >= 0;
}
}  // namespace
}  // namespace guest

// () -> 1 when the module and its six extension registrations were accepted; 0 at the first
// refusal, with what came before it left in place.
GUEST_FUNCTION(EngDataArrayModuleAttach, 0xFE11F000) {
    using namespace eng_data_array;
    constexpr uint32_t kSize = kListSize;
    // The && chain sets the order and stops at the first refusal: the module, then for geometry,
    // world sector and node the extension followed by its stream callbacks. If the world sector
    // extension is refused, both geometry registrations stay and the node statics are never
    // written. The module passes 0 as its static, so its result is only tested.
    const bool ok = registered(*this, gva::EngRegisterModule,
                               {0, kModuleId, gva::EngDataArrayModuleOpen, gva::EngDataArrayModuleClose}, 0) &&
                    registered(*this, gva::EngGeometryRegisterExtension,
                               {kSize, kModuleId, gva::EngGeometryDataArraysConstruct,
                                gva::EngGeometryDataArraysDestruct, gva::EngGeometryDataArraysCopy},
                               kGeometryOffset) &&
                    registered(*this, gva::EngGeometryRegisterExtStream,
                               {kModuleId, gva::EngGeometryDataArraysStreamRead, gva::EngGeometryDataArraysStreamWrite,
                                gva::EngGeometryDataArraysStreamSize},
                               kGeometryStream) &&
                    registered(*this, gva::EngWorldSectorRegisterExtension,
                               {kSize, kModuleId, gva::EngWorldSectorDataArraysConstruct,
                                gva::EngWorldSectorDataArraysDestruct, gva::EngWorldSectorDataArraysCopy},
                               kWorldSectorOffset) &&
                    registered(*this, gva::EngWorldSectorRegisterExtStream,
                               {kModuleId, gva::EngWorldSectorDataArraysStreamRead,
                                gva::EngWorldSectorDataArraysStreamWrite, gva::EngWorldSectorDataArraysStreamSize},
                               kWorldSectorStream) &&
                    registered(*this, gva::EngNodeRegisterExtension,
                               {kSize, kModuleId, gva::EngNodeDataArraysConstruct, gva::EngNodeDataArraysDestruct,
                                gva::EngNodeDataArraysCopy},
                               kNodeOffset) &&
                    registered(*this, gva::EngNodeRegisterExtStream,
                               {kModuleId, gva::EngNodeDataArraysStreamRead, gva::EngNodeDataArraysStreamWrite,
                                gva::EngNodeDataArraysStreamSize},
                               kNodeStream);
    // The signed engine results become a plain 1 or 0 for the caller.
    cpu.eax = ok ? 1 : 0;
    ret();
}

// (engine, offset, size) -> engine: the engine's open and close count the module's opens.
GUEST_FUNCTION(EngDataArrayModuleOpen, 0xFE11F004) {
    // Only the counter changes here; the lists belong to their objects and are built and freed by
    // the extension callbacks. The engine pointer is handed back as the result.
    store32(eng_data_array::kOpenCount, load32(eng_data_array::kOpenCount) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngDataArrayModuleClose, 0xFE11F008) {
    // Takes back one open, so the count is 0 again once opens and closes balance. No list is freed
    // here.
    store32(eng_data_array::kOpenCount, load32(eng_data_array::kOpenCount) - 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// The construct callbacks pass no `self`, since list_init only writes two fields and calls no
// guest routine.
GUEST_FUNCTION(EngGeometryDataArraysConstruct, 0xFE11F00C) { construct(eng_data_array::kGeometryOffset); }
GUEST_FUNCTION(EngGeometryDataArraysDestruct, 0xFE11F010) {
    // Each callback that may call into the engine passes its own address as `self`, so those calls
    // are made in the name of the routine the engine entered.
    destruct(*this, eng_data_array::kGeometryOffset, gva::EngGeometryDataArraysDestruct);
}
GUEST_FUNCTION(EngGeometryDataArraysCopy, 0xFE11F014) {
    // Both objects are geometries, so one offset static serves for source and destination.
    copy(*this, eng_data_array::kGeometryOffset, gva::EngGeometryDataArraysCopy);
}
GUEST_FUNCTION(EngGeometryDataArraysStreamRead, 0xFE11F018) {
    stream_read(*this, eng_data_array::kGeometryOffset, gva::EngGeometryDataArraysStreamRead);
}
GUEST_FUNCTION(EngGeometryDataArraysStreamWrite, 0xFE11F01C) {
    stream_write(*this, eng_data_array::kGeometryOffset, gva::EngGeometryDataArraysStreamWrite);
}
GUEST_FUNCTION(EngGeometryDataArraysStreamSize, 0xFE11F020) {
    stream_size(*this, eng_data_array::kGeometryOffset, gva::EngGeometryDataArraysStreamSize);
}

// The world sector callbacks differ from the geometry ones only in the offset static and in
// `self`. The two must be changed together, since a wrong static would reach into another part of
// the object.
GUEST_FUNCTION(EngWorldSectorDataArraysConstruct, 0xFE11F024) { construct(eng_data_array::kWorldSectorOffset); }
GUEST_FUNCTION(EngWorldSectorDataArraysDestruct, 0xFE11F028) {
    destruct(*this, eng_data_array::kWorldSectorOffset, gva::EngWorldSectorDataArraysDestruct);
}
GUEST_FUNCTION(EngWorldSectorDataArraysCopy, 0xFE11F02C) {
    // The destination's old list is destroyed by list_copy, so it must have been constructed
    // before the engine copies into it.
    copy(*this, eng_data_array::kWorldSectorOffset, gva::EngWorldSectorDataArraysCopy);
}
GUEST_FUNCTION(EngWorldSectorDataArraysStreamRead, 0xFE11F030) {
    stream_read(*this, eng_data_array::kWorldSectorOffset, gva::EngWorldSectorDataArraysStreamRead);
}
GUEST_FUNCTION(EngWorldSectorDataArraysStreamWrite, 0xFE11F034) {
    stream_write(*this, eng_data_array::kWorldSectorOffset, gva::EngWorldSectorDataArraysStreamWrite);
}
GUEST_FUNCTION(EngWorldSectorDataArraysStreamSize, 0xFE11F038) {
    stream_size(*this, eng_data_array::kWorldSectorOffset, gva::EngWorldSectorDataArraysStreamSize);
}

// Nodes have their own offset static because each object type is extended by a separate
// registration and may place the list elsewhere.
GUEST_FUNCTION(EngNodeDataArraysConstruct, 0xFE11F03C) { construct(eng_data_array::kNodeOffset); }
GUEST_FUNCTION(EngNodeDataArraysDestruct, 0xFE11F040) {
    destruct(*this, eng_data_array::kNodeOffset, gva::EngNodeDataArraysDestruct);
}
GUEST_FUNCTION(EngNodeDataArraysCopy, 0xFE11F044) {
    copy(*this, eng_data_array::kNodeOffset, gva::EngNodeDataArraysCopy);
}
GUEST_FUNCTION(EngNodeDataArraysStreamRead, 0xFE11F048) {
    stream_read(*this, eng_data_array::kNodeOffset, gva::EngNodeDataArraysStreamRead);
}
GUEST_FUNCTION(EngNodeDataArraysStreamWrite, 0xFE11F04C) {
    stream_write(*this, eng_data_array::kNodeOffset, gva::EngNodeDataArraysStreamWrite);
}
GUEST_FUNCTION(EngNodeDataArraysStreamSize, 0xFE11F050) {
    // The size is computed from the node's list at the time of the call, so it holds only while
    // that list is not changed.
    stream_size(*this, eng_data_array::kNodeOffset, gva::EngNodeDataArraysStreamSize);
}
