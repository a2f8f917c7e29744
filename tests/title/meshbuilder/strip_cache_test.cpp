/*
 * Pins down a fixed-size first-in-first-out cache of vertex indices and the helpers that add faces
 * or strips to it or count their hits. Slots reads the cache newest first, with -1 for an empty
 * slot, so a test can compare the whole state after a step. Adding looks up each corner in the
 * cache as the corners before it left it, while counting leaves the cache unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "title/meshbuilder/strip_cache.h"

namespace meshbuilder {
namespace {

std::vector<int32_t> Slots(const StripVertexCache& cache) {
    std::vector<int32_t> out;
    for (int32_t k = 0; k < cache.size(); ++k) out.push_back(cache.slot(k));
    return out;
}

// The strip holds pointers into the given vector, so that vector must outlive it and must not grow
// meanwhile.
StripRecord StripOf(std::vector<StripFace>& faces) {
    StripRecord strip({}, 0, -1);
    for (StripFace& f : faces) strip.faces.push_back(&f);
    return strip;
}

TEST(StripVertexCache, FirstInFirstOutWithoutRefresh) {
    StripVertexCache cache(4);
    EXPECT_EQ(Slots(cache), (std::vector<int32_t>{-1, -1, -1, -1}));
    StripCacheAddFace(cache, StripFace(1, 2, 3));
    EXPECT_EQ(Slots(cache), (std::vector<int32_t>{3, 2, 1, -1}));
    StripCacheAddFace(cache, StripFace(3, 4, 5));  // 1 falls out; 3 is not moved
    EXPECT_EQ(Slots(cache), (std::vector<int32_t>{5, 4, 3, 2}));
    StripCacheAddFace(cache, StripFace(4, 2, 5));  // all cached: nothing changes
    EXPECT_EQ(Slots(cache), (std::vector<int32_t>{5, 4, 3, 2}));
    // A push into a full cache returns the index it drops, here 2 from the last slot.
    EXPECT_EQ(cache.push(9), 2);
    EXPECT_FALSE(cache.contains(-2));

    StripVertexCache one(1);
    StripCacheAddFace(one, StripFace(1, 2, 3));
    EXPECT_EQ(Slots(one), (std::vector<int32_t>{3}));
    EXPECT_EQ(StripCacheHitsFace(one, StripFace(3, 3, 1)), 2);
}

TEST(StripVertexCache, FaceHitsCountEveryOccurrence) {
    StripVertexCache cache(4);
    EXPECT_EQ(StripCacheHitsFace(cache, StripFace(0, 1, 2)), 0) << "empty slots hold no index";
    cache.push(7);
    EXPECT_EQ(StripCacheHitsFace(cache, StripFace(7, 8, 7)), 2);
    StripCacheAddFace(cache, StripFace(7, 8, 7));
    EXPECT_EQ(Slots(cache), (std::vector<int32_t>{8, 7, -1, -1}));
}

TEST(StripVertexCache, StripHitsAverageAgainstTheCacheAsItStands) {
    StripVertexCache cache(4);
    cache.push(1);
    cache.push(2);
    std::vector<StripFace> faces{{1, 2, 3}, {2, 3, 4}};
    const StripRecord strip = StripOf(faces);
    // 3 would be cached after the first face, but counting changes nothing: (2 + 1) / 2.
    EXPECT_EQ(StripCacheHitsStrip(cache, strip), 1.5f);
    EXPECT_EQ(Slots(cache), (std::vector<int32_t>{2, 1, -1, -1}));
    std::vector<StripFace> third{{1, 5, 6}, {5, 6, 7}, {6, 7, 8}};
    // Only corner 1 is cached, so the three faces score 1, 0 and 0.
    EXPECT_EQ(StripCacheHitsStrip(cache, StripOf(third)), 1.0f / 3.0f);
    EXPECT_EQ(StripCacheHitsStrip(StripVertexCache(4), strip), 0.0f);

    std::vector<StripFace> none;
    const float empty = StripCacheHitsStrip(cache, StripOf(none));
    // With no faces the average is NaN, which makes both comparisons below false.
    EXPECT_TRUE(std::isnan(empty));
    EXPECT_FALSE(empty > -1.0f);
    EXPECT_FALSE(empty == -1.0f);
}

TEST(StripVertexCache, AddingAStripTwiceChangesNothingOnlyWhenItFits) {
    std::vector<StripFace> fits{{1, 2, 3}, {2, 3, 4}};  // 4 distinct corners
    StripVertexCache a(4);
    StripCacheAddStrip(a, StripOf(fits));
    const std::vector<int32_t> once = Slots(a);
    EXPECT_EQ(once, (std::vector<int32_t>{4, 3, 2, 1}));
    StripCacheAddStrip(a, StripOf(fits));
    EXPECT_EQ(Slots(a), once);

    std::vector<StripFace> over{{4, 1, 3}, {2, 4, 5}, {1, 4, 0}};  // 6 distinct corners
    StripVertexCache b(4);
    StripCacheAddStrip(b, StripOf(over));
    EXPECT_EQ(Slots(b), (std::vector<int32_t>{0, 4, 5, 2}));
    // The second pass starts at {0, 4, 5, 2}: 4 hits and is not refreshed, then 1, 3 and 2 push it
    // out just before the second face looks it up, so it is loaded again.
    StripCacheAddStrip(b, StripOf(over));
    EXPECT_EQ(Slots(b), (std::vector<int32_t>{0, 1, 5, 4}));
}

}  // namespace
}  // namespace meshbuilder
