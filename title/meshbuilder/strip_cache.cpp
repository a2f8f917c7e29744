/*
 * Feeds faces and strips through the vertex cache model and scores candidates by the corners it
 * holds; adding changes the cache, scoring only reads it.
 */
#include "title/meshbuilder/strip_cache.h"

namespace meshbuilder {

void StripCacheAddFace(StripVertexCache& cache, const StripFace& face) {
    for (const int32_t corner : {face.corner0, face.corner1, face.corner2}) {
        // The test comes right before each push, so with two or more slots a face (4, 9, 4) enters
        // 4 only once.
        if (!cache.contains(corner)) cache.push(corner);
    }
}

void StripCacheAddStrip(StripVertexCache& cache, const StripRecord& strip) {
    for (const StripFace* face : strip.faces) StripCacheAddFace(cache, *face);
}

int32_t StripCacheHitsFace(const StripVertexCache& cache, const StripFace& face) {
    return cache.contains(face.corner0) + cache.contains(face.corner1) +
           cache.contains(face.corner2);
}

float StripCacheHitsStrip(const StripVertexCache& cache, const StripRecord& strip) {
    int32_t hits = 0, faces = 0;
    for (const StripFace* face : strip.faces) {
        hits += StripCacheHitsFace(cache, *face);
        faces += 1;
    }
    return float(hits) / float(faces);
}

}  // namespace meshbuilder
