// The mesh header module: build lists of material triangles, the choice of the builder that
// turns them into meshes, the header blocks the builders return, and the material order they
// all sort by.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/world/mesh_header_names.h"
#include "title/engine/world/mesh_header_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_mesh;

namespace eng_mesh {
namespace {

// Fields of the records read.
enum : uint32_t { kMatTexture = 0, kMatAlpha = 7, kMatWord8 = 8 };
constexpr uint32_t kTexSurface = 0;
constexpr uint32_t kSurfFormat = 35;

struct MaterialKey {
    uint32_t texture = 0, surface = 0, word8 = 0;
    bool translucent = false;
};

MaterialKey material_key(GuestVa material) {
    MaterialKey k;
    if (material == 0) return k;
    k.texture = load32(material + kMatTexture);
    if (k.texture != 0) {
        k.surface = load32(k.texture + kTexSurface);
        // Formats 1, 3 and 5 carry alpha.
        const uint32_t format = load8(k.surface + kSurfFormat) & 0xF;
        k.translucent = format == 1 || format == 3 || format == 5;
    }
    k.translucent = k.translucent || load8(material + kMatAlpha) != 255;
    k.word8 = load32(material + kMatWord8);
    return k;
}

}  // namespace

int32_t material_order(GuestVa triangleA, GuestVa triangleB) {
    const GuestVa ma = load32(triangleA + 8), mb = load32(triangleB + 8);
    if (ma == mb) return 0;
    const MaterialKey a = material_key(ma), b = material_key(mb);
    int32_t keyA = 0, keyB = 0;
    auto bit = [&](uint32_t va, uint32_t vb, int32_t value) {
        if (va > vb) keyA |= value;
        if (vb > va) keyB |= value;
    };
    if (a.translucent) keyA |= 0x10;
    if (b.translucent) keyB |= 0x10;
    bit(a.surface, b.surface, 0x08);
    bit(a.word8, b.word8, 0x04);
    bit(a.texture, b.texture, 0x02);
    bit(ma, mb, 0x01);
    return keyA - keyB;
}

}  // namespace eng_mesh

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::world_error;

// The byte count of n build-list entries, or 0 when it does not fit 32 bits (then refused as
// the allocation it could never be).
uint32_t entry_bytes(uint32_t n) { return n <= 0xFFFFFFFFu / kTriSize ? n * kTriSize : 0; }

// The part's primitive-type table {flags value, engine type} and its reverse, byte by byte.
constexpr uint8_t kPrimTypes[][2] = {{0, 3}, {1, 4}, {2, 5}, {4, 1}, {8, 2}, {16, 6}};
constexpr uint8_t kPrimFlags[] = {4, 8, 0, 1, 2, 16};
}  // namespace
}  // namespace guest

// (instance, offset, size) -> instance: the open uncounted; the last close destroys the
// build-list freelist.
GUEST_FUNCTION(EngMeshHeaderModuleClose, 0x18B724) {
    frame_enter();
    store32(kOpenCount, load32(kOpenCount) - 1);
    if (load32(kOpenCount) == 0) call_cdecl(*this, gva::EngMeshBuildListPoolDestroy, gva::EngMeshHeaderModuleClose, {});
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngMeshBuildListPoolDestroy, 0x18B747) {
    if (load32(kListPool) != 0) {
        call_cdecl(*this, gva::EngFreeListDestroy, gva::EngMeshBuildListPoolDestroy, {load32(kListPool)});
        store32(kListPool, 0);
    }
    ret();
}

// (instance, offset, size) -> instance, or 0 when the first open cannot create the freelist.
// Every open starts the part afresh: serial 1 and both primitive tables.
GUEST_FUNCTION(EngMeshHeaderModuleOpen, 0x18B76D) {
    constexpr GuestVa self = gva::EngMeshHeaderModuleOpen;
    frame_enter();
    store32(kPartOffset, arg32(1));
    if (load32(kOpenCount) == 0 && call_cdecl(*this, gva::EngMeshBuildListPoolCreate, self, {}) == 0) {
        call_cdecl(*this, gva::EngMeshBuildListPoolDestroy, self, {});
        return leave_with(0);
    }
    const GuestVa part = eng_steps::mesh_part();
    store16(part + kPartSerial, 1);
    for (const auto& [flags, type] : kPrimTypes) store8(part + kPartPrimTypes + flags, type);
    for (uint32_t t = 0; t < sizeof kPrimFlags; ++t) store8(part + kPartPrimFlags + t, kPrimFlags[t]);
    store32(kOpenCount, load32(kOpenCount) + 1);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngMeshBuildListPoolCreate, 0x18B859) {
    store32(kListPool, call_cdecl(*this, gva::EngFreeListCreate, gva::EngMeshBuildListPoolCreate, {kTriSize, kListEntriesPerBlock, 0}));
    cpu.eax = load32(kListPool) != 0 ? 1 : 0;
    ret();
}

