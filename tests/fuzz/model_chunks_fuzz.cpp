// The model, model-group and geometry-list chunk readers over asset bytes taken from the
// input; the first byte chooses the reader, which starts (as its callers do) after the header
// of its chunk. What a reader returns is destroyed again; afterwards, with the model, material
// and node modules closed, every block taken must be back and every texture reference given back.
// Nodes are real (the node module over the matrix module); objects are hung on nodes by a fake
// that only stores the node word.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/world_fuzz.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/world/model_names.h"

GUEST_EXTERN(EngMatrixModuleOpen, 0x1A42CE)
GUEST_EXTERN(EngNodeModuleOpen, 0x1AE6A0)
GUEST_EXTERN(EngNodeModuleClose, 0x1AE70A)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kGlobals = eng::kGlobals;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kNodeRegistry = 0x3348A0;
constexpr uint32_t kMaxInput = 1u << 20;
constexpr uint32_t kMatrixPart = 0x1200, kNodePart = 0x1300, kMaterialPart = 0x1320, kGeometryPart = 0x1330,
                   kModelPart = 0x1340;

uint32_t callg(GuestVa routine, std::initializer_list<uint32_t> args) { return fuzz_call(routine, args); }

void set_node() {
    store32(fuzz_arg(0) + eng_world::kModelNode, fuzz_arg(1));
    cpu.eax = fuzz_arg(0);
    ret();
}
void answer_zero() {
    cpu.eax = 0;
    ret();
}

// Extension chunks are skipped whole; a node's missing one is no failure here: the node-list
// reader keeps its node array when a node's extension read fails (the node module's own
// failure path), which would show as a block the model readers never had.
void read_extensions() {
    guest::HostRoutine rt;
    if (fuzz_arg(0) != kNodeRegistry) return skip_extension_chunk();
    constexpr GuestVa kLength = 0x003F0000;
    const GuestVa stream = fuzz_arg(1);
    if (call_cdecl(rt, gva::EngStreamFindChunk, 0, {stream, eng_stream::kChunkExtension, kLength, 0}))
        call_cdecl(rt, gva::EngStreamSkip, 0, {stream, load32(kLength)});
    cpu.eax = fuzz_arg(0);
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        world_fuzz::install_fakes();
        dispatch_replace(gva::EngRegistryStreamRead, read_extensions);
        dispatch_replace(gva::EngObjectSetNode, set_node);
        dispatch_replace(gva::EngObjectUnlinkFromNode, answer_zero);
        dispatch_replace(gva::EngModelGetWorld, answer_zero);
        return true;
    }();
    (void)done;
}

void open_modules() {
    place_registry(kNodeRegistry, 176);
    place_registry(eng_world::kModelRegistry, eng_world::kModelBase);
    place_registry(eng_world::kGroupRegistry, eng_world::kGroupBase);
    guest_store<float>(0x2311C8, 1.0f);
    guest_store<float>(0x2311D8, 0.0f);
    guest_store<float>(0x2324AC, 1e-3f);
    guest_store<float>(0x23EEAC, 0.5f);
    FUZZ_CHECK(callg(gva::EngNodeModuleOpen, {kGlobals, kNodePart, 4}) != 0);
    world_fuzz::open_geometry_modules(kMaterialPart);
    callg(gva::EngGeometryModuleOpen, {kGlobals, kGeometryPart, 4});
    FUZZ_CHECK(callg(gva::EngModelModuleOpen, {kGlobals, kModelPart, 8}) != 0);
}
void close_modules() {
    callg(gva::EngModelModuleClose, {kGlobals, kModelPart, 8});
    callg(gva::EngMaterialModuleClose, {kGlobals, kMaterialPart, 4});
    callg(gva::EngNodeModuleClose, {kGlobals, kNodePart, 4});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    const GuestVa s = world_fuzz::open_input(data, size, kScratch, kInput);
    FUZZ_CHECK(callg(gva::EngMatrixModuleOpen, {kGlobals, kMatrixPart, 24}) != 0);
    const size_t blocks = g_live.size();
    open_modules();
    const GuestVa list = kScratch + 0x100, buffer = kScratch + 0x110, length = kScratch + 0x114;
    const uint32_t ebp0 = cpu.ebp;
    switch (data[0] % 4) {
    case 0:
        if (callg(gva::EngStreamFindChunk, {s, eng_world::kChunkModelGroup, 0, 0}))
            if (const GuestVa g = callg(gva::EngModelGroupStreamRead, {s})) callg(gva::EngModelGroupDestroy, {g});
        break;
    case 1:
        if (callg(gva::EngStreamFindChunk, {s, eng_world::kChunkModel, 0, 0}))
            if (const GuestVa m = callg(gva::EngModelStreamRead, {s})) callg(gva::EngModelDestroy, {m});
        break;
    case 2:
        if (callg(gva::EngStreamFindChunk, {s, eng_world::kChunkGeometryList, 0, 0}) &&
            callg(gva::EngGeometryListStreamRead, {s, list}))
            callg(gva::EngGeometryListRelease, {list});
        break;
    default: callg(gva::EngModelGroupStreamReadCount, {s, buffer, length}); break;
    }
    close_modules();
    FUZZ_CHECK(load32(kFuzzTexture + eng_texture::kRefCount) == 1);
    FUZZ_CHECK(g_live.size() == blocks);
    callg(gva::EngStreamClose, {s, 0});

    check_stack_guard();
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_heap_and_stack();
    return 0;
}
