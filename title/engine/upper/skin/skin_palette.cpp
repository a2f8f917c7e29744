// Bone palettes and the skin program descriptors: a skin is reduced to the bones that carry
// weight, numbered in bone order, and its weights per vertex are rounded up to a count that a
// skin program of the title's descriptor table takes.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/skin/skin_names.h"

namespace guest::skin {
using namespace ::eng_skin;

GuestVa build_palette(Routine& rt, GuestVa geometry, GuestVa self) {
    const GuestVa skin = geometry_skin(geometry);
    if (skin == 0) return 0;
    if (load32(geometry + kGeomFlags) & kGeomFlagNative) return geometry;
    call_cdecl(rt, gva::EngSkinClearPalette, self, {skin});
    bool marked[kTableEntries] = {};
    int32_t k = 0;
    const uint32_t vertices = load32(geometry + kGeomVertexCount);
    const GuestVa indices = load32(skin + kBoneIndices), weights = load32(skin + kWeights);
    for (uint32_t v = 0; v < vertices; ++v)
        for (uint32_t j = 0; j < kMaxWeights; ++j)
            if (loadf32(weights + kWeightSize * v + 4 * j) > K(kWeightThreshold)) {
                marked[(load32(indices + kIndexSize * v) >> (8 * j)) & 0xFF] = true;
                if (k < static_cast<int32_t>(j) + 1) k = static_cast<int32_t>(j) + 1;
            }
    store32(skin + kWeightsPerVertex, static_cast<uint32_t>(pick_weight_count(k)));
    uint32_t slots = 0;
    for (uint32_t bone = 0; bone < kTableEntries; ++bone) {
        store32(skin + kPaletteToBone + 4 * bone, 0xFFFFFFFF);
        store32(skin + kBoneToPalette + 4 * bone, marked[bone] ? slots++ : 0);
    }
    store32(skin + kPaletteCount, slots);
    for (uint32_t bone = 0; bone < kTableEntries; ++bone)
        if (marked[bone]) store32(skin + kPaletteToBone + 4 * load32(skin + kBoneToPalette + 4 * bone), bone);
    return geometry;
}

// A k that no descriptor serves becomes the largest count a vertex holds, so that the second
// vertex stream never asks for a fifth weight.
int32_t pick_weight_count(int32_t k) {
    int32_t best = kMaxWeights + 1;
    for (uint32_t i = 0; i < kProgramTotal; ++i) {
        const int32_t w = static_cast<int32_t>(load32(load32(kProgramTable + 4 * i) + kDescWeights));
        if (k <= w && w < best) best = w;
    }
    return best > static_cast<int32_t>(kMaxWeights) ? kMaxWeights : best;
}

GuestVa find_program(int32_t program_class, int32_t colours, int32_t weights, int32_t directional, int32_t point,
                     uint32_t& index) {
    for (uint32_t i = 0; i < kProgramTotal; ++i) {
        const GuestVa d = load32(kProgramTable + 4 * i);
        const auto field = [d](uint32_t at) { return static_cast<int32_t>(load32(d + at)); };
        if (field(kDescClass) == program_class && field(kDescColours) == colours && field(kDescWeights) == weights &&
            field(kDescDirectional) >= directional && field(kDescPoint) >= point) {
            index = i;
            return d;
        }
    }
    index = 0;
    return 0;
}
}  // namespace guest::skin

// (class, colours, weights, directional lights, point lights, index out or 0) -> descriptor or 0.
GUEST_FUNCTION(EngSkinFindProgram, 0xFE1160BC) {
    uint32_t index = 0;
    const auto arg = [](unsigned n) { return static_cast<int32_t>(stack_arg32(n)); };
    cpu.eax = skin::find_program(arg(0), arg(1), arg(2), arg(3), arg(4), index);
    if (stack_arg32(5) != 0) store32(stack_arg32(5), index);
    ret();
}
