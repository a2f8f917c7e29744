#pragma once
// Growing strips and choosing where they start: the steps of which the strip search is made.
#include "title/meshbuilder/strip_records.h"

namespace meshbuilder {

// The next face to start a sweep on, or null when every face is owned by an accepted strip.
// The run's first call starts at the most open face (a border of the mesh); later calls search
// from builder.jumpFraction of the face range, which moves on by builder.searchStep each call.
StripFace* StripNextStartFace(StripBuilder& builder, const StripFaceList& faces,
                              const StripEdgeHeads& heads);

// Position of the first face with the most edges that have no face across, or -1 when no face
// has an open edge (or there are no faces).
int32_t StripMostOpenFace(const StripFaceList& faces, const StripEdgeHeads& heads);

// The face's corner that is not one of the last two scratch indices; for a face whose corners
// are all among them, its repeated corner, or -1.
int32_t StripThirdCorner(const std::vector<uint16_t>& scratch, const StripFace& face);

// Grows the strip from its start in both directions, claiming each face it takes, and fills its
// face list and degenerateCount. Turn faces it makes go to `store`.
void StripRecordGrow(StripRecord& strip, StripFaceStore& store, const StripEdgeHeads& heads);

// False when the list's faces together hold all three corners of `face`.
bool StripFaceIsNew(const StripFaceList& list, const StripFace& face);

// The strip's faces: the backward faces last first, then the forward faces in order.
void StripRecordJoin(StripRecord& strip, const StripFaceList& forward,
                     const StripFaceList& backward);

// Whether an edge of `face` has a face of this strip on it.
bool StripRecordTouchesFace(const StripRecord& strip, const StripFace& face,
                            const StripEdgeHeads& heads);

// Finds the start of a further strip beside `strip`, on an edge at the second vertex of its
// start edge. Answers whether there is one; `out` is filled as far as the search got.
bool StripNextStart(const StripEdgeHeads& heads, const StripRecord& strip, StripStart& out);

// Makes the trial's strips final: each leaves its trial, joins the accepted strips and owns its
// faces for good.
void StripAcceptTrial(StripRecordList& accepted, StripRecordList& trial);

}  // namespace meshbuilder
