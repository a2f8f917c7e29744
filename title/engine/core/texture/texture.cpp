// Textures: named, reference-counted holders of one surface, looked up by name in the texture
// dictionaries or produced by the module's read callback, and the module's switches and hooks.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/core/texture/texture_steps.h"
#include "title/engine/world/world_names.h"

using namespace eng_texture;

namespace guest {
namespace {
using eng_steps::call_slot1;
using eng_steps::call_slot2;
using eng_steps::leave_with;
using eng_steps::texture_part;

// Module words read and written by the setters and getters.
void set_word(uint32_t field) {
    store32(texture_part() + field, stack_arg32(0));
    cpu.eax = 1;
    ret();
}
void get_word(uint32_t field) {
    cpu.eax = load32(texture_part() + field);
    ret();
}

// (texture, name): the name copied into the 32-byte field at `field` by the string table's
// bounded copy; a name of 32 characters or more records 0x8000001E and keeps 31 of them.
void set_name_field(Routine& rt, uint32_t field, GuestVa self) {
    frame_enter(8);
    eng_steps::copy_bounded_name(rt, arg32(0) + field, arg32(1), kNameSize, cpu.ebp - 8, self);
    leave_with(arg32(0));
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngTextureSetReadCallback, 0x1A6190) { set_word(kReadCallback); }
GUEST_FUNCTION(EngTextureGetReadCallback, 0x1A61A8) { get_word(kReadCallback); }
GUEST_FUNCTION(EngTextureSetMipmapping, 0x1A61B8) { set_word(kMipmapping); }
GUEST_FUNCTION(EngTextureGetMipmapping, 0x1A61D0) { get_word(kMipmapping); }
GUEST_FUNCTION(EngTextureSetAutoMipmapping, 0x1A61E0) { set_word(kAutoMipmapping); }
GUEST_FUNCTION(EngTextureGetAutoMipmapping, 0x1A61F8, 0x1A622A) { get_word(kAutoMipmapping); }
GUEST_FUNCTION(EngTextureSetMipBuilder, 0x1A6B4E) { set_word(kMipBuilder); }
GUEST_FUNCTION(EngTextureGetMipBuilder, 0x1A6B66) { get_word(kMipBuilder); }
GUEST_FUNCTION(EngTextureSetLevelNameHook, 0x1A6B76) { set_word(kLevelNameHook); }
GUEST_FUNCTION(EngTextureGetLevelNameHook, 0x1A6B8E) { get_word(kLevelNameHook); }

// (mipmapping, auto-mipmapping) -> 1, through the two setters.
GUEST_FUNCTION(EngTextureSetMipmapModes, 0x1A6208) {
    frame_enter();
    call_cdecl(*this, gva::EngTextureSetMipmapping, gva::EngTextureSetMipmapModes, {arg32(0)});
    call_cdecl(*this, gva::EngTextureSetAutoMipmapping, gva::EngTextureSetMipmapModes, {arg32(1)});
    leave_with(1);
}

// (texture, surface) -> texture, or 0 when the driver refuses to attach the surface. Surface 0
// clears the word; the previous surface is left alone either way.
GUEST_FUNCTION(EngTextureSetSurface, 0x1A623A) {
    frame_enter();
    if (arg32(1) == 0) {
        store32(arg32(0) + kSurface, 0);
        return leave_with(arg32(0));
    }
    if (eng_steps::driver_call(*this, eng_surface::kDrvAttachTexture, arg32(0), arg32(1), 0,
                               gva::EngTextureSetSurface) == 0)
        return leave_with(0);
    leave_with(arg32(0));
}

// (surface) -> a new texture with one reference and default modes, or 0.
GUEST_FUNCTION(EngTextureCreate, 0x1A648A) {
    frame_enter(4);
    const GuestVa slot = cpu.ebp - 4;
    store32(slot, call_slot1(*this, eng::kTakeHook, load32(texture_part() + kTextureFreeList), gva::EngTextureCreate));
    const GuestVa t = load32(slot);
    if (t == 0) return leave_with(0);
    store32(t + kSurface, arg32(0));
    store32(t + kOwner, 0);
    store8(t + kName, 0);
    store8(t + kMaskName, 0);
    store32(t + kRefCount, 1);
    store32(t + kFilter, 1);
    store32(t + kAddressU, 1);
    store32(t + kAddressV, 1);
    call_cdecl(*this, gva::EngRegistryConstruct, gva::EngTextureCreate, {kTextureRegistry, t});
    leave_with(load32(slot));
}

// (texture) -> 1; the last reference frees it.
GUEST_FUNCTION(EngTextureDestroy, 0x1A650C) {
    frame_enter();
    const GuestVa t = arg32(0);
    store32(t + kRefCount, load32(t + kRefCount) - 1);
    if (static_cast<int32_t>(load32(t + kRefCount)) < 1) call_cdecl(*this, gva::EngTextureFree, gva::EngTextureDestroy, {t});
    leave_with(1);
}

// (texture) -> 1: destructed, unlinked from its dictionary, its surface destroyed, freed. The
// extra reference held meanwhile keeps a destructor that releases the texture from freeing it
// twice.
GUEST_FUNCTION(EngTextureFree, 0x1A6545) {
    constexpr GuestVa self = gva::EngTextureFree;
    frame_enter();
    store32(arg32(0) + kRefCount, load32(arg32(0) + kRefCount) + 1);
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kTextureRegistry, arg32(0)});
    if (load32(arg32(0) + kOwner) != 0) eng_steps::list_unlink(arg32(0) + kLink);
    if (load32(arg32(0) + kSurface) != 0) {
        call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(arg32(0) + kSurface)});
        store32(arg32(0) + kSurface, 0);
    }
    store32(arg32(0) + kRefCount, load32(arg32(0) + kRefCount) - 1);
    call_slot2(*this, eng::kReturnHook, load32(texture_part() + kTextureFreeList), arg32(0), self);
    leave_with(1);
}

