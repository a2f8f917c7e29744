// The placement module: the extension records that tie views, models, model groups and lights to
// a world, the hooks it lays over their callbacks, the sector links, and the stream handlers of
// the mesh-header, native-data and pipeline extensions that it registers for the library.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/placement_steps.h"
#include "title/engine/world/world_tree_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::placement_part;

// An object's placement record, found through the module's offset static.
GuestVa record(GuestVa object, GuestVa offset_static) { return object + load32(offset_static); }

// A handler that forwards its arguments: frame, call, the callee's answer.
#define FORWARD(routine, self, ...)                                     \
    frame_enter();                                                      \
    leave_with(call_cdecl(*this, routine, self, {__VA_ARGS__}))

// The stream handler's registration: (id, read, write, size) on one registry wrapper, r ORed.
int32_t register_stream(Routine& rt, GuestVa wrapper, uint32_t id, GuestVa read, GuestVa write, GuestVa size, GuestVa self) {
    // The answer is read as signed, so a callee's -1 (0xFFFFFFFF) keeps its top bit when the
    // caller ORs it into r.
    return static_cast<int32_t>(call_cdecl(rt, wrapper, self, {id, read, write, size}));
}
// Registers an extension of zero bytes with no construct, destruct or copy callback. The argument
// order matches the full registrations below: size, id, construct, destruct, copy. It is used for
// ids that add stream handlers but keep no record in the object.
int32_t register_empty(Routine& rt, GuestVa wrapper, uint32_t id, GuestVa self) {
    return static_cast<int32_t>(call_cdecl(rt, wrapper, self, {0, id, 0, 0, 0}));
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngSectorLinkReleaseLight, 0x183270) { sector_link_release_light_steps(*this); }
// The steps code holds its own constant for this routine's address, and the build stops if the two
// differ. A changed address must therefore be changed in both places.
static_assert(gva::EngSectorLinkReleaseLight == guest::placementsteps::kEngSectorLinkReleaseLight);

GUEST_FUNCTION(EngSectorLinkReleaseModel, 0x1832D8) { sector_link_release_model_steps(*this); }
// The same tie between the two address constants for the model routine; its body too is in the
// shared steps.
static_assert(gva::EngSectorLinkReleaseModel == guest::placementsteps::kEngSectorLinkReleaseModel);

