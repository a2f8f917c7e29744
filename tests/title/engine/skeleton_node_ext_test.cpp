/*
 * Drives the stream write, size, read, copy and release callbacks of a node extension, two words
 * that hold an id and a skeleton address. A node is made and given a skeleton by hand or by a
 * read; the extension words, the streamed bytes and the skeleton's fields are then compared at
 * literal offsets. A skeleton is destroyed only with the node stored at its +52, so tests set that
 * word before a release and use the count of owned blocks to see what is left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/engine/anim_module_fixture.h"

using namespace anim_test;
using stream_test::Bytes;
using stream_test::words;

namespace {
constexpr GuestVa kArrays = engine_test::kScratch + 0x1000;

// A 3-node skeleton with ids 10, 11, 12, indexes 7, 8, 9 and flags PUSH, POP, POP.
GuestVa make_skeleton(uint32_t flags = 0x1000, int32_t stride = 40) {
    guest::HostRoutine rt;
    const uint32_t node_flags[] = {2, 1, 1}, ids[] = {10, 11, 12};
    for (uint32_t i = 0; i < 3; ++i) {
        store32(kArrays + 4 * i, node_flags[i]);
        store32(kArrays + 0x40 + 4 * i, ids[i]);
    }
    const GuestVa s = guest::EngSkeletonCreate(rt, 3, kArrays, kArrays + 0x40, flags, stride);
    // A fresh skeleton numbers its nodes from 0, so 7, 8, 9 are written over the index word to
    // show that it is carried through a stream or copy and not rebuilt. A failed creation gives 0
    // and has no records.
    for (uint32_t i = 0; s != 0 && i < 3; ++i) store32(info(s, i) + 4, 7 + i);
    return s;
}
void keep(unsigned n, GuestVa skeleton, int32_t id) {
    store32(ext(n) + 4, skeleton);
    store32(ext(n), static_cast<uint32_t>(id));
}
// Version 0x100, id 5, count 3, skeleton flags 0x1000 and stride 40, then id, index and flags for
// each node, as 10, 7, 2 for the first.
const Bytes kThreeNodes = words({0x100, 5, 3, 0x1000, 40, 10, 7, 2, 11, 8, 1, 12, 9, 1});
}  // namespace

class SkeletonNodeExtTest : public AnimModuleTest {
protected:
    static Bytes written(unsigned n) {
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(gva::EngSkeletonNodeExtStreamWrite, {s, 0, node(n), 0, 8}), s);
        const Bytes out = close_written(s);
        EXPECT_EQ(call_guest(gva::EngSkeletonNodeExtStreamSize, {node(n), 0, 8}), out.size());
        return out;
    }
    // The stream is closed before the caller sees the result, so success is reduced to 1.
    static uint32_t read(const Bytes& bytes, unsigned n) {
        const GuestVa s = open_read(bytes);
        const uint32_t result = call_guest(gva::EngSkeletonNodeExtStreamRead, {s, uint32_t(bytes.size()), node(n), 0, 8});
        call_guest(gva::EngStreamClose, {s, 0});
        return result == 0 ? 0 : 1;
    }
    static void release(unsigned n) { call_guest(gva::EngSkeletonNodeExtRelease, {node(n), 0, 8}); }
};

TEST_F(SkeletonNodeExtTest, NodesWithoutOwnSkeletonStoreTwelveBytes) {
    guest::HostRoutine rt;
    make_node(0);
    EXPECT_EQ(load32(ext(0)), 0xFFFFFFFFu);
    EXPECT_EQ(load32(ext(0) + 4), 0u);
    EXPECT_EQ(written(0), words({0x100, 0xFFFFFFFF, 0}));

    const GuestVa parent = make_skeleton();
    const GuestVa sub = guest::EngSkeletonCreateSub(rt, parent, 0, 0, -1);
    ASSERT_NE(sub, 0u);
    make_node(1);
    keep(1, sub, 4);
    // A sub-skeleton is stored like no skeleton at all: the id stays 4 and the node count is 0.
    EXPECT_EQ(written(1), words({0x100, 4, 0}));
    make_node(2);
    call_guest(gva::EngSkeletonNodeExtCopy, {node(2), node(1), 0, 8});
    EXPECT_EQ(load32(ext(2)), 4u);
    EXPECT_EQ(load32(ext(2) + 4), 0u) << "a sub-skeleton is not copied";
}

TEST_F(SkeletonNodeExtTest, SkeletonLayoutWrittenAndReadBack) {
    make_node(0);
    const GuestVa kept = make_skeleton();
    // Without this word release(0) would leave the blocks allocated, and the owned() check at the
    // end would fail.
    store32(kept + 52, node(0));
    keep(0, kept, 5);
    EXPECT_EQ(written(0), kThreeNodes);
    release(0);

    make_node(1);
    ASSERT_EQ(read(kThreeNodes, 1), 1u);
    EXPECT_EQ(load32(ext(1)), 5u);
    const GuestVa s = load32(ext(1) + 4);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(load32(s + 0), 0x1000u);
    EXPECT_EQ(load32(s + 4), 3u);
    // The stream carries no node address. The reader puts in the node it reads for, here node 1.
    EXPECT_EQ(load32(s + 52), node(1)) << "attachNode";
    EXPECT_EQ(load32(s + 56), 40u);
    EXPECT_EQ(load32(s + 60), 40u);
    EXPECT_EQ(load32(s + 80), s) << "parentSkeleton";
    EXPECT_EQ(load32(s + 40) % 16, 0u);
    EXPECT_NE(load32(s + 40), 0u);
    // Field 28 is zero after a read, while a skeleton from the create routine holds -1.0f there.
    for (GuestVa field : {8u, 12u, 16u, 20u, 24u, 28u, 32u, 36u, 64u, 68u, 72u, 76u, 84u, 88u})
        EXPECT_EQ(load32(s + field), 0u) << "field " << field;
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load32(info(s, i)), 10 + i);
        EXPECT_EQ(load32(info(s, i) + 4), 7 + i);
        EXPECT_EQ(load32(info(s, i) + 8), i == 0 ? 2u : 1u);
        EXPECT_EQ(load32(info(s, i) + 12), 0u);
    }
    EXPECT_EQ(written(1), kThreeNodes);
    release(1);
    EXPECT_EQ(owned(), 0u);
}

// The id is stored as soon as it is read, so later failures leave 9, while a bad version or an id
// cut after two bytes leaves -1. A refused allocation still gives result 1, with the id set and no
// skeleton. In the address space case, 0x10000000 records of 16 bytes are 2^32, which is 0 in 32
// bits.
TEST_F(SkeletonNodeExtTest, ReadRefusesOrSkipsWhatItCannotHold) {
    const struct {
        const char* what;
        Bytes body;
        unsigned fail_nth;  // allocation to refuse, 0 none
        uint32_t result;
        uint32_t id;
    } cases[] = {
        {"count 0 sets only the id", words({0x100, 9, 0}), 0, 1, 9},
        {"negative count", words({0x100, 9, 0xFFFFFFFF}), 0, 1, 9},
        {"version 0x101", words({0x101, 9, 0}), 0, 0, 0xFFFFFFFF},
        {"short id", Bytes{0, 1, 0, 0, 9, 0}, 0, 0, 0xFFFFFFFF},
        {"stride below link and time", words({0x100, 9, 3, 0, 4, 10, 7, 2, 11, 8, 1, 12, 9, 1}), 0, 0, 9},
        {"arrays beyond the address space", words({0x100, 9, 0x10000000, 0, 0x100}), 0, 0, 9},
        {"short node record", words({0x100, 9, 3, 0, 40, 10, 7, 2, 11, 8}), 0, 0, 9},
        {"header block refused", kThreeNodes, 1, 1, 5},
        {"matrix block refused", kThreeNodes, 2, 1, 5},
        {"node array refused", kThreeNodes, 3, 1, 5},
    };
    for (const auto& c : cases) {
        make_node(0);
        if (c.fail_nth != 0) fail_allocation(c.fail_nth);
        EXPECT_EQ(read(c.body, 0), c.result) << c.what;
        EXPECT_EQ(load32(ext(0)), c.id) << c.what;
        EXPECT_EQ(load32(ext(0) + 4), 0u) << c.what;
        EXPECT_EQ(owned(), 0u) << c.what;
        take_error();
    }
}

TEST_F(SkeletonNodeExtTest, ReleaseDestroysOnlyAtAttachNode) {
    const GuestVa s = make_skeleton();
    store32(s + 52, node(0));
    for (uint32_t i = 0; i < 3; ++i) store32(info(s, i) + 12, node(3 + i));
    make_node(0);
    make_node(1);
    keep(0, s, 1);
    keep(1, s, 2);
    release(1);
    EXPECT_EQ(load32(ext(1)), 0xFFFFFFFFu);
    EXPECT_EQ(load32(ext(1) + 4), 0u);
    // Node 1 is not the attach node, so its release clears the node links and its own extension
    // but leaves the skeleton to node 0.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(info(s, i) + 12), 0u) << i;
    EXPECT_NE(owned(), 0u) << "kept alive for its attach node";
    EXPECT_EQ(load32(ext(0) + 4), s);
    release(0);
    EXPECT_EQ(load32(ext(0) + 4), 0u);
    EXPECT_EQ(owned(), 0u);
}

TEST_F(SkeletonNodeExtTest, CopyGetsOwnSkeletonOfSameLayout) {
    // Flags 0x2000 and stride 44 differ from the defaults, so the copy must take them from its
    // source.
    const GuestVa s = make_skeleton(0x2000, 44);
    store32(s + 52, node(0));
    for (uint32_t i = 0; i < 3; ++i) store32(info(s, i) + 12, node(3 + i));
    make_node(0);
    make_node(1);
    keep(0, s, 6);
    call_guest(gva::EngSkeletonNodeExtCopy, {node(1), node(0), 0, 8});
    EXPECT_EQ(load32(ext(1)), 6u);
    const GuestVa c = load32(ext(1) + 4);
    ASSERT_NE(c, 0u);
    EXPECT_NE(c, s);
    EXPECT_EQ(load32(c + 0), 0x2000u);
    EXPECT_EQ(load32(c + 4), 3u);
    EXPECT_EQ(load32(c + 56), 44u);
    EXPECT_EQ(load32(c + 52), node(1));
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t w = 0; w < 16; w += 4)
            EXPECT_EQ(load32(info(c, i) + w), w == 12 ? 0u : load32(info(s, i) + w)) << i << "+" << w;

    make_node(2);
    fail_allocation(1);
    // The id is copied even though the skeleton cannot be made. The skeleton word stays 0 instead
    // of naming the source's skeleton, which would then be held by two nodes.
    call_guest(gva::EngSkeletonNodeExtCopy, {node(2), node(0), 0, 8});
    EXPECT_EQ(load32(ext(2)), 6u);
    EXPECT_EQ(load32(ext(2) + 4), 0u) << "no skeleton when none could be made";
    release(1);
    release(0);
    EXPECT_EQ(owned(), 0u);
}
