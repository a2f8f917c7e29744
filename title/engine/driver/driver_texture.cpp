// Binding textures and surfaces to the library's texture stages with their addressing, filter
// and level count. Stage 0 goes through the state cache so that an unchanged binding costs
// nothing; other stages are set in full every time.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/driver/driver_lib_states.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

// EngTexture fields.
constexpr GuestVa kTexSurface = 0, kTexFilter = 84, kTexAddressU = 88, kTexAddressV = 92;
// Library texture-stage states.
constexpr int32_t kAddressU = 0, kAddressV = 1, kMagFilter = 3, kMinFilter = 4, kMipFilter = 5, kMaxLevel = 8;

// The self argument here and in the helpers below is the address of the running guest routine;
// lib_state hands it to call_cdecl as the return address.
void rs(Routine& rt, int32_t state, uint32_t value, GuestVa self) {
    lib_state(rt, gva::EngApplyLibRenderState, state, value, self);
}
void tss(Routine& rt, uint32_t stage, int32_t state, uint32_t value, GuestVa self) {
    stage_state(rt, gva::EngApplyLibTextureStageState, stage, state, value, self);
}
// The mode is used directly as an index of 32-bit words, so mode 3 reads byte offset 12; callers
// must pass a mode the table holds.
uint32_t address_value(uint32_t mode) { return load32(kAddressTable + 4 * mode); }
GuestVa filter_row(uint32_t row) { return kFilterTable + kFilterRowBytes * row; }
// A row begins with its min, mag and mip values in that order, while the library numbers mag (3)
// before min (4), so the offsets do not follow the state numbers.
void set_filter(Routine& rt, uint32_t stage, uint32_t row, GuestVa self) {
    tss(rt, stage, kMinFilter, load32(filter_row(row) + 0), self);
    tss(rt, stage, kMagFilter, load32(filter_row(row) + 4), self);
    tss(rt, stage, kMipFilter, load32(filter_row(row) + 8), self);
}
// Alpha test and alpha blend are switched as a pair, so one texture-alpha flag can stand for both.
void set_alpha_states(Routine& rt, uint32_t on, GuestVa self) {
    rs(rt, kLibAlphaTest, on, self);
    rs(rt, kLibAlphaBlend, on, self);
}
// Stage 0's addressing in one direction, when it changes.
void set_stage0_address(Routine& rt, GuestVa cache, int32_t state, uint32_t mode, GuestVa self) {
    // The cache holds the engine's mode, not the library value looked up from it, so the
    // comparison needs no table read.
    if (mode != load32(cache)) {
        tss(rt, 0, state, address_value(mode), self);
        store32(cache, mode);
    }
}
// (mode, stage) -> 1: one direction's addressing, through the cache on stage 0.
void set_one_address(Routine& rt, GuestVa cache, int32_t state, GuestVa self) {
    // Arguments are read from the guest stack, and the result and return are done here too, so a
    // routine calling this helper must do nothing after it.
    const uint32_t mode = stack_arg32(0), stage = stack_arg32(1);
    if (stage != 0)
        tss(rt, stage, state, address_value(mode), self);
    else
        set_stage0_address(rt, cache, state, mode, self);
    cpu.eax = 1;
    ret();
}
}  // namespace
}  // namespace guest