// () -> 1, or 0 when any step answered -1. Every step runs whatever the others gave.
GUEST_FUNCTION(EngRegisterPlacementModule, 0x183351) {
    constexpr GuestVa self = gva::EngRegisterPlacementModule;
    frame_enter();
    // r gathers every answer by OR and only its sign is tested at the end. Offsets such as 0x10
    // and 0x40 give 0x50, which is not negative, while one -1 anywhere turns r into -1 and no
    // later OR can clear that.
    int32_t r = static_cast<int32_t>(
        call_cdecl(*this, gva::EngRegisterModule, self, {8, kPlacementId, gva::EngPlacementOpen, gva::EngPlacementClose}));
    // The answer is the byte offset of the record inside a view, kept in a static so that record()
    // can add it to any view. The 28 bytes are seven words: sector array, capacity, count, world
    // and three saved callbacks. After a failed registration the static holds -1, so it is usable
    // only when this routine returned 1.
    store32(kViewPlaceOffset,
            call_cdecl(*this, gva::EngViewRegisterExtension, self, {28, kPlacementId, gva::EngViewPlacementConstruct, gva::EngViewPlacementDestruct,
                         gva::EngViewPlacementCopy}));
    r |= static_cast<int32_t>(load32(kViewPlaceOffset));
    // A model's 8 bytes are two words, its world and its saved sync callback. The stamp that the
    // constructor also sets lies in the model itself, not in this record.
    store32(kModelPlaceOffset,
            call_cdecl(*this, gva::EngModelRegisterExtension, self, {8, kPlacementId, gva::EngModelPlacementConstruct, gva::EngModelPlacementDestruct,
                         gva::EngModelPlacementCopy}));
    r |= static_cast<int32_t>(load32(kModelPlaceOffset));
    // A group's record is one word, the world, because no callback of a group is hooked and so
    // nothing needs saving.
    store32(kGroupPlaceOffset,
            call_cdecl(*this, gva::EngModelGroupRegisterExtension, self, {4, kPlacementId, gva::EngModelGroupPlacementConstruct, gva::EngModelGroupPlacementDestruct,
                         gva::EngModelGroupPlacementCopy}));
    r |= static_cast<int32_t>(load32(kGroupPlaceOffset));
    // A light's 8 bytes have the same two words as a model's: world and saved sync.
    store32(kLightPlaceOffset,
            call_cdecl(*this, gva::EngLightRegisterExtension, self, {8, kPlacementId, gva::EngLightPlacementConstruct, gva::EngLightPlacementDestruct,
                         gva::EngLightPlacementCopy}));
    r |= static_cast<int32_t>(load32(kLightPlaceOffset));

    // No bytes are asked for, as the header pointer already has a field in the geometry and in the
    // sector, which the handlers below read and set. Each empty registration comes ahead of the
    // stream handlers for the same id.
    r |= register_empty(*this, gva::EngGeometryRegisterExtension, kMeshHeaderId, self);
    r |= register_empty(*this, gva::EngWorldSectorRegisterExtension, kMeshHeaderId, self);
    r |= register_stream(*this, gva::EngGeometryRegisterExtStream, kMeshHeaderId, gva::EngGeometryMeshHeaderStreamRead,
                         gva::EngGeometryMeshHeaderStreamWrite, gva::EngGeometryMeshHeaderStreamSize, self);
    r |= register_stream(*this, gva::EngWorldSectorRegisterExtStream, kMeshHeaderId, gva::EngSectorMeshHeaderStreamRead,
                         gva::EngSectorMeshHeaderStreamWrite, gva::EngSectorMeshHeaderStreamSize, self);

    // The native-data id follows the same pattern. Its handlers pass the object on to the prebuilt
    // stream routines and keep nothing in a record.
    r |= register_empty(*this, gva::EngGeometryRegisterExtension, kNativeId, self);
    r |= register_empty(*this, gva::EngWorldSectorRegisterExtension, kNativeId, self);
    r |= register_stream(*this, gva::EngGeometryRegisterExtStream, kNativeId, gva::EngGeometryNativeStreamReadHandler,
                         gva::EngGeometryNativeStreamWriteHandler, gva::EngGeometryNativeStreamSizeHandler, self);
    r |= register_stream(*this, gva::EngWorldSectorRegisterExtStream, kNativeId, gva::EngSectorNativeStreamReadHandler,
                         gva::EngSectorNativeStreamWriteHandler, gva::EngSectorNativeStreamSizeHandler, self);

    // The pipeline id goes on three kinds of object: model, world and sector. The world and sector
    // handlers write two words, owner id and number, so their size is 8 with an owned pipeline and
    // 0 without.
    r |= register_empty(*this, gva::EngModelRegisterExtension, kPipelineId, self);
    r |= register_stream(*this, gva::EngModelRegisterExtStream, kPipelineId, gva::EngModelPipelineStreamRead,
                         gva::EngModelPipelineStreamWrite, gva::EngModelPipelineStreamSize, self);
    r |= register_empty(*this, gva::EngWorldRegisterExtension, kPipelineId, self);
    r |= register_stream(*this, gva::EngWorldRegisterExtStream, kPipelineId, gva::EngWorldPipelineStreamRead,
                         gva::EngWorldPipelineStreamWrite, gva::EngWorldPipelineStreamSize, self);
    r |= register_empty(*this, gva::EngWorldSectorRegisterExtension, kPipelineId, self);
    r |= register_stream(*this, gva::EngWorldSectorRegisterExtStream, kPipelineId, gva::EngSectorPipelineStreamRead,
                         gva::EngSectorPipelineStreamWrite, gva::EngSectorPipelineStreamSize, self);
    // Zero counts as success here, since only a negative r gives 0. Nothing already registered is
    // taken back on failure.
    leave_with(r < 0 ? 0 : 1);
}

