#include "title/meshbuilder/strip_run.h"

#include <algorithm>

#include "title/meshbuilder/strip_adjacency.h"
#include "title/meshbuilder/strip_search.h"
#include "title/meshbuilder/strip_split.h"

namespace meshbuilder {

void StripBuilderRun(StripBuilder& builder, const std::vector<uint16_t>& indices,
                     int32_t cacheSize, int32_t minFaces, uint16_t maxIndex,
                     StripRecordList& outStrips, StripFaceList& outFaces) {
    builder.jumpFraction = 0.0f;
    builder.firstStart = true;
    // The cache model keeps six slots in hand, and never falls below one.
    builder.cacheSlots = std::max(cacheSize - 6, 1);
    builder.minFaces = minFaces;
    builder.indexCopy = indices;

    StripFaceList faces;
    StripEdgeHeads heads;
    StripBuildAdjacency(builder, faces, heads, maxIndex);
    StripRecordList accepted;
    StripSearchTrials(builder, accepted, faces, heads, kStripSampleCount);
    StripSplitAndOrder(builder, accepted, outStrips, heads, outFaces);
    accepted.clear();  // the output pieces are records of their own
    StripReleaseEdges(heads);
}

}  // namespace meshbuilder
