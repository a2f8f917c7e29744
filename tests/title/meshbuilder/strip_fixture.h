#pragma once
// Meshes for the strip builder's tests: a generation's face and edge tables built from an index
// list, and index lists of grids and random triangle soups.
#include <cstdint>
#include <vector>

#include "title/meshbuilder/strip_adjacency.h"
#include "title/meshbuilder/strip_records.h"

namespace meshbuilder::test {

// The builder, faces and edge lists of one index list, as the adjacency pass leaves them. The
// edges are released with the tables.
struct StripTables {
    explicit StripTables(const std::vector<uint16_t>& indices);  // max index from the list
    StripTables(const std::vector<uint16_t>& indices, uint16_t maxIndex);
    ~StripTables();
    StripTables(const StripTables&) = delete;
    StripTables& operator=(const StripTables&) = delete;

    StripFace& face(size_t i) { return *faces.at(i); }

    StripBuilder builder;
    StripFaceList faces;
    StripEdgeHeads heads;
};

// w x h quads of (w + 1) x (h + 1) vertices, row by row, two triangles per quad, all wound the
// same way.
std::vector<uint16_t> GridIndices(int w, int h);

// `triangles` triangles over vertices 0 .. vertices - 1: random corners (so some repeat a
// corner), with copies of earlier triangles as they were, rotated and reversed mixed in.
std::vector<uint16_t> RandomSoup(uint32_t seed, int triangles, int vertices);

// A trial strip of the given ids that has claimed its faces.
std::unique_ptr<StripRecord> ClaimedStrip(const StripStart& start, int32_t stripId,
                                          int32_t trialId, const StripFaceList& faces);

}  // namespace meshbuilder::test
