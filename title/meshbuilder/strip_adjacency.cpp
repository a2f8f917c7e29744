#include "title/meshbuilder/strip_adjacency.h"

namespace meshbuilder {
namespace {

// Finds or makes the edge (a, b) for the new face. An existing edge takes the face as its
// second face when it has none yet, and is returned so that a duplicate can undo that; a new
// edge goes in front of both lists and clears `mayExist`.
StripEdge* StripAttachEdge(StripEdgeHeads& heads, int32_t a, int32_t b, StripFace* face,
                           bool& mayExist) {
    if (StripEdge* e = StripEdgeLookup(heads, a, b)) {
        if (e->faceB) return nullptr;
        e->faceB = face;
        return e;
    }
    mayExist = false;
    auto* e = new StripEdge(a, b);
    e->nextAtEnd0 = heads[a];
    e->nextAtEnd1 = heads[b];
    heads[a] = heads[b] = e;
    e->faceA = face;
    return nullptr;
}

}  // namespace

void StripBuildAdjacency(StripBuilder& builder, StripFaceList& faces, StripEdgeHeads& heads,
                         uint16_t maxIndex) {
    const std::vector<uint16_t>& idx = builder.indexCopy;
    const size_t triangles = idx.size() / 3;  // one or two trailing indices are ignored
    faces.reserve(triangles);
    heads.assign(size_t(maxIndex) + 1, nullptr);

    for (size_t t = 0; t < triangles; ++t) {
        const uint16_t c0 = idx[3 * t], c1 = idx[3 * t + 1], c2 = idx[3 * t + 2];
        if (StripCornersRepeat(c0, c1, c2)) continue;
        auto face = std::make_unique<StripFace>(c0, c1, c2);
        bool mayExist = true;
        StripEdge* const updated[3] = {StripAttachEdge(heads, c0, c1, face.get(), mayExist),
                                       StripAttachEdge(heads, c1, c2, face.get(), mayExist),
                                       StripAttachEdge(heads, c2, c0, face.get(), mayExist)};
        // Only a triangle whose three edges all existed can repeat an earlier one.
        if (mayExist && StripFaceIsDuplicate(*face, faces)) {
            for (StripEdge* e : updated) {
                if (e) e->faceB = nullptr;
            }
            continue;  // the copy is released here
        }
        faces.push_back(builder.faceStore.Adopt(std::move(face)));
    }
}

StripEdge* StripEdgeLookup(const StripEdgeHeads& heads, int32_t a, int32_t b) {
    for (StripEdge* e = heads[a]; e; e = StripEdgeNextAt(*e, a)) {
        if ((e->end0 == a ? e->end1 : e->end0) == b) return e;
    }
    return nullptr;
}

StripFace* StripFaceAcrossEdge(const StripEdgeHeads& heads, int32_t a, int32_t b,
                               const StripFace* face) {
    const StripEdge* e = StripEdgeLookup(heads, a, b);
    if (!e) return nullptr;
    return e->faceA == face ? e->faceB : e->faceA;
}

bool StripFaceIsDuplicate(const StripFace& face, const StripFaceList& faces) {
    for (const StripFace* f : faces) {
        if (f->corner0 == face.corner0 && f->corner1 == face.corner1 && f->corner2 == face.corner2)
            return true;
    }
    return false;
}

int32_t StripReleaseEdges(StripEdgeHeads& heads) {
    int32_t released = 0;
    for (size_t v = 0; v < heads.size(); ++v) {
        StripEdge* e = heads[v];
        while (e) {
            StripEdge* next = StripEdgeNextAt(*e, int32_t(v));
            if (--e->useCount == 0) {
                delete e;
                ++released;
            }
            e = next;
        }
    }
    return released;
}

}  // namespace meshbuilder
