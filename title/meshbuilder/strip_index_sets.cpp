/*
 * Turns one triangle list into index sets. StripBuilderRun yields strips and leftover faces,
 * StripEmitIndices flattens the strips into one run of indices, and that run is cut into sets,
 * with the leftovers as a last list set. The build reads g_stripOptions, so the options must be
 * set before it. StripRenumberVertices is a separate step over finished sets.
 */
#include "title/meshbuilder/strip_index_sets.h"

#include <algorithm>

#include "title/meshbuilder/strip_emit.h"
#include "title/meshbuilder/strip_run.h"

namespace meshbuilder {

StripOptions g_stripOptions;

void StripConfigureCacheSlots(int32_t slots) { g_stripOptions.cacheSlots = slots; }
void StripConfigureJoining(bool join) { g_stripOptions.joinStrips = join; }
void StripConfigureMinFaces(int32_t faces) { g_stripOptions.minFaces = faces; }
void StripConfigureListOutput(bool listOnly) { g_stripOptions.listOnly = listOnly; }

namespace {

void StripAppendCorners(std::vector<uint16_t>& out, const StripFaceList& faces) {
    for (const StripFace* f : faces) {
        out.insert(out.end(), {uint16_t(f->corner0), uint16_t(f->corner1), uint16_t(f->corner2)});
    }
}

}  // namespace

StripIndexSetArray StripBuildIndexSets(const uint16_t* indices, uint32_t count) {
    const std::vector<uint16_t> copy(indices, indices + count);
    const uint16_t maxIndex = copy.empty() ? 0 : *std::max_element(copy.begin(), copy.end());

    // Every face of the generation lives in the builder's store until the builder goes, after
    // the sets are made.
    StripBuilder builder;
    StripRecordList strips;
    StripFaceList faces;
    const StripOptions& options = g_stripOptions;
    StripBuilderRun(builder, copy, options.cacheSlots, options.minFaces, maxIndex, strips, faces);

    StripIndexSetArray sets;
    if (options.listOnly) {
        StripIndexSet& list = sets.emplace_back();
        list.kind = kStripSetList;
        // Turn faces held by a strip are written as well, as triangles with a repeated corner.
        for (const auto& s : strips) StripAppendCorners(list.indices, s->faces);
        StripAppendCorners(list.indices, faces);
        return sets;
    }

    std::vector<int32_t> stripIndices;
    uint32_t separateCount = 0;
    StripEmitIndices(strips, stripIndices, options.joinStrips, separateCount);
    // A joined run counts as one strip even when empty, so there is a first set in that mode.
    // Three separate strips with leftovers make four sets.
    sets.resize(separateCount + (faces.empty() ? 0 : 1));
    size_t position = 0;
    for (uint32_t s = 0; s < separateCount; ++s) {
        size_t end = stripIndices.size();
        if (!options.joinStrips) {
            // For 1 2 3 4 -1 5 6 7 -1 the first set ends at 4 and the next spans 5 to 8. The
            // search runs on the 32-bit values, because -1 narrowed to 16 bits would look like
            // index 65535.
            end = size_t(std::find(stripIndices.begin() + position, stripIndices.end(), -1) -
                         stripIndices.begin());
        }
        sets[s].kind = kStripSetStrip;
        for (size_t i = position; i < end; ++i) sets[s].indices.push_back(uint16_t(stripIndices[i]));
        position = end + 1;  // past the -1 that ends a separate strip
    }
    if (!faces.empty()) {
        sets.back().kind = kStripSetList;
        StripAppendCorners(sets.back().indices, faces);
    }
    return sets;
}

StripIndexSetArray StripRenumberVertices(const StripIndexSetArray& sets, uint16_t vertexCount) {
    StripIndexSetArray out(sets.size());
    // One map and one counter serve all the sets, so a shared vertex keeps its number: {7, 3, 7}
    // and {3, 5} become {0, 1, 0} and {1, 2}.
    std::vector<int32_t> map(size_t(vertexCount), -1);
    int32_t next = 0;
    for (size_t i = 0; i < sets.size(); ++i) {
        out[i].kind = sets[i].kind;
        out[i].indices.reserve(sets[i].indices.size());
        for (const uint16_t old : sets[i].indices) {
            // vertexCount only sets the map's first size; a larger index extends it, with the new
            // entries unnumbered.
            if (old >= map.size()) map.resize(size_t(old) + 1, -1);
            if (map[old] == -1) map[old] = next++;
            out[i].indices.push_back(uint16_t(map[old]));
        }
    }
    return out;
}

}  // namespace meshbuilder
