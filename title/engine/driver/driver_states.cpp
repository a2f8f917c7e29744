// The render-state cache: one setter per engine state, which calls the library only when the
// value differs from the one last applied, and the start values of cache and library.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/driver/driver_lib_states.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

// EngView fields the fog reads.
constexpr GuestVa kViewFar = 132, kViewFogDistance = 136;
constexpr uint32_t kFloatOne = 0x3F800000;

void rs(Routine& rt, int32_t state, uint32_t value, GuestVa self) {
    lib_state(rt, gva::EngApplyLibRenderState, state, value, self);
}
void tss(Routine& rt, uint32_t stage, int32_t state, uint32_t value, GuestVa self) {
    stage_state(rt, gva::EngApplyLibTextureStageState, stage, state, value, self);
}

// The skip rule: library state `state` = `mapped` and the cache = the argument, unless the
// argument is what the cache holds. Every setter answers 1.
void set_cached(Routine& rt, GuestVa cache, int32_t state, GuestVa table, GuestVa self) {
    const uint32_t value = stack_arg32(0);
    if (value != load32(cache)) {
        rs(rt, state, table != 0 ? load32(table + 4 * value) : value, self);
        store32(cache, stack_arg32(0));
    }
    cpu.eax = 1;
    ret();
}
// Two-valued states: any non-zero argument is on.
void set_switch(Routine& rt, GuestVa cache, int32_t state, uint32_t on_value, uint32_t off_value, GuestVa self) {
    if (stack_arg32(0) != 0) {
        if (load32(cache) == 0) {
            rs(rt, state, on_value, self);
            store32(cache, 1);
        }
    } else if (load32(cache) != 0) {
        rs(rt, state, off_value, self);
        store32(cache, 0);
    }
    cpu.eax = 1;
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngDriverSetStencilEnable, 0x1ABD3F) {
    set_cached(*this, kStencilEnable, 126, 0, gva::EngDriverSetStencilEnable);
}
GUEST_FUNCTION(EngDriverSetStencilFail, 0x1ABD6B) {
    set_cached(*this, kStencilFail, 127, kStencilOpTable, gva::EngDriverSetStencilFail);
}
GUEST_FUNCTION(EngDriverSetStencilZFail, 0x1ABD9D) {
    set_cached(*this, kStencilZFail, 68, kStencilOpTable, gva::EngDriverSetStencilZFail);
}
GUEST_FUNCTION(EngDriverSetStencilPass, 0x1ABDCF) {
    set_cached(*this, kStencilPass, 69, kStencilOpTable, gva::EngDriverSetStencilPass);
}
GUEST_FUNCTION(EngDriverSetStencilFunction, 0x1ABE01) {
    set_cached(*this, kStencilFunction, 70, kCompareTable, gva::EngDriverSetStencilFunction);
}
GUEST_FUNCTION(EngDriverSetStencilRef, 0x1ABE33) { set_cached(*this, kStencilRef, 71, 0, gva::EngDriverSetStencilRef); }
GUEST_FUNCTION(EngDriverSetStencilMask, 0x1ABE5F) {
    set_cached(*this, kStencilMask, 72, 0, gva::EngDriverSetStencilMask);
}
GUEST_FUNCTION(EngDriverSetStencilWriteMask, 0x1ABE8B) {
    set_cached(*this, kStencilWriteMask, 73, 0, gva::EngDriverSetStencilWriteMask);
}
GUEST_FUNCTION(EngDriverSetFogEnable, 0x1AC179) { set_switch(*this, kFogEnable, 83, 1, 0, gva::EngDriverSetFogEnable); }
GUEST_FUNCTION(EngDriverSetFogColour, 0x1AC1C9) { set_cached(*this, kFogColour, 120, 0, gva::EngDriverSetFogColour); }
GUEST_FUNCTION(EngDriverSetZWriteEnable, 0x1AC4A8) {
    set_switch(*this, kZWrite, 64, 1, 0, gva::EngDriverSetZWriteEnable);
}
GUEST_FUNCTION(EngDriverSetZTestEnable, 0x1AC4F8) {
    set_switch(*this, kZTest, 57, 0x203, 0x207, gva::EngDriverSetZTestEnable);
}
GUEST_FUNCTION(EngDriverSetSrcBlend, 0x1AC54E) {
    set_cached(*this, kSrcBlend, 62, kBlendTable, gva::EngDriverSetSrcBlend);
}
GUEST_FUNCTION(EngDriverSetDestBlend, 0x1AC580) {
    set_cached(*this, kDestBlend, 63, kBlendTable, gva::EngDriverSetDestBlend);
}
GUEST_FUNCTION(EngDriverSetShadeMode, 0x1AC5B2) {
    set_cached(*this, kShadeMode, 66, kShadeTable, gva::EngDriverSetShadeMode);
}
GUEST_FUNCTION(EngDriverSetCullMode, 0x1AC6AC) {
    set_cached(*this, kCullMode, 129, kCullTable, gva::EngDriverSetCullMode);
}

