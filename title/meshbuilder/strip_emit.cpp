#include "title/meshbuilder/strip_emit.h"

#include <utility>

#include "title/meshbuilder/strip_cache.h"

namespace meshbuilder {

void StripShortToList(const StripBuilder& builder, StripRecordList& pieces,
                      StripRecordList& longOut, StripFaceList& facesOut) {
    longOut.clear();
    facesOut.clear();
    StripFaceList shortFaces;
    for (auto& piece : pieces) {
        if (uint32_t(piece->faces.size()) < uint32_t(builder.minFaces)) {
            shortFaces.insert(shortFaces.end(), piece->faces.begin(), piece->faces.end());
            piece.reset();  // the record goes; its faces belong to the generation
        } else {
            longOut.push_back(std::move(piece));
        }
    }
    pieces.clear();
    if (shortFaces.empty()) return;

    // Each step places the first unplaced face with the most corners in the cache.
    std::vector<bool> visited(shortFaces.size(), false);
    StripVertexCache cache(builder.cacheSlots);
    for (;;) {
        int32_t best = -1;
        size_t chosen = 0;
        for (size_t i = 0; i < shortFaces.size(); ++i) {
            if (visited[i]) continue;
            const int32_t hits = StripCacheHitsFace(cache, *shortFaces[i]);
            if (hits > best) {
                best = hits;
                chosen = i;
            }
        }
        if (best == -1) break;
        visited[chosen] = true;
        StripCacheAddFace(cache, *shortFaces[chosen]);
        facesOut.push_back(shortFaces[chosen]);
    }
}

StripFace StripFirstCorners(const StripFaceList& faces, bool repeatTest) {
    StripFace first(faces[0]->corner0, faces[0]->corner1, faces[0]->corner2);
    if (faces.size() > 1) {
        const int32_t u = StripCornerNotIn(*faces[1], first);
        if (u == first.corner1) {
            std::swap(first.corner0, first.corner1);
        } else if (u == first.corner2) {
            std::swap(first.corner0, first.corner2);
        }
        if (faces.size() > 2) {
            if (repeatTest && StripFaceRepeatsCorner(*faces[1])) {
                if (first.corner1 == faces[1]->corner1) std::swap(first.corner1, first.corner2);
            } else {
                int32_t s0, s1;
                StripCommonCorners(*faces[2], first, s0, s1);
                if (s0 == first.corner1 && s1 == -1) std::swap(first.corner1, first.corner2);
            }
        }
    }
    return first;
}

namespace {

// The triangle sent for `face` after `last`: the corner of the face that the last triangle
// lacks, or for a turn face whose corners are all in the last triangle, its corner2.
StripFace StripNextTriangle(const StripFace& last, const StripFace& face) {
    int32_t u = StripCornerNotIn(last, face);
    // A real face over the last triangle's three vertices (the same triangle listed again in
    // another corner order) is sent as the corner the last edge lacks: the vertex that growing
    // the strip put there.
    if (u == -1 && !StripFaceRepeatsCorner(face)) u = last.corner0;
    if (u == -1) return StripFace(face.corner0, face.corner1, face.corner2);
    return StripFace(last.corner1, last.corner2, u);
}

bool StripSameVertices(const StripFace& a, const StripFace& b) {
    return StripCornerNotIn(a, b) == -1 && StripCornerNotIn(b, a) == -1;
}

// Whether sending the faces from `first` draws every real face as a triangle of its own
// vertices and every turn face as a triangle that draws nothing.
bool StripSendsFaces(const StripFaceList& faces, const StripFace& first) {
    StripFace last = first, sent = first;  // sent: the last three indices as they go out
    for (size_t j = 1; j < faces.size(); ++j) {
        last = StripNextTriangle(last, *faces[j]);
        sent = StripFace(sent.corner1, sent.corner2, last.corner2);
        if (StripFaceRepeatsCorner(*faces[j]) ? !StripFaceRepeatsCorner(sent)
                                              : !StripSameVertices(sent, *faces[j]))
            return false;
    }
    return true;
}

// The order in which a strip's first three corners are sent. The corner tests of
// StripFirstCorners read the order off the next two faces; they cannot when the second face
// lists the first one's vertices again, and then the first order that sends every face as
// itself is taken.
StripFace StripSendingOrder(const StripFaceList& faces) {
    const StripFace first = StripFirstCorners(faces, true);
    if (StripSendsFaces(faces, first)) return first;
    const int32_t c[3] = {first.corner0, first.corner1, first.corner2};
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                          {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : kOrders) {
        const StripFace order(c[o[0]], c[o[1]], c[o[2]]);
        if (StripSendsFaces(faces, order)) return order;
    }
    return first;
}

}  // namespace

void StripEmitIndices(const StripRecordList& strips, std::vector<int32_t>& out, bool join,
                      uint32_t& separateCount) {
    int32_t negatives = 0;
    for (size_t i = 0; i < strips.size(); ++i) {
        const StripFaceList& f = strips[i]->faces;
        const StripFace first = StripSendingOrder(f);
        // The first triangle keeps the face's winding: a repeated first corner shifts the
        // strip's parity where the corner order alone would reverse it.
        const bool ordered = StripFaceHasOrderedEdge(*f[0], first.corner0, first.corner1);
        if (i == 0 || !join) {
            if (!ordered) out.push_back(first.corner0);
        } else {
            out.push_back(first.corner0);
            if (StripCountIsEven(int32_t(out.size()) - negatives) != ordered)
                out.push_back(first.corner0);
        }
        out.insert(out.end(), {first.corner0, first.corner1, first.corner2});
        StripFace last = first;
        for (size_t j = 1; j < f.size(); ++j) {
            last = StripNextTriangle(last, *f[j]);
            out.push_back(last.corner2);
        }
        if (join) {
            if (i + 1 != strips.size()) out.push_back(last.corner2);
        } else {
            out.push_back(-1);
            negatives += 1;
            separateCount += 1;
        }
    }
    if (join) separateCount = 1;
}

int32_t StripCornerNotIn(const StripFace& a, const StripFace& b) {
    for (const int32_t c : {b.corner0, b.corner1, b.corner2}) {
        if (c != a.corner0 && c != a.corner1 && c != a.corner2) return c;
    }
    return -1;
}

void StripCommonCorners(const StripFace& a, const StripFace& b, int32_t& first, int32_t& second) {
    first = second = -1;
    for (const int32_t c : {b.corner0, b.corner1, b.corner2}) {
        if (c != a.corner0 && c != a.corner1 && c != a.corner2) continue;
        if (first == -1) {
            first = c;
        } else {
            second = c;
            return;
        }
    }
}

bool StripFaceHasOrderedEdge(const StripFace& face, int32_t a, int32_t b) {
    if (face.corner0 == a) return face.corner1 == b;
    if (face.corner1 == a) return face.corner2 == b;
    return face.corner0 == b;
}

}  // namespace meshbuilder
