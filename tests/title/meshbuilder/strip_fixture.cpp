/*
 * Turns index lists into the face and edge tables the strip tests run on, and makes such lists. A
 * grid gives regular shared edges, a random soup gives degenerate and duplicate triangles, and
 * ClaimedStrip sets up a trial strip without growing it.
 */
#include "tests/title/meshbuilder/strip_fixture.h"

#include <algorithm>
#include <random>

namespace meshbuilder::test {

// An empty list gets maximum 0, since max_element would return end, which must not be
// dereferenced.
StripTables::StripTables(const std::vector<uint16_t>& indices)
    : StripTables(indices, indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end())) {}

StripTables::StripTables(const std::vector<uint16_t>& indices, uint16_t maxIndex) {
    // The adjacency pass is handed no index list, so the copy must be in the builder first.
    builder.indexCopy = indices;
    StripBuildAdjacency(builder, faces, heads, maxIndex);
}

StripTables::~StripTables() { StripReleaseEdges(heads); }

std::vector<uint16_t> GridIndices(int w, int h) {
    std::vector<uint16_t> out;
    auto v = [w](int x, int y) { return uint16_t(y * (w + 1) + x); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint16_t a = v(x, y), b = v(x + 1, y), c = v(x, y + 1), d = v(x + 1, y + 1);
            // The shared diagonal runs b to c in the first triangle and c to b in the second,
            // which keeps their winding equal.
            out.insert(out.end(), {a, b, c, c, b, d});
        }
    }
    return out;
}

std::vector<uint16_t> RandomSoup(uint32_t seed, int triangles, int vertices) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> corner(0, vertices - 1), kind(0, 9);
    std::vector<uint16_t> out;
    for (int t = 0; t < triangles; ++t) {
        const int k = kind(rng);
        if (t > 0 && k >= 7) {
            // Picks an earlier triangle, itself possibly a copy; t > 0 keeps the upper bound from
            // wrapping.
            const size_t e = 3 * std::uniform_int_distribution<size_t>(0, size_t(t) - 1)(rng);
            const uint16_t a = out[e], b = out[e + 1], c = out[e + 2];
            if (k == 7) out.insert(out.end(), {a, b, c});
            if (k == 8) out.insert(out.end(), {b, c, a});
            if (k == 9) out.insert(out.end(), {a, c, b});
        } else {
            out.insert(out.end(), {uint16_t(corner(rng)), uint16_t(corner(rng)), uint16_t(corner(rng))});
        }
    }
    return out;
}

std::unique_ptr<StripRecord> ClaimedStrip(const StripStart& start, int32_t stripId,
                                          int32_t trialId, const StripFaceList& faces) {
    auto strip = std::make_unique<StripRecord>(start, stripId, trialId);
    strip->faces = faces;
    for (StripFace* f : faces) StripRecordTakeFace(*strip, *f);
    return strip;
}

}  // namespace meshbuilder::test