// (texture or 0, stage)
GUEST_FUNCTION(EngDriverSetStageTexture, 0x1AB935) {
    constexpr GuestVa self = gva::EngDriverSetStageTexture;
    const GuestVa texture = stack_arg32(0);
    const uint32_t stage = stack_arg32(1);
    // Without a texture only the surface is unbound; addressing, filter and level count stay as
    // they were, and so do their stage 0 caches.
    if (texture == 0) {
        call_cdecl(*this, gva::EngDriverSetStageSurface, self, {0, stage});
        return ret();
    }
    const GuestVa surface = load32(texture + kTexSurface);
    // The level byte is signed: 0xFF becomes -1, which selects no mip rows below and reaches the
    // library as 0xFFFFFFFF.
    const int8_t levels = static_cast<int8_t>(load8(ext_of(surface) + kExtLevels));
    // Surfaces with more than one level take the filter mode's row from the mip part of the table;
    // one level leaves the mode itself as the row.
    const uint32_t row = load32(texture + kTexFilter) | (levels > 1 ? kFilterMipRows : 0);
    const uint32_t u = load32(texture + kTexAddressU), v = load32(texture + kTexAddressV);
    const uint32_t level_word = static_cast<uint32_t>(static_cast<int32_t>(levels));
    if (stage != 0) {
        tss(*this, stage, kAddressU, address_value(u), self);
        tss(*this, stage, kAddressV, address_value(v), self);
        set_filter(*this, stage, row, self);
        tss(*this, stage, kMaxLevel, level_word, self);
    } else {
        set_stage0_address(*this, kStageAddressU, kAddressU, u, self);
        set_stage0_address(*this, kStageAddressV, kAddressV, v, self);
        // The cached row includes the mip bit, so going from a one-level to a many-level texture
        // with the same filter mode still sends the filter.
        if (row != load32(kStageFilter)) {
            set_filter(*this, 0, row, self);
            store32(kStageFilter, row);
        }
        // Both sides are compared as unsigned bytes, matching the one-byte cache, while the
        // library gets the sign-extended word.
        if (static_cast<uint8_t>(levels) != load8(kStageLevels)) {
            tss(*this, 0, kMaxLevel, level_word, self);
            store8(kStageLevels, static_cast<uint8_t>(levels));
        }
    }
    // The surface goes through its own setter even when nothing above changed, because that setter
    // keeps a separate stage 0 cache.
    call_cdecl(*this, gva::EngDriverSetStageSurface, self, {surface, stage});
    ret();
}

// (surface or 0, stage): the library texture and palette, and the alpha states a surface with
// alpha needs; on stage 0 these follow the vertex-alpha and texture-alpha flags.
GUEST_FUNCTION(EngDriverSetStageSurface, 0x1ABB3F) {
    constexpr GuestVa self = gva::EngDriverSetStageSurface;
    const GuestVa surface = stack_arg32(0);
    const uint32_t stage = stack_arg32(1);
    if (stage != 0) {
        if (surface == 0) {
            call_stdcall(*this, gva::GfxSetTexture, self, {stage, 0});
            set_alpha_states(*this, 0, self);
        } else {
            const GuestVa x = ext_of(surface);
            call_stdcall(*this, gva::GfxSetTexture, self, {stage, load32(x + kExtObject)});
            // A surface without a palette leaves the stage's previous palette in place.
            if (load32(x + kExtPalette) != 0) call_stdcall(*this, gva::GfxSetPalette, self, {stage, load32(x + kExtPalette)});
            set_alpha_states(*this, load8(ext_of(stack_arg32(0)) + kExtFormatFlags) != 0 ? 1 : 0, self);
        }
        return ret();
    }
    // Binding what stage 0 already has, 0 over 0 included, makes no library call and leaves the
    // alpha flags alone.
    if (surface == load32(kStageSurface)) return ret();
    if (surface == 0) {
        call_stdcall(*this, gva::GfxSetTexture, self, {0, 0});
        // Alpha goes off only if texture alpha turned it on and vertex alpha does not need it.
        // With vertex alpha set, the states and the texture flag both stay.
        if (load32(kVertexAlpha) == 0 && load32(kTextureAlpha) == 1) {
            set_alpha_states(*this, 0, self);
            store32(kTextureAlpha, 0);
        }
    } else {
        const GuestVa x = ext_of(surface);
        call_stdcall(*this, gva::GfxSetTexture, self, {0, load32(x + kExtObject)});
        if (load32(x + kExtPalette) != 0) call_stdcall(*this, gva::GfxSetPalette, self, {0, load32(x + kExtPalette)});
        const bool texture_alpha = load8(ext_of(stack_arg32(0)) + kExtFormatFlags) != 0;
        if (texture_alpha) {
            // The states are skipped only when both flags are nonzero; with vertex alpha 0 they
            // are sent again even if texture alpha is already 1.
            if (load32(kVertexAlpha) == 0 || load32(kTextureAlpha) == 0) {
                set_alpha_states(*this, 1, self);
                store32(kTextureAlpha, 1);
            }
        } else if (load32(kVertexAlpha) == 0 && load32(kTextureAlpha) == 1) {
            set_alpha_states(*this, 0, self);
            store32(kTextureAlpha, 0);
        }
    }
    // This is the value the early return above and EngDriverUnbindSurface compare against, so each
    // path that changes the stage 0 texture must reach it.
    store32(kStageSurface, stack_arg32(0));
    ret();
}

