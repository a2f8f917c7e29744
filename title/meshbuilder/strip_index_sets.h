#pragma once
// The strip generator's front end: one triangle list in, index sets (strips or plain lists of
// u16 indices) out, under process-wide options.
#include <cstdint>
#include <vector>

namespace meshbuilder {

// Read by every generation; the engine-facing builder sets all four before each one. They are
// not guarded: generations never run on two threads at once.
struct StripOptions {
    int32_t cacheSlots = 24;   // vertex cache size asked of the builder (which keeps 6 in hand)
    bool joinStrips = true;    // one strip per generation, joined by repeated indices
    int32_t minFaces = 0;      // shorter strips become plain triangles
    bool listOnly = false;     // one plain triangle list instead of strips
};
extern StripOptions g_stripOptions;

void StripConfigureCacheSlots(int32_t slots);
void StripConfigureJoining(bool join);
void StripConfigureMinFaces(int32_t faces);
void StripConfigureListOutput(bool listOnly);

inline constexpr uint32_t kStripSetList = 0, kStripSetStrip = 1;

struct StripIndexSet {
    uint32_t kind = kStripSetStrip;
    std::vector<uint16_t> indices;
};
// A generation's result; released as a whole.
using StripIndexSetArray = std::vector<StripIndexSet>;

// Strips `count` indices (three per triangle; a trailing one or two are ignored). Joined strips
// with no minimum give exactly one strip set, list output one list set; separate strips give one
// set per strip plus a list set for the leftover triangles.
StripIndexSetArray StripBuildIndexSets(const uint16_t* indices, uint32_t count);

// The same sets with vertices renumbered in the order the sets first use them, so that a vertex
// buffer reordered by the same map is read front to back. Indices at or past vertexCount are
// numbered like any other.
StripIndexSetArray StripRenumberVertices(const StripIndexSetArray& sets, uint16_t vertexCount);

}  // namespace meshbuilder