// (type) -> 1. Linear fog (type 1) takes its range from the open view at every call.
GUEST_FUNCTION(EngDriverSetFogType, 0x1AC1F5) {
    constexpr GuestVa self = gva::EngDriverSetFogType;
    const uint32_t type = stack_arg32(0);
    if (type != load32(kFogType)) {
        rs(*this, 84, load32(kFogTypeTable + 4 * type), self);
        store32(kFogType, stack_arg32(0));
    }
    // Without an open view update there is no range to give; the states keep theirs.
    const GuestVa view = load32(kCurrentView);
    if (stack_arg32(0) == 1 && view != 0) {
        rs(*this, 85, load32(view + kViewFogDistance), self);
        rs(*this, 86, load32(view + kViewFar), self);
    }
    cpu.eax = 1;
    ret();
}

// (density as f32) -> 1. Compared as floats: -0.0 equals 0.0, a NaN never equals.
GUEST_FUNCTION(EngDriverSetFogDensity, 0x1AC26B) {
    fld_f32(cpu.esp + 4);
    if (fcomp(loadf32(kFogDensity)) != kEqual) {
        rs(*this, 87, stack_arg32(0), gva::EngDriverSetFogDensity);
        store32(kFogDensity, stack_arg32(0));
    }
    cpu.eax = 1;
    ret();
}

// (flag) -> 1. Switching vertex alpha off leaves the alpha states on while the bound texture
// needs them.
GUEST_FUNCTION(EngDriverSetVertexAlpha, 0x1AC5E4) {
    constexpr GuestVa self = gva::EngDriverSetVertexAlpha;
    if (stack_arg32(0) != 0) {
        if (load32(kVertexAlpha) == 0) {
            rs(*this, kLibAlphaTest, 1, self);
            rs(*this, kLibAlphaBlend, 1, self);
            store32(kVertexAlpha, 1);
        }
    } else if (load32(kVertexAlpha) != 0) {
        if (load32(kTextureAlpha) == 0) {
            rs(*this, kLibAlphaTest, 0, self);
            rs(*this, kLibAlphaBlend, 0, self);
        }
        store32(kVertexAlpha, 0);
    }
    cpu.eax = 1;
    ret();
}

// (colour) -> 1: the border colour of stage 0.
GUEST_FUNCTION(EngDriverSetBorderColour, 0x1AC655) {
    if (stack_arg32(0) != load32(kBorderColour)) {
        tss(*this, 0, 29, stack_arg32(0), gva::EngDriverSetBorderColour);
        store32(kBorderColour, stack_arg32(0));
    }
    cpu.eax = 1;
    ret();
}

// (value) -> 1 when value is not 0: the one setting the library always has.
GUEST_FUNCTION(EngDriverAcceptNonZero, 0x1AC684) {
    cpu.eax = stack_arg32(0) != 0 ? 1 : 0;
    ret();
}

// (value) -> 1 when value is 0: a feature the library lacks can only be switched off.
GUEST_FUNCTION(EngDriverAcceptZero, 0x1AC698) {
    cpu.eax = stack_arg32(0) == 0 ? 1 : 0;
    ret();
}

// () : the cache and the library set to the driver's start values, once the device exists.
GUEST_FUNCTION(EngDriverInitRenderStates, 0x1AB120) {
    constexpr GuestVa self = gva::EngDriverInitRenderStates;
    store32(kFogEnable, 0);
    store32(kFogType, 1);
    store32(kFogDensity, kFloatOne);
    store32(kFogColour, 0xFFFFFFFF);
    rs(*this, 84, 3, self);
    rs(*this, 83, 0, self);
    rs(*this, 120, 0xFFFFFFFF, self);
    store32(kShadeMode, 2);
    rs(*this, 66, 0x1D01, self);
    store32(kZWrite, 1);
    store32(kZTest, 1);
    rs(*this, 57, 0x203, self);
    rs(*this, 64, 1, self);
    rs(*this, 125, 1, self);
    store32(kStageSurface, 0);
    call_stdcall(*this, gva::GfxSetTexture, self, {0, 0});
    store32(kStageFilter, 2);
    tss(*this, 0, 4, 2, self);
    tss(*this, 0, 3, 2, self);
    tss(*this, 0, 5, 0, self);
    store8(kStageLevels, 1);
    tss(*this, 0, 8, 1, self);
    store32(kStageAddressU, 1);
    store32(kStageAddressV, 1);
    tss(*this, 0, 0, 1, self);
    tss(*this, 0, 1, 1, self);
    tss(*this, 0, 12, 2, self);
    tss(*this, 0, 14, 0, self);
    rs(*this, 102, 0, self);
    rs(*this, 101, 0, self);
    rs(*this, 103, 0, self);
    store32(kBorderColour, 0xFF000000);
    tss(*this, 0, 29, 0xFF000000, self);
    store32(kSrcBlend, 5);
    store32(kDestBlend, 6);
    rs(*this, 62, 0x302, self);
    rs(*this, 63, 0x303, self);
    rs(*this, 58, 0x204, self);
    rs(*this, 61, 0, self);
    rs(*this, kLibAlphaTest, 0, self);
    store32(kVertexAlpha, 0);
    store32(kTextureAlpha, 0);
    rs(*this, 129, 0x900, self);
    store32(kCullMode, 2);
    rs(*this, 93, 0, self);
    store32(kVertexShader, 0);
    call_stdcall(*this, gva::GfxSetVertexShader, self, {0});
    store32(kPixelShader, 0);
    call_stdcall(*this, gva::GfxSetPixelShader, self, {0});
    ret();
}
