// Binding an engine texture or a pixel surface to a texture stage of the graphics library:
// the texture's address and filter modes become stage states by the title's tables, the
// surface's library texture and palette are set, and the surface's alpha flag switches render
// states 59 and 60.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/render/render_names.h"

using namespace eng_render;

namespace guest {
namespace {
using pipe_steps::call_args;
}  // namespace
}  // namespace guest

// (surface or 0, stage): the surface's library texture (and palette) on the stage, 59 and 60
// by its alpha flag; 0 clears the stage's texture and both states.
GUEST_FUNCTION(EngSetStageSurface, 0x199042) {
    constexpr GuestVa self = gva::EngSetStageSurface;
    const GuestVa surface = stack_arg32(0);
    const uint32_t stage = stack_arg32(1);
    uint32_t v = 0;
    if (surface != 0) {
        const GuestVa d = surface + load32(kDriverSurfaceOffset);
        push32(load32(d + kDrvTexture));
        push32(stage);
        call(gva::GfxSetTexture, self);
        if (load32(d + kDrvPalette) != 0) {
            push32(load32(d + kDrvPalette));
            push32(stage);
            call(gva::GfxSetPalette, self);
        }
        v = load8(d + kDrvAlphaFlag) != 0 ? 1 : 0;
    } else {
        push32(0);
        push32(stage);
        call(gva::GfxSetTexture, self);
    }
    call_args(*this, gva::EngSetDeviceRenderState, self, 59, v);
    call_args(*this, gva::EngSetDeviceRenderState, self, 60, v);
    ret();
}

// (texture or 0, stage): address modes u and v, the filter's three states, then the surface.
// The library keeps four stages; a larger stage would write into its render-state table, so
// it changes nothing.
GUEST_FUNCTION(EngTextureBindStage, 0x198E6A) {
    constexpr GuestVa self = gva::EngTextureBindStage;
    const GuestVa texture = stack_arg32(0);
    const uint32_t stage = stack_arg32(1);
    if (stage >= kStageCount) {
        ret();
        return;
    }
    if (texture != 0) {
        const GuestVa filter = kFilterModes + 12 * load32(texture + kTexFilter);
        call_args(*this, gva::EngSetDeviceStageState, self, stage, 0,
                  load32(kAddressModes + 4 * load32(texture + kTexAddressU)));
        call_args(*this, gva::EngSetDeviceStageState, self, stage, 1,
                  load32(kAddressModes + 4 * load32(texture + kTexAddressV)));
        call_args(*this, gva::EngSetDeviceStageState, self, stage, 4, load32(filter));
        call_args(*this, gva::EngSetDeviceStageState, self, stage, 3, load32(filter + 4));
        call_args(*this, gva::EngSetDeviceStageState, self, stage, 5, load32(filter + 8));
    }
    call_args(*this, gva::EngSetStageSurface, self, texture != 0 ? load32(texture) : 0, stage);
    ret();
}