// (builder or 0, data) -> 1; no builder installs the default strip builder with data 0.
GUEST_FUNCTION(EngMeshBuilderSet, 0x18AFF7) {
    if (stack_arg32(0) == 0) {
        store32(kBuilder, gva::EngMeshBuildStrips);
        store32(kBuilderData, 0);
    } else {
        store32(kBuilder, stack_arg32(0));
        store32(kBuilderData, stack_arg32(1));
    }
    cpu.eax = 1;
    ret();
}

GUEST_FUNCTION(EngMeshBuilderGet, 0x18B02E) {
    if (stack_arg32(0) != 0) store32(stack_arg32(0), load32(kBuilder));
    if (stack_arg32(1) != 0) store32(stack_arg32(1), load32(kBuilderData));
    cpu.eax = 1;
    ret();
}

// (n) -> an empty list with room for n triangles, or 0 with {2, 0x80000013}.
GUEST_FUNCTION(EngMeshBuildListCreate, 0x18B886) {
    constexpr GuestVa self = gva::EngMeshBuildListCreate;
    frame_enter(12);
    const GuestVa list_slot = cpu.ebp - 12;
    store32(list_slot, eng_steps::call_slot1(*this, eng::kTakeHook, load32(kListPool), self));
    if (load32(list_slot) == 0) {
        world_error(*this, cpu.ebp - 8, eng::kErrOutOfMemory, kTriSize, self);
        return leave_with(0);
    }
    const GuestVa list = load32(list_slot);
    store32(list + kListCount, 0);
    const int32_t n = static_cast<int32_t>(arg32(0));
    if (n > 0) {
        const uint32_t bytes = entry_bytes(static_cast<uint32_t>(n));
        store32(list + kListArray, bytes != 0 ? eng_steps::mem_alloc(*this, bytes, self) : 0);
        if (load32(list + kListArray) == 0) {
            eng_steps::call_slot2(*this, eng::kReturnHook, load32(kListPool), list, self);
            world_error(*this, cpu.ebp - 8, eng::kErrOutOfMemory, static_cast<uint32_t>(n) * kTriSize, self);
            return leave_with(0);
        }
        store32(list + kListCapacity, static_cast<uint32_t>(n));
    } else {
        store32(list + kListArray, 0);
        store32(list + kListCapacity, 0);
    }
    leave_with(list);
}

// (list, material, a, b, c) -> list with the triangle appended; a full array grows by exactly
// one entry. 0 with {2, 0x80000013} and the list unchanged when it cannot grow.
GUEST_FUNCTION(EngMeshBuildListAddTriangle, 0x18BA03) {
    constexpr GuestVa self = gva::EngMeshBuildListAddTriangle;
    frame_enter(12);
    const GuestVa list = arg32(0), block = cpu.ebp - 12;
    if (load32(list + kListCount) >= load32(list + kListCapacity)) {
        const uint32_t bytes = entry_bytes(load32(list + kListCount) + 1);
        store32(block, 0);
        if (bytes != 0) {
            if (load32(list + kListCount) != 0)
                store32(block, eng_steps::call_slot2(*this, eng::kMemRealloc, load32(list + kListArray), bytes, self));
            else
                store32(block, eng_steps::mem_alloc(*this, bytes, self));
        }
        if (load32(block) == 0) {
            world_error(*this, cpu.ebp - 8, eng::kErrOutOfMemory, (load32(list + kListCount) + 1) * kTriSize, self);
            return leave_with(0);
        }
        store32(list + kListArray, load32(block));
        store32(list + kListCapacity, load32(list + kListCount) + 1);
    }
    const GuestVa entry = load32(list + kListArray) + kTriSize * load32(list + kListCount);
    store16(entry + 0, static_cast<uint16_t>(arg32(2)));
    store16(entry + 2, static_cast<uint16_t>(arg32(3)));
    store16(entry + 4, static_cast<uint16_t>(arg32(4)));
    store32(entry + kTriMaterial, arg32(1));
    store32(list + kListCount, load32(list + kListCount) + 1);
    leave_with(list);
}

