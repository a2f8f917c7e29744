// Node lists and the node hierarchy chunk: list order and lookups, the chunk as written, trees
// read back, the classification of read matrices and the reader's refusals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/title/engine/node_fixture.h"
#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/stream/stream_names.h"

GUEST_EXTERN(EngNodeDestroy, 0x1AECD1)
GUEST_EXTERN(EngNodeListCreate, 0x1B53EE)
GUEST_EXTERN(EngNodeListFindIndex, 0x1B54D1)
GUEST_EXTERN(EngNodeListDestroy, 0x1B5519)
GUEST_EXTERN(EngNodeListStreamGetSize, 0x1B5539)
GUEST_EXTERN(EngNodeListStreamWrite, 0x1B55C3)
GUEST_EXTERN(EngNodeListStreamRead, 0x1B57E4)
GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)
GUEST_EXTERN(EngRegistryStreamSize, 0x1BAF3F)
GUEST_EXTERN(EngRegistryStreamWrite, 0x1BAFA6)
GUEST_EXTERN(EngMatrixNormalityError, 0x1A40C6)
GUEST_EXTERN(EngMatrixOrthogonalityError, 0x1A4010)
GUEST_EXTERN(EngMatrixDeterminant, 0x1A3F74)

using namespace engine_test;
using namespace matrix_test;
using namespace node_test;
using namespace stream_test;

namespace {
// The list under test is two words at kList: the array's address at +0 and the node count at +4.
constexpr GuestVa kList = kScratch + 0x100, kIndexOut = kScratch + 0x110;
// Guest addresses of the two constants the matrix classification compares against; SetUp writes
// 0.01 and 0.5 there so that the bounds are known to the tests.
constexpr GuestVa kTolerance = 0x2324AC, kMinDeterminant = 0x23EEAC;
// Payload bytes only. With its 12-byte header each faked extension chunk takes 20 bytes in the
// stream.
constexpr uint32_t kExtSize = 8;

// Copies the guest array out through the list's two words. The list must be live: destroying one
// leaves both words as they were, so this would then read freed memory.
Nodes list_nodes(GuestVa list) {
    Nodes out;
    for (uint32_t i = 0; i < load32(list + 4); ++i) out.push_back(load32(load32(list) + 4 * i));
    return out;
}
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
}  // namespace

// The order is neither plain depth first nor breadth first. A chain of siblings is stored whole,
// then the children are taken from the last sibling back to the first: after a, b, c come c's c1
// and its c11, then b's b2 and b1, then a's a1.
TEST_F(NodeTest, AListHoldsSiblingsBeforeTheirChildren) {
    const GuestVa r = create(), a = create(), b = create(), c = create();
    add(r, c);
    add(r, b);
    add(r, a);  // chain a, b, c
    const GuestVa a1 = create(), b1 = create(), b2 = create(), c1 = create(), c11 = create();
    add(a, a1);
    add(b, b1);
    add(b, b2);  // chain b2, b1
    add(c, c1);
    add(c1, c11);
    ASSERT_EQ(call_guest(gva::EngNodeListCreate, {kList, r}), kList);
    EXPECT_EQ(list_nodes(kList), (Nodes{r, a, b, c, c1, c11, b2, b1, a1}));
    // One array of 4-byte node addresses, sized exactly for the nine nodes.
    EXPECT_EQ(allocations().back(), 9u * 4);

    EXPECT_EQ(call_guest(gva::EngNodeListFindIndex, {kList, b2, kIndexOut}), 1u);
    EXPECT_EQ(load32(kIndexOut), 6u);
    EXPECT_EQ(call_guest(gva::EngNodeListFindIndex, {kList, r, kIndexOut}), 1u);
    EXPECT_EQ(load32(kIndexOut), 0u);
    // A miss must leave the output word alone, so it is filled with a mark first. The node looked
    // up is a new one that was created after the list.
    store32(kIndexOut, 0xABCD);
    EXPECT_EQ(call_guest(gva::EngNodeListFindIndex, {kList, create(), kIndexOut}), 0u);
    EXPECT_EQ(load32(kIndexOut), 0xABCDu);

    // Destroying frees the array, which is one block, but does not reset the list's words: the old
    // address and the count of 9 remain, so only the return from the call tells that the list is
    // gone.
    const uint32_t array = load32(kList), live = live_blocks();
    EXPECT_EQ(call_guest(gva::EngNodeListDestroy, {kList}), kList);
    EXPECT_EQ(live_blocks(), live - 1);
    EXPECT_EQ(load32(kList), array);
    EXPECT_EQ(load32(kList + 4), 9u);
}

