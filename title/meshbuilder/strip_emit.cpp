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

void StripEmitIndices(const StripRecordList& strips, std::vector<int32_t>& out, bool join,
                      uint32_t& separateCount) {
    int32_t negatives = 0;
    for (size_t i = 0; i < strips.size(); ++i) {
        const StripFaceList& f = strips[i]->faces;
        const StripFace first = StripFirstCorners(f, true);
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
            const int32_t u = StripCornerNotIn(last, *f[j]);
            if (u != -1) {
                out.push_back(u);
                last = StripFace(last.corner1, last.corner2, u);
            } else {  // a turn face whose corners are all in the last triangle
                out.push_back(f[j]->corner2);
                last = StripFace(f[j]->corner0, f[j]->corner1, f[j]->corner2);
            }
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