// Open: the two link freelists (24-byte links, 100 and 20 per block) and the visit stamp at 1.
GUEST_FUNCTION(EngPlacementOpen, 0x183602) {
    constexpr GuestVa self = gva::EngPlacementOpen;
    frame_enter();
    store32(kPlacePartOffset, arg32(1));
    store32(placement_part() + kPartModelLinks, call_cdecl(*this, gva::EngFreeListCreate, self, {kLinkSize, 100, 0}));
    // A failure here leaves before the visit stamp and the open count are touched, so only a
    // complete open is counted.
    if (load32(placement_part() + kPartModelLinks) == 0) return leave_with(0);
    store32(placement_part() + kPartLightLinks, call_cdecl(*this, gva::EngFreeListCreate, self, {kLinkSize, 20, 0}));
    if (load32(placement_part() + kPartLightLinks) == 0) {
        // The second list failed, so the first is given back and its field zeroed. Close skips a
        // zero field, so the destroyed list cannot be destroyed again.
        call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(placement_part() + kPartModelLinks)});
        store32(placement_part() + kPartModelLinks, 0);
        return leave_with(0);
    }
    // The stamp is 16 bits wide. A model constructed right after open gets 1 - 1 = 0, which
    // differs from the current stamp.
    store16(kWorldVisitStamp, 1);
    store32(kPlaceOpenCount, load32(kPlaceOpenCount) + 1);
    leave_with(arg32(0));
}

// Close: both freelists destroyed; links still in use go with them.
GUEST_FUNCTION(EngPlacementClose, 0x1836A6) {
    constexpr GuestVa self = gva::EngPlacementClose;
    frame_enter();
    // The lists go in the reverse of the order in which open made them. A zero field is passed
    // over, and each destroyed list's field is cleared.
    for (uint32_t field : {kPartLightLinks, kPartModelLinks}) {
        if (load32(placement_part() + field) == 0) continue;
        call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(placement_part() + field)});
        store32(placement_part() + field, 0);
    }
    store32(kPlaceOpenCount, load32(kPlaceOpenCount) - 1);
    leave_with(arg32(0));
}

// A view starts in no world with no sector list; its update and sync callbacks are saved and
// replaced by the module's hooks.
GUEST_FUNCTION(EngViewPlacementConstruct, 0x183723) {
    // This handler builds no frame, so it reads its arguments with stack_arg32 and ends with
    // cpu.eax and ret(). Handlers that call frame_enter() use arg32 and leave_with instead; the
    // two styles must not be mixed within one handler.
    const GuestVa view = stack_arg32(0), p = record(view, kViewPlaceOffset);
    for (uint32_t field : {kViewSectors, kViewCapacity, kViewCount, kViewWorld}) store32(p + field, 0);
    // The saves must come before the hooks are stored. In the other order the record would hold
    // the hooks themselves, and the destructor would put those back in place of the view's own
    // callbacks.
    store32(p + kViewSavedBegin, load32(view + kViewBeginUpdate));
    store32(p + kViewSavedEnd, load32(view + kViewEndUpdate));
    store32(p + kViewSavedSync, load32(view + kObjSync));
    store32(view + kObjSync, gva::EngViewPlacementSync);
    store32(view + kViewBeginUpdate, gva::EngViewPlacementBeginUpdate);
    store32(view + kViewEndUpdate, gva::EngViewPlacementEndUpdate);
    cpu.eax = view;
    ret();
}