// The walk starts at the given node and must not follow that node's own sibling link: a is chained
// to b, yet the list of a holds a alone.
TEST_F(NodeTest, AListOfAChildLeavesItsSiblingsOutAndMemoryFailureIsReported) {
    const GuestVa r = create(), a = create(), b = create();
    add(r, b);
    add(r, a);
    ASSERT_EQ(call_guest(gva::EngNodeListCreate, {kList, a}), kList);
    EXPECT_EQ(list_nodes(kList), Nodes{a});

    // The mark shows that a failed allocation returns 0 before the array word is written; the
    // failure is otherwise seen only in the error.
    store32(kList + 0x20, 0x1111);
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngNodeListCreate, {kList + 0x20, r}), 0u);
    EXPECT_EQ(load32(kList + 0x20), 0x1111u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
}

// The node module over the stream fixture, with the node registry's stream routines faked (each
// node's extension data is an empty extension chunk of kExtSize bytes) and the classification's
// measures given by the test.
class NodeChunkTest : public StreamTest, protected NodeWorld {
protected:
    // The stream fixture is opened first and closed last, so the node world lives inside it;
    // TearDown mirrors the order.
    void SetUp() override {
        StreamTest::SetUp();
        NodeWorld::open();
        guest_store<float>(kTolerance, 0.01f);
        guest_store<float>(kMinDeterminant, 0.5f);
        // Without this the block would be allocated by the first node a read creates, and the
        // block change in read_counted would no longer stand for the list's array alone.
        call_guest(gva::EngNodeDestroy, {create()});  // the pool's first block
    }
    void TearDown() override {
        NodeWorld::close();
        StreamTest::TearDown();
    }
    // One 56-byte record: four rows of three floats (48 bytes), the parent's index within the
    // list, and a flags word. A root has parent -1, stored as 0xFFFFFFFF.
    static Bytes record(const Rows& rows, int32_t parent, uint32_t flags_word = 0) {
        Bytes out;
        for (const auto& row : rows) append(out, words({bits(row[0]), bits(row[1]), bits(row[2])}));
        append(out, words({static_cast<uint32_t>(parent), flags_word}));
        return out;
    }
    // A struct chunk of the records with `count`, followed by one extension chunk per record.
    static Bytes chunk(const std::vector<Bytes>& records, uint32_t count) {
        const uint32_t version = eng_stream::pack_version(eng_stream::kChunkVersion, eng_stream::kChunkBuild);
        // The size follows the records really present while the count is written as given, so a
        // test can make the two disagree: one record with a count of 2 gives a size of 60, where
        // two records would need 116.
        Bytes out = words({1, 4 + 56 * static_cast<uint32_t>(records.size()), version, count});
        for (const Bytes& r : records) append(out, r);
        for (size_t i = 0; i < records.size(); ++i) append(out, extension_chunk());
        return out;
    }
    // Header and zeroed payload, 20 bytes in all. The write fake sends the same bytes, so written
    // and handmade chunks match in layout.
    static Bytes extension_chunk() {
        Bytes out = words({3, kExtSize, eng_stream::pack_version(eng_stream::kChunkVersion, eng_stream::kChunkBuild)});
        out.resize(out.size() + kExtSize, 0);
        return out;
    }
    static uint32_t read(const Bytes& bytes) { return read_counted(bytes).result; }
    // The reader's result, and how the live memory blocks and the free pool entries changed.
    struct Outcome {
        uint32_t result;
        int32_t blocks, pool;
    };
    // The counters are taken after the stream is opened, so only what the reader does is measured.
    // They are unsigned, and the cast makes a fall readable: a pool going from 5 to 4 gives
    // 0xFFFFFFFF, which is -1.
    static Outcome read_counted(const Bytes& bytes) {
        const GuestVa stream = open_read(bytes);
        const uint32_t live = live_blocks(), pool = pool_free();
        // The call has a statement of its own so that it has finished before the counters are read
        // again for the returned outcome.
        const uint32_t result = call_guest(gva::EngNodeListStreamRead, {stream, kList});
        return {result, static_cast<int32_t>(live_blocks() - live), static_cast<int32_t>(pool_free() - pool)};
    }