// (texture, name) -> texture.
GUEST_FUNCTION(EngTextureSetName, 0x1A65E3) { set_name_field(*this, kName, gva::EngTextureSetName); }
// (texture, mask name) -> texture.
GUEST_FUNCTION(EngTextureSetMaskName, 0x1A667D) { set_name_field(*this, kMaskName, gva::EngTextureSetMaskName); }

// (a, b) -> 1 when the names are equal with 'a'..'z' folded to upper case, else 0. Bytes of 0x80
// and above are signed here and match only themselves.
GUEST_FUNCTION(EngTextureNameMatch, 0x1A682A) {
    GuestVa a = stack_arg32(0), b = stack_arg32(1);
    auto fold = [](int8_t c) { return (c >= 97 && c <= 122) ? static_cast<int8_t>(c - 32) : c; };
    for (; load8(a) != 0 && load8(b) != 0; ++a, ++b) {
        if (fold(load_s8(a)) != fold(load_s8(b))) {
            cpu.eax = 0;
            return ret();
        }
    }
    cpu.eax = load8(a) == load8(b) ? 1 : 0;
    ret();
}

// (name, mask name) -> the texture of that name with one reference for the caller: found in the
// current dictionary (or, without one, in any, newest first), or made by the read callback and
// added to the current dictionary. 0 records {1, 0x16} with the names.
GUEST_FUNCTION(EngTextureRead, 0x1A6927) {
    constexpr GuestVa self = gva::EngTextureRead;
    frame_enter(12);
    const GuestVa found = cpu.ebp - 12;
    if (load32(texture_part() + kCurrent) != 0)
        store32(found, call_cdecl(*this, gva::EngTexDictFindTexture, self, {load32(texture_part() + kCurrent), arg32(0)}));
    else
        store32(found, call_cdecl(*this, gva::EngTexDictFindInAll, self, {arg32(0)}));
    if (load32(found) != 0) {
        store32(load32(found) + kRefCount, load32(load32(found) + kRefCount) + 1);
        return leave_with(load32(found));
    }
    store32(found, call_cdecl_indirect(*this, load32(texture_part() + kReadCallback), self, {arg32(0), arg32(1)}));
    if (load32(found) != 0) {
        if (load32(texture_part() + kCurrent) != 0)
            call_cdecl(*this, gva::EngTexDictAddTexture, self, {load32(texture_part() + kCurrent), load32(found)});
        return leave_with(load32(found));
    }
    eng_steps::report_error_with(*this, cpu.ebp - 8, kErrNotFound, {arg32(0), arg32(1) != 0 ? arg32(1) : kNoMaskText},
                                 self);
    leave_with(0);
}

// (size, id, constructor, destructor, copy) -> offset in a texture, or -1; (id) -> offset, or -1.
GUEST_FUNCTION(EngTextureRegisterExtension, 0x1A6A9E) {
    eng_steps::add_extension(*this, kTextureRegistry, gva::EngTextureRegisterExtension);
}
GUEST_FUNCTION(EngTextureGetExtensionOffset, 0x1A6ACD) {
    eng_steps::extension_offset(*this, kTextureRegistry, gva::EngTextureGetExtensionOffset);
}
// The same for dictionaries.
GUEST_FUNCTION(EngTexDictRegisterExtension, 0x1A6AF6) {
    eng_steps::add_extension(*this, kDictRegistry, gva::EngTexDictRegisterExtension);
}
GUEST_FUNCTION(EngTexDictGetExtensionOffset, 0x1A6B25) {
    eng_steps::extension_offset(*this, kDictRegistry, gva::EngTexDictGetExtensionOffset);
}
