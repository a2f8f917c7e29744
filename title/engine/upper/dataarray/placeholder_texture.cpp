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
    using eng_steps::stream_call;
    constexpr GuestVa self = gva::EngTexDictAddPlaceholder;
    GuestVa dictionary = stack_arg32(0);
    const GuestVa name = stack_arg32(1);
    if (dictionary == 0) dictionary = stream_call(*this, gva::EngTexDictCreate, {}, self);
    if (dictionary != 0) {
        const GuestVa surface = stream_call(*this, gva::EngSurfaceCreate, {0, 0, 0, 0}, self);
        if (surface != 0) {
            const GuestVa texture = stream_call(*this, gva::EngTextureCreate, {surface}, self);
            if (texture != 0) {
                stream_call(*this, gva::EngTextureSetName, {texture, name}, self);
                stream_call(*this, gva::EngTexDictAddTexture, {dictionary, texture}, self);
                stream_call(*this, gva::EngTextureSetSurface, {texture, 0}, self);
            }
            stream_call(*this, gva::EngSurfaceDestroy, {surface}, self);
        }
    }
    cpu.eax = dictionary;
    ret();
}
