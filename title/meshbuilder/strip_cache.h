#pragma once
// A software model of the graphics processor's post-transform vertex cache, by which the last
// passes order strips and faces so that consecutive triangles reuse cached vertices.
#include <algorithm>

#include "title/meshbuilder/strip_records.h"

namespace meshbuilder {

// A first-in-first-out queue of the last `size` distinct vertex indices added. A hit does not
// refresh an entry. Slot 0 is the newest; -1 marks an empty slot.
class StripVertexCache {
  public:
    explicit StripVertexCache(int32_t size) : entries_(size_t(size), -1) {}  // size >= 1

    bool contains(int32_t index) const {
        for (const int32_t e : entries_) {
            if (e == index) return true;
        }
        return false;
    }

    // Makes the index the newest entry; answers the entry that fell out (possibly -1).
    int32_t push(int32_t index) {
        const int32_t out = entries_.back();
        std::copy_backward(entries_.begin(), entries_.end() - 1, entries_.end());
        entries_[0] = index;
        return out;
    }

    int32_t size() const { return int32_t(entries_.size()); }
    int32_t slot(int32_t k) const { return entries_[size_t(k)]; }

  private:
    std::vector<int32_t> entries_;
};

// Adds the face's corners that the cache lacks, in corner order.
void StripCacheAddFace(StripVertexCache& cache, const StripFace& face);
// StripCacheAddFace over the strip's faces in order.
void StripCacheAddStrip(StripVertexCache& cache, const StripRecord& strip);
// Corners of the face the cache holds, each occurrence counted (0..3).
int32_t StripCacheHitsFace(const StripVertexCache& cache, const StripFace& face);
// Cached corners per face of the strip, against the cache as it stands (0.0 to 3.0); NaN for a
// strip without faces, which loses every comparison.
float StripCacheHitsStrip(const StripVertexCache& cache, const StripRecord& strip);

}  // namespace meshbuilder
