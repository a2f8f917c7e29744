#include <gtest/gtest.h>

#include <algorithm>

#include "tests/title/meshbuilder/strip_fixture.h"
#include "title/meshbuilder/strip_grow.h"

namespace meshbuilder {
namespace {

using test::StripTables;

// A trial strip started on face f across edge (a, b).
StripRecord TrialOn(StripTables& t, StripFace& f, int32_t a, int32_t b, bool forward,
                    int32_t stripId = 0, int32_t trialId = 0) {
    return StripRecord({&f, StripEdgeLookup(t.heads, a, b), forward}, stripId, trialId);
}

std::vector<int32_t> Corners(const StripFace& f) { return {f.corner0, f.corner1, f.corner2}; }

// The four faces all around vertex 0: each is next to two others, and the rim is open.
const std::vector<uint16_t> kFan{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
// A closed mesh: every edge has two faces.
const std::vector<uint16_t> kTetrahedron{0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};

TEST(StripGrow, OneTriangleIsTheMostOpenFaceAndItsOwnStrip) {
    StripTables t({4, 5, 6});
    EXPECT_EQ(StripMostOpenFace(t.faces, t.heads), 0);
    StripRecord strip = TrialOn(t, t.face(0), 4, 5, true);
    StripRecordGrow(strip, t.builder.faceStore, t.heads);
    EXPECT_EQ(strip.faces, StripFaceList{&t.face(0)});
    EXPECT_EQ(strip.degenerateCount, 0);
    EXPECT_EQ(t.face(0).trialId, 0);
}

TEST(StripGrow, MostOpenFaceTakesTheFirstOfTheMost) {
    // In the row, faces 0 and 2 have two open edges each and face 1 has one.
    StripTables t({0, 1, 2, 2, 1, 3, 2, 3, 4});
    EXPECT_EQ(StripMostOpenFace(t.faces, t.heads), 0);
    StripTables closed(kTetrahedron);
    EXPECT_EQ(StripMostOpenFace(closed.faces, closed.heads), -1);
    StripTables empty({}, 0);
    EXPECT_EQ(StripMostOpenFace(empty.faces, empty.heads), -1);
}

TEST(StripNextStartFace, ClosedMeshFallsBackToTheJumpFraction) {
    StripTables closed(kTetrahedron);
    closed.builder.searchStep = 0.25f;
    EXPECT_EQ(StripNextStartFace(closed.builder, closed.faces, closed.heads), &closed.face(0));
    EXPECT_FALSE(closed.builder.firstStart);
    EXPECT_EQ(closed.builder.jumpFraction, 0.25f);

    StripTables owned(kTetrahedron);
    owned.face(0).stripId = 3;  // owned: the search goes on to the next free face
    owned.face(1).trialId = 8;  // claimed by a trial only: still free here
    EXPECT_EQ(StripNextStartFace(owned.builder, owned.faces, owned.heads), &owned.face(1));

    StripTables later(kTetrahedron);
    later.builder.jumpFraction = 0.7f;  // 3 x 0.7 = 2.1
    EXPECT_EQ(StripNextStartFace(later.builder, later.faces, later.heads), &later.face(2));

    StripTables open(kFan);  // an open mesh starts at its most open face whatever the fraction
    open.builder.jumpFraction = 0.7f;
    EXPECT_EQ(StripNextStartFace(open.builder, open.faces, open.heads), &open.face(0));
}

TEST(StripNextStartFace, LaterCallsSearchFromTheJumpPosition) {
    // Eleven faces: the jump position is 10 x fraction, truncated; the search wraps past the end.
    std::vector<uint16_t> row;
    for (uint16_t i = 0; i < 11; ++i) row.insert(row.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    struct Case {
        float fraction;
        std::vector<int> owned;
        int expected;
    };
    const Case cases[] = {
        {0.0f, {}, 0},         {0.35f, {}, 3},     {0.5f, {}, 5},
        {1.0f, {}, 10},        {1.0f, {10}, 0},    {0.5f, {5, 6, 7}, 8},
        {0.8f, {8, 9, 10, 0}, 1},
    };
    for (const Case& c : cases) {
        StripTables t(row);
        ASSERT_EQ(t.faces.size(), 11u);
        t.builder.firstStart = false;
        t.builder.jumpFraction = c.fraction;
        for (int i : c.owned) t.face(size_t(i)).stripId = 0;
        EXPECT_EQ(StripNextStartFace(t.builder, t.faces, t.heads), &t.face(size_t(c.expected)))
            << c.fraction;
    }
}

TEST(StripNextStartFace, AllOwnedGivesNoneAndTheFractionStillAdvancesAndWraps) {
    StripTables t(test::GridIndices(2, 1));
    for (StripFace* f : t.faces) f->stripId = 0;
    t.builder.searchStep = 0.25f;
    t.builder.firstStart = false;
    t.builder.jumpFraction = 0.5f;
    const float expected[] = {0.75f, 1.0f, 0.05f, 0.3f};  // 1.0 is not past 1.0
    for (float f : expected) {
        EXPECT_EQ(StripNextStartFace(t.builder, t.faces, t.heads), nullptr);
        EXPECT_EQ(t.builder.jumpFraction, f);
    }

    StripTables empty({}, 0);
    EXPECT_EQ(StripNextStartFace(empty.builder, empty.faces, empty.heads), nullptr);
    EXPECT_EQ(empty.builder.jumpFraction, 0.0f) << "no faces: nothing moves";
    EXPECT_TRUE(empty.builder.firstStart);
}

TEST(StripGrow, BothTrianglesOfAQuadFromEitherStart) {
    // (0,1,2) and (2,1,3) share edge {1,2}. Started across it, either way, from either face,
    // the strip holds both triangles.
    for (int start = 0; start < 2; ++start) {
        for (bool forward : {true, false}) {
            StripTables t({0, 1, 2, 2, 1, 3});
            StripRecord strip = TrialOn(t, t.face(size_t(start)), 1, 2, forward);
            StripRecordGrow(strip, t.builder.faceStore, t.heads);
            const StripFaceList both = start == 0 ? StripFaceList{&t.face(1), &t.face(0)}
                                                  : StripFaceList{&t.face(0), &t.face(1)};
            EXPECT_EQ(strip.faces, both) << "start " << start << " forward " << forward;
        }
    }
}

TEST(StripGrow, StopsAtTakenFacesAndNeverAddsAFaceTwice) {
    // A row of six triangles; face 3 is owned by an accepted strip, face 1 by another trial.
    StripTables t({0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6, 6, 5, 7});
    t.face(3).stripId = 4;
    t.face(1).trialId = 9;
    StripRecord strip = TrialOn(t, t.face(2), 2, 3, false);  // forward side runs into face 3
    StripRecordGrow(strip, t.builder.faceStore, t.heads);
    EXPECT_EQ(strip.faces, (StripFaceList{&t.face(0), &t.face(1), &t.face(2)}));
    EXPECT_EQ(t.face(1).trialId, 0);

    // Around a closed band the strip comes back to its own start face and stops there.
    StripTables band({0, 1, 4, 4, 1, 5, 1, 2, 5, 5, 2, 6, 2, 3, 6, 6, 3, 7, 3, 0, 7, 7, 0, 4});
    StripRecord round = TrialOn(band, band.face(0), 0, 1, true);
    StripRecordGrow(round, band.builder.faceStore, band.heads);
    StripFaceList real;
    for (StripFace* f : round.faces) {
        if (f->corner0 != f->corner2) real.push_back(f);
    }
    std::sort(real.begin(), real.end());
    StripFaceList all = band.faces;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(real, all) << "each face once";
}

TEST(StripGrow, BackwardGrowthStopsBeforeAFaceWhoseCornersAreAllInTheStrip) {
    // Backward from (0,1,2) the strip takes (0,4,1), turns, takes (0,3,4) and then meets the
    // free face (0,2,3), whose corners the strip holds already.
    StripTables t(kFan);
    StripRecord strip = TrialOn(t, t.face(0), 0, 1, true);
    StripRecordGrow(strip, t.builder.faceStore, t.heads);
    ASSERT_EQ(strip.faces.size(), 4u);
    EXPECT_EQ(strip.faces[0], &t.face(2));
    EXPECT_EQ(Corners(*strip.faces[1]), (std::vector<int32_t>{0, 4, 0}));
    EXPECT_EQ(strip.faces[2], &t.face(3));
    EXPECT_EQ(strip.faces[3], &t.face(0));
    EXPECT_EQ(strip.degenerateCount, 1);
    EXPECT_EQ(t.face(1).trialId, -1) << "left free";
    EXPECT_EQ(strip.faces[1]->trialId, 0) << "the turn face is claimed";
    EXPECT_EQ(t.builder.faceStore.size(), 5u);
}

TEST(StripGrow, TurnsOnlyBeforeADeadEndWithAFreeFaceOnTheOtherEdge) {
    // From S = (0,1,2) forward the strip reaches N = (2,1,3). The face after N is L, across
    // {2,3}; the face across N's other edge {1,3} is T. A turn (1,2,1) goes in before N only
    // when L is missing or taken and T is there and free.
    enum State { kMissing, kFree, kOwned, kOtherTrial };
    struct Case {
        State l, tState;
        bool turn;
    };
    const Case cases[] = {
        {kFree, kFree, false},     {kMissing, kFree, true},      {kOwned, kFree, true},
        {kMissing, kMissing, false}, {kMissing, kOwned, false},  {kOtherTrial, kFree, false},
        {kMissing, kOtherTrial, true},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> list{0, 1, 2, 2, 1, 3};
        if (c.l != kMissing) list.insert(list.end(), {3, 2, 4});
        if (c.tState != kMissing) list.insert(list.end(), {1, 5, 3});
        StripTables t(list);
        auto mark = [&](State s, size_t i) {
            if (s == kOwned) t.face(i).stripId = 6;
            if (s == kOtherTrial) t.face(i).trialId = 5;
        };
        if (c.l != kMissing) mark(c.l, 2);
        if (c.tState != kMissing) mark(c.tState, c.l != kMissing ? 3 : 2);

        StripRecord strip = TrialOn(t, t.face(0), 0, 1, true);
        StripRecordGrow(strip, t.builder.faceStore, t.heads);
        EXPECT_EQ(strip.degenerateCount, c.turn ? 1 : 0) << c.l << " " << c.tState;
        ASSERT_GE(strip.faces.size(), 2u);
        if (c.turn) {
            EXPECT_EQ(Corners(*strip.faces[1]), (std::vector<int32_t>{1, 2, 1}));
            EXPECT_EQ(strip.faces[2], &t.face(1));
            EXPECT_EQ(strip.faces.back()->corner1, 5) << "goes on into T";
        } else {
            EXPECT_EQ(strip.faces[1], &t.face(1));
        }
    }
}

TEST(StripThirdCorner, FollowsTheCornerCases) {
    const std::vector<uint16_t> scratch{9, 1, 2};  // P = 1, Q = 2
    struct Case {
        StripFace face;
        int32_t expected;
    };
    const Case cases[] = {
        {{3, 1, 2}, 3}, {{1, 3, 2}, 3}, {{1, 2, 3}, 3}, {{1, 5, 1}, 5},
        // every corner among P and Q: the repeated one
        {{1, 2, 1}, 1}, {{2, 1, 1}, 1}, {{1, 2, 2}, 2}, {{2, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripThirdCorner(scratch, c.face), c.expected)
            << c.face.corner0 << "," << c.face.corner1 << "," << c.face.corner2;
    }
}

TEST(StripFaceIsNew, FalseOnceTheListHoldsAllThreeCorners) {
    StripFace a(0, 1, 2), b(2, 3, 4), c(3, 9, 8);
    const StripFace probe(4, 0, 3);
    EXPECT_TRUE(StripFaceIsNew({}, probe));
    EXPECT_TRUE(StripFaceIsNew({&a, &c}, probe));
    EXPECT_FALSE(StripFaceIsNew({&a, &b}, probe));
    EXPECT_FALSE(StripFaceIsNew({&c, &a, &b}, probe));
}

TEST(StripRecordJoin, BackwardFacesReversedThenForward) {
    StripFace f[5] = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    StripRecord strip({}, 0, 0);
    StripRecordJoin(strip, {&f[0], &f[1]}, {&f[2], &f[3], &f[4]});
    EXPECT_EQ(strip.faces, (StripFaceList{&f[4], &f[3], &f[2], &f[0], &f[1]}));
}

// Strip S = (0,1,2), started on edge {0,1} walked 0 -> 1, so the search runs at vertex 1.
TEST(StripNextStart, TakesAFreeFaceAtTheStripsVertexAndItsDirection) {
    struct Case {
        const char* what;
        std::vector<uint16_t> others;  // faces 1 and 2
        bool forward;                  // of the start found: face 2 across edge {1,3}
    };
    const Case cases[] = {
        // {1,3} holds (1,3,2) and (1,4,3); the found face does not touch S: walk 3 -> 1.
        {"apart", {1, 3, 2, 1, 4, 3}, false},
        // {1,3} holds (1,3,5) and (3,1,0); the found face touches S across {0,1}: walk 1 -> 3.
        {"touching", {1, 3, 5, 3, 1, 0}, true},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> list{0, 1, 2};
        list.insert(list.end(), c.others.begin(), c.others.end());
        StripTables t(list);
        auto strip = test::ClaimedStrip({&t.face(0), StripEdgeLookup(t.heads, 0, 1), true}, 0, 0,
                                        {&t.face(0)});
        StripStart out;
        ASSERT_TRUE(StripNextStart(t.heads, *strip, out)) << c.what;
        EXPECT_EQ(out.face, &t.face(2)) << c.what;
        EXPECT_EQ(out.edge, StripEdgeLookup(t.heads, 1, 3)) << c.what;
        EXPECT_EQ(out.forward, c.forward) << c.what;
        EXPECT_EQ(StripRecordTouchesFace(*strip, t.face(2), t.heads), c.forward) << c.what;
    }
}

TEST(StripNextStart, NoneWhenEveryEdgeAtTheVertexHasAStripOrTakenFace) {
    // The only neighbour shares an edge with the strip's own face: that edge is passed over.
    StripTables t({0, 1, 2, 2, 1, 3});
    auto strip = test::ClaimedStrip({&t.face(0), StripEdgeLookup(t.heads, 0, 1), true}, 0, 0,
                                    {&t.face(0)});
    StripStart out{&t.face(1), StripEdgeLookup(t.heads, 1, 3), true};
    EXPECT_FALSE(StripNextStart(t.heads, *strip, out));
    EXPECT_EQ(out.face, nullptr);
    EXPECT_EQ(out.edge, nullptr);
    EXPECT_TRUE(out.forward) << "kept";
}

TEST(StripAcceptTrial, FacesBecomeOwnedAndAreNoLongerStarts) {
    StripTables t({0, 1, 2, 2, 1, 3, 5, 6, 7});
    StripRecordList trial, accepted;
    trial.push_back(test::ClaimedStrip({&t.face(0), StripEdgeLookup(t.heads, 1, 2), true}, 4, 2,
                                       {&t.face(0), &t.face(1)}));
    trial.push_back(test::ClaimedStrip({&t.face(2), StripEdgeLookup(t.heads, 5, 6), true}, 5, 2,
                                       {&t.face(2)}));
    StripAcceptTrial(accepted, trial);
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_TRUE(trial.empty());
    EXPECT_EQ(accepted[0]->stripId, 4);
    EXPECT_EQ(accepted[1]->stripId, 5);
    for (const auto& s : accepted) {
        EXPECT_EQ(s->trialId, -1);
        for (const StripFace* f : s->faces) {
            EXPECT_EQ(f->stripId, s->stripId);
            EXPECT_EQ(f->trialId, -1);
        }
    }
    EXPECT_EQ(StripNextStartFace(t.builder, t.faces, t.heads), nullptr);
}

}  // namespace
}  // namespace meshbuilder
