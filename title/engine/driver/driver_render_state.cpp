// The engine's render-state set and get by engine state number (1 to 28): each number reaches
// its setter, or its word of the state cache, through the title's jump tables.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

constexpr GuestVa kSetCases = 0x1AC109, kGetCases = 0x1AB8E5;
constexpr uint32_t kSetCount = 28, kGetCount = 20;

enum class Pass { Value, ValueStage0, FloatAt, Refuse };
struct SetCase {
    GuestVa body;
    GuestVa setter;
    Pass pass;
};
// The set entry's case bodies, by state 1 to 28 as the title's table gives them.
constexpr SetCase kSetBodies[] = {
    {0x1ABF97, gva::EngDriverSetSurface, Pass::Value},
    {0x1ABF3F, gva::EngDriverSetTextureAddress, Pass::ValueStage0},
    {0x1ABF55, gva::EngDriverSetTextureAddressU, Pass::ValueStage0},
    {0x1ABF6B, gva::EngDriverSetTextureAddressV, Pass::ValueStage0},
    {0x1AC037, gva::EngDriverAcceptNonZero, Pass::Value},
    {0x1ABFBF, gva::EngDriverSetZTestEnable, Pass::Value},
    {0x1ABFFB, gva::EngDriverSetShadeMode, Pass::Value},
    {0x1ABFAB, gva::EngDriverSetZWriteEnable, Pass::Value},
    {0x1ABF81, gva::EngDriverSetTextureFilter, Pass::ValueStage0},
    {0x1ABFD3, gva::EngDriverSetSrcBlend, Pass::Value},
    {0x1ABFE7, gva::EngDriverSetDestBlend, Pass::Value},
    {0x1AC00F, gva::EngDriverSetVertexAlpha, Pass::Value},
    {0x1AC023, gva::EngDriverSetBorderColour, Pass::Value},
    {0x1ABEE0, gva::EngDriverSetFogEnable, Pass::Value},
    {0x1ABEF4, gva::EngDriverSetFogColour, Pass::Value},
    {0x1ABF08, gva::EngDriverSetFogType, Pass::Value},
    {0x1ABF1C, gva::EngDriverSetFogDensity, Pass::FloatAt},
    {0x1ABF32, 0, Pass::Refuse},
    {0x1AC04B, gva::EngDriverAcceptZero, Pass::Value},
    {0x1AC05F, gva::EngDriverSetCullMode, Pass::Value},
    {0x1AC073, gva::EngDriverSetStencilEnable, Pass::Value},
    {0x1AC084, gva::EngDriverSetStencilFail, Pass::Value},
    {0x1AC095, gva::EngDriverSetStencilZFail, Pass::Value},
    {0x1AC0A6, gva::EngDriverSetStencilPass, Pass::Value},
    {0x1AC0B7, gva::EngDriverSetStencilFunction, Pass::Value},
    {0x1AC0C8, gva::EngDriverSetStencilRef, Pass::Value},
    {0x1AC0D9, gva::EngDriverSetStencilMask, Pass::Value},
    {0x1AC0EA, gva::EngDriverSetStencilWriteMask, Pass::Value},
};

// The get entry's case bodies that read one cache word, by state as the title's table gives
// them; 0x1AB7BB (u and v addressing alike), 0x1AB8B9 (the constant 1) and the refusing bodies
// are written out below.
struct GetCase {
    GuestVa body;
    GuestVa word;
};
constexpr GetCase kGetWords[] = {
    {0x1AB823, kStageSurface}, {0x1AB7E5, kStageAddressU}, {0x1AB7F9, kStageAddressV}, {0x1AB84C, kZTest},
    {0x1AB884, kShadeMode},    {0x1AB837, kZWrite},        {0x1AB80E, kStageFilter},   {0x1AB861, kSrcBlend},
    {0x1AB872, kDestBlend},    {0x1AB896, kVertexAlpha},   {0x1AB8A7, kBorderColour},  {0x1AB761, kFogEnable},
    {0x1AB78A, kFogColour},    {0x1AB776, kFogType},       {0x1AB79F, kFogDensity},    {0x1AB8CD, kCullMode},
};
}  // namespace
}  // namespace guest

// (state, value) -> the setter's result, 0 for a state the driver does not serve.
GUEST_FUNCTION(EngDriverSetRenderState, 0x1ABEB7) {
    constexpr GuestVa self = gva::EngDriverSetRenderState;
    const uint32_t index = stack_arg32(0) - 1;
    cpu.eax = 0;
    if (index >= kSetCount) return ret();
    const GuestVa entry = jump_table_entry(kSetCases, index);
    for (const SetCase& c : kSetBodies) {
        if (c.body != entry) continue;
        switch (c.pass) {
        case Pass::Value: call_cdecl(c.setter, self, {stack_arg32(1)}); break;
        case Pass::ValueStage0: call_cdecl(c.setter, self, {stack_arg32(1), 0}); break;
        case Pass::FloatAt: call_cdecl(c.setter, self, {load32(stack_arg32(1))}); break;
        case Pass::Refuse: cpu.eax = 0; break;
        }
        return ret();
    }
    jump_indirect(entry);
}

// (state, out) -> 1 with *out = the state's value, or 0 with *out untouched.
GUEST_FUNCTION(EngDriverGetRenderState, 0x1AB73A) {
    const uint32_t index = stack_arg32(0) - 1;
    cpu.eax = 0;
    if (index >= kGetCount) return ret();
    const GuestVa entry = jump_table_entry(kGetCases, index);
    const GuestVa out = stack_arg32(1);
    switch (entry) {
    case 0x1AB7BB:  // one addressing mode for u and v, or none
        if (load32(kStageAddressU) == load32(kStageAddressV)) {
            store32(out, load32(kStageAddressU));
            cpu.eax = 1;
        }
        return ret();
    case 0x1AB8B9:
        store32(out, 1);
        cpu.eax = 1;
        return ret();
    case 0x1AB7B4:
    case 0x1AB8C9:
        return ret();
    default:
        for (const GetCase& c : kGetWords) {
            if (c.body != entry) continue;
            store32(out, load32(c.word));
            cpu.eax = 1;
            return ret();
        }
        jump_indirect(entry);
    }
}
