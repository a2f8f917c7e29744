// The lighting callback of the group pipelines: one directional light and one ambient colour
// taken from the world's global lights for each model, kept for the lit pass's constants.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/group/group_model_draw.h"
#include "title/engine/upper/group/group_names.h"

namespace guest::group {
namespace {
using namespace eng_group_draw;

constexpr GuestVa kCurrentWorld = eng::kGlobals + 4;
constexpr uint32_t kWorldLights = 60;
// EngLight: type byte, flag byte, node, colour (four floats), link in the world's list.
constexpr uint32_t kType = 1, kFlags = 2, kNode = 4, kColour = 24, kLink = 52;
constexpr uint8_t kDirectional = 1;
constexpr uint32_t kGeometryFlags = 8, kMatrixAt = 32;

void clear_words(GuestVa dst, uint32_t words) {
    for (uint32_t w = 0; w < 4 * words; w += 4) store32(dst + w, 0);
}
}  // namespace
}  // namespace guest::group

// (model). The first enabled directional light gives the direction (its node's at row) and the
// colour; the first other light (a second directional one too) gives the ambient colour. A light
// counts when its flag byte shares a bit with the geometry's flags; an unlit geometry takes none.
GUEST_FUNCTION(EngGroupLightGather, 0xFE12430C) {
    using namespace group;
    using namespace eng_group_draw;
    constexpr GuestVa self = gva::EngGroupLightGather;
    const uint32_t flags = load32(load32(stack_arg32(0) + eng_group::kModelGeometry) + kGeometryFlags);
    bool direction_taken = false, ambient_taken = false;
    if ((flags & kFlagLit) && load32(kCurrentWorld) != 0) {
        const GuestVa head = load32(kCurrentWorld) + kWorldLights;
        for (GuestVa link = load32(head); link != head; link = load32(link)) {
            const GuestVa light = link != 0 ? link - kLink : 0;
            if (light == 0 || (load8(light + kFlags) & flags & 0xFF) == 0) continue;
            if (!direction_taken && load8(light + kType) == kDirectional) {
                const GuestVa m = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(light + kNode)});
                copy_words(kLightDirection, m + kMatrixAt, 3);
                store32(kLightDirection + 12, 0);
                copy_words(kLightColour, light + kColour, 4);
                direction_taken = true;
            } else if (!ambient_taken) {
                copy_words(kAmbientColour, light + kColour, 4);
                ambient_taken = true;
            }
            if (direction_taken && ambient_taken) break;
        }
    }
    if (!ambient_taken) clear_words(kAmbientColour, 4);
    if (!direction_taken) clear_words(kLightDirection, 8);
    ret();
}
