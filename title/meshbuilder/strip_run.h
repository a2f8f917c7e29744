#pragma once
// One strip generation's passes in order: adjacency, strip search, split and order, clean-up.
#include <cstdint>
#include <vector>

#include "title/meshbuilder/strip_records.h"

namespace meshbuilder {

// Trials per sweep of the strip search.
inline constexpr int32_t kStripSampleCount = 10;

// Strips the index list: `outStrips` gets the ordered strip pieces, `outFaces` the triangles
// that are in no strip. Both point into builder.faceStore, which the caller keeps until it is
// done with them. Every edge is released before the run returns.
void StripBuilderRun(StripBuilder& builder, const std::vector<uint16_t>& indices,
                     int32_t cacheSize, int32_t minFaces, uint16_t maxIndex,
                     StripRecordList& outStrips, StripFaceList& outFaces);

}  // namespace meshbuilder
