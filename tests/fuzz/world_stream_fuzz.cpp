// The world chunk reader over asset bytes taken from the input: the first byte chooses the whole
// reader (after the world chunk's header is found, as its callers do) or one of the three record
// readers. An extension chunk of eight bytes or more names a follow-up {id, argument} of its
// object, as the pipeline-reference extension does; every follow-up must name an object of the
// world being read. A world read must keep every sector, array and tree inside its one block
// and is destroyed again; afterwards (with the modules closed) every block the read took must be
// back and every texture reference given back.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "tests/fuzz/world_stream_fuzz_setup.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/world/world_names.h"
#include "title/engine/world/world_stream_names.h"
#include "title/engine/world/world_tree_names.h"

GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)

namespace {
using namespace engine_fuzz;
using namespace eng_world_stream;
constexpr GuestVa kGlobals = eng::kGlobals;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr uint32_t kMaxInput = 1u << 20;
constexpr uint32_t kMaterialPart = 0x1200, kWorldPart = 0x1300;

uint32_t callg(GuestVa routine, std::initializer_list<uint32_t> args) { return fuzz_call(routine, args); }

// Whether the bytes lie in the block of the world being read: the one world listed, with the
// size its reader listed it with.
bool inside_block(GuestVa va, uint32_t bytes) {
    using namespace eng_world;
    const GuestVa head = kGlobals + kWorldPart + kWorldPartList, link = load32(head);
    if (link == head) return false;
    const GuestVa block = load32(link - kEntryLink + kEntryWorld), end = block + load32(link - kEntryLink + kEntrySize);
    return va >= block && va <= end && bytes <= end - va;
}

// (registry, stream, object): the extension chunk found; eight bytes or more give the follow-up
// id and argument of the object's kind, the rest is skipped.
void read_extension_chunk() {
    guest::HostRoutine rt;
    constexpr GuestVa kLength = 0x003F0000, kWords = 0x003F0010;
    const GuestVa registry = fuzz_arg(0), stream = fuzz_arg(1);
    cpu.eax = 0;
    if (!call_cdecl(rt, gva::EngStreamFindChunk, 0, {stream, eng_stream::kChunkExtension, kLength, 0})) return ret();
    uint32_t rest = load32(kLength);
    if (rest >= 8) {
        if (!call_cdecl(rt, gva::EngStreamReadExact, 0, {stream, kWords, 8})) return ret();
        const bool world = registry == kWorldRegistry;
        store32(world ? kWorldFollowId : kSectorFollowId, load32(kWords));
        store32(world ? kWorldFollowArg : kSectorFollowArg, load32(kWords + 4));
        rest -= 8;
    }
    cpu.eax = rest == 0 || call_cdecl(rt, gva::EngStreamSkip, 0, {stream, rest}) ? registry : 0;
    ret();
}
// (registry, id, object, argument): the object is the world or one of its sectors.
void check_follow_up() {
    FUZZ_CHECK(fuzz_arg(1) != 0 && inside_block(fuzz_arg(2), 4));
    cpu.eax = fuzz_arg(2);
    ret();
}
void answer_one() {
    cpu.eax = 1;
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        world_stream_fuzz::install_world_fakes();
        dispatch_replace(gva::EngRegistryStreamRead, read_extension_chunk);
        dispatch_replace(gva::EngRegistryCallExtCallbackB, check_follow_up);
        dispatch_replace(gva::EngWorldModulePipelinesCreate, answer_one);
        dispatch_replace(gva::EngWorldModulePipelinesDestroy, answer_one);
        return true;
    }();
    (void)done;
}

// Every sector of the tree and what it holds lies in the block.
void check_tree(GuestVa node, unsigned depth) {
    FUZZ_CHECK(depth <= kMaxPlaneDepth + 1);
    if (static_cast<int32_t>(load32(node)) >= 0) {
        FUZZ_CHECK(inside_block(node, kPlaneRecordSize));
        check_tree(load32(node + kPlaneLeft), depth + 1);
        check_tree(load32(node + kPlaneRight), depth + 1);
        return;
    }
    FUZZ_CHECK(inside_block(node, load32(kSectorRegistry)));
    const uint32_t n = load16(node + kSectorVertices), t = load16(node + kSectorTriangles);
    for (uint32_t slot : {kSectorPositions, kSectorNormals, kSectorColours, kSectorTriangleArray})
        FUZZ_CHECK(load32(node + slot) == 0 || inside_block(load32(node + slot), slot == kSectorPositions ? 12 * n : 4 * n));
    if (load32(node + kSectorTriangleArray) != 0) FUZZ_CHECK(inside_block(load32(node + kSectorTriangleArray), 8 * t));
    for (uint32_t i = 0; i < kMaxTexSets; ++i)
        FUZZ_CHECK(load32(node + kSectorSets + 4 * i) == 0 || inside_block(load32(node + kSectorSets + 4 * i), 8 * n));
    FUZZ_CHECK(load32(node + kSectorTree) == 0 || inside_block(load32(node + kSectorTree), 6));
    FUZZ_CHECK(load32(node + eng_world::kSecMeshHeader) != 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    const GuestVa s = world_stream_fuzz::open_input(data, size, kScratch, kInput);
    const size_t blocks = g_live.size();
    world_stream_fuzz::open_material_module(kMaterialPart);
    place_registry(kWorldRegistry, 124);
    place_registry(kSectorRegistry, 148);
    FUZZ_CHECK(callg(gva::EngWorldModuleOpen, {kGlobals, kWorldPart, 12}) != 0);
    const GuestVa record = kScratch + 0x100, length = kScratch + 0x140;
    const uint32_t ebp0 = cpu.ebp;
    switch (data[0] & 3) {
        case 0:
            if (callg(gva::EngStreamFindChunk, {s, kChunkWorld, 0, 0}) != 0) {
                if (const GuestVa w = callg(gva::EngWorldStreamRead, {s})) {
                    FUZZ_CHECK(inside_block(w, load32(kWorldRegistry)));
                    check_tree(load32(w + kWorldRoot), 0);
                    callg(gva::EngWorldDestroy, {w});
                }
            }
            break;
        case 1:
            callg(gva::EngWorldStreamReadHeader, {s, record, length});
            break;
        case 2:
            callg(gva::EngPlaneSectorStreamReadHeader, {s, record, length});
            break;
        default:
            callg(gva::EngWorldSectorStreamReadHeader, {s, record, length});
            break;
    }
    FUZZ_CHECK(load32(kFuzzTexture + eng_texture::kRefCount) == 1);
    // Materials and world entries live in their modules' freelist blocks, which go at the close.
    callg(gva::EngWorldModuleClose, {kGlobals, kWorldPart, 12});
    callg(gva::EngMaterialModuleClose, {kGlobals, kMaterialPart, 4});
    FUZZ_CHECK(g_live.size() == blocks);
    callg(gva::EngStreamClose, {s, 0});

    check_stack_guard();
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_heap_and_stack();
    return 0;
}
