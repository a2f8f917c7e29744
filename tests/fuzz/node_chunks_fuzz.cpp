// The readers of the node hierarchy chunk and of the morph module's interpolator table over
// bytes taken from the input, each through a memory stream: a tree that reads is listed,
// written back and destroyed; a table that reads is written back, copied and destroyed. The
// engine's memory table is served by a heap that keeps every block's size and a guard behind
// it: a reader that writes past a block, or frees one it does not own, stops the run.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"

GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)
GUEST_EXTERN(EngRegistryStreamSize, 0x1BAF3F)
GUEST_EXTERN(EngRegistryStreamWrite, 0x1BAFA6)
GUEST_EXTERN(EngMatrixModuleOpen, 0x1A42CE)
GUEST_EXTERN(EngNodeModuleOpen, 0x1AE6A0)
GUEST_EXTERN(EngNodeDestroyHierarchy, 0x1AED17)
GUEST_EXTERN(EngNodeListCreate, 0x1B53EE)
GUEST_EXTERN(EngNodeListDestroy, 0x1B5519)
GUEST_EXTERN(EngNodeListStreamWrite, 0x1B55C3)
GUEST_EXTERN(EngNodeListStreamRead, 0x1B57E4)
GUEST_EXTERN(EngMorphGeomExtInit, 0x1A338A)
GUEST_EXTERN(EngMorphGeomExtDestroy, 0x1A304F)
GUEST_EXTERN(EngMorphGeomExtCopy, 0x1A3092)
GUEST_EXTERN(EngMorphGeomStreamRead, 0x1A3215)
GUEST_EXTERN(EngMorphGeomStreamWrite, 0x1A310E)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kGlobals = eng::kGlobals;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kList = kScratch, kCopyList = kScratch + 0x10, kBlock = kScratch + 0x20, kLength = kScratch + 0x30,
                  kVersion = kScratch + 0x34, kGeom = kScratch + 0x100, kGeomCopy = kScratch + 0x200;
constexpr GuestVa kNodeRegistry = 0x3348A0;
constexpr uint32_t kNodeSize = 176, kGeomExt = 32;
constexpr uint32_t kMaxInput = 1u << 16;

// Node extension data: an extension chunk of any length, skipped on read; an empty one on write.
void ext_read() {
    const GuestVa stream = fuzz_arg(1);
    cpu.eax = fuzz_call(gva::EngStreamFindChunk, {stream, eng_stream::kChunkExtension, kLength, kVersion}) &&
                      fuzz_call(gva::EngStreamSkip, {stream, load32(kLength)})
                  ? kNodeRegistry
                  : 0;
    ret();
}
void ext_size() {
    cpu.eax = 0;
    ret();
}
void ext_write() {
    cpu.eax = fuzz_call(gva::EngStreamWriteChunkHeader,
                    {fuzz_arg(1), eng_stream::kChunkExtension, 0, eng_stream::kChunkVersion, eng_stream::kChunkBuild});
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::EngRegistryStreamRead, ext_read);
        dispatch_replace(gva::EngRegistryStreamSize, ext_size);
        dispatch_replace(gva::EngRegistryStreamWrite, ext_write);
        return true;
    }();
    (void)done;
}

// A fresh engine with the matrix and node modules, the classification's constants and the morph
// extension's offset.
void open_node_engine() {
    open_engine();
    test_guest_clear(kScratch, 0x400);
    place_registry(kNodeRegistry, kNodeSize);
    guest_store<float>(0x2311C8, 1.0f);
    guest_store<float>(0x2311D8, 0.0f);
    guest_store<float>(0x2324AC, 1e-3f);
    guest_store<float>(0x23EEAC, 0.5f);
    store32(0x3BD770, kGeomExt);
    FUZZ_CHECK(fuzz_call(gva::EngMatrixModuleOpen, {kGlobals, 0x1200, 24}) && fuzz_call(gva::EngNodeModuleOpen, {kGlobals, 0x1300, 4}));
}

GuestVa open_read(uint32_t size) { return engine_fuzz::open_read(kBlock, kInput, size); }
GuestVa open_write() { return fuzz_call(gva::EngStreamOpen, {eng_stream::kTypeMemory, eng_stream::kModeWrite, 0}); }
void close_write(GuestVa stream) {
    fuzz_call(gva::EngStreamClose, {stream, kBlock + 8});
    fuzz_call(gva::CrtFree, {load32(kBlock + 8)});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > kMaxInput) return 0;
    open_node_engine();
    if (size) guest_write(kInput, data, size);
    const uint32_t n = static_cast<uint32_t>(size);

    // The hierarchy: a tree that reads goes out again from its root and is destroyed.
    GuestVa s = open_read(n);
    if (fuzz_call(gva::EngNodeListStreamRead, {s, kList}) && load32(kList + 4) != 0) {
        const GuestVa root = load32(load32(kList));
        if (fuzz_call(gva::EngNodeListCreate, {kCopyList, root})) {
            const GuestVa w = open_write();
            fuzz_call(gva::EngNodeListStreamWrite, {kCopyList, w});
            close_write(w);
            fuzz_call(gva::EngNodeListDestroy, {kCopyList});
        }
        fuzz_call(gva::EngNodeListDestroy, {kList});
        fuzz_call(gva::EngNodeDestroyHierarchy, {root});
    }
    fuzz_call(gva::EngStreamClose, {s, 0});

    // The morph table, with the extension's length taken from the input's first word.
    s = open_read(n);
    fuzz_call(gva::EngMorphGeomExtInit, {kGeom, kGeomExt, 12});
    fuzz_call(gva::EngMorphGeomExtInit, {kGeomCopy, kGeomExt, 12});
    const uint32_t length = n >= 4 ? (load32(kInput) & 0xFF) * 20 + 4 : n;
    if (fuzz_call(gva::EngMorphGeomStreamRead, {s, length, kGeom, kGeomExt, 12})) {
        const GuestVa w = open_write();
        fuzz_call(gva::EngMorphGeomStreamWrite, {w, length, kGeom, kGeomExt, 12});
        close_write(w);
        fuzz_call(gva::EngMorphGeomExtCopy, {kGeomCopy, kGeom, kGeomExt, 12});
    }
    fuzz_call(gva::EngMorphGeomExtDestroy, {kGeomCopy, kGeomExt, 12});
    fuzz_call(gva::EngMorphGeomExtDestroy, {kGeom, kGeomExt, 12});
    fuzz_call(gva::EngStreamClose, {s, 0});

    check_heap_and_stack();
    return 0;
}
