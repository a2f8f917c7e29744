#include "tests/title/engine/anim_module_fixture.h"

#include "host/core/guest_heap.h"

GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)

using namespace anim_test;

void AnimModuleTest::SetUp() {
    StreamTest::SetUp();
    // The scheme registry's block comes from the process's guest heap.
    static const bool heap = (guest_heap().configure(0x02000000, 0x02100000, true), true);
    (void)heap;
    guest::EngInterpSchemeClear();
    store32(eng_skeleton::kAnimFreeList, 0);
    store32(engine_test::kGlobals + 0x140, gva::EngFreeListAlloc);
    store32(engine_test::kGlobals + 0x144, gva::EngFreeListFree);
    store32(eng_skeleton::kNodeExtOffset, kExtOffset);
    test_guest_clear(kNodes, 16 * kNodeStride);
    // The stream layer takes the first block of its own freelist with its first stream.
    close_written(open_write());
    live_at_start_ = live_blocks();
}

uint32_t AnimModuleTest::open_module() {
    return call_guest(gva::EngSkeletonModuleOpen, {engine_test::kGlobals, 0, 0});
}
uint32_t AnimModuleTest::close_module() {
    return call_guest(gva::EngSkeletonModuleClose, {engine_test::kGlobals, 0, 0});
}

void AnimModuleTest::make_node(unsigned i) { call_guest(gva::EngSkeletonNodeExtInit, {node(i), 0, 8}); }