// A copy has an empty sector list and joins the source's world.
GUEST_FUNCTION(EngViewPlacementCopy, 0x183885) {
    constexpr GuestVa self = gva::EngViewPlacementCopy;
    frame_enter();
    const GuestVa to = record(arg32(0), kViewPlaceOffset), from = record(arg32(1), kViewPlaceOffset);
    // The source's array is not shared, because each view frees its own array when it is
    // destructed and a shared one would be freed twice. The saved callbacks are left alone, so the
    // target must already have been through the constructor.
    for (uint32_t field : {kViewSectors, kViewCapacity, kViewCount}) store32(to + field, 0);
    // The world comes first and the new view second. The copy's world word is not stored here;
    // joining is left to the call, which is skipped when the source is in no world.
    if (load32(from + kViewWorld) != 0) call_cdecl(*this, gva::EngObjectSetExtWord, self, {load32(from + kViewWorld), arg32(0)});
    leave_with(arg32(0));
}

// Undoes the constructor: the sector array is freed, then the three saved callbacks go back. They
// are stored without looking at what is there now, so a hook laid over these later has to be
// removed first.
GUEST_FUNCTION(EngViewPlacementDestruct, 0x1838E3) {
    constexpr GuestVa self = gva::EngViewPlacementDestruct;
    frame_enter();
    const GuestVa view = arg32(0), p = record(view, kViewPlaceOffset);
    // The call takes the address of the placement record, not the view.
    call_cdecl(*this, gva::EngViewFreeSectorList, self, {p});
    store32(view + kViewBeginUpdate, load32(p + kViewSavedBegin));
    store32(view + kViewEndUpdate, load32(p + kViewSavedEnd));
    store32(view + kObjSync, load32(p + kViewSavedSync));
    leave_with(view);
}

// (view placement) -> 1: the sector array freed and the list emptied; the world stays.
GUEST_FUNCTION(EngViewFreeSectorList, 0x183932) {
    constexpr GuestVa self = gva::EngViewFreeSectorList;
    frame_enter();
    // A view that never got an array has zero here and nothing is freed. Since the fields are
    // zeroed afterwards, a second call on the same record frees nothing either.
    if (load32(arg32(0) + kViewSectors) != 0) eng_steps::mem_free(*this, load32(arg32(0) + kViewSectors), self);
    for (uint32_t field : {kViewSectors, kViewCapacity, kViewCount}) store32(arg32(0) + field, 0);
    leave_with(1);
}

// A model starts in no world, one visit behind the current stamp, with its sync hooked.
GUEST_FUNCTION(EngModelPlacementConstruct, 0x183970) {
    const GuestVa model = stack_arg32(0), p = record(model, kModelPlaceOffset);
    store32(p + kPlaceWorld, 0);
    // The cast keeps the subtraction within 16 bits: stamp 1 gives 0, and stamp 0 wraps to 0xFFFF.
    // The new model therefore never starts out equal to the current stamp.
    store16(model + kModelStamp, static_cast<uint16_t>(load16(kWorldVisitStamp) - 1));
    // Saved before the hook is laid, as for a view, so that the destructor can restore the model's
    // own sync.
    store32(p + kPlaceSavedSync, load32(model + kObjSync));
    store32(model + kObjSync, gva::EngModelPlacementSync);
    cpu.eax = model;
    ret();
}

// The shared do-nothing callback: a copied model starts in no world, a destroyed group is not
// taken out of its world.
GUEST_FUNCTION(EngModelPlacementCopy, 0x183CD8, 0x183D68) {
    // As a copy callback the first argument is the new object, and as a destructor it is the
    // object being destroyed; either way it is handed back. A copied model keeps what its
    // constructor set, the sync hook included.
    cpu.eax = stack_arg32(0);
    ret();
}

