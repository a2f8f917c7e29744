#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <set>

#include "title/meshbuilder/strip_emit.h"

namespace meshbuilder {
namespace {

// Faces and strips made from corner triples; the faces live as long as the fixture.
struct Strips {
    std::deque<StripFace> faces;
    StripRecordList list;
    StripFace* face(int32_t a, int32_t b, int32_t c) { return &faces.emplace_back(a, b, c); }
    void add(std::initializer_list<std::array<int32_t, 3>> corners) {
        list.push_back(std::make_unique<StripRecord>(StripStart{}, 0, -1));
        for (const auto& c : corners) list.back()->faces.push_back(face(c[0], c[1], c[2]));
    }
};

TEST(StripEmitIndices, KeepsEachFacesWindingAndJoinsWithRepeatedIndices) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::array<int32_t, 3>>> strips;
        bool join;
        std::vector<int32_t> out;
        uint32_t separate;
    };
    const Case cases[] = {
        {"one face", {{{0, 1, 2}}}, true, {0, 1, 2}, 1},
        {"one face, separate", {{{0, 1, 2}}}, false, {0, 1, 2, -1}, 1},
        {"two faces", {{{0, 1, 2}, {2, 1, 3}}}, true, {0, 1, 2, 3}, 1},
        // first becomes (0, 2, 1), which does not run 0 -> 2 in the face: 0 goes twice
        {"reordered first face", {{{1, 2, 0}, {2, 1, 3}}}, true, {0, 0, 2, 1, 3}, 1},
        {"two strips joined", {{{0, 1, 2}}, {{3, 4, 5}}}, true, {0, 1, 2, 2, 3, 3, 3, 4, 5}, 1},
        {"two strips separate", {{{0, 1, 2}}, {{3, 4, 5}}}, false, {0, 1, 2, -1, 3, 4, 5, -1}, 2},
        {"no strips joined", {}, true, {}, 1},
        {"no strips separate", {}, false, {}, 0},
        // a turn face (1,2,1) whose corners are all in the last triangle sends its corner2
        {"turn face", {{{0, 1, 2}, {1, 2, 1}, {2, 1, 3}}}, true, {0, 1, 2, 1, 3}, 1},
        // the second strip starts at an odd position and would be reversed: one repeat only
        {"joined at odd parity", {{{0, 1, 2}, {2, 1, 3}}, {{4, 5, 6}}}, true,
         {0, 1, 2, 3, 3, 4, 4, 5, 6}, 1},
    };
    for (const Case& c : cases) {
        Strips s;
        for (const auto& strip : c.strips) {
            s.list.push_back(std::make_unique<StripRecord>(StripStart{}, 0, -1));
            for (const auto& f : strip) s.list.back()->faces.push_back(s.face(f[0], f[1], f[2]));
        }
        std::vector<int32_t> out;
        uint32_t separate = 0;
        StripEmitIndices(s.list, out, c.join, separate);
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(separate, c.separate) << c.what;
    }
}

// The vertex sets of the triangles a strip draws, in order; turn triangles as {}.
std::vector<std::set<int32_t>> Drawn(const std::vector<int32_t>& s) {
    std::vector<std::set<int32_t>> out;
    for (size_t t = 0; t + 2 < s.size(); ++t) {
        const std::set<int32_t> v{s[t], s[t + 1], s[t + 2]};
        out.push_back(v.size() == 3 ? v : std::set<int32_t>{});
    }
    return out;
}

TEST(StripEmitIndices, ATriangleListedAgainInAnotherOrderIsSentAsItself) {
    // Faces over one vertex set follow each other where a mesh lists a triangle twice (both
    // windings of a two-sided surface, or a rotated copy); the second face's corners tell
    // nothing about the first one's order, so the order is the one that draws every face.
    const std::vector<std::vector<std::array<int32_t, 3>>> strips = {
        {{2, 9, 8}, {9, 8, 2}, {4, 8, 9}, {8, 9, 4}},
        {{3, 2, 1}, {1, 2, 0}, {1, 0, 2}, {0, 1, 0}, {0, 3, 1}, {0, 1, 3}},
    };
    for (const auto& strip : strips) {
        Strips s;
        s.list.push_back(std::make_unique<StripRecord>(StripStart{}, 0, -1));
        std::vector<std::set<int32_t>> faces;
        for (const auto& f : strip) {
            s.list.back()->faces.push_back(s.face(f[0], f[1], f[2]));
            const std::set<int32_t> v(f.begin(), f.end());
            faces.push_back(v.size() == 3 ? v : std::set<int32_t>{});
        }
        std::vector<int32_t> out;
        uint32_t separate = 0;
        StripEmitIndices(s.list, out, true, separate);
        std::vector<std::set<int32_t>> drawn = Drawn(out);
        if (!drawn.empty() && drawn[0].empty()) drawn.erase(drawn.begin());  // the winding repeat
        EXPECT_EQ(drawn, faces) << strip[0][0];
    }
}

TEST(StripFaceTests, CornersInCommonAndMissing) {
    const StripFace a(0, 1, 2), b(2, 5, 1);
    int32_t first = 0, second = 0;
    StripCommonCorners(a, b, first, second);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(StripCornerNotIn(a, b), 5);
    EXPECT_EQ(StripCornerNotIn(b, StripFace(1, 2, 5)), -1);
    StripCommonCorners(a, StripFace(7, 8, 0), first, second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, -1);
    StripCommonCorners(a, StripFace(0, 1, 2), first, second);
    EXPECT_EQ(second, 1) << "stops at the second";

    EXPECT_TRUE(StripFaceHasOrderedEdge(a, 0, 1));
    EXPECT_TRUE(StripFaceHasOrderedEdge(a, 1, 2));
    EXPECT_TRUE(StripFaceHasOrderedEdge(a, 2, 0));
    EXPECT_FALSE(StripFaceHasOrderedEdge(a, 1, 0));
    EXPECT_FALSE(StripFaceHasOrderedEdge(a, 0, 2));
    EXPECT_TRUE(StripFaceRepeatsCorner(StripFace(3, 4, 3)));
    EXPECT_FALSE(StripFaceRepeatsCorner(a));
}

TEST(StripShortToList, ShortPiecesBecomeCacheOrderedFaces) {
    Strips s;
    s.add({{0, 1, 2}});
    s.add({{3, 4, 5}, {5, 4, 6}});
    s.add({{7, 8, 9}});
    s.add({{2, 9, 10}});
    const StripRecord* longPiece = s.list[1].get();
    StripBuilder builder;
    builder.minFaces = 2;
    builder.cacheSlots = 4;
    StripRecordList longOut;
    StripFaceList faces{s.face(99, 98, 97)};
    StripShortToList(builder, s.list, longOut, faces);
    ASSERT_EQ(longOut.size(), 1u);
    EXPECT_EQ(longOut[0].get(), longPiece);
    // Nothing cached: face 0 first. Then (2,9,10) shares 2, then (7,8,9) shares 9.
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0]->corner0, 0);
    EXPECT_EQ(faces[1]->corner0, 2);
    EXPECT_EQ(faces[2]->corner0, 7);

    Strips none;
    none.add({{0, 1, 2}});
    builder.minFaces = 0;
    StripShortToList(builder, none.list, longOut, faces);
    EXPECT_EQ(longOut.size(), 1u);
    EXPECT_TRUE(faces.empty());
}

}  // namespace
}  // namespace meshbuilder