    // Answers the payload size without the chunk header; the size and write routines have to add
    // 12 bytes per node themselves.
    ScopedFake size_{gva::EngRegistryStreamSize, [] {
                         answer_eax(kExtSize);
                         ret();
                     }};
    // Stands in for the registry's writer, which is called with the registry and then the stream.
    // It has to write the chunk header as well as the payload, because the node writer leaves both
    // to it.
    ScopedFake write_{gva::EngRegistryStreamWrite, [] {
                          EXPECT_EQ(stack_arg32(0), kRegistry);
                          const Bytes ext = extension_chunk();
                          put_bytes(kScratch + 0x800, ext);
                          push32(static_cast<uint32_t>(ext.size()));
                          push32(kScratch + 0x800);
                          // The two pushes above moved the stack by two words, so the fake's
                          // argument 1, the stream, is now found at index 3. Changing the number
                          // of pushes before this line means changing the offset.
                          push32(stack_arg32(1 + 2));
                          call(gva::EngStreamWrite, gva::EngRegistryStreamWrite);
                          // The caller removes the three pushed words, 12 bytes, before returning;
                          // otherwise ret would take a wrong return address.
                          pop_args(12);
                          ret();
                      }};
    // Consumes one whole extension chunk, header included, so that the stream stands at the next
    // node's chunk afterwards.
    ScopedFake read_{gva::EngRegistryStreamRead, [] {
                         push32(12 + kExtSize);
                         push32(kScratch + 0x800);
                         push32(stack_arg32(1 + 2));
                         call(gva::EngStreamRead, gva::EngRegistryStreamRead);
                         pop_args(12);
                         // The stream read answers the number of bytes it got. Anything but the
                         // full 20 is reported as 0, a failure, as happens when the stream ends
                         // early.
                         answer_eax(cpu.eax == 12 + kExtSize ? kRegistry : 0);
                         ret();
                     }};
};

