// Materials: colour, surface coefficients and an optional texture, shared by reference count
// between the material lists of geometries and worlds and the code that created them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/world_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::call_slot1;
using eng_steps::call_slot2;
using eng_steps::leave_with;
using eng_steps::material_part;
}  // namespace
}  // namespace guest

// (three floats, or 0 for 1.0 x 3): the coefficients every new material starts with.
GUEST_FUNCTION(EngMaterialSetDefaultCoefficients, 0x182AA0) {
    const GuestVa from = stack_arg32(0);
    for (uint32_t i = 0; i < 3; ++i) {
        if (from != 0)
            store32(kMatDefaults + 4 * i, load32(from + 4 * i));
        else
            storef32(kMatDefaults + 4 * i, 1.0f);
    }
    ret();
}

GUEST_FUNCTION(EngMaterialModuleOpen, 0x182AE7) {
    eng_steps::module_open(*this, kMatPartOffset, kMatOpenCount, kMaterialRegistry, gva::EngMaterialModuleOpen);
}

// Materials still alive go with the freelist's blocks: neither their textures nor their
// extension destructors are visited.
GUEST_FUNCTION(EngMaterialModuleClose, 0x182B37) {
    frame_enter();
    if (load32(material_part()) != 0) {
        call_cdecl(*this, gva::EngFreeListDestroy, gva::EngMaterialModuleClose, {load32(material_part())});
        store32(material_part(), 0);
    }
    store32(kMatOpenCount, load32(kMatOpenCount) - 1);
    leave_with(arg32(0));
}

// () -> a material holding one reference: white, no texture, the module's coefficients.
GUEST_FUNCTION(EngMaterialCreate, 0x182B80) {
    constexpr GuestVa self = gva::EngMaterialCreate;
    frame_enter(4);
    const GuestVa slot = cpu.ebp - 4;
    store32(slot, call_slot1(*this, eng::kTakeHook, load32(material_part()), self));
    const GuestVa m = load32(slot);
    if (m == 0) return leave_with(0);
    store16(m + kMatRefCount, 1);
    for (uint32_t i = 0; i < 4; ++i) store8(m + kMatColour + i, 0xFF);
    store32(m + kMatTexture, 0);
    store32(m + kMatReserved, 0);
    store32(m + kMatAmbient, load32(kMatDefaults + 0));
    store32(m + kMatSecond, load32(kMatDefaults + 4));
    store32(m + kMatDiffuse, load32(kMatDefaults + 8));
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kMaterialRegistry, m});
    leave_with(load32(slot));
}

// (material) -> 1: one reference dropped; the last one destructs it, releases its texture and
// returns it to the freelist.
GUEST_FUNCTION(EngMaterialDestroy, 0x182C14) {
    constexpr GuestVa self = gva::EngMaterialDestroy;
    frame_enter();
    if (load_s16(arg32(0) + kMatRefCount) == 1) {
        call_cdecl(*this, gva::EngRegistryDestruct, self, {kMaterialRegistry, arg32(0)});
        call_cdecl(*this, gva::EngMaterialSetTexture, self, {arg32(0), 0});
        call_slot2(*this, eng::kReturnHook, load32(material_part()), arg32(0), self);
    } else {
        eng_steps::material_add_ref(arg32(0), -1);
    }
    leave_with(1);
}

// (source) -> a new material sharing the source's texture, with its colour, reserved word,
// coefficients and extension data; or 0.
GUEST_FUNCTION(EngMaterialClone, 0x182C77) {
    constexpr GuestVa self = gva::EngMaterialClone;
    frame_enter(4);
    const GuestVa slot = cpu.ebp - 4;
    store32(slot, call_cdecl(*this, gva::EngMaterialCreate, self, {}));
    if (load32(slot) == 0) return leave_with(0);
    const GuestVa n = load32(slot), src = arg32(0);
    if (load32(src + kMatTexture) != 0) call_cdecl(*this, gva::EngMaterialSetTexture, self, {n, load32(src + kMatTexture)});
    store32(n + kMatColour, load32(src + kMatColour));
    store32(n + kMatReserved, load32(src + kMatReserved));
    store32(n + kMatAmbient, load32(src + kMatAmbient));
    store32(n + kMatSecond, load32(src + kMatSecond));
    store32(n + kMatDiffuse, load32(src + kMatDiffuse));
    call_cdecl(*this, gva::EngRegistryCopy, self, {kMaterialRegistry, n, src});
    leave_with(load32(slot));
}

// (material, texture or 0) -> material. The new texture's count is raised before the old one is
// released, so setting the texture the material already holds changes nothing.
GUEST_FUNCTION(EngMaterialSetTexture, 0x182D5B) {
    frame_enter();
    const GuestVa t = arg32(1);
    if (t != 0) store32(t + eng_texture::kRefCount, load32(t + eng_texture::kRefCount) + 1);
    if (load32(arg32(0) + kMatTexture) != 0)
        call_cdecl(*this, gva::EngTextureDestroy, gva::EngMaterialSetTexture, {load32(arg32(0) + kMatTexture)});
    store32(arg32(0) + kMatTexture, arg32(1));
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngMaterialRegisterExtension, 0x182D96) {
    eng_steps::add_extension(*this, kMaterialRegistry, gva::EngMaterialRegisterExtension);
}
GUEST_FUNCTION(EngMaterialRegisterExtStream, 0x182DC5) {
    eng_steps::register_ext_stream(*this, kMaterialRegistry, gva::EngMaterialRegisterExtStream);
}
GUEST_FUNCTION(EngMaterialSetExtCallbackA, 0x182DF0) {
    eng_steps::set_ext_callback_a(*this, kMaterialRegistry, gva::EngMaterialSetExtCallbackA);
}
GUEST_FUNCTION(EngMaterialGetExtOffset, 0x182E13) {
    eng_steps::extension_offset(*this, kMaterialRegistry, gva::EngMaterialGetExtOffset);
}
