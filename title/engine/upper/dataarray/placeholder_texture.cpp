// A named texture without pixels in a texture dictionary, so that a lookup of the name finds
// it. The texture is made on a temporary empty surface, which is detached and destroyed again.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"

// (dictionary or 0, name) -> the dictionary used. A creation that fails ends the operation:
// the dictionary is returned without a new texture, or 0 when it was to be created.
GUEST_FUNCTION(EngTexDictAddPlaceholder, 0xFE11F088) {
    constexpr GuestVa self = gva::EngTexDictAddPlaceholder;
    GuestVa dictionary = stack_arg32(0);
    const GuestVa name = stack_arg32(1);
    if (dictionary == 0) dictionary = call_cdecl(*this, gva::EngTexDictCreate, self, {});
    if (dictionary != 0) {
        const GuestVa surface = call_cdecl(*this, gva::EngSurfaceCreate, self, {0, 0, 0, 0});
        if (surface != 0) {
            const GuestVa texture = call_cdecl(*this, gva::EngTextureCreate, self, {surface});
            if (texture != 0) {
                call_cdecl(*this, gva::EngTextureSetName, self, {texture, name});
                call_cdecl(*this, gva::EngTexDictAddTexture, self, {dictionary, texture});
                call_cdecl(*this, gva::EngTextureSetSurface, self, {texture, 0});
            }
            call_cdecl(*this, gva::EngSurfaceDestroy, self, {surface});
        }
    }
    cpu.eax = dictionary;
    ret();
}
