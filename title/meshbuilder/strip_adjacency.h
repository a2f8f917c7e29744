#pragma once
// The strip builder's first pass: faces and edges from the builder's index list, with per-vertex
// edge lists, and the lookups over them.
#include "title/meshbuilder/strip_records.h"

namespace meshbuilder {

// One face per distinct non-degenerate triangle of builder.indexCopy, in list order; one edge
// per distinct undirected edge, put in front of both its ends' lists. `faces` and `heads` come
// in empty; the faces go to builder.faceStore.
void StripBuildAdjacency(StripBuilder& builder, StripFaceList& faces, StripEdgeHeads& heads,
                         uint16_t maxIndex);

// The edge with ends a and b in either order, or null.
StripEdge* StripEdgeLookup(const StripEdgeHeads& heads, int32_t a, int32_t b);

// The other face on edge {a, b}: faceB when `face` is the edge's faceA, faceA otherwise (also for
// a face not on the edge). Null when there is no such edge (a = b, in a degenerate face).
StripFace* StripFaceAcrossEdge(const StripEdgeHeads& heads, int32_t a, int32_t b,
                               const StripFace* face);

// Whether `faces` holds a face with the same three corners in the same positions.
bool StripFaceIsDuplicate(const StripFace& face, const StripFaceList& faces);

inline bool StripCornersRepeat(uint16_t a, uint16_t b, uint16_t c) {
    return a == b || a == c || b == c;
}

// Releases every edge of the lists, each once, on the second of its two lists (its use count
// reaches 0 there). The heads are left dangling. Answers the number of edges released.
int32_t StripReleaseEdges(StripEdgeHeads& heads);

}  // namespace meshbuilder
