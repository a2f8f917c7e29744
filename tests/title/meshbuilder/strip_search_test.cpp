#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/title/meshbuilder/strip_fixture.h"
#include "title/meshbuilder/strip_search.h"

namespace meshbuilder {
namespace {

using test::StripTables;

constexpr int32_t kSamples = 10;

bool IsTurnFace(const StripFace& f) { return f.corner0 == f.corner2 && f.corner0 != f.corner1; }

int32_t SharedCorners(const StripFace& a, const StripFace& b) {
    std::set<int32_t> sa{a.corner0, a.corner1, a.corner2}, shared;
    for (int32_t c : {b.corner0, b.corner1, b.corner2}) {
        if (sa.count(c)) shared.insert(c);
    }
    return int32_t(shared.size());
}

TEST(StripSearch, OneTriangleAcceptsTrialZeroAndEnds) {
    StripTables t({3, 4, 5});
    t.builder.searchStep = 0.01f;
    StripRecordList accepted;
    StripSearchTrials(t.builder, accepted, t.faces, t.heads, kSamples);
    ASSERT_EQ(accepted.size(), 1u);
    const StripRecord& s = *accepted[0];
    EXPECT_EQ(s.stripId, 0) << "six trials tie at 1.0: the first wins";
    EXPECT_EQ(s.start.edge, StripEdgeLookup(t.heads, 3, 4));
    EXPECT_TRUE(s.start.forward);
    EXPECT_EQ(s.trialId, -1);
    EXPECT_EQ(s.faces, StripFaceList{&t.face(0)});
    EXPECT_EQ(t.face(0).stripId, 0);
    EXPECT_EQ(t.face(0).trialStripId, 5) << "the last of the six trials claimed it last";
    // Ten start searches in the first sweep, one in the second, which finds nothing.
    float fraction = 0.0f;
    for (int i = 0; i < kSamples; ++i) fraction += 0.01f;  // the first call also moves it
    EXPECT_EQ(t.builder.jumpFraction, fraction + 0.01f);
}

TEST(StripSearch, NoFacesMeansNoStrips) {
    StripTables t({0, 0, 1}, 1);
    StripRecordList accepted;
    StripSearchTrials(t.builder, accepted, t.faces, t.heads, kSamples);
    EXPECT_TRUE(accepted.empty());
}

TEST(StripSearch, AFaceSampledTwiceStartsSixTrialsAndNumbersCountUpOverTheRun) {
    // Three separate triangles and a search that always begins at face 0: each sweep samples
    // one free face ten times and starts six trials on it.
    StripTables t({0, 1, 2, 3, 4, 5, 6, 7, 8});
    t.builder.searchStep = 0.0f;
    StripRecordList accepted;
    StripSearchTrials(t.builder, accepted, t.faces, t.heads, kSamples);
    ASSERT_EQ(accepted.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(accepted[size_t(i)]->stripId, 6 * i);
        EXPECT_EQ(accepted[size_t(i)]->faces, StripFaceList{&t.face(size_t(i))});
        EXPECT_EQ(t.face(size_t(i)).trialStripId, 6 * i + 5);
    }
}

TEST(StripSearch, AStrictlyBetterTrialWinsAndTiesKeepTheEarlier) {
    // (0,1,2) and (0,2,3) share {0,2}. Trial 0 leaves (0,1,2) across {1,2} and {0,1}, where
    // nothing is: one face. Trial 1 (edge 0-1 backward) crosses {0,2} and holds both; trial 2
    // holds both as well but only ties.
    StripTables t({0, 1, 2, 0, 2, 3});
    StripRecordList accepted;
    StripSearchTrials(t.builder, accepted, t.faces, t.heads, kSamples);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0]->stripId, 1);
    EXPECT_FALSE(accepted[0]->start.forward);
    EXPECT_EQ(accepted[0]->faces, (StripFaceList{&t.face(0), &t.face(1)}));
}

TEST(StripSearch, AverageLengthLeavesTurnFacesOut) {
    StripFace f[5] = {{0, 1, 2}, {0, 1, 0}, {1, 0, 3}, {5, 6, 7}, {7, 6, 8}};
    StripRecordList trial;
    trial.push_back(test::ClaimedStrip({}, 0, 0, {&f[0], &f[1], &f[2]}));
    trial.back()->degenerateCount = 1;
    trial.push_back(test::ClaimedStrip({}, 1, 0, {&f[3]}));
    EXPECT_EQ(StripAverageLength(trial), 1.5f);
    trial.push_back(test::ClaimedStrip({}, 2, 0, {&f[3], &f[4]}));
    EXPECT_EQ(StripAverageLength(trial), 5.0f / 3.0f);

    EXPECT_EQ(StripListFaceCount(trial.begin(), trial.end()), 6) << "all faces, turns too";
    EXPECT_EQ(StripListFaceCount(trial.begin() + 1, trial.begin() + 1), 0);
}

