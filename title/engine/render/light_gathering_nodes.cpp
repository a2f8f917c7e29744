// The light-gathering nodes: the second node of the generic model and sector pipelines lists
// the lights of the current world that reach the object (its global lights and the lights
// linked to world sectors) in an array of EngLight addresses, which the lighting node of the
// material pipeline then applies. A light's flag byte says which kind of object it lights.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"
#include "title/engine/stages/stage_records.h"
#include "title/engine/world/world_tree_names.h"

using namespace eng_instancing;

namespace guest {
namespace {
using eng::pipe::kArrCapacity;
using eng::pipe::kArrData;
using eng::pipe::kArrStride;
using eng::pipe::kArrUsed;

// The list of slot 0, opened on the set the instancing node left pending and given room for
// the first lights. Without a pending set (the node was not run after an instancing node)
// there is nothing to open.
GuestVa open_light_list(Routine& rt, GuestVa self) {
    const GuestVa set = pipeline_steps::take_array_set();
    if (set == 0) return 0;
    const GuestVa list = call_cdecl(rt, gva::EngPipelineArrayOpenForWrite, self, {set, kSlotLights});
    return call_cdecl(rt, gva::EngPipelineArrayAllocate, self, {list, kLightListStart, kLightListStride});
}

// Hands the run on through output 0, frees what nothing downstream freed, and answers 1.
void hand_on_and_return(Routine& rt, GuestVa self) {
    pipeline_steps::forward_to_output(rt, arg32(0), 0, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// The body of both list appends: (list, light) -> 1.
void append_light(Routine& rt, GuestVa self) {
    frame_enter();
    const GuestVa list = arg32(0);
    if (load32(list + kArrUsed) == load32(list + kArrCapacity))
        call_cdecl(rt, gva::EngPipelineArrayResize, self, {list, load32(list + kArrUsed) + kLightListGrowth});
    // A list the arena could not grow has no storage left; the light is not added rather than
    // written through a null address.
    if (load32(list + kArrData) != 0) {
        store32(load32(list + kArrData) + load32(list + kArrUsed) * load16(list + kArrStride), arg32(1));
        store32(list + kArrUsed, load32(list + kArrUsed) + 1);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (light, list) -> light, adding the light when it lights the given kind of object.
void collect_if(Routine& rt, uint8_t kind_bit, GuestVa add, GuestVa self) {
    frame_enter();
    if (load8(arg32(0) + kLightFlags) & kind_bit) call_cdecl(rt, add, self, {arg32(1), arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (node, &run data) -> 1. The model's lights: for a lit geometry in a current world, the
// world's global lights and the lights of every sector the model is linked to, each added once
// per pass. The list is handed on even when it stays empty.
GUEST_FUNCTION(EngModelLightsNodeBody, 0x195C60) {
    constexpr GuestVa self = gva::EngModelLightsNodeBody;
    frame_enter();
    const GuestVa model = load32(arg32(1));
    const GuestVa list = open_light_list(*this, self);
    if (list != 0 && (load32(load32(model + kModelGeometry) + kGeoFormat) & kFormatLit) &&
        load32(kCurrentWorld) != 0) {
        store16(kLightPass, static_cast<uint16_t>(load16(kLightPass) + 1));
        call_cdecl(*this, gva::EngCurrentWorldForAllGlobalLights, self, {gva::EngCollectModelGlobalLight, list});
        const GuestVa head = model + kModelSectorLinks;
        for (GuestVa link = load32(head); link != head; link = load32(link + kLinkNext))
            call_cdecl(*this, gva::EngWorldSectorForAllLocalLights, self,
                       {load32(link + kLinkObject), gva::EngCollectModelLocalLight, list});
    }
    hand_on_and_return(*this, self);
}

// (light, list) -> light: a global light that lights models.
GUEST_FUNCTION(EngCollectModelGlobalLight, 0x195DCE) {
    collect_if(*this, kLightsModels, gva::EngLightArrayAdd, gva::EngCollectModelGlobalLight);
}

// (light, list) -> light: a sector's light, added only the first time this pass reaches it
// (a model may be linked to several sectors that share the light); stamped either way.
GUEST_FUNCTION(EngCollectModelLocalLight, 0x195E4E) {
    constexpr GuestVa self = gva::EngCollectModelLocalLight;
    frame_enter();
    const GuestVa light = arg32(0);
    if (load16(light + kLightStamp) != load16(kLightPass)) {
        if (load8(light + kLightFlags) & kLightsModels)
            call_cdecl(*this, gva::EngLightArrayAdd, self, {arg32(1), light});
        store16(light + kLightStamp, load16(kLightPass));
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (list, light) -> 1: appended, the list grown by eight when it is full.
GUEST_FUNCTION(EngLightArrayAdd, 0x195DF4, 0x196D70) { append_light(*this, gva::EngLightArrayAdd); }

// (node, &run data) -> 1. The sector's lights, handed on.
GUEST_FUNCTION(EngSectorLightsNodeBody, 0x196C10) {
    constexpr GuestVa self = gva::EngSectorLightsNodeBody;
    frame_enter();
    const GuestVa list = open_light_list(*this, self);
    if (list != 0) call_cdecl(*this, gva::EngSectorCollectLights, self, {list, load32(arg32(1))});
    hand_on_and_return(*this, self);
}

// (list, sector): in a lit world, its global lights and the sector's own lights that light
// sectors. No pass stamp: a sector reaches each of its lights once.
GUEST_FUNCTION(EngSectorCollectLights, 0x196D07) {
    constexpr GuestVa self = gva::EngSectorCollectLights;
    frame_enter();
    if (load32(load32(kCurrentWorld) + kWorldFormat) & kFormatLit) {
        call_cdecl(*this, gva::EngCurrentWorldForAllGlobalLights, self, {gva::EngCollectSectorLight, arg32(0)});
        call_cdecl(*this, gva::EngWorldSectorForAllLocalLights, self, {arg32(1), gva::EngCollectSectorLight, arg32(0)});
    }
    frame_leave();
    ret();
}

// (light, list) -> light: a light that lights sectors.
GUEST_FUNCTION(EngCollectSectorLight, 0x196D4A) {
    collect_if(*this, kLightsSectors, gva::EngSectorLightArrayAdd, gva::EngCollectSectorLight);
}
