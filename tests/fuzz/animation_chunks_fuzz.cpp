// The skeleton module's readers over the input: the first byte chooses the animation chunk's
// body (0) or the node extension's body (1), the rest is the stream. Whatever the reader
// answers, nothing it took may be left allocated once the result is destroyed and the module closed;
// an animation read must measure what it consumed, and a node's skeleton must hang at the node.
#include <cstddef>
#include <cstdint>

#include "host/core/guest_heap.h"
#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/skeleton/eng_skeleton.h"
#include "title/engine/skeleton/skeleton_module.h"

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kBlock = kScratch, kNode = kScratch + 0x100;
constexpr uint32_t kExtOffset = 0x40;
constexpr uint32_t kMaxInput = 1u << 16;

void setup_once() {
    static const bool done = [] {
        start();
        guest_heap().configure(0x03000000, 0x03100000, true);
        return true;
    }();
    (void)done;
}

void read_animation(GuestVa stream) {
    guest::HostRoutine rt;
    const GuestVa a = guest::EngAnimationStreamRead(rt, stream);
    if (a == 0) return;
    FUZZ_CHECK(uint32_t(guest::EngAnimationStreamGetSize(rt, a)) == load32(stream + eng_stream::kPosition));
    guest::EngAnimationDestroy(rt, a);
}

void read_node(GuestVa stream, uint32_t n) {
    test_guest_clear(kNode, 0x100);
    store32(eng_skeleton::kNodeExtOffset, kExtOffset);
    fuzz_call(gva::EngSkeletonNodeExtInit, {kNode, kExtOffset, 8});
    if (fuzz_call(gva::EngSkeletonNodeExtStreamRead, {stream, n, kNode, kExtOffset, 8}) != 0) {
        const GuestVa s = load32(kNode + kExtOffset + eng_skeleton::kExtSkeleton);
        FUZZ_CHECK(s == 0 || load32(s + eng_skeleton::kAttachNode) == kNode);
    }
    fuzz_call(gva::EngSkeletonNodeExtRelease, {kNode, kExtOffset, 8});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    open_engine();
    const uint32_t n = static_cast<uint32_t>(size - 1);
    if (n) guest_write(kInput, data + 1, n);
    const GuestVa r = open_read(kBlock, kInput, n);
    const size_t blocks = g_live.size();  // the engine's own and the open stream's
    guest::EngInterpSchemeClear();
    store32(eng_skeleton::kAnimFreeList, 0);
    FUZZ_CHECK(fuzz_call(gva::EngSkeletonModuleOpen, {eng::kGlobals, 0, 0}) == eng::kGlobals);
    if (data[0] & 1)
        read_node(r, n);
    else
        read_animation(r);
    fuzz_call(gva::EngSkeletonModuleClose, {eng::kGlobals, 0, 0});
    FUZZ_CHECK(g_live.size() == blocks);
    fuzz_call(gva::EngStreamClose, {r, 0});
    check_heap_and_stack();
    return 0;
}
