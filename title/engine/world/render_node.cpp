// The standard render node: keeps each drawn model's instanced mesh set current in the resource
// cache, then has it lit, placed and drawn through four replaceable callbacks.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/rescache/res_arena.h"
#include "title/engine/world/instanced_names.h"
#include "title/engine/world/instanced_steps.h"

using namespace eng_inst;

namespace guest {
namespace {
using inst_steps::leave_with;

GuestVa callbacks_of(GuestVa node) { return load32(node + kNodeCallbacks); }

// (node, callback) -> callback, stored at `word` of the node's record.
void set_word(uint32_t word) {
    frame_enter();
    store32(callbacks_of(arg32(0)) + word, arg32(1));
    leave_with(arg32(1));
}
void get_word(uint32_t word) {
    frame_enter();
    leave_with(load32(callbacks_of(arg32(0)) + word));
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngRenderNodeSetWord0, 0x18D5C7) { set_word(kCbFill); }
GUEST_FUNCTION(EngRenderNodeGetWord0, 0x18D5E0) { get_word(kCbFill); }
GUEST_FUNCTION(EngRenderNodeSetWord1, 0x18D5F6) { set_word(kCbUpdate); }
GUEST_FUNCTION(EngRenderNodeGetWord1, 0x18D610) { get_word(kCbUpdate); }
GUEST_FUNCTION(EngRenderNodeSetWord2, 0x18D627) { set_word(kCbLighting); }
GUEST_FUNCTION(EngRenderNodeGetWord2, 0x18D641) { get_word(kCbLighting); }
GUEST_FUNCTION(EngRenderNodeSetWord3, 0x18D658) { set_word(kCbDraw); }
GUEST_FUNCTION(EngRenderNodeGetWord3, 0x18D672) { get_word(kCbDraw); }

// (node) -> 1: the default fill, update, lighting and draw.
GUEST_FUNCTION(EngRenderNodeInit, 0x18E017) {
    frame_enter();
    const GuestVa record = callbacks_of(arg32(0));
    store32(record + kCbFill, gva::EngModelFillInstance);
    store32(record + kCbUpdate, gva::EngModelUpdateInstance);
    store32(record + kCbLighting, gva::EngModelSelectLights);
    store32(record + kCbDraw, gva::EngInstancedMeshSetDraw);
    leave_with(1);
}

// (client, mesh header (unused), set, callbacks) -> 1 without an update callback or when it
// succeeds, else 0.
GUEST_FUNCTION(EngRenderNodeCallUpdate, 0x18CB54) {
    frame_enter();
    const GuestVa update = load32(arg32(3) + kCbUpdate);
    if (update == 0) return leave_with(1);
    const uint32_t ok = call_cdecl_indirect(*this, update, gva::EngRenderNodeCallUpdate, {arg32(0), arg32(2)});
    leave_with(ok != 0 ? 1 : 0);
}

// (node, &data word holding the model) -> 1 when drawn or nothing to draw, 0 when the model's
// set cannot be built.
GUEST_FUNCTION(EngRenderNodeExecute, 0x18DD67) {
    constexpr GuestVa self = gva::EngRenderNodeExecute;
    frame_enter(64);
    const GuestVa matrix = cpu.ebp - 64;
    const GuestVa model = load32(arg32(1));
    const GuestVa geometry = load32(model + kModelGeometry);
    const uint32_t flags = load32(geometry + kGeoFormat);
    const GuestVa callbacks = callbacks_of(arg32(0));
    GuestVa entry;
    if (flags & kGeoNative) {
        entry = load32(geometry + kGeoSet);
        // A native geometry without its set has nothing to light, place or draw; its set
        // would be read at address 24.
        if (entry == 0) return leave_with(1);
    } else {
        if (load_s32(geometry + kGeoVertices) <= 0) return leave_with(1);
        const GuestVa header = load32(geometry + kGeoMeshHeader);  // 0 while locked for new triangles
        if (header == 0 || load16(header + kHeadMeshCount) == 0) return leave_with(1);
        const bool shared = load32(geometry + kGeoMorphTargets) == 1;
        entry = shared ? load32(geometry + kGeoSet) : load32(model + kModelSet);
        if (entry != 0 && load16(entry + kEntryData + kSetSerial) != load16(header + kHeadSerial)) {
            call_cdecl(*this, gva::EngResCacheFree, self, {entry});
            entry = 0;
        }
        if (entry == 0) {
            entry = call_cdecl(*this, gva::EngInstancedMeshSetBuild, self, {model, shared ? geometry : model, shared ? geometry + kGeoSet : model + kModelSet, header,
                           load32(geometry + kGeoVertices), callbacks, 0});
            if (entry == 0) return leave_with(0);
            store16(geometry + kGeoLock, 0);
            if (!shared) call_cdecl(*this, gva::EngRenderNodeCallUpdate, self, {model, header, entry + kEntryData, callbacks});
        } else {
            if (load16(geometry + kGeoLock) != 0 || !shared) {
                call_cdecl(*this, gva::EngRenderNodeCallUpdate, self, {model, header, entry + kEntryData, callbacks});
                store32(model + kModelMorphFlags, load32(model + kModelMorphFlags) & ~1u);
                store16(geometry + kGeoLock, 0);
            }
            call_cdecl(*this, gva::EngResCacheTouch, self, {entry});
        }
    }
    if (load32(callbacks + kCbLighting) != 0) call_cdecl_indirect(*this, load32(callbacks + kCbLighting), self, {model});

    const GuestVa m = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(model + kModelNode)});
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t c = 0; c < 12; c += 4) store32(matrix + 16 * row + c, load32(m + 16 * row + c));
        storef32(matrix + 16 * row + 12, 0.0f);
    }
    for (uint32_t c = 0; c < 12; c += 4) store32(matrix + 48 + c, load32(m + 48 + c));
    storef32(matrix + 60, 1.0f);
    call_stdcall(*this, gva::GfxSetTransform, self, {kTransformWorld, matrix});

    if (load32(callbacks + kCbDraw) != 0)
        call_cdecl_indirect(*this, load32(callbacks + kCbDraw), self, {entry + kEntryData, model, kModelFlagsByte, flags});
    leave_with(1);
}

// () -> the node's definition record.
GUEST_FUNCTION(EngGetRenderNodeDefinition, 0x18E054) {
    cpu.eax = kNodeDefinition;
    ret();
}