// (texture or 0)
GUEST_FUNCTION(EngDriverSetTexture, 0x1ABCF9) {
    call_cdecl(*this, gva::EngDriverSetStageTexture, gva::EngDriverSetTexture, {stack_arg32(0), 0});
    ret();
}

// (surface or 0) -> 1
GUEST_FUNCTION(EngDriverSetSurface, 0x1ABD0C) {
    call_cdecl(*this, gva::EngDriverSetStageSurface, gva::EngDriverSetSurface, {stack_arg32(0), 0});
    cpu.eax = 1;
    ret();
}

// (surface): a surface about to go away leaves stage 0.
GUEST_FUNCTION(EngDriverUnbindSurface, 0x1ABD24) {
    // Unbinding through the setter also stores 0 as the stage 0 surface, so a later surface at the
    // same address is not taken for one already bound.
    if (stack_arg32(0) == load32(kStageSurface))
        call_cdecl(*this, gva::EngDriverSetStageSurface, gva::EngDriverUnbindSurface, {0, 0});
    ret();
}

// (mode, stage) -> 1: u and v addressing alike.
GUEST_FUNCTION(EngDriverSetTextureAddress, 0x1AC2A3) {
    constexpr GuestVa self = gva::EngDriverSetTextureAddress;
    const uint32_t mode = stack_arg32(0), stage = stack_arg32(1);
    if (stage != 0) {
        tss(*this, stage, kAddressU, address_value(mode), self);
        tss(*this, stage, kAddressV, address_value(mode), self);
    } else {
        // Each direction has its own cache, so one may be sent while the other is skipped.
        set_stage0_address(*this, kStageAddressU, kAddressU, mode, self);
        set_stage0_address(*this, kStageAddressV, kAddressV, mode, self);
    }
    cpu.eax = 1;
    ret();
}

// (mode, stage) -> 1
GUEST_FUNCTION(EngDriverSetTextureAddressU, 0x1AC33C) {
    set_one_address(*this, kStageAddressU, kAddressU, gva::EngDriverSetTextureAddressU);
}

// (mode, stage) -> 1
GUEST_FUNCTION(EngDriverSetTextureAddressV, 0x1AC391) {
    set_one_address(*this, kStageAddressV, kAddressV, gva::EngDriverSetTextureAddressV);
}

// (mode, stage) -> 1: the filter row of the mode itself (no level bit).
GUEST_FUNCTION(EngDriverSetTextureFilter, 0x1AC3E6) {
    constexpr GuestVa self = gva::EngDriverSetTextureFilter;
    const uint32_t mode = stack_arg32(0), stage = stack_arg32(1);
    if (stage != 0) {
        // The mode is the row here, so a texture with several levels loses its mip row until
        // EngDriverSetStageTexture next binds it.
        set_filter(*this, stage, mode, self);
    } else if (mode != load32(kStageFilter)) {
        set_filter(*this, 0, mode, self);
        store32(kStageFilter, mode);
    }
    // The result is 1 even when the cache made the call unnecessary.
    cpu.eax = 1;
    ret();
}
