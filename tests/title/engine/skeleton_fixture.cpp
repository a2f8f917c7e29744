#include "tests/title/engine/skeleton_fixture.h"

#include <algorithm>

#include "host/core/guest_heap.h"
#include "title/engine/core/node/eng_node.h"

using namespace skeleton_test;

void SkeletonTest::SetUp() {
    MatrixTest::SetUp();
    // The registry's block comes from the process's guest heap, away from the memory table's.
    static const bool heap = (guest_heap().configure(0x02000000, 0x02100000, true), true);
    (void)heap;
    guest::EngInterpSchemeClear();
    store32(eng_skeleton::kNodeExtOffset, kExtOffset);
    test_guest_clear(kNodes, 64 * kNodeStride);
    store32(kDirtyHead, kDirtyHead);
    store32(kDirtyHead + 4, kDirtyHead);
    allocations().clear();
    live_at_start_ = live_blocks();
}

void SkeletonTest::TearDown() {
    guest::HostRoutine rt;
    // The host-called routines give the guest stack back as they found it.
    EXPECT_EQ(cpu.esp, engine_test::kStackTop);
    MatrixTest::TearDown();
}

GuestVa SkeletonTest::create(const std::vector<uint32_t>& flags, const std::vector<int32_t>& ids,
                             uint32_t skeleton_flags, int32_t key_stride) {
    const GuestVa flag_array = kArrays, id_array = kArrays + 0x400;
    for (size_t i = 0; i < flags.size(); ++i) store32(flag_array + 4 * i, flags[i]);
    for (size_t i = 0; i < ids.size(); ++i) store32(id_array + 4 * i, static_cast<uint32_t>(ids[i]));
    const int32_t n = static_cast<int32_t>(std::max(flags.size(), ids.size()));
    guest::HostRoutine rt;
    return guest::EngSkeletonCreate(rt, n, flags.empty() ? 0 : flag_array, ids.empty() ? 0 : id_array, skeleton_flags,
                                    key_stride);
}

void SkeletonTest::make_node(unsigned i, GuestVa parent) {
    const GuestVa n = node(i);
    test_guest_clear(n, kNodeStride);
    store32(n + 4, parent);
    store32(n + 160, parent == 0 ? n : load32(parent + 160));
    store32(n + kExtOffset, 0xFFFFFFFF);
    if (parent != 0) children[parent].push_back(n);
}

void SkeletonTest::put_key(GuestVa skeleton, uint32_t i, Quat q, Vec pos) {
    const GuestVa k = key(skeleton, i);
    const float words[] = {q.x, q.y, q.z, q.w, pos.x, pos.y, pos.z};
    for (unsigned w = 0; w < 7; ++w) guest_store<float>(k + 8 + 4 * w, words[w]);
}

// (node) -> node: the root queued at the front of the list unless it is already, root bits 1
// and 2, node bits 4 and 8.
void SkeletonTest::mark_dirty() {
    const GuestVa n = stack_arg32(0), root = load32(n + 160);
    marked.push_back(n);
    if (!(load8(root + 3) & 3)) {
        const GuestVa link = root + 8, first = load32(kDirtyHead);
        store32(link, first);
        store32(link + 4, kDirtyHead);
        store32(first + 4, link);
        store32(kDirtyHead, link);
    }
    store8(root + 3, load8(root + 3) | 3);
    store8(n + 3, load8(n + 3) | 12);
    answer_eax(n);
    ret();
}

// (node, callback, data) -> node: callback(child, data) for each child until one answers 0.
void SkeletonTest::for_all_children() {
    const GuestVa n = stack_arg32(0), callback = stack_arg32(1), data = stack_arg32(2);
    for (GuestVa child : children[n]) {
        push32(data);
        push32(child);
        call_indirect(callback, gva::EngNodeForAllChildren);
        pop_args(8);
        if (cpu.eax == 0) break;
    }
    cpu.eax = n;
    ret();
}
