// The engine's render-state set and get by engine state number (1 to 28): each number reaches
// its setter, or its word of the state cache, through the title's jump tables.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

// Both tables hold routine addresses, and the switches below match on those addresses, so the case
// labels must stay equal to the table entries.
constexpr GuestVa kSetCases = 0x1AC109, kGetCases = 0x1AB8E5;
// The bounds differ: states 21 to 28 can be set but get answers 0 for them.
constexpr uint32_t kSetCount = 28, kGetCount = 20;
}  // namespace
}  // namespace guest

// (state, value) -> the setter's result, 0 for a state the driver does not serve.
GUEST_FUNCTION(EngDriverSetRenderState, 0x1ABEB7) {
    constexpr GuestVa self = gva::EngDriverSetRenderState;
    // State 0 wraps to 0xFFFFFFFF here, so the one unsigned comparison below refuses it along with
    // 29 and above.
    const uint32_t index = stack_arg32(0) - 1;
    cpu.eax = 0;
    if (index >= kSetCount) return ret();
    // Setters of one argument, and the texture setters that also take stage 0.
    auto value = [&](GuestVa setter) { call_cdecl(*this, setter, self, {stack_arg32(1)}); };
    // The trailing 0 is the stage; a caller of this routine cannot reach another one.
    auto stage0 = [&](GuestVa setter) { call_cdecl(*this, setter, self, {stack_arg32(1), 0}); };
    switch (GuestVa entry = jump_table_entry(kSetCases, index)) {
    case 0x1ABF97: value(gva::EngDriverSetSurface); break;
    case 0x1ABF3F: stage0(gva::EngDriverSetTextureAddress); break;
    case 0x1ABF55: stage0(gva::EngDriverSetTextureAddressU); break;
    case 0x1ABF6B: stage0(gva::EngDriverSetTextureAddressV); break;
    // No cache word stands behind this state: the setter only answers 1 for a non-zero value and 0
    // for zero.
    case 0x1AC037: value(gva::EngDriverAcceptNonZero); break;
    case 0x1ABFBF: value(gva::EngDriverSetZTestEnable); break;
    case 0x1ABFFB: value(gva::EngDriverSetShadeMode); break;
    case 0x1ABFAB: value(gva::EngDriverSetZWriteEnable); break;
    case 0x1ABF81: stage0(gva::EngDriverSetTextureFilter); break;
    case 0x1ABFD3: value(gva::EngDriverSetSrcBlend); break;
    case 0x1ABFE7: value(gva::EngDriverSetDestBlend); break;
    case 0x1AC00F: value(gva::EngDriverSetVertexAlpha); break;
    case 0x1AC023: value(gva::EngDriverSetBorderColour); break;
    case 0x1ABEE0: value(gva::EngDriverSetFogEnable); break;
    case 0x1ABEF4: value(gva::EngDriverSetFogColour); break;
    case 0x1ABF08: value(gva::EngDriverSetFogType); break;
    // The second argument is the guest address of the density, so it must be readable; the f32
    // bits found there go to the setter.
    case 0x1ABF1C:
        call_cdecl(*this, gva::EngDriverSetFogDensity, self, {load32(stack_arg32(1))});
        break;  // by address
    case 0x1ABF32: cpu.eax = 0; break;
    case 0x1AC04B: value(gva::EngDriverAcceptZero); break;
    case 0x1AC05F: value(gva::EngDriverSetCullMode); break;
    case 0x1AC073: value(gva::EngDriverSetStencilEnable); break;
    case 0x1AC084: value(gva::EngDriverSetStencilFail); break;
    case 0x1AC095: value(gva::EngDriverSetStencilZFail); break;
    case 0x1AC0A6: value(gva::EngDriverSetStencilPass); break;
    case 0x1AC0B7: value(gva::EngDriverSetStencilFunction); break;
    case 0x1AC0C8: value(gva::EngDriverSetStencilRef); break;
    case 0x1AC0D9: value(gva::EngDriverSetStencilMask); break;
    case 0x1AC0EA: value(gva::EngDriverSetStencilWriteMask); break;
    // Leaves without ret(), so the stack still holds the caller's arguments for the code at entry.
    default: return jump_indirect(entry);
    }
    // eax still holds what the setter answered.
    ret();
}

// (state, out) -> 1 with *out = the state's value, or 0 with *out untouched.
GUEST_FUNCTION(EngDriverGetRenderState, 0x1AB73A) {
    const uint32_t index = stack_arg32(0) - 1;
    cpu.eax = 0;
    if (index >= kGetCount) return ret();
    const GuestVa out = stack_arg32(1);
    // Reads the cache, not the library, so the caller gets the engine's value: after the driver's
    // start values cull mode reads 2, although the library was given 0x900.
    auto word = [&](GuestVa va) {
        store32(out, load32(va));
        cpu.eax = 1;
    };
    switch (GuestVa entry = jump_table_entry(kGetCases, index)) {
    case 0x1AB823: word(kStageSurface); break;
    case 0x1AB7BB:  // one addressing mode for u and v, or none
        // With u = 1 and v = 3 no single mode is true, so eax stays 0 and out is not written.
        if (load32(kStageAddressU) == load32(kStageAddressV)) word(kStageAddressU);
        break;
    case 0x1AB7E5: word(kStageAddressU); break;
    case 0x1AB7F9: word(kStageAddressV); break;
    case 0x1AB8B9:
        store32(out, 1);
        cpu.eax = 1;
        break;
    // Switch states read back as 0 or 1: a z test set with 5 was cached as 1.
    case 0x1AB84C: word(kZTest); break;
    case 0x1AB884: word(kShadeMode); break;
    case 0x1AB837: word(kZWrite); break;
    case 0x1AB80E: word(kStageFilter); break;
    case 0x1AB861: word(kSrcBlend); break;
    case 0x1AB872: word(kDestBlend); break;
    // A 0 here does not prove that blending is off, since a texture with alpha keeps the library's
    // alpha states on.
    case 0x1AB896: word(kVertexAlpha); break;
    case 0x1AB8A7: word(kBorderColour); break;
    case 0x1AB761: word(kFogEnable); break;
    case 0x1AB78A: word(kFogColour); break;
    case 0x1AB776: word(kFogType); break;
    // Gives the f32 bits themselves, 0x3F800000 for 1.0, whereas set takes an address.
    case 0x1AB79F: word(kFogDensity); break;
    // Numbers within range that have no value to give: eax is still 0.
    case 0x1AB7B4:
    case 0x1AB8C9: break;
    case 0x1AB8CD: word(kCullMode); break;
    default: return jump_indirect(entry);
    }
    ret();
}