TEST_F(NodeChunkTest, AWrittenTreeReadsBackWithItsShapeAndMatrices) {
    const GuestVa r = create(), a = create(), b = create(), a1 = create();
    add(r, b);
    add(r, a);
    add(a, a1);
    // Each node gets its own angle and translation, so a record put in the wrong place cannot pass
    // for another.
    const Rows mr = rotation_z(30, {1, 2, 3}), ma = rotation_z(60, {4, 0, 0}), mb = rotation_z(90, {0, 5, 0}),
               ma1 = rotation_z(0, {0, 0, 6});
    put_matrix(r + kModelling, mr, 0x20003);
    put_matrix(a + kModelling, ma, 3);
    put_matrix(b + kModelling, mb, 3);
    put_matrix(a1 + kModelling, ma1, 1);
    ASSERT_EQ(call_guest(gva::EngNodeListCreate, {kList, r}), kList);  // r, a, b, a1
    // Worked out: kStruct is 4 + 224 = 228, and kLength is 228 + 12 + 80 = 320. The size routine
    // leaves out the list chunk's own header, so the written stream is 332 bytes.
    constexpr uint32_t kStruct = 4 + 56 * 4, kLength = kStruct + 12 + 4 * (kExtSize + 12);
    EXPECT_EQ(call_guest(gva::EngNodeListStreamGetSize, {kList}), kLength);

    const GuestVa w = open_write();
    ASSERT_EQ(call_guest(gva::EngNodeListStreamWrite, {kList, w}), kList);
    const Bytes bytes = close_written(w);
    const uint32_t version = eng_stream::pack_version(eng_stream::kChunkVersion, eng_stream::kChunkBuild);
    ASSERT_EQ(bytes.size(), 12u + kLength);
    // Seven words: the list chunk's header, the struct chunk's header and the node count. The
    // records start right after them at byte 28.
    const Bytes head(bytes.begin(), bytes.begin() + 28);
    EXPECT_EQ(head, words({14, kLength, version, 1, kStruct, version, 4}));
    // The writer stores the matrix flags as they are, and turns parent links into indexes: the
    // root gets -1, and a1, the fourth record, gets 1 because a is at index 1.
    EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 28 + 56), record(mr, -1, 0x20003));
    EXPECT_EQ(Bytes(bytes.begin() + 28 + 3 * 56, bytes.begin() + 28 + 4 * 56), record(ma1, 1, 1));

    // The three measures are fixed at values that pass the classification, so this test does not
    // depend on the matrix arithmetic. Each answers on the floating-point stack.
    ScopedFake n(gva::EngMatrixNormalityError, [] { fld(0.0); ret(); });
    ScopedFake o(gva::EngMatrixOrthogonalityError, [] { fld(0.0); ret(); });
    ScopedFake d(gva::EngMatrixDeterminant, [] { fld(1.0); ret(); });
    // The reader starts at the struct chunk, so the 12 bytes of the list chunk's header are
    // skipped. The read overwrites the words at kList.
    ASSERT_EQ(read(Bytes(bytes.begin() + 12, bytes.end())), kList);
    const Nodes got = list_nodes(kList);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(parent(got[0]), 0u);
    EXPECT_EQ(parent(got[1]), got[0]);
    EXPECT_EQ(parent(got[2]), got[0]);
    EXPECT_EQ(parent(got[3]), got[1]);
    // A node is attached at the head of its parent's chain. Records 1 and 2 are attached in that
    // order, so the chain comes back as 2, 1, while the written tree had a before b: one round
    // trip reverses siblings.
    EXPECT_EQ(children(got[0]), (Nodes{got[2], got[1]}));  // attached in record order
    for (GuestVa x : got) EXPECT_EQ(root(x), got[0]);
    const Rows want[4] = {mr, ma, mb, ma1};
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(get_rows(got[i] + kModelling), want[i]) << i;
}

TEST_F(NodeChunkTest, AOneNodeListWritesItsLengthAndReadsBackAsALoneRoot) {
    const GuestVa r = create();
    ASSERT_EQ(call_guest(gva::EngNodeListCreate, {kList, r}), kList);
    // 4 + 56 + 12 + 20 = 92 bytes.
    EXPECT_EQ(call_guest(gva::EngNodeListStreamGetSize, {kList}), 4u + 56 + 12 + (kExtSize + 12));
    ScopedFake n(gva::EngMatrixNormalityError, [] { fld(0.0); ret(); });
    ScopedFake o(gva::EngMatrixOrthogonalityError, [] { fld(0.0); ret(); });
    ScopedFake d(gva::EngMatrixDeterminant, [] { fld(1.0); ret(); });
    ASSERT_EQ(read(chunk({record(kIdentity, -1)}, 1)), kList);
    ASSERT_EQ(load32(kList + 4), 1u);
    EXPECT_EQ(parent(list_nodes(kList)[0]), 0u);
}

