// The standard render node's default lighting: before a model is drawn, the current world's
// global lights and the local lights of the sectors the model occupies become the graphics
// library's device lights. A light linked to several of those sectors is applied once: each run
// advances the visit stamp and marks every light it applies with it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/render/render_names.h"
#include "title/engine/world/instanced_steps.h"
#include "title/engine/world/world_names.h"
#include "title/engine/world/world_tree_names.h"

// The geometry's lit flag (its other words are eng_world's).
namespace {
constexpr uint32_t kGeoLit = 0x20;
}  // namespace

namespace guest {
namespace {
using inst_steps::leave_with;
// Lights with this bit in their flag byte reach models; it is also the global lights' mask.
constexpr uint8_t kLightsModels = 0x01;
}  // namespace
}  // namespace guest

// (model): lights chosen and committed; lighting off for an unlit geometry or outside a world.
GUEST_FUNCTION(EngModelSelectLights, 0x18D6A0) {
    constexpr GuestVa self = gva::EngModelSelectLights;
    using namespace eng_world;
    frame_enter(4);
    const GuestVa model = arg32(0), count = cpu.ebp - 4;
    const GuestVa geometry = load32(model + kModelGeometry);
    if ((load32(geometry + kGeoFormat) & kGeoLit) == 0 || load32(kCurrentWorld) == 0) {
        call_cdecl(*this, gva::EngEnableLights, self, {0, 0});
        return leave_with(0);
    }
    store32(count, 0);
    uint32_t any = call_cdecl(*this, gva::EngSetGlobalLights, self, {count, kLightsModels});
    const uint16_t stamp = static_cast<uint16_t>(load16(kLightVisitStamp) + 1);
    store16(kLightVisitStamp, stamp);
    // The model's links are chained through their object words; each names a sector, whose
    // own links name its local lights.
    const GuestVa links = model + kModelLinks;
    for (GuestVa at = load32(links); at != links; at = load32(at)) {
        const GuestVa sector = load32(at - kLinkObjNext + kLinkSector), lights = sector + kSecLights;
        for (GuestVa link = load32(lights); link != lights; link = load32(link)) {
            const GuestVa light = load32(link + kLinkObject);
            if (light == 0 || load16(light + kLightStamp) == stamp || (load8(light + kLightFlags) & kLightsModels) == 0)
                continue;
            store16(light + kLightStamp, stamp);
            any |= call_cdecl(*this, gva::EngSetLocalLight, self, {light, count});
        }
    }
    call_cdecl(*this, gva::EngEnableLights, self, {load32(count), any});
    leave_with(0);
}