GUEST_FUNCTION(EngMeshBuildListDestroy, 0x18B975) {
    constexpr GuestVa self = gva::EngMeshBuildListDestroy;
    frame_enter();
    const GuestVa list = arg32(0);
    if (load32(list + kListArray) != 0) eng_steps::mem_free(*this, load32(list + kListArray), self);
    eng_steps::call_slot2(*this, eng::kReturnHook, load32(kListPool), list, self);
    leave_with(1);
}

// (list, strip flag) -> the header a builder made of the list, which is then destroyed; the
// shared empty header for an empty list; 0 for no list or a failed build (the list stays with
// the caller). Bit 0 of the flag selects the installed builder, else the triangle lists.
GUEST_FUNCTION(EngGeometryBuildMeshes, 0x18B65C) {
    constexpr GuestVa self = gva::EngGeometryBuildMeshes;
    frame_enter(4);
    const GuestVa list = arg32(0), header = cpu.ebp - 4;
    if (list == 0) return leave_with(0);
    if (load32(list + kListCount) == 0) {
        call_cdecl(*this, gva::EngMeshBuildListDestroy, self, {list});
        return leave_with(kHeaderEmpty);
    }
    if (arg32(1) & 1)
        store32(header, call_cdecl_indirect(*this, load32(kBuilder), self, {list, load32(kBuilderData)}));
    else
        store32(header, call_cdecl(*this, gva::EngMeshBuildTriangleLists, self, {list, 0}));
    if (load32(header) == 0) return leave_with(0);
    call_cdecl(*this, gva::EngMeshBuildListDestroy, self, {list});
    leave_with(load32(header));
}

GUEST_FUNCTION(EngMeshHeaderAlloc, 0x18B709) {
    frame_enter();
    leave_with(eng_steps::mem_alloc(*this, arg32(0), gva::EngMeshHeaderAlloc));
}

GUEST_FUNCTION(EngMeshHeaderFree, 0x18B6F0) {
    frame_enter();
    eng_steps::mem_free(*this, arg32(0), gva::EngMeshHeaderFree);
    frame_leave();
    ret();
}

// (header) -> 1; a header whose head is all zero (the shared empty one) is never freed.
GUEST_FUNCTION(EngMeshHeaderDestroy, 0x18B9BD) {
    frame_enter();
    const GuestVa h = arg32(0);
    if (load32(h + kHeadFlags) != 0 || load16(h + kHeadMeshCount) != 0 || load16(h + kHeadSerial) != 0 ||
        load32(h + kHeadTotal) != 0 || load32(h + kHeadRecordOffset) != 0)
        call_cdecl(*this, gva::EngMeshHeaderFree, gva::EngMeshHeaderDestroy, {h});
    leave_with(1);
}

// (header, callback, data) -> header: callback(record, header, data) for each mesh in order
// until one answers 0.
GUEST_FUNCTION(EngMeshHeaderForAllMeshes, 0x18BB1F) {
    frame_enter(8);
    const GuestVa h = arg32(0), record = cpu.ebp - 4, left = cpu.ebp - 8;
    store32(record, h + kHeadSize + load32(h + kHeadRecordOffset));
    for (store32(left, load16(h + kHeadMeshCount)); load32(left) != 0; store32(left, load32(left) - 1)) {
        if (call_cdecl_indirect(*this, load32(cpu.ebp + 12), gva::EngMeshHeaderForAllMeshes, {load32(record), h, arg32(2)}) == 0)
            break;
        store32(record, load32(record) + kRecSize);
    }
    leave_with(h);
}

GUEST_FUNCTION(EngMeshHeaderNextSerial, 0x18BFED) {
    const GuestVa part = eng_steps::mesh_part();
    const uint16_t serial = load16(part + kPartSerial);
    store16(part + kPartSerial, static_cast<uint16_t>(serial + 1));
    cpu.eax = serial;
    ret();
}

// qsort comparison of two triangle addresses: ascending by (transparent, surface, reserved
// word, texture, material address), each compared unsigned; the same material gives 0. The
// title's own strip builder sorts by the same order.
GUEST_FUNCTION(EngMeshCompareMaterials, 0x187ECE) {
    cpu.eax = static_cast<uint32_t>(eng_mesh::material_order(load32(stack_arg32(0)), load32(stack_arg32(1))));
    ret();
}
