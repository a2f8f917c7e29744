#pragma once
// The strip search: sweeps of trial strips, the best trial of each sweep kept for good.
#include "title/meshbuilder/strip_grow.h"
#include "title/meshbuilder/strip_records.h"

namespace meshbuilder {

// Where a sweep's next start face comes from; the search asks StripNextStartFace.
using StripStartPicker = StripFace* (*)(StripBuilder& builder, const StripFaceList& faces,
                                        const StripEdgeHeads& heads);

// Covers the faces with strips. Each sweep takes up to `sampleCount` start faces, starts six
// trials on each (one per edge and direction), lets every trial grow into a chain of strips,
// and accepts the trial with the longest average strip; sweeps go on until no start face is
// left. The accepted strips are appended to `accepted`. sampleCount >= 1.
void StripSearchTrials(StripBuilder& builder, StripRecordList& accepted,
                       const StripFaceList& faces, const StripEdgeHeads& heads,
                       int32_t sampleCount, StripStartPicker pickStart = StripNextStartFace);

// Faces per strip of the trial, not counting the turn faces growth inserted.
float StripAverageLength(const StripRecordList& trial);

// Faces of the strips from `first` up to, not including, `last`.
int32_t StripListFaceCount(StripRecordList::const_iterator first,
                           StripRecordList::const_iterator last);

}  // namespace meshbuilder
