/*
 * Exercises the structures behind triangle strips: records and shared edges that describe which
 * triangles touch, the extension of a strip across an edge, and the joining of finished strips
 * into one. The first fixture builds the adjacency from a triangle list, and most of its data sits
 * at fixed scratch addresses that the tests share. Strip tests must link the records into lists by
 * degree before consuming or extending, because a committed triangle is taken out of those lists.
 * The second fixture works on a linked list of strips whose nodes come from a freelist held by the
 * part.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/title/engine/mesh_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/world/strip_names.h"
#include "title/engine/world/world_names.h"

using namespace eng_strip;
using mesh_test::Tri;

namespace {
constexpr GuestVa kTris = engine_test::kScratch + 0x10000;
// kPair is two words that are filled at creation and zero again after destruction, kHead is the
// list head next to them, and kLists is four list heads, one for each degree from 0 to 3. The join
// tests reuse kHead as the head of their strip list.
constexpr GuestVa kPair = engine_test::kScratch + 0xF000, kHead = kPair + 8, kLists = kPair + 16;
constexpr GuestVa kStrip = engine_test::kScratch + 0xF100, kStripIndices = kStrip + 0x10;

// The degree counts the sides of a triangle that have a partner not yet consumed.
uint8_t degree(GuestVa rec) { return load8(rec + kTriDegree); }
// Side s runs from corner s to the next corner, so side 2 leads from corner 2 back to corner 0.
// The value is the address of an edge record, and two triangles are neighbours when they hold the
// same one.
GuestVa side(GuestVa rec, unsigned s) { return load32(rec + 4 + 4 * s); }
}  // namespace

class StripAdjacencyTest : public MeshTest {
protected:
    // The adjacency of the triangles; records(i) is triangle i's record.
    void create(const std::vector<Tri>& tris) {
        n_ = static_cast<uint32_t>(tris.size());
        for (uint32_t i = 0; i < n_; ++i)
            for (unsigned c = 0; c < 3; ++c) store16(kTris + 12 * i + 2 * c, tris[i][c]);
        store32(kHead, 0);
        array_ = call_guest(gva::EngStripAdjacencyCreate, {n_, kPair, kHead, kTris});
        // A failed assertion leaves only this helper, not the test that called it. array_ is then
        // 0, which keeps destroy() from passing it on.
        ASSERT_NE(array_, 0u);
        // Trial marks start at 0, so a pass number from 1 upwards finds no triangle already used.
        for (uint32_t i = 0; i < n_; ++i) store32(record(i) + kTriTrial, 0);
    }
    void destroy() {
        // Tests may destroy the adjacency themselves; the check lets TearDown call this again
        // without a second guest call.
        if (array_ != 0) {
            EXPECT_EQ(call_guest(gva::EngStripAdjacencyDestroy, {n_, kPair, load32(kHead), array_}), 0u);
        }
        array_ = 0;
    }
    void TearDown() override {
        destroy();
        MeshTest::TearDown();
    }
    GuestVa record(uint32_t i) const { return load32(array_ + 4 * i); }
    // Pushes each record at the front of the list for its degree, so the lists run from the
    // highest index down. With degrees 1, 2, 1, list 1 holds record 2 then record 0, and list 2
    // holds record 1. The first record's previous link must be 0, since the commit test checks it.
    void link_by_degree() {
        test_guest_clear(kLists, 16);
        for (uint32_t i = 0; i < n_; ++i) {
            const GuestVa rec = record(i), head = kLists + 4 * degree(rec);
            store32(rec + kTriPrev, 0);
            store32(rec + kTriNext, load32(head));
            if (load32(head) != 0) store32(load32(head) + kTriPrev, rec);
            store32(head, rec);
        }
    }
    // Sets up a strip that already contains the given indices. Its storage is scratch memory
    // rather than a heap block, and the capacity of 64 is far above the seven indices that the
    // longest result here needs.
    void strip(std::initializer_list<uint16_t> indices) {
        store32(kStrip + kStripData, kStripIndices);
        store32(kStrip + kStripCount, 0);
        store32(kStrip + kStripCapacity, 64);
        for (uint16_t v : indices) {
            store16(kStripIndices + 2 * load32(kStrip + kStripCount), v);
            store32(kStrip + kStripCount, load32(kStrip + kStripCount) + 1);
        }
    }
    std::vector<uint16_t> strip_indices() {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < load32(kStrip + kStripCount); ++i) out.push_back(load16(kStripIndices + 2 * i));
        return out;
    }
    // With kCommitPass the triangle is consumed for good and its neighbours change degree and
    // list. Any other pass number is a trial that only writes the number into the triangle's trial
    // mark.
    uint32_t consume(GuestVa rec, uint32_t pass) { return call_guest(gva::EngStripTriangleConsume, {rec, kLists, pass}); }

    uint32_t n_ = 0;
    GuestVa array_ = 0;
};

TEST_F(StripAdjacencyTest, EdgesPairOnlyOppositeWalksOfAnUnpairedSide) {
    struct Case {
        const char* what;
        std::vector<Tri> tris;
        std::vector<uint8_t> degrees;
        std::vector<bool> shared_side0;  // triangle i's side 0 is triangle 0's side 0
    };
    // Two triangles pair when one walks the side as 0 to 1 and the other as 1 to 0. In (0,0,1) the
    // sides 0-1 and 1-0 are opposite walks within one triangle, so it becomes its own neighbour
    // and counts once for each side, giving degree 2.
    const Case cases[] = {
        {"same direction: no neighbours", {{0, 1, 2}, {0, 1, 3}}, {0, 0}, {true, false}},
        {"opposite direction: one pair", {{0, 1, 2}, {1, 0, 3}}, {1, 1}, {true, true}},
        {"third on a paired side gets its own edge", {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}}, {1, 1, 0}, {true, true, false}},
        {"two equal corners pair with themselves", {{0, 0, 1}}, {2}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        create(c.tris);
        for (uint32_t i = 0; i < n_; ++i) {
            EXPECT_EQ(degree(record(i)), c.degrees[i]) << i;
            EXPECT_EQ(load32(record(i) + kTriIndex), i);
            EXPECT_EQ(side(record(i), 0) == side(record(0), 0), c.shared_side0[i]) << i;
        }
        destroy();
    }
}

TEST_F(StripAdjacencyTest, DestroyClearsEveryWordAndAnswersZero) {
    const uint32_t blocks = live_blocks();
    create({{0, 1, 2}, {2, 1, 3}, {3, 4, 5}});
    // The address is kept because array_ has to be cleared after the direct destroy call, or
    // TearDown would destroy the adjacency a second time; the words are then checked through this
    // copy.
    const GuestVa array = array_;
    EXPECT_EQ(call_guest(gva::EngStripAdjacencyDestroy, {3, kPair, load32(kHead), array}), 0u);
    array_ = 0;
    EXPECT_EQ(load32(kPair), 0u);
    EXPECT_EQ(load32(kPair + 4), 0u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(array + 4 * i), 0u);
    EXPECT_EQ(live_blocks(), blocks);
}

TEST_F(StripAdjacencyTest, AFailedAllocationGivesBackWhatTheAdjacencyTook) {
    // The triangles (0,1,2), (1,2,3), (2,3,4), (3,4,5) walk their common sides in the same
    // direction, so none pair and all 12 sides need their own edge. That is enough to make
    // creation reach an eighth allocation.
    for (uint32_t i = 0; i < 4; ++i)
        for (unsigned c = 0; c < 3; ++c) store16(kTris + 12 * i + 2 * c, static_cast<uint16_t>(i + c));
    for (unsigned nth = 1; nth <= 8; ++nth) {  // array, two freelists, further edge blocks
        SCOPED_TRACE(nth);
        const uint32_t blocks = live_blocks();
        store32(kHead, 0);
        fail_allocation(nth);
        EXPECT_EQ(call_guest(gva::EngStripAdjacencyCreate, {4, kPair, kHead, kTris}), 0u);
        EXPECT_EQ(live_blocks(), blocks);
        EXPECT_EQ(load32(kPair), 0u);
        EXPECT_EQ(load32(kPair + 4), 0u);
    }
}

TEST_F(StripAdjacencyTest, ExtendStopsAtUsedTrianglesAndSwapsOnlyAtEvenCounts) {
    // (0,2,3) continues (0,1,2) across 2-0; its side 0-3 leads nowhere, its side 2-3 to (3,2,6).
    create({{0, 1, 2}, {0, 2, 3}, {3, 2, 6}});
    link_by_degree();
    auto reset = [&] {
        for (uint32_t i = 0; i < n_; ++i) store32(record(i) + kTriTrial, 0);
    };
    const GuestVa across = side(record(0), 2);
    // Across an edge whose triangles are all used: nothing.
    consume(record(0), 1);
    consume(record(1), 1);
    strip({1, 2, 0});
    EXPECT_EQ(call_guest(gva::EngStripExtend, {kStrip, across, kLists, kTris, 1}), 0u);
    EXPECT_EQ(strip_indices(), (std::vector<uint16_t>{1, 2, 0}));
    // From an odd count it takes the blocked triangle and ends.
    reset();
    consume(record(0), 2);
    strip({1, 2, 0});
    EXPECT_EQ(call_guest(gva::EngStripExtend, {kStrip, across, kLists, kTris, 2}), 1u);
    // Three indices are an odd count, so no swap is allowed. Index 3 is appended, which leaves 0-3
    // as the last edge, and no triangle lies beyond it.
    EXPECT_EQ(strip_indices(), (std::vector<uint16_t>{1, 2, 0, 3}));
    // From an even count it swaps across with a repeated index and goes on.
    reset();
    consume(record(0), 3);
    strip({1, 1, 2, 0});
    EXPECT_EQ(call_guest(gva::EngStripExtend, {kStrip, across, kLists, kTris, 3}), 2u);
    // Repeating 2 turns the end of the strip from 2, 0 into 0, 2, so that adding 3 leaves the edge
    // 2-3 instead of the dead end 0-3. Index 6 then completes (3,2,6). The return value counts the
    // two triangles added, not the three indices.
    EXPECT_EQ(strip_indices(), (std::vector<uint16_t>{1, 1, 2, 0, 2, 3, 6}));
    // No edge, nothing.
    EXPECT_EQ(call_guest(gva::EngStripExtend, {kStrip, 0, kLists, kTris, 3}), 0u);
    // Trial passes left the consumed flags, degrees and lists alone.
    for (uint32_t i = 0; i < n_; ++i) EXPECT_EQ(load32(record(i) + kTriConsumed), 0u);
    EXPECT_EQ(degree(record(0)), 1);
    EXPECT_EQ(degree(record(1)), 2);
    EXPECT_EQ(degree(record(2)), 1);
    EXPECT_EQ(load32(kLists + 8), record(1));
}

TEST_F(StripAdjacencyTest, ASelfPairedTriangleIsConsumedOnceAndEndsTheStrip) {
    // (5,5,6) pairs 5-6 with itself and shares its 5-5 side with (5,5,7), which pairs 5-7 with
    // itself: each counts itself twice.
    create({{5, 5, 6}, {5, 5, 7}});
    // Two of the three come from the triangle's pairing with itself and one from the triangle
    // across the 5-5 side.
    EXPECT_EQ(degree(record(0)), 3);
    EXPECT_EQ(degree(record(1)), 3);
    EXPECT_EQ(side(record(0), 1), side(record(0), 2));
    EXPECT_EQ(load32(side(record(0), 1) + kEdgeSecond), record(0));
    link_by_degree();
    consume(record(1), kCommitPass);
    // Committing the other triangle removes one neighbour, so the degree falls from 3 to 2 and the
    // self-pairing still counts twice.
    EXPECT_EQ(degree(record(0)), 2);
    strip({7, 5, 5});
    // Crossing 5-5 appends 6. The next edge belongs to the same, now consumed triangle on both
    // sides, so the strip ends after one.
    EXPECT_EQ(call_guest(gva::EngStripExtend, {kStrip, side(record(1), 0), kLists, kTris, kCommitPass}), 1u);
    EXPECT_EQ(strip_indices(), (std::vector<uint16_t>{7, 5, 5, 6}));
    EXPECT_EQ(load32(record(0) + kTriConsumed), 1u);
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(load32(kLists + 4 * d), 0u);
}

TEST_F(StripAdjacencyTest, CommitKeepsDegreesAndListsConsistentOverARandomMesh) {
    // The seed is fixed, but the distribution and std::shuffle may give other values in another
    // standard library. The checks compute their expectations from the mesh itself and so do not
    // depend on which one comes out.
    std::mt19937 rng(7);
    std::vector<Tri> tris;
    for (int i = 0; i < 40; ++i) {
        std::uniform_int_distribution<int> v(0, 7);
        // Forty triangles over only eight vertices force repeated corners, duplicate triangles and
        // sides claimed by more than two triangles.
        tris.push_back({static_cast<uint16_t>(v(rng)), static_cast<uint16_t>(v(rng)), static_cast<uint16_t>(v(rng))});
    }
    create(tris);
    link_by_degree();
    std::vector<uint32_t> order(n_);
    for (uint32_t i = 0; i < n_; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (uint32_t i : order) {
        // A trial pass first: only the trial mark moves.
        const std::vector<uint8_t> before = guest_bytes(kLists, 16);
        consume(record(i), 1);
        EXPECT_EQ(load32(record(i) + kTriTrial), 1u);
        EXPECT_EQ(load32(record(i) + kTriConsumed), 0u);
        EXPECT_EQ(guest_bytes(kLists, 16), before);
        consume(record(i), kCommitPass);
        // After each commit the degrees of all remaining triangles are recounted from the edges,
        // so an update missed on a distant triangle shows at the step that caused it.
        for (uint32_t k = 0; k < n_; ++k) {
            const GuestVa rec = record(k);
            if (load32(rec + kTriConsumed)) continue;
            unsigned want = 0;
            for (unsigned s = 0; s < 3; ++s) {
                const GuestVa e = side(rec, s);
                // The partner is whichever end of the edge is not this record. For a self-paired
                // side both ends are the record, so it counts itself as long as it is not
                // consumed, matching the guest's count.
                const GuestVa other = load32(e + kEdgeCreator) == rec ? load32(e + kEdgeSecond) : load32(e + kEdgeCreator);
                if (other != 0 && !load32(other + kTriConsumed)) ++want;
            }
            ASSERT_EQ(degree(rec), want) << k;
            bool listed = false;
            GuestVa prev = 0;
            // Walks the list for the recounted degree. It checks the back link of each record on
            // the way, and a record left in the list of its old degree is not found here.
            for (GuestVa r = load32(kLists + 4 * want); r != 0; prev = r, r = load32(r + kTriNext)) {
                ASSERT_EQ(load32(r + kTriPrev), prev);
                listed = listed || r == rec;
            }
            ASSERT_TRUE(listed) << k;
        }
    }
    // With all triangles consumed, nothing may remain linked in any of the four lists.
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(load32(kLists + 4 * d), 0u);
}

class StripJoinTest : public MeshTest {
protected:
    void SetUp() override {
        MeshTest::SetUp();
        store32(part() + eng_mesh::kPartStripNodes, call_guest(gva::EngFreeListCreate, {16, 5, 0}));
        store32(kHead, 0);
    }
    void release() {
        for (GuestVa n = load32(kHead); n != 0;) {
            // The next link is read first because the node goes back to the freelist before the
            // loop moves on.
            const GuestVa next = load32(n + kStripNext);
            call_guest(gva::CrtFree, {load32(n + kStripData)});
            call_guest(load32(engine_test::kGlobals + 0x144), {load32(part() + eng_mesh::kPartStripNodes), n});
            n = next;
        }
        store32(kHead, 0);
    }
    void TearDown() override {
        // Nodes must be returned before the freelist they came from is destroyed, and the part's
        // pointer is cleared before the base class tears down.
        release();
        call_guest(gva::EngFreeListDestroy, {load32(part() + eng_mesh::kPartStripNodes)});
        store32(part() + eng_mesh::kPartStripNodes, 0);
        MeshTest::TearDown();
    }
    // Strips in list order.
    void strips(const std::vector<std::vector<uint16_t>>& all) {
        // Each node is pushed at the front, so going through the strips backwards gives a list in
        // the order the test wrote.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            const GuestVa node = call_guest(load32(engine_test::kGlobals + 0x140), {load32(part() + eng_mesh::kPartStripNodes)});
            const GuestVa data = call_guest(gva::CrtMalloc, {static_cast<uint32_t>(2 * it->size())});
            for (size_t i = 0; i < it->size(); ++i) store16(data + 2 * static_cast<uint32_t>(i), (*it)[i]);
            store32(node + kStripData, data);
            store32(node + kStripCount, static_cast<uint32_t>(it->size()));
            store32(node + kStripCapacity, static_cast<uint32_t>(it->size()));
            store32(node + kStripNext, load32(kHead));
            store32(kHead, node);
        }
    }
    std::vector<uint16_t> joined() {
        const GuestVa n = load32(kHead);
        // The join must leave exactly one node in the list, holding all the indices.
        EXPECT_EQ(load32(n + kStripNext), 0u);
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < load32(n + kStripCount); ++i) out.push_back(load16(load32(n + kStripData) + 2 * i));
        return out;
    }
};

TEST_F(StripJoinTest, SeamsKeepEveryStripAtAnEvenPositionWithTheWindingFlag) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint16_t>> in;
        uint32_t winding;
        std::vector<uint16_t> out;
    };
    // With the winding flag each strip has to start at an even position. For (0,1,2) and (3,4,5)
    // the plain seam 2, 3 puts the second strip at position 5, so another 3 is added and it starts
    // at 6. Without the flag position 5 is accepted. In the last case the strip starting with 2 is
    // taken ahead of (5,6,7), since it continues from the last index.
    const Case cases[] = {
        {"one strip unchanged", {{4, 5, 6, 7}}, 1, {4, 5, 6, 7}},
        {"ends where the next starts, even", {{0, 1, 2, 3}, {3, 4, 5}}, 1, {0, 1, 2, 3, 3, 4, 5}},
        {"ends where the next starts, odd", {{0, 1, 2}, {2, 3, 4}}, 1, {0, 1, 2, 2, 2, 3, 4}},
        {"ends where the next starts, any winding", {{0, 1, 2}, {2, 3, 4}}, 0, {0, 1, 2, 2, 3, 4}},
        {"disjoint, odd", {{0, 1, 2}, {3, 4, 5}}, 1, {0, 1, 2, 2, 3, 3, 3, 4, 5}},
        {"disjoint, any winding", {{0, 1, 2}, {3, 4, 5}}, 0, {0, 1, 2, 2, 3, 3, 4, 5}},
        {"starts at the second-to-last, even", {{0, 1, 2, 3}, {2, 7, 8}}, 1, {0, 1, 2, 3, 2, 2, 2, 7, 8}},
        {"a later strip that fits wins", {{0, 1, 2}, {5, 6, 7}, {2, 8, 9}}, 0, {0, 1, 2, 2, 8, 9, 9, 5, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        strips(c.in);
        const uint32_t blocks = live_blocks();
        EXPECT_EQ(call_guest(gva::EngMeshJoinStrips, {kHead, c.winding}), 1u);
        EXPECT_EQ(joined(), c.out);
        // Each strip owned one index block and the joined strip owns one, so three strips end with
        // two blocks fewer.
        EXPECT_EQ(live_blocks(), blocks + 1 - static_cast<uint32_t>(c.in.size()));
        release();
    }
    // The last release() left the list empty, and joining an empty list gives 0.
    EXPECT_EQ(call_guest(gva::EngMeshJoinStrips, {kHead, 1}), 0u);
}
