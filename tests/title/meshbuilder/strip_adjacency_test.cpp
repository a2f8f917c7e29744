/*
 * Checks how an index list becomes the faces, edges and per-vertex edge lists of the strip
 * builder. Most cases build their tables through StripTables, then compare its faces and heads
 * with small hand-traced lists, or with a simple model worked out from a random triangle soup. The
 * edge heads are indexed by vertex, and each edge is reached from both of its ends and records at
 * most two faces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "tests/title/meshbuilder/strip_fixture.h"
#include "title/meshbuilder/strip_adjacency.h"

namespace meshbuilder {
namespace {

using test::StripTables;

// Corners of a face, for comparisons.
std::vector<int32_t> Corners(const StripFace& f) { return {f.corner0, f.corner1, f.corner2}; }

TEST(StripAdjacency, TriangleWithRepeatedCornerMakesNothing) {
    // Covers both a repeat in neighbouring corners (0, 0, 1) and one in the first and last (2, 1,
    // 2). The second argument is the highest vertex index, so 2 gives three heads, all null
    // because a skipped triangle adds no edges either.
    StripTables t({0, 0, 1, 2, 1, 2}, 2);
    EXPECT_TRUE(t.faces.empty());
    EXPECT_EQ(t.heads, StripEdgeHeads(3, nullptr));
}

TEST(StripAdjacency, EmptyListGivesOneHeadAndNoFace) {
    StripTables t({}, 0);
    EXPECT_TRUE(t.faces.empty());
    EXPECT_EQ(t.heads, StripEdgeHeads(1, nullptr));
}

TEST(StripAdjacency, TrailingIndicesAreIgnored) {
    // Five indices make one whole triangle; 3 and 4 are left over, so vertex 3 has a head but no
    // edge.
    StripTables t({0, 1, 2, 3, 4}, 4);
    ASSERT_EQ(t.faces.size(), 1u);
    EXPECT_EQ(t.heads[3], nullptr);
}

TEST(StripAdjacency, RepeatedTriangleIsDroppedAndLeavesEveryEdgeAsItWas) {
    // Edge {0,1} already has two faces when the copy comes; the copy's other two edges take it
    // as their second face until the duplicate test undoes that.
    StripTables t({0, 1, 2, 1, 0, 3, 0, 1, 2});
    ASSERT_EQ(t.faces.size(), 2u);
    EXPECT_EQ(Corners(t.face(1)), (std::vector<int32_t>{1, 0, 3}));
    const StripEdge* e01 = StripEdgeLookup(t.heads, 0, 1);
    EXPECT_EQ(e01->faceA, &t.face(0));
    EXPECT_EQ(e01->faceB, &t.face(1));
    EXPECT_EQ(StripEdgeLookup(t.heads, 1, 2)->faceB, nullptr);
    EXPECT_EQ(StripEdgeLookup(t.heads, 2, 0)->faceB, nullptr);
    // The dropped copy must leave the face storage as well as the face list.
    EXPECT_EQ(t.builder.faceStore.size(), 2u);
}

TEST(StripAdjacency, SameVerticesInAnotherOrderAreFacesOfTheirOwn) {
    // The first order is a rotation of 0, 1, 2 and the second a reversal. Only a corner-for-corner
    // match counts as a duplicate, so both stay and become the second face of all three edges.
    for (const std::vector<uint16_t>& second :
         {std::vector<uint16_t>{1, 2, 0}, std::vector<uint16_t>{0, 2, 1}}) {
        std::vector<uint16_t> list{0, 1, 2};
        list.insert(list.end(), second.begin(), second.end());
        StripTables t(list);
        ASSERT_EQ(t.faces.size(), 2u);
        for (const auto& [a, b] : {std::pair{0, 1}, {1, 2}, {2, 0}}) {
            const StripEdge* e = StripEdgeLookup(t.heads, a, b);
            EXPECT_EQ(e->faceA, &t.face(0));
            EXPECT_EQ(e->faceB, &t.face(1)) << a << "-" << b;
        }
    }
}

TEST(StripAdjacency, ThirdFaceOnAnEdgeIsKeptButNotRecorded) {
    StripTables t({0, 1, 2, 1, 0, 3, 0, 1, 4});
    ASSERT_EQ(t.faces.size(), 3u);
    const StripEdge* e = StripEdgeLookup(t.heads, 0, 1);
    EXPECT_EQ(e->faceA, &t.face(0));
    EXPECT_EQ(e->faceB, &t.face(1));
    // Face 2 is not recorded on edge {0,1}, so asking from it yields faceA, the first recorded
    // face that is not the asker.
    EXPECT_EQ(StripFaceAcrossEdge(t.heads, 0, 1, &t.face(2)), &t.face(0));
    EXPECT_EQ(StripFaceAcrossEdge(t.heads, 1, 0, &t.face(0)), &t.face(1));
    EXPECT_EQ(StripFaceAcrossEdge(t.heads, 1, 0, &t.face(1)), &t.face(0));
    EXPECT_EQ(StripFaceAcrossEdge(t.heads, 1, 4, &t.face(2)), nullptr) << "open edge";
    EXPECT_EQ(StripFaceAcrossEdge(t.heads, 0, 0, &t.face(0)), nullptr) << "no such edge";
}

// Over a soup with repeats, reversals and shared edges: every vertex's list holds exactly the
// edges that end at it, newest first, each with its ends in the order of the face that made
// it; lookups find each edge from both ends; each edge is released once.
TEST(StripAdjacency, VertexListsHoldTheirEdgesNewestFirst) {
    const std::vector<uint16_t> soup = test::RandomSoup(7, 60, 14);
    std::vector<std::pair<int32_t, int32_t>> made;  // distinct edges in order of first sight
    for (size_t i = 0; i + 2 < soup.size(); i += 3) {
        const int32_t c[3] = {soup[i], soup[i + 1], soup[i + 2]};
        if (StripCornersRepeat(c[0], c[1], c[2])) continue;
        // The edges must be taken in the order c0-c1, c1-c2, c2-c0, since the lists are compared
        // by age as well as by content.
        for (int k = 0; k < 3; ++k) {
            const int32_t a = c[k], b = c[(k + 1) % 3];
            const bool seen = std::any_of(made.begin(), made.end(), [&](auto e) {
                return (e.first == a && e.second == b) || (e.first == b && e.second == a);
            });
            if (!seen) made.emplace_back(a, b);
        }
    }

    StripTables t(soup, 15);
    ASSERT_EQ(t.heads.size(), 16u);
    for (int32_t v = 0; v < 16; ++v) {
        std::vector<std::pair<int32_t, int32_t>> expected, listed;
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (it->first == v || it->second == v) expected.push_back(*it);
        }
        // An edge sits in the lists of both its ends, so the next link depends on which vertex is
        // being walked.
        for (const StripEdge* e = t.heads[v]; e; e = StripEdgeNextAt(*e, v)) {
            listed.emplace_back(e->end0, e->end1);
            EXPECT_EQ(StripEdgeLookup(t.heads, e->end0, e->end1), e);
            EXPECT_EQ(StripEdgeLookup(t.heads, e->end1, e->end0), e);
        }
        EXPECT_EQ(listed, expected) << "vertex " << v;
    }

    StripEdgeHeads heads;
    StripBuilder builder;
    builder.indexCopy = soup;
    StripFaceList faces;
    StripBuildAdjacency(builder, faces, heads, 15);
    // The count is of distinct edges, although each one is reachable from two heads.
    EXPECT_EQ(StripReleaseEdges(heads), int32_t(made.size()));
}

TEST(StripAdjacency, FacesKeepListOrderWithoutDuplicates) {
    const std::vector<uint16_t> soup = test::RandomSoup(11, 80, 10);
    StripTables t(soup);
    std::vector<std::vector<int32_t>> expected;
    for (size_t i = 0; i < soup.size(); i += 3) {
        std::vector<int32_t> c{soup[i], soup[i + 1], soup[i + 2]};
        if (StripCornersRepeat(soup[i], soup[i + 1], soup[i + 2])) continue;
        // Corners are compared in order, so a rotated or reversed triangle stays in the expected
        // list.
        if (std::find(expected.begin(), expected.end(), c) == expected.end()) expected.push_back(c);
    }
    std::vector<std::vector<int32_t>> got;
    for (const StripFace* f : t.faces) got.push_back(Corners(*f));
    EXPECT_EQ(got, expected);
    for (const StripFace* f : t.faces) {
        EXPECT_EQ(f->stripId, -1);
        // The check does not exclude the face itself, so it reports any face already in the list;
        // it can only tell a new face from a copy before that face is added.
        EXPECT_TRUE(StripFaceIsDuplicate(*f, t.faces));
    }
    EXPECT_FALSE(StripFaceIsDuplicate(StripFace(99, 98, 97), t.faces));
}

}  // namespace
}  // namespace meshbuilder
