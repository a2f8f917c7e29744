// The two lights of the title's world, from the load work to the unload work: a uniform grey
// light without a node, and a brighter light hung on a node turned 45 degrees about x and then
// 135 degrees about y. Render passes and screens light their own models with the second.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/flow/app_shell_names.h"

using namespace app_shell;

namespace guest {
namespace {
constexpr uint32_t kAmbientType = 2, kDirectionalType = 1;
constexpr uint32_t kGrey04 = 0x3ECCCCCD, kGrey08 = 0x3F4CCCCD, kOne = 0x3F800000;
constexpr uint32_t kAngleX = 0x42340000, kAngleY = 0x43070000;  // 45.0, 135.0
constexpr uint32_t kReplace = 0, kPostConcat = 2;
constexpr GuestVa kLightNode = 4;

void store_colour(GuestVa colour, uint32_t grey) {
    store32(colour + 0, grey);
    store32(colour + 4, grey);
    store32(colour + 8, grey);
    store32(colour + 12, 0);
}
void store_axis(GuestVa axis, uint32_t x, uint32_t y, uint32_t z) {
    store32(axis + 0, x);
    store32(axis + 4, y);
    store32(axis + 8, z);
}

// The steps after the first light; 1 when the second light was created and hung on its node.
uint32_t create_directional(Routine& rt, uint32_t world, GuestVa colour, GuestVa axis) {
    constexpr GuestVa self = gva::CreateSceneLights;
    if (load32(kDirectionalLight) != 0) return 0;
    store32(kDirectionalLight, call_cdecl(rt, gva::EngLightCreate, self, {kDirectionalType}));
    const uint32_t light = load32(kDirectionalLight);
    if (light == 0) return 0;
    const uint32_t node = call_cdecl(rt, gva::EngNodeCreate, self);
    if (node == 0) return 0;
    store_colour(colour, kGrey08);
    call_cdecl(rt, gva::EngLightSetColor, self, {light, colour});
    store_axis(axis, kOne, 0, 0);
    call_cdecl(rt, gva::EngNodeRotate, self, {node, axis, kAngleX, kReplace});
    store_axis(axis, 0, kOne, 0);
    call_cdecl(rt, gva::EngNodeRotate, self, {node, axis, kAngleY, kPostConcat});
    call_cdecl(rt, gva::EngObjectSetNode, self, {light, node});
    call_cdecl(rt, gva::EngWorldAddLight, self, {world, light});
    return 1;
}
}  // namespace
}  // namespace guest

// CreateSceneLights(world) -> 1 when the second light was created. A missing first light is
// tolerated; nothing is released on a failure.
GUEST_FUNCTION(CreateSceneLights, 0x0F16A4) {
    constexpr GuestVa self = gva::CreateSceneLights;
    frame_enter(28);
    const GuestVa colour = cpu.ebp - 16, axis = cpu.ebp - 28;
    if (load32(kAmbientLight) == 0) {
        store32(kAmbientLight, call_cdecl(*this, gva::EngLightCreate, self, {kAmbientType}));
        const uint32_t light = load32(kAmbientLight);
        if (light != 0) {
            store_colour(colour, kGrey04);
            call_cdecl(*this, gva::EngLightSetColor, self, {light, colour});
            call_cdecl(*this, gva::EngWorldAddLight, self, {arg32(0), light});
        }
    }
    cpu.eax = create_directional(*this, arg32(0), colour, axis);
    frame_leave();
    ret();
}

// (): both lights out of the title world and destroyed; both words cleared in any case.
GUEST_FUNCTION(RemoveSceneLights, 0x0F1807) {
    constexpr GuestVa self = gva::RemoveSceneLights;
    frame_enter(4);
    const GuestVa world = cpu.ebp - 4;
    store32(world, call_cdecl(*this, gva::GetTitleWorld, self));
    call_cdecl(*this, gva::RemoveLight, self, {load32(world), load32(kAmbientLight)});
    store32(kAmbientLight, 0);
    call_cdecl(*this, gva::RemoveLight, self, {load32(world), load32(kDirectionalLight)});
    store32(kDirectionalLight, 0);
    frame_leave();
    ret();
}

// RemoveLight(world, light): nothing when either is 0.
GUEST_FUNCTION(RemoveLight, 0x0F1850) {
    constexpr GuestVa self = gva::RemoveLight;
    frame_enter(4);
    const GuestVa node = cpu.ebp - 4;
    if (arg32(0) != 0 && arg32(1) != 0) {
        call_cdecl(*this, gva::EngWorldRemoveLight, self, {arg32(0), arg32(1)});
        store32(node, load32(arg32(1) + kLightNode));
        if (load32(node) != 0) {
            call_cdecl(*this, gva::EngObjectSetNode, self, {arg32(1), 0});
            call_cdecl(*this, gva::EngNodeDestroy, self, {load32(node)});
        }
        call_cdecl(*this, gva::EngLightDestroy, self, {arg32(1)});
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetAmbientLight, 0x0F1690) {
    cpu.eax = load32(kAmbientLight);
    ret();
}
GUEST_FUNCTION(GetDirectionalLight, 0x0F169A) {
    cpu.eax = load32(kDirectionalLight);
    ret();
}
