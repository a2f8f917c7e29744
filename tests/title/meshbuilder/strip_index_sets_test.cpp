/*
 * Runs the strip builder from a plain index list to finished index sets and checks what comes out
 * under the different output options. Build passes only the indices; joining, list output and
 * minimum strip length come from the global g_stripOptions, which the tests change through the
 * StripConfigure functions between builds. The soup test decodes the joined strip back into
 * triangles and compares them with the input. Renumbering is tested separately on sets made by
 * hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "tests/title/meshbuilder/strip_fixture.h"
#include "title/meshbuilder/strip_adjacency.h"
#include "title/meshbuilder/strip_index_sets.h"
#include "title/meshbuilder/strip_run.h"

namespace meshbuilder {
namespace {

// Every test starts from the options the engine-facing builder sets.
class StripIndexSetsTest : public ::testing::Test {
  protected:
    void SetUp() override { g_stripOptions = StripOptions{}; }
    // The options are global, so they are also reset afterwards to keep one test's settings from
    // reaching tests outside this fixture.
    void TearDown() override { g_stripOptions = StripOptions{}; }

    static StripIndexSetArray Build(const std::vector<uint16_t>& indices) {
        return StripBuildIndexSets(indices.data(), uint32_t(indices.size()));
    }
};

TEST(StripBuilderRun, CacheSlotsKeepSixInHandAndAnEmptyListGivesNothing) {
    // Slots are the size less 6 but at least 1: 24 gives 18, while 6 and 0 would give 0 and -6 and
    // are raised to 1.
    for (const auto& [size, slots] : {std::pair{24, 18}, {7, 1}, {6, 1}, {0, 1}}) {
        StripBuilder builder;
        StripRecordList strips;
        StripFaceList faces;
        StripBuilderRun(builder, {}, size, 3, 0, strips, faces);
        EXPECT_EQ(builder.cacheSlots, slots) << size;
        EXPECT_EQ(builder.minFaces, 3);
        EXPECT_TRUE(strips.empty());
        EXPECT_TRUE(faces.empty());
    }
}

TEST_F(StripIndexSetsTest, OneTriangleIsOneStripSet) {
    const StripIndexSetArray sets = Build({0, 1, 2});
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].kind, kStripSetStrip);
    EXPECT_EQ(sets[0].indices, (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(StripIndexSetsTest, OnlyDegenerateTrianglesGiveOneEmptySet) {
    const std::vector<uint16_t> degenerate{0, 0, 1, 4, 2, 4, 7};  // and one trailing index
    StripIndexSetArray sets = Build(degenerate);
    // Joined output is one set even when there are no strips to put in it; separate output makes
    // one set per strip, so below it makes none.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].kind, kStripSetStrip);
    EXPECT_TRUE(sets[0].indices.empty());

    StripConfigureListOutput(true);
    sets = Build(degenerate);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].kind, kStripSetList);
    EXPECT_TRUE(sets[0].indices.empty());

    StripConfigureListOutput(false);
    StripConfigureJoining(false);
    EXPECT_TRUE(Build(degenerate).empty()) << "nothing to emit as separate strips";
}

TEST_F(StripIndexSetsTest, SeparateStripsAndLeftoverFaces) {
    // Three lone triangles and a quad.
    const std::vector<uint16_t> list{0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32, 32, 31, 33};
    StripConfigureJoining(false);
    StripIndexSetArray sets = Build(list);
    ASSERT_EQ(sets.size(), 4u);
    size_t quadSets = 0;
    for (const StripIndexSet& s : sets) {
        EXPECT_EQ(s.kind, kStripSetStrip);
        EXPECT_TRUE(s.indices.size() == 3 || s.indices.size() == 4);
        quadSets += s.indices.size() == 4;
        // The emitter ends each separate strip with -1, which would read 0xFFFF as a 16-bit index.
        for (uint16_t i : s.indices) EXPECT_NE(i, 0xFFFF) << "no -1 in a set";
    }
    EXPECT_EQ(quadSets, 1u);

    StripConfigureMinFaces(2);  // the lone triangles become plain faces
    sets = Build(list);
    // Joining is still off here. The quad's two faces reach the minimum and stay a strip, and the
    // three single faces share one list set of 3 x 3 indices, placed last.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].kind, kStripSetStrip);
    EXPECT_EQ(sets[0].indices.size(), 4u);
    EXPECT_EQ(sets[1].kind, kStripSetList);
    EXPECT_EQ(sets[1].indices.size(), 9u);
}

TEST_F(StripIndexSetsTest, ListOutputWritesEveryFaceTurnFacesIncluded) {
    StripConfigureListOutput(true);
    const std::vector<uint16_t> fan{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    const StripIndexSetArray sets = Build(fan);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].kind, kStripSetList);
    const std::vector<uint16_t>& out = sets[0].indices;
    ASSERT_EQ(out.size() % 3, 0u);
    size_t turns = 0;
    // No fan triangle has equal first and third corners, so this counts just the turn faces the
    // builder put in.
    for (size_t i = 0; i < out.size(); i += 3) turns += out[i] == out[i + 2];
    EXPECT_GT(turns, 0u);
    EXPECT_EQ(out.size(), 3 * (4 + turns));
}

TEST_F(StripIndexSetsTest, MaxIndexComesFromTheWholeList) {
    // The largest index sits in a degenerate triangle only.
    const StripIndexSetArray sets = Build({0, 1, 2, 900, 900, 3});
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].indices, (std::vector<uint16_t>{0, 1, 2}));
}

// Over random soups (repeated, rotated and reversed triangles among them): the joined strip
// draws each distinct non-degenerate triangle once, as a triangle of its own vertices, and
// nothing else.
TEST_F(StripIndexSetsTest, TheJoinedStripDrawsEveryTriangleOnce) {
    // Gives 4 to 43 triangles over 4 to 12 vertices, few enough that shared edges and repeats are
    // common.
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        const std::vector<uint16_t> soup = test::RandomSoup(seed, 4 + int(seed % 40), 4 + int(seed % 9));
        std::vector<std::array<uint16_t, 3>> want, got;
        for (size_t i = 0; i < soup.size(); i += 3) {
            std::array<uint16_t, 3> t{soup[i], soup[i + 1], soup[i + 2]};
            if (StripCornersRepeat(t[0], t[1], t[2])) continue;
            bool seen = false;
            // Only a copy with the same corner order is dropped: after (1,2,3), a second (1,2,3)
            // is skipped but (2,3,1) and (1,3,2) are still wanted. The comparison needs t in its
            // original order, so the sort must come after it.
            for (size_t j = 0; j < i; j += 3) seen |= soup[j] == t[0] && soup[j + 1] == t[1] && soup[j + 2] == t[2];
            if (seen) continue;
            std::sort(t.begin(), t.end());
            want.push_back(t);
        }
        const StripIndexSetArray sets = Build(soup);
        ASSERT_EQ(sets.size(), 1u);
        const std::vector<uint16_t>& s = sets[0].indices;
        for (size_t t = 0; t + 2 < s.size(); ++t) {
            std::array<uint16_t, 3> tri{s[t], s[t + 1], s[t + 2]};
            // Joins and turns repeat an index, and the triangles that contain the repeat draw
            // nothing.
            if (StripCornersRepeat(tri[0], tri[1], tri[2])) continue;
            std::sort(tri.begin(), tri.end());
            got.push_back(tri);
        }
        // The strip draws in its own order, so both lists are sorted; duplicates stay in, so a
        // triangle drawn twice or left out fails the comparison.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want) << "seed " << seed;
    }
}

TEST(StripRenumberVertices, NumbersVerticesInOrderOfFirstUse) {
    StripIndexSetArray sets(2);
    sets[0].indices = {5, 9, 5, 2};
    sets[1].kind = kStripSetList;
    sets[1].indices = {2, 7, 9, 40};  // 40 lies past the vertex count
    // Numbering carries on across sets: 5, 9 and 2 become 0, 1 and 2 in the first, then 7 becomes
    // 3 and 40 still gets the next number, 4.
    const StripIndexSetArray out = StripRenumberVertices(sets, 10);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, kStripSetStrip);
    EXPECT_EQ(out[0].indices, (std::vector<uint16_t>{0, 1, 0, 2}));
    EXPECT_EQ(out[1].kind, kStripSetList);
    EXPECT_EQ(out[1].indices, (std::vector<uint16_t>{2, 3, 1, 4}));
}

}  // namespace
}  // namespace meshbuilder
