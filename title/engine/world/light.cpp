// Lights: engine objects of type 3 hung on nodes, with a colour, a radius and a cone, placed
// in worlds by the placement module and turned into console lights by the lighting code.
#include <bit>
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::call_slot1;
using eng_steps::call_slot2;
using eng_steps::leave_with;
using eng_steps::light_part;

// The arc cosine's rational term p(z) / q(z) over the title's coefficients.
float acos_ratio(float z) {
    float p = K(kAcosP0 + 20);
    for (GuestVa c = kAcosP0 + 16;; c -= 4) {
        p = K(c) + z * p;
        if (c == kAcosP0) break;
    }
    p = z * p;
    float q = K(kAcosQ1 + 12);
    for (GuestVa c = kAcosQ1 + 8;; c -= 4) {
        q = K(c) + z * q;
        if (c == kAcosQ1) break;
    }
    q = 1.0f + z * q;
    return p / q;
}

// Single-precision arc cosine; |x| >= 1 gives 0 for positive x and pi for negative x.
float cone_acos(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x), magnitude = bits & 0x7FFFFFFFu;
    const bool negative = (bits >> 31) != 0;
    if (magnitude >= 0x3F800000u && magnitude <= 0x7F800000u) return negative ? static_cast<double>(K(kAcosPi)) : 0.0f;
    if (magnitude > 0x7F800000u) return x;  // NaN stays NaN
    if (magnitude < 0x3F000000u) {  // |x| < 0.5
        if (magnitude <= 0x23000000u) return K(kAcosPio2Hi) + K(kAcosPio2Lo);
        const float z = x * x;
        return K(kAcosPio2Hi) - (x - (K(kAcosPio2Lo) - x * acos_ratio(z)));
    }
    if (negative) {  // -1 < x <= -0.5
        const float z = (1.0f + x) * 0.5f, s = std::sqrt(z);
        const float w = acos_ratio(z) * s - K(kAcosPio2Lo);
        return K(kAcosPi) - 2.0f * (s + w);
    }
    // 0.5 <= x < 1: the square root split so that its high part squares exactly.
    const float z = (1.0f - x) * 0.5f, s = std::sqrt(z);
    const float df = std::bit_cast<float>(std::bit_cast<uint32_t>(s) & 0xFFFFF000u);
    const float c = (z - df * df) / (s + df);
    const float w = acos_ratio(z) * s + c;
    return 2.0f * (df + w);
}

}  // namespace
}  // namespace guest

// (light, four floats) -> light.
GUEST_FUNCTION(EngLightSetColor, 0x18539F) {
    const GuestVa light = stack_arg32(0), colour = stack_arg32(1);
    for (uint32_t i = 0; i < 16; i += 4) store32(light + kLightRed + i, load32(colour + i));
    eng_steps::light_set_grey(light);
    cpu.eax = light;
    ret();
}

// (light) -> the cone angle in st(0): the arc cosine of minus the cone value.
GUEST_FUNCTION(EngLightGetConeAngle, 0x1853FC) {
    fld(cone_acos(-loadf32(stack_arg32(0) + kLightCone)));
    ret();
}

// (light, angle) -> light with cone value -cos(angle), or 0 for an angle outside
// [0, the largest cone angle], which leaves the light as it was.
GUEST_FUNCTION(EngLightSetConeAngle, 0x18575C) {
    constexpr GuestVa self = gva::EngLightSetConeAngle;
    frame_enter();
    fld_f32(arg_addr(1));
    if (fcomp(K(kConeMin)) == kBelow) return leave_with(0);
    fld_f32(arg_addr(1));
    if (fcomp(K(kConeMax)) == kAbove) return leave_with(0);
    fld_f32(arg_addr(1));
    cpu.esp -= 8;
    fstp_f64(cpu.esp);
    call(gva::CrtCos, self);
    pop_args(8);
    fchs();
    fstp_f32(arg32(0) + kLightCone);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngLightRegisterExtension, 0x1857AF) {
    eng_steps::add_extension(*this, kLightRegistry, gva::EngLightRegisterExtension);
}
GUEST_FUNCTION(EngLightRegisterExtStream, 0x1857DE) {
    eng_steps::register_ext_stream(*this, kLightRegistry, gva::EngLightRegisterExtStream);
}
GUEST_FUNCTION(EngLightSetExtCallbackA, 0x185809) {
    eng_steps::set_ext_callback_a(*this, kLightRegistry, gva::EngLightSetExtCallbackA);
}
GUEST_FUNCTION(EngLightGetExtOffset, 0x18582C) {
    eng_steps::extension_offset(*this, kLightRegistry, gva::EngLightGetExtOffset);
}

// (light) -> 1: destructed, unlinked from its node, back to the freelist. A light in a world
// must have left it first.
GUEST_FUNCTION(EngLightDestroy, 0x185CC7) {
    constexpr GuestVa self = gva::EngLightDestroy;
    frame_enter();
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kLightRegistry, arg32(0)});
    call_cdecl(*this, gva::EngObjectUnlinkFromNode, self, {arg32(0)});
    call_slot2(*this, eng::kReturnHook, load32(light_part()), arg32(0), self);
    leave_with(1);
}

// (type) -> a new white light of that type on no node, not yet visited by the lighting code;
// or 0.
GUEST_FUNCTION(EngLightCreate, 0x185D07) {
    constexpr GuestVa self = gva::EngLightCreate;
    frame_enter(4);
    const GuestVa slot = cpu.ebp - 4;
    store32(slot, call_slot1(*this, eng::kTakeHook, load32(light_part()), self));
    const GuestVa l = load32(slot);
    if (l == 0) return leave_with(0);
    store8(l + kLightObjType, kObjectTypeLight);
    store8(l + kLightType, static_cast<uint8_t>(arg32(0)));
    store32(l + kLightNode, 0);
    store32(l + kLightSync, gva::EngLightNodeSyncNone);
    storef32(l + kLightRadius, 0.0f);
    storef32(l + kLightCone, 1.0f);
    for (uint32_t i = 0; i < 16; i += 4) storef32(l + kLightRed + i, 1.0f);
    store8(l + kLightGrey, 1);
    store32(l + kLightSectorLinks + 0, l + kLightSectorLinks);
    store32(l + kLightSectorLinks + 4, l + kLightSectorLinks);
    store32(l + kLightWorldLink + 0, 0);
    store32(l + kLightWorldLink + 4, 0);
    store16(l + kLightStamp, static_cast<uint16_t>(load16(kLightVisitStamp) - 1));
    store8(l + kLightFlags, kLightDefaultFlags);
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kLightRegistry, l});
    leave_with(load32(slot));
}

// The sync callback of a light no module has hooked: (light) -> light.
GUEST_FUNCTION(EngLightNodeSyncNone, 0x185E18) {
    cpu.eax = stack_arg32(0);
    ret();
}

// Lights still allocated are destroyed (extension destructors, node links) before their
// freelist goes. Destroy takes (entry, data) as the walk's callback: the data word is ignored.
GUEST_FUNCTION(EngLightModuleClose, 0x185E20) {
    constexpr GuestVa self = gva::EngLightModuleClose;
    frame_enter();
    call_cdecl(*this, gva::EngFreeListForAll, self, {load32(light_part()), gva::EngLightDestroy, 0});
    call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(light_part())});
    store32(light_part(), 0);
    store32(kLightOpenCount, load32(kLightOpenCount) - 1);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngLightModuleOpen, 0x185E88) {
    eng_steps::module_open(*this, kLightPartOffset, kLightOpenCount, kLightRegistry, gva::EngLightModuleOpen);
}
