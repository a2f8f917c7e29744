#pragma once
// The end of a strip generation: short strips become an ordered triangle list, and the final
// strips become vertex indices. Also the small face tests that emission and ordering share.
#include "title/meshbuilder/strip_records.h"

namespace meshbuilder {

// Pieces with fewer faces than builder.minFaces give up their faces to `facesOut`, ordered
// greedily for the vertex cache; the others go to `longOut` in order. Both outputs are emptied
// first; `pieces` is left empty.
void StripShortToList(const StripBuilder& builder, StripRecordList& pieces,
                      StripRecordList& longOut, StripFaceList& facesOut);

// Appends the strips' vertex indices to `out`: one strip joined by repeated indices, or
// separate strips each ended by -1. `separateCount` (0 on entry) becomes the number of strips
// emitted (1 when joined, also for no strips).
void StripEmitIndices(const StripRecordList& strips, std::vector<int32_t>& out, bool join,
                      uint32_t& separateCount);

// The first of b's corners that a lacks, or -1.
int32_t StripCornerNotIn(const StripFace& a, const StripFace& b);

// The first and second of b's corners (in b's order) that a has too, -1 where there is none.
void StripCommonCorners(const StripFace& a, const StripFace& b, int32_t& first, int32_t& second);

// Whether the face, read in its own corner order, runs from a to b.
bool StripFaceHasOrderedEdge(const StripFace& face, int32_t a, int32_t b);

inline bool StripFaceRepeatsCorner(const StripFace& face) {
    return face.corner0 == face.corner1 || face.corner0 == face.corner2 ||
           face.corner1 == face.corner2;
}

inline bool StripCountIsEven(int32_t n) { return n % 2 == 0; }

// The corners of a strip's first face in sending order: the corner the second face lacks goes
// to the front and one the next face shares to the back. `repeatTest` asks, as emission does,
// whether the second face is a turn face before looking at the third.
StripFace StripFirstCorners(const StripFaceList& faces, bool repeatTest);

}  // namespace meshbuilder