// A start picker that hands out a fixed sequence of faces, then nothing.
std::vector<StripFace*> g_picks;
size_t g_picked;
StripFace* PickFromList(StripBuilder&, const StripFaceList&, const StripEdgeHeads&) {
    return g_picked < g_picks.size() ? g_picks[g_picked++] : (g_picked++, nullptr);
}

TEST(StripSearch, StartFacesRunningOutMidSweepStillAcceptThatSweepAndEndTheSearch) {
    // Face 0 alone and the quad of faces 1 and 2: the quad's trials hold two faces and win.
    StripTables t({0, 1, 2, 3, 4, 5, 5, 4, 6});
    g_picks = {&t.face(0), &t.face(1)};
    g_picked = 0;
    StripRecordList accepted;
    StripSearchTrials(t.builder, accepted, t.faces, t.heads, kSamples, PickFromList);
    EXPECT_EQ(g_picked, 3u) << "one sweep, ended by the third pick";
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0]->stripId, 6) << "trial 6, the first on face 1";
    EXPECT_EQ(accepted[0]->faces, (StripFaceList{&t.face(1), &t.face(2)}));
    EXPECT_EQ(t.face(0).stripId, -1);
    EXPECT_EQ(t.face(0).trialId, 5) << "trial numbers count up through the sweep";
}

TEST(StripSearch, LosingTrialsLeaveTheirTurnFacesToTheGeneration) {
    // Around the fan, many trials turn; only the winner's turns are in accepted strips.
    StripTables t({0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1});
    StripRecordList accepted;
    StripSearchTrials(t.builder, accepted, t.faces, t.heads, kSamples);
    size_t acceptedTurns = 0;
    for (const auto& s : accepted) acceptedTurns += size_t(s->degenerateCount);
    EXPECT_GT(t.builder.faceStore.size(), t.faces.size() + acceptedTurns);
}

// Every distinct non-degenerate triangle ends in exactly one accepted strip, and a strip's
// consecutive faces share an edge, with at most one turn face between two real faces.
void ExpectCovered(const std::vector<uint16_t>& indices, const std::string& what) {
    StripTables t(indices);
    StripRecordList accepted;
    StripSearchTrials(t.builder, accepted, t.faces, t.heads, kSamples);

    std::map<const StripFace*, int> uses;
    std::set<int32_t> ids;
    for (const auto& s : accepted) {
        EXPECT_EQ(s->trialId, -1) << what;
        EXPECT_TRUE(ids.insert(s->stripId).second) << what << ": strip numbers are unique";
        const StripFaceList& f = s->faces;
        ASSERT_FALSE(f.empty()) << what;
        int32_t turns = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            EXPECT_EQ(f[i]->stripId, s->stripId) << what;
            EXPECT_EQ(f[i]->trialId, -1) << what;
            if (IsTurnFace(*f[i])) {
                ++turns;
                ASSERT_TRUE(i > 0 && i + 1 < f.size()) << what << ": turn at a strip's end";
                EXPECT_FALSE(IsTurnFace(*f[i - 1]) || IsTurnFace(*f[i + 1])) << what;
                EXPECT_GE(SharedCorners(*f[i - 1], *f[i + 1]), 2) << what;
            } else {
                ++uses[f[i]];
            }
            if (i > 0) {
                EXPECT_GE(SharedCorners(*f[i - 1], *f[i]), 2) << what << " strip " << s->stripId;
            }
        }
        EXPECT_EQ(turns, s->degenerateCount) << what;
    }
    EXPECT_EQ(uses.size(), t.faces.size()) << what;
    for (const StripFace* face : t.faces) EXPECT_EQ(uses[face], 1) << what;
}

TEST(StripSearch, CoversRandomSoupsAndGrids) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        ExpectCovered(test::RandomSoup(seed, 10 + int(seed) * 7, 4 + int(seed % 9) * 3),
                      "soup " + std::to_string(seed));
    }
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 1}, {1, 4}, {5, 5}, {12, 7}, {20, 20}}) {
        ExpectCovered(test::GridIndices(w, h),
                      "grid " + std::to_string(w) + "x" + std::to_string(h));
    }
}

}  // namespace
}  // namespace meshbuilder
