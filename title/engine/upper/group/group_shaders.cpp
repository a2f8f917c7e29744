// The machinery around every group draw: the four vertex shaders of the group passes, the save
// and restore of the vertex-shader constants the group draw overwrites, the fixed states of the
// shadow passes, and the begin and end callbacks of the render modes that put them in force.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/group/group_names.h"

// The group code's own copies of the library's state dispatch.
GUEST_EXTERN(EngGroupGfxSetRenderState, 0x17414E)         // (state, value)
GUEST_EXTERN(EngGroupGfxSetTextureStageState, 0x174411)   // (stage, type, value)

namespace guest::group {
int32_t constant_save_slot(int32_t reg) { return 96 - reg; }

namespace {
using namespace eng_group;

// Shaders A (lit, at most one texture set), B (lit, two sets), C (shadow pass), D (node shadow):
// the handle's static, the program and the declaration in the title image.
struct Shader {
    GuestVa handle, program, declaration;
};
constexpr Shader kShaders[4] = {
    {0x3BA7F4, 0x2FCE00, 0x2FD3EC},
    {0x3BA7F8, 0x2FD1C8, 0x2FD408},
    {0x3BA80C, 0x2FD028, 0x2FD3EC},
    {0x3F2E60, 0x2FD150, 0x2FD3EC},
};
constexpr GuestVa kShaderA = 0x3BA7F4, kShaderC = 0x3BA80C, kShaderD = 0x3F2E60;

// Saved constants: 16-byte slots; registers -96..-39 from slot 0, -36..-1 from slot 132 (the
// slot 96 - register gives for -36; the area ends before the shader handles at 0x3BA7F4).
// Registers -38 and -37 stay the draw's.
constexpr GuestVa kConstantSave = 0x3B9A30;
constexpr int32_t kFirstBlock = -96, kSecondBlock = -36;
constexpr uint32_t kFirstCount = 58, kSecondCount = 36;

// Saved states of the shadow passes.
constexpr GuestVa kSaved7 = 0x3B9A00, kSaved8 = 0x3B99FC, kSaved62 = 0x3B99EC, kSaved63 = 0x3B9A04,
                  kSaved60 = 0x3B99F8, kSaved59 = 0x3B99E8;

// The first block from slot 0, the second from the slot its first register names.
constexpr GuestVa kFirstSave = kConstantSave;
GuestVa second_save() { return kConstantSave + 16 * static_cast<uint32_t>(constant_save_slot(kSecondBlock)); }

void set_pass_states(Routine& rt, GuestVa self) {
    call_cdecl(rt, gva::EngDriverSetTexture, self, {0});
    call_cdecl(rt, gva::EngGetRenderState, self, {7, kSaved7});
    call_cdecl(rt, gva::EngSetRenderState, self, {7, 1});
    call_cdecl(rt, gva::EngGetRenderState, self, {8, kSaved8});
    call_cdecl(rt, gva::EngSetRenderState, self, {8, 0});
    call_cdecl(rt, gva::EngSetRenderState, self, {21, 1});
    call_cdecl(rt, gva::EngSetRenderState, self, {24, 3});
    call_cdecl(rt, gva::EngSetRenderState, self, {25, 6});
    for (auto [state, saved] : {std::pair{62u, kSaved62}, {63u, kSaved63}, {60u, kSaved60}, {59u, kSaved59}})
        call_cdecl(rt, gva::GfxGetRenderState, self, {state, saved});
    for (auto [state, value] : {std::pair{59u, 1u}, {60u, 0u}, {62u, 0x302u}, {63u, 0x303u}})
        call_cdecl(rt, gva::EngGroupGfxSetRenderState, self, {state, value});
    for (auto [type, value] : {std::pair{12u, 2u}, {14u, 3u}, {16u, 2u}, {18u, 3u}})
        call_cdecl(rt, gva::EngGroupGfxSetTextureStageState, self, {0, type, value});
}

// Engine states 24 and 25, the stage states and the texture are left as the set made them;
// state 21 goes to 0.
uint32_t restore_pass_states(Routine& rt, GuestVa self) {
    for (auto [state, saved] : {std::pair{59u, kSaved59}, {62u, kSaved62}, {63u, kSaved63}, {60u, kSaved60}})
        call_cdecl(rt, gva::EngGroupGfxSetRenderState, self, {state, load32(saved)});
    call_cdecl(rt, gva::EngSetRenderState, self, {7, load32(kSaved7)});
    call_cdecl(rt, gva::EngSetRenderState, self, {8, load32(kSaved8)});
    return call_cdecl(rt, gva::EngSetRenderState, self, {21, 0});
}

void save_constants(Routine& rt, GuestVa self) { rt.call(gva::EngGroupSaveShaderConstants, self); }
void restore_constants(Routine& rt, GuestVa self) { rt.call(gva::EngGroupRestoreShaderConstants, self); }
void vertex_shader(Routine& rt, GuestVa handle_static, GuestVa self) { call_cdecl(rt, gva::EngDriverSetVertexShader, self, {load32(handle_static)}); }
void no_pixel_shader(Routine& rt, GuestVa self) { call_cdecl(rt, gva::EngDriverSetPixelShader, self, {0}); }
}  // namespace

// 0 when the four shaders were created, else the first failing creation's result (shaders
// created before it stay).
uint32_t create_shaders(Routine& rt, GuestVa self) {
    for (const Shader& s : kShaders) {
        const uint32_t result = call_stdcall(rt, gva::GfxCreateVertexShader, self, {s.declaration, s.program, s.handle, 0});
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace guest::group

// (): the last close releases the four shaders, in order.
GUEST_FUNCTION(EngGroupCloseShaders, 0xFE12420C) {
    for (const group::Shader& s : group::kShaders)
        call_stdcall(*this, gva::GfxDeleteVertexShader, gva::EngGroupCloseShaders, {load32(s.handle)});
    ret();
}

// (): the library hands every constant to the programs; the group draw's registers are kept.
GUEST_FUNCTION(EngGroupSaveShaderConstants, 0xFE124234) {
    using namespace group;
    constexpr GuestVa self = gva::EngGroupSaveShaderConstants;
    call_stdcall(*this, gva::GfxSetShaderConstantMode, self, {1});
    call_stdcall(*this, gva::GfxGetVertexShaderConstant, self, {static_cast<uint32_t>(kFirstBlock), kFirstSave, kFirstCount});
    call_stdcall(*this, gva::GfxGetVertexShaderConstant, self, {static_cast<uint32_t>(kSecondBlock), second_save(), kSecondCount});
    ret();
}

GUEST_FUNCTION(EngGroupRestoreShaderConstants, 0xFE124238) {
    using namespace group;
    constexpr GuestVa self = gva::EngGroupRestoreShaderConstants;
    call_stdcall(*this, gva::GfxSetVertexShaderConstant, self, {static_cast<uint32_t>(kFirstBlock), kFirstSave, kFirstCount});
    call_stdcall(*this, gva::GfxSetVertexShaderConstant, self, {static_cast<uint32_t>(kSecondBlock), second_save(), kSecondCount});
    call_stdcall(*this, gva::GfxSetShaderConstantMode, self, {0});
    ret();
}

GUEST_FUNCTION(EngGroupLitModeBegin, 0xFE12423C) {
    constexpr GuestVa self = gva::EngGroupLitModeBegin;
    group::save_constants(*this, self);
    group::vertex_shader(*this, group::kShaderA, self);
    group::no_pixel_shader(*this, self);
    call(gva::EngGroupResetStages, self);
    ret();
}
GUEST_FUNCTION(EngGroupLitModeEnd, 0xFE124240) {
    constexpr GuestVa self = gva::EngGroupLitModeEnd;
    group::restore_constants(*this, self);
    group::no_pixel_shader(*this, self);
    call(gva::EngGroupEffectFinish, self);
    ret();
}
GUEST_FUNCTION(EngGroupLitShadowModeBegin, 0xFE124244) {
    group::save_constants(*this, gva::EngGroupLitShadowModeBegin);
    group::no_pixel_shader(*this, gva::EngGroupLitShadowModeBegin);
    ret();
}
GUEST_FUNCTION(EngGroupLitShadowModeEnd, 0xFE124248) {
    group::restore_constants(*this, gva::EngGroupLitShadowModeEnd);
    ret();
}
GUEST_FUNCTION(EngGroupShadowModeBegin, 0xFE12424C) {
    constexpr GuestVa self = gva::EngGroupShadowModeBegin;
    group::set_pass_states(*this, self);
    group::vertex_shader(*this, group::kShaderC, self);
    group::no_pixel_shader(*this, self);
    group::save_constants(*this, self);
    ret();
}
GUEST_FUNCTION(EngGroupShadowModeEnd, 0xFE124250) {
    group::restore_constants(*this, gva::EngGroupShadowModeEnd);
    group::restore_pass_states(*this, gva::EngGroupShadowModeEnd);
    ret();
}
GUEST_FUNCTION(EngGroupNodeShadowModeBegin, 0xFE124254) {
    constexpr GuestVa self = gva::EngGroupNodeShadowModeBegin;
    group::set_pass_states(*this, self);
    group::vertex_shader(*this, group::kShaderD, self);
    group::no_pixel_shader(*this, self);
    group::save_constants(*this, self);
    ret();
}
GUEST_FUNCTION(EngGroupNodeShadowModeEnd, 0xFE124258) {
    group::restore_pass_states(*this, gva::EngGroupNodeShadowModeEnd);
    group::restore_constants(*this, gva::EngGroupNodeShadowModeEnd);
    ret();
}