// The model is taken out of its sector links first, then its own sync is restored from the record.
GUEST_FUNCTION(EngModelPlacementDestruct, 0x183CE0) {
    constexpr GuestVa self = gva::EngModelPlacementDestruct;
    frame_enter();
    call_cdecl(*this, gva::EngModelUnlinkSectors, self, {arg32(0)});
    store32(arg32(0) + kObjSync, load32(record(arg32(0), kModelPlaceOffset) + kPlaceSavedSync));
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngModelGroupPlacementConstruct, 0x183D17) {
    store32(record(stack_arg32(0), kGroupPlaceOffset) + kPlaceWorld, 0);
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngModelGroupPlacementCopy, 0x183D37) {
    constexpr GuestVa self = gva::EngModelGroupPlacementCopy;
    frame_enter();
    // The world is read from the source's record, the second argument, while the group that gets
    // added is the first. A source in no world leaves the copy as its constructor made it.
    const GuestVa world = load32(record(arg32(1), kGroupPlaceOffset) + kPlaceWorld);
    if (world != 0) call_cdecl(*this, gva::EngWorldAddModelGroup, self, {world, arg32(0)});
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngLightPlacementConstruct, 0x183D70) {
    const GuestVa light = stack_arg32(0), p = record(light, kLightPlaceOffset);
    store32(p + kPlaceWorld, 0);
    // Save first, then hook, in the same order as for views and models.
    store32(p + kPlaceSavedSync, load32(light + kObjSync));
    store32(light + kObjSync, gva::EngLightPlacementSync);
    cpu.eax = light;
    ret();
}

GUEST_FUNCTION(EngLightPlacementCopy, 0x1840B8) {
    constexpr GuestVa self = gva::EngLightPlacementCopy;
    frame_enter();
    // Works like the group copy: the new light is added to the source's world through the world's
    // own add routine, or left in none when the source has none.
    const GuestVa world = load32(record(arg32(1), kLightPlaceOffset) + kPlaceWorld);
    if (world != 0) call_cdecl(*this, gva::EngWorldAddLight, self, {world, arg32(0)});
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngLightPlacementDestruct, 0x1840E9) {
    constexpr GuestVa self = gva::EngLightPlacementDestruct;
    frame_enter();
    call_cdecl(*this, gva::EngLightUnlinkSectors, self, {arg32(0)});
    leave_with(arg32(0));
}