TEST_F(NodeChunkTest, ReadMatricesAreClassifiedByTheTwoConstantsAndTheStoredFlagsAreIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The measures are tried in the order of the fields and the first failure ends the check,
    // which is what measures_called counts. Both errors may reach 0.01 and the determinant may
    // fall to 0.5. The bounds row uses 0.01f because the guest constant is a float: the double
    // 0.01 is slightly larger and would fail. A NaN fails whichever measure it appears in.
    struct Case {
        double normality, orthogonality, determinant;
        uint32_t kind_bits;
        unsigned measures_called;
    } const cases[] = {
        {0.0, 0.0, 1.0, 0x3, 3},
        {0.01f, 0.01f, 0.5f, 0x3, 3},  // at the bounds
        {0.02, 0.0, 1.0, 0x0, 1},
        {0.0, 0.02, 1.0, 0x0, 2},
        {0.0, 0.0, 0.49, 0x0, 3},
        {nan, 0.0, 1.0, 0x0, 1},
        {0.0, nan, 1.0, 0x0, 2},
        {0.0, 0.0, nan, 0x0, 3},
    };
    for (const Case& c : cases) {
        unsigned called = 0;
        ScopedFake n(gva::EngMatrixNormalityError, [&] { ++called; fld(c.normality); ret(); });
        ScopedFake o(gva::EngMatrixOrthogonalityError, [&] { ++called; fld(c.orthogonality); ret(); });
        ScopedFake d(gva::EngMatrixDeterminant, [&] { ++called; fld(c.determinant); ret(); });
        // The stored word is tried with no bits and with all bits set. The whole flags word is
        // compared, so neither these bits nor the 0x20000 a new node starts with may survive the
        // read.
        for (uint32_t stored : {0u, 0xFFFFFFFFu}) {
            called = 0;
            ASSERT_EQ(read(chunk({record(kIdentity, -1, stored)}, 1)), kList);
            EXPECT_EQ(matrix_test::flags(list_nodes(kList)[0] + kModelling), c.kind_bits)
                << c.normality << " " << c.orthogonality << " " << c.determinant;
            EXPECT_EQ(called, c.measures_called);
        }
    }
}

TEST_F(NodeChunkTest, AShortRecordFreesTheArrayAndKeepsTheNodesMade) {
    ScopedFake n(gva::EngMatrixNormalityError, [] { fld(0.0); ret(); });
    ScopedFake o(gva::EngMatrixOrthogonalityError, [] { fld(0.0); ret(); });
    ScopedFake d(gva::EngMatrixDeterminant, [] { fld(1.0); ret(); });
    Bytes bytes = chunk({record(kIdentity, -1), record(kIdentity, 0)}, 2);
    // Cuts the stream inside the second record: the struct header and count (16 bytes), the first
    // record (56), and 30 bytes of the next 56.
    bytes.resize(16 + 56 + 30);
    const Outcome out = read_counted(bytes);
    EXPECT_EQ(out.result, 0u);
    // No net change in blocks means the array allocated for the list was given back, while the
    // pool change of -1 is the first node, which is not destroyed.
    EXPECT_EQ(out.blocks, 0);
    EXPECT_EQ(out.pool, -1);
    // The count is already written when the record fails and is not taken back, so after a failed
    // read the list's words must not be used.
    EXPECT_EQ(load32(kList + 4), 2u);
}

TEST_F(NodeChunkTest, BadParentIndexesAndCountsAreRefused) {
    ScopedFake n(gva::EngMatrixNormalityError, [] { fld(0.0); ret(); });
    ScopedFake o(gva::EngMatrixOrthogonalityError, [] { fld(0.0); ret(); });
    ScopedFake d(gva::EngMatrixDeterminant, [] { fld(1.0); ret(); });
    // A parent must come earlier in the list than its child. For record 1 only index 0 would do: 1
    // is the record itself, 2 is just past the end and 7 is far outside.
    for (int32_t bad_parent : {1, 2, 7}) {
        const Outcome out = read_counted(chunk({record(kIdentity, -1), record(kIdentity, bad_parent)}, 2));
        EXPECT_EQ(out.result, 0u) << bad_parent;
        EXPECT_EQ(out.blocks, 0);
        EXPECT_EQ(out.pool, -1);  // the root read before stays
        EXPECT_EQ(take_error(), (EngError{0, 0x80000016}));
    }
    // Counts whose records do not fit the struct chunk (and whose array would pass 32 bits).
    const size_t before = allocations().size();
    // One record is present, so 2 is the smallest count that is too large. 0x40000001 times 4
    // wraps to 4 in 32 bits, so a size check made after that product would let it through.
    for (uint32_t count : {2u, 0x40000001u, 0xFFFFFFFFu}) {
        EXPECT_EQ(read(chunk({record(kIdentity, -1)}, count)), 0u) << count;
        EXPECT_EQ(take_error(), (EngError{0, 0x80000016}));
    }
    // The count has to be refused before any memory is asked for.
    EXPECT_EQ(allocations().size(), before);
}
