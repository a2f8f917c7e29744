#pragma once
// The last pass of a strip run: accepted strips are cut to the vertex cache's size, short
// pieces become plain triangles, and the rest are ordered by simulated cache hits.
#include "title/meshbuilder/strip_records.h"

namespace meshbuilder {

// Cuts, sorts out short pieces and orders. `strips` are left as they were; `outStrips` gets the
// ordered pieces (new records sharing the strips' faces), `outFaces` the short pieces' faces.
void StripSplitAndOrder(const StripBuilder& builder, const StripRecordList& strips,
                        StripRecordList& outStrips, const StripEdgeHeads& heads,
                        StripFaceList& outFaces);

// The cutting stage: each strip with more than builder.cacheSlots non-degenerate faces becomes
// pieces of exactly that many (a rest of 1 to 3 joins the last full piece); turn faces at a
// piece's ends are dropped. Shorter strips are copied whole.
StripRecordList StripCutPieces(const StripBuilder& builder, const StripRecordList& strips);

// The ordering stage over pieces that are long enough: first the piece with the fewest
// neighbours per face, then each time the piece the cache holds best.
void StripOrderPieces(const StripBuilder& builder, StripRecordList& pieces,
                      StripRecordList& outStrips, const StripEdgeHeads& heads);

// How many of the face's three edges have a face across (0..3).
int32_t StripNeighbourCount(const StripFace& face, const StripEdgeHeads& heads);

}  // namespace meshbuilder