// The stream handlers of 0x50E and 0x510. A read handler gets (stream, length, object, offset,
// size), a write handler (stream, length, object, offset, size), a size handler (object, offset,
// size).
GUEST_FUNCTION(EngGeometryMeshHeaderStreamWrite, 0x1844FC) {
    FORWARD(gva::EngMeshHeaderStreamWrite, gva::EngGeometryMeshHeaderStreamWrite, load32(arg32(2) + kGeometryMeshHeader),
            arg32(2), arg32(0), arg32(2) + kGeometryMaterials);
}
// The geometry is passed as the owner of the header, along with its own material list. The chunk
// length in the second argument is not passed on.
GUEST_FUNCTION(EngGeometryMeshHeaderStreamRead, 0x184528) {
    constexpr GuestVa self = gva::EngGeometryMeshHeaderStreamRead;
    frame_enter();
    const GuestVa header = call_cdecl(*this, gva::EngMeshHeaderStreamRead, self, {arg32(0), arg32(2), arg32(2) + kGeometryMaterials});
    // Stored before the test, so a failed read leaves zero in the field rather than an older
    // pointer.
    store32(arg32(2) + kGeometryMeshHeader, header);
    leave_with(header != 0 ? arg32(0) : 0);
}
// A size handler gets the object as its first argument, where read and write handlers get it as
// their third.
GUEST_FUNCTION(EngGeometryMeshHeaderStreamSize, 0x184563) {
    FORWARD(gva::EngMeshHeaderStreamGetSize, gva::EngGeometryMeshHeaderStreamSize, load32(arg32(0) + kGeometryMeshHeader),
            arg32(0));
}
GUEST_FUNCTION(EngGeometryNativeStreamWriteHandler, 0x184584) {
    FORWARD(gva::EngGeometryPrebuiltStreamWrite, gva::EngGeometryNativeStreamWriteHandler, arg32(0), arg32(2));
}
// The callee's answer serves only as a yes or no: nonzero becomes the stream, zero stays zero. The
// write handler above returns the callee's answer unchanged.
GUEST_FUNCTION(EngGeometryNativeStreamReadHandler, 0x1845A2) {
    constexpr GuestVa self = gva::EngGeometryNativeStreamReadHandler;
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngGeometryPrebuiltStreamRead, self, {arg32(0), arg32(2)}) != 0 ? arg32(0) : 0);
}
GUEST_FUNCTION(EngGeometryNativeStreamSizeHandler, 0x1845CB) {
    FORWARD(gva::EngGeometryPrebuiltStreamGetSize, gva::EngGeometryNativeStreamSizeHandler, arg32(0));
}
GUEST_FUNCTION(EngSectorNativeStreamWriteHandler, 0x1845E5) {
    FORWARD(gva::EngWorldSectorPrebuiltStreamWrite, gva::EngSectorNativeStreamWriteHandler, arg32(0), arg32(2));
}
// Turns success into the stream pointer in the same way as the geometry read handler, with the
// sector as the object.
GUEST_FUNCTION(EngSectorNativeStreamReadHandler, 0x184603) {
    constexpr GuestVa self = gva::EngSectorNativeStreamReadHandler;
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngWorldSectorPrebuiltStreamRead, self, {arg32(0), arg32(2)}) != 0 ? arg32(0) : 0);
}
GUEST_FUNCTION(EngSectorNativeStreamSizeHandler, 0x18462C) {
    FORWARD(gva::EngWorldSectorPrebuiltStreamGetSize, gva::EngSectorNativeStreamSizeHandler, arg32(0));
}
// The sector's mesh header goes with the world that holds the sector, as its owner.
GUEST_FUNCTION(EngSectorMeshHeaderStreamWrite, 0x184646) {
    constexpr GuestVa self = gva::EngSectorMeshHeaderStreamWrite;
    frame_enter();
    // The material list is the world's, so the world has to be found before the header can be
    // written. Its address is used without a test, so the sector must already belong to a world.
    const GuestVa world = call_cdecl(*this, gva::EngWorldSectorGetWorld, self, {arg32(2)});
    leave_with(call_cdecl(*this, gva::EngMeshHeaderStreamWrite, self, {load32(arg32(2) + kSecMeshHeader), world, arg32(0), world + kWorldMaterials}));
}
GUEST_FUNCTION(EngSectorMeshHeaderStreamRead, 0x184686) {
    constexpr GuestVa self = gva::EngSectorMeshHeaderStreamRead;
    frame_enter();
    // The lookup comes before the read because the new header needs the world both as its owner
    // and for the materials. The sector must therefore be tied to its world before its extensions
    // are read.
    const GuestVa world = call_cdecl(*this, gva::EngWorldSectorGetWorld, self, {arg32(2)});
    const GuestVa header = call_cdecl(*this, gva::EngMeshHeaderStreamRead, self, {arg32(0), world, world + kWorldMaterials});
    // The header is owned by the world, yet its pointer is kept in the sector; a failed read
    // stores zero there and returns 0.
    store32(arg32(2) + kSecMeshHeader, header);
    leave_with(header != 0 ? arg32(0) : 0);
}
GUEST_FUNCTION(EngSectorMeshHeaderStreamSize, 0x1846D8) {
    constexpr GuestVa self = gva::EngSectorMeshHeaderStreamSize;
    frame_enter();
    // The sector is the first argument here, and its world is passed as the owner, matching what
    // the write handler passes.
    const GuestVa world = call_cdecl(*this, gva::EngWorldSectorGetWorld, self, {arg32(0)});
    leave_with(call_cdecl(*this, gva::EngMeshHeaderStreamGetSize, self, {load32(arg32(0) + kSecMeshHeader), world}));
}
