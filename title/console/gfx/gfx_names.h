#pragma once
// Every routine of the console's graphics library (and of its utility library) that the title
// calls, by its guest address or by its slot in the library's synthetic block. Title code and
// tests include this header and call through gva::Name. Rows are only ever added: binding a
// synthetic slot to a real address changes its line here and the routine's declaration.
// Every routine removes its own arguments (stdcall) and answers in eax.
#include "host/core/translated.h"

// ---- Device and modes -------------------------------------------------------------------------
GUEST_EXTERN(GfxGetAdapterCount, 0x1F2250)  // (0) -> 1
GUEST_EXTERN(GfxGetAdapterModeCount, 0x1F2290)  // (0) -> number of display modes
GUEST_EXTERN(GfxEnumAdapterModes, 0x1F2330)  // (0, n, mode record of 20 bytes) -> 0
GUEST_EXTERN(GfxCreateDevice, 0x1F1E50)  // (0, 1, 0, flags, presentation record, out device) -> 0
GUEST_EXTERN(GfxResetDevice, 0x1ED2B0)  // (presentation record) -> 0
GUEST_EXTERN(GfxReleaseDevice, 0x1EC780)  // () -> references left

// ---- Targets and frame ------------------------------------------------------------------------
GUEST_EXTERN(GfxGetRenderTarget, 0x1EDF80)  // (out surface) -> 0; a reference added
GUEST_EXTERN(GfxGetDepthStencilSurface, 0x1EDFA0)  // (out surface or 0) -> 0, or not found
GUEST_EXTERN(GfxSetRenderTarget, 0x1ED360)  // (colour surface or 0 = keep, depth surface or 0) -> 0
GUEST_EXTERN(GfxSetViewport, 0x1EDFD0)  // (viewport: x, y, width, height, min z, max z) -> 0
GUEST_EXTERN(GfxClear, 0x1F27E0)  // (0, 0, flags, colour, depth float, stencil) -> 0
GUEST_EXTERN(GfxSwapBuffers, 0x1F3A60)  // (0) -> 0: presents the back buffer

// ---- Resources --------------------------------------------------------------------------------
GUEST_EXTERN(GfxCreateTexture, 0x1EC2B0)  // (w, h, levels or 0, usage, format, pool, out) -> 0
GUEST_EXTERN(GfxCreatePalette, 0x1EA360)  // (size code: 256 >> code entries, out) -> 0
GUEST_EXTERN(GfxCreateDepthStencilSurface, 0x1EC360)  // (w, h, format, multisample, out) -> 0
GUEST_EXTERN(GfxGetSurfaceLevel, 0x1F2BE0)  // (texture, level, out surface) -> 0
GUEST_EXTERN(GfxGetLevelCount, 0x1F2D90)  // (texture) -> levels
GUEST_EXTERN(GfxTextureLockRect, 0x1F2C30)  // (texture, level, out {pitch, bits}, 0, flags) -> 0
GUEST_EXTERN(GfxSurfaceLockRect, 0x1F1F30)  // (surface, out {pitch, bits}, 0, flags) -> 0
GUEST_EXTERN(GfxPaletteLock, 0x1EA180)  // (palette, out entries address, flags) -> 0
GUEST_EXTERN(GfxCreateVertexBuffer, 0x1EA280)  // (bytes, usage, format, pool, out) -> 0
GUEST_EXTERN(GfxVertexBufferLock, 0x1EA2E0)  // (buffer, offset, bytes or 0 = all, out address, flags) -> 0
GUEST_EXTERN(GfxResourceRelease, 0x1EBED0)  // (object) -> references left

// ---- Utility library --------------------------------------------------------------------------
GUEST_EXTERN(GfxMatrixMultiply, 0x2033F5)  // (out, first, second): out = first x second

// ---- States, transforms, lights, shaders, streams and draws ----------------------------------
GUEST_EXTERN(GfxSetTransform, 0x1EC400)  // (number, 16 floats)
GUEST_EXTERN(GfxSetVertexShader, 0x1EB260)  // (vertex format or shader handle)
GUEST_EXTERN(GfxSetPixelShader, 0x1F19D0)  // (pixel shader handle, 0 = fixed stages)
GUEST_EXTERN(GfxCreateVertexShader, 0x1EA940)  // (declaration, program or 0, out handle, usage) -> 0
GUEST_EXTERN(GfxDeleteVertexShader, 0x1EB150)  // (handle)
GUEST_EXTERN(GfxSetTexture, 0x1EE440)  // (stage, texture or 0)
GUEST_EXTERN(GfxSetPalette, 0x1EE600)  // (stage, palette)
GUEST_EXTERN(GfxSetLight, 0x1EE130)  // (index, 104-byte light)
GUEST_EXTERN(GfxLightEnable, 0x1EE310)  // (index, 1 or 0)
GUEST_EXTERN(GfxSetStreamSource, 0x1EAD30)  // (stream, vertex buffer, stride)
GUEST_EXTERN(GfxDrawVertices, 0x1F0C40)  // (type, count, vertices, stride)
GUEST_EXTERN(GfxDrawIndexedVertices, 0x1F0DA0)  // (type, index count, 16-bit indices, vertices, stride)
GUEST_EXTERN(GfxDrawIndexedStreams, 0x1F0F80)  // (type, index count, 16-bit indices)
GUEST_EXTERN(GfxPushSimpleState, 0x1EF310)  // method word in ecx, value in edx
GUEST_EXTERN(GfxSetTextureStageState22To27, 0x1EFEE0)  // (stage, state, value)
GUEST_EXTERN(GfxSetTextureStageState28, 0x1EFDC0)  // (stage, value)
GUEST_EXTERN(GfxSetTextureStageState29, 0x1EFF50)  // (stage, value)
GUEST_EXTERN(GfxSetTextureStageState30, 0x1EFF90)  // (stage, value)
GUEST_EXTERN(GfxSetRenderState118, 0x1EF2E0)  // (value), and so on for the complex states
GUEST_EXTERN(GfxSetRenderState119, 0x1EFD70)
GUEST_EXTERN(GfxSetRenderState120, 0x1EF8E0)
GUEST_EXTERN(GfxSetRenderState121, 0x1EFC50)
GUEST_EXTERN(GfxSetRenderState122, 0x1EFCA0)
GUEST_EXTERN(GfxSetRenderState123, 0x1EFD00)
GUEST_EXTERN(GfxSetRenderState124, 0x1EF9E0)
GUEST_EXTERN(GfxSetRenderState125, 0x1F0580)
GUEST_EXTERN(GfxSetRenderState126, 0x1F0610)
GUEST_EXTERN(GfxSetRenderState127, 0x1F06A0)
GUEST_EXTERN(GfxSetRenderState128, 0x1EF9A0)
GUEST_EXTERN(GfxSetRenderState129, 0x1EF930)
GUEST_EXTERN(GfxSetRenderState130, 0x1EFA20)
GUEST_EXTERN(GfxSetRenderState131, 0x1EFB70)
GUEST_EXTERN(GfxSetRenderState132, 0x1EFBF0)
GUEST_EXTERN(GfxSetRenderState133, 0x1EF860)
GUEST_EXTERN(GfxSetRenderState134, 0x1F0880)
GUEST_EXTERN(GfxSetRenderState135, 0x1F08E0)
GUEST_EXTERN(GfxSetRenderState136, 0x1EF280)
GUEST_EXTERN(GfxSetRenderState137, 0x1EF2B0)
GUEST_EXTERN(GfxSetRenderState138, 0x1EF8A0)
GUEST_EXTERN(GfxSetRenderState139, 0x1EFA80)
GUEST_EXTERN(GfxSetRenderState140, 0x1EFAF0)
GUEST_EXTERN(GfxSetRenderState141, 0x1F0710)
GUEST_EXTERN(GfxSetRenderState142, 0x1F0740)
GUEST_EXTERN(GfxSetRenderState143, 0x1F07B0)
GUEST_EXTERN(GfxSetRenderState144, 0x1F0820)
GUEST_EXTERN(GfxSetRenderState145, 0x1F0840)
GUEST_EXTERN(GfxSetRenderState146, 0x1F0860)

// ---- The library's synthetic block (0xFE100800..0xFE100FFC) -----------------------------------
GUEST_EXTERN(GfxSetPushBufferSize, 0xFE100800)  // (push-buffer bytes, kick-off bytes)
GUEST_EXTERN(GfxSetGammaRamp, 0xFE100804)  // (flags, 768 bytes: 256 red, 256 green, 256 blue)
GUEST_EXTERN(GfxGetBackBuffer, 0xFE100808)  // (index, 0, out surface) -> 0; index -1: the last presented frame
GUEST_EXTERN(GfxGetViewport, 0xFE10080C)  // (out viewport) -> 0
GUEST_EXTERN(GfxSurfaceGetDesc, 0xFE100810)  // (surface, out description) -> 0; see below
GUEST_EXTERN(GfxPaletteUnlock, 0xFE100814)  // (palette): nothing to do
GUEST_EXTERN(GfxTextureSetHeader, 0xFE100818)  // (w, h, levels, usage, format, pool, header, data, pitch)
GUEST_EXTERN(GfxSetRenderState, 0xFE10081C)  // (state, value): by the state's number
GUEST_EXTERN(GfxSetTextureStageState, 0xFE100820)  // (stage, state, value): by the state's number
GUEST_EXTERN(GfxSetMaterial, 0xFE100824)  // (material: diffuse, ambient, specular, emissive, power)
GUEST_EXTERN(GfxLoadVertexProgram, 0xFE100828)  // (program blob, slot) -> 0
GUEST_EXTERN(GfxSelectVertexProgram, 0xFE10082C)  // (shader handle, start slot) -> 0
GUEST_EXTERN(GfxSetShaderConstantMode, 0xFE100830)  // (mode): 0 gives constants 56-59 back to the library
GUEST_EXTERN(GfxSetVertexShaderConstant, 0xFE100834)  // (first register -96..95, data, count) -> 0
GUEST_EXTERN(GfxGetVertexShaderConstant, 0xFE100838)  // (first register, out, count) -> 0
GUEST_EXTERN(GfxDrawStreams, 0xFE10083C)  // (type, first vertex, primitive count)

// The surface description of GfxSurfaceGetDesc: +0 library format, +4 resource type (1 for a
// surface), +8 usage, +12 size in bytes, +16 multisample type (0x11: none), +20 width, +24 height.
inline constexpr uint32_t kGfxDescBytes = 28;

// ---- Library data the title writes itself -----------------------------------------------------
// Render states 83-117 and texture-stage states 0-21 are stored by the title itself in these
// arrays, which also ORs a group's bit into the dirty word; the library turns every dirty group
// into methods before the next draw.
namespace guest::gfx {
inline constexpr GuestVa kGfxDirtyFlags = 0x1FE528;
inline constexpr GuestVa kGfxTextureStageArray = 0x1FE530;  // [stage][32 states]
inline constexpr GuestVa kGfxRenderStateArray = 0x1FE730;   // [state], 0..117
inline constexpr GuestVa kGfxSimpleStateMethods = 0x231020;
inline constexpr GuestVa kGfxDeferredStateDirtyBits = 0x230E34;
inline constexpr GuestVa kGfxTextureStageDirtyBits = 0x230F28;

inline GuestVa stage_state_va(uint32_t stage, uint32_t state) { return kGfxTextureStageArray + 128 * stage + 4 * state; }
inline uint32_t stage_state(uint32_t stage, uint32_t state) { return load32(stage_state_va(stage, state)); }
inline uint32_t render_state(uint32_t state) { return load32(kGfxRenderStateArray + 4 * state); }

inline constexpr uint32_t kDirtyStages = 0x000F;
inline constexpr uint32_t kDirtyLights = 0x0100;
inline constexpr uint32_t kDirtyTransform = 0x0400;
inline constexpr uint32_t kDirtyCombiners = 0x0800;
inline constexpr uint32_t kDirtyCoordinates = 0x1000;  // the texture stages' matrices
inline constexpr uint32_t kDirtyTextureShader = 0x4000;
inline void mark_dirty(uint32_t bits) { store32(kGfxDirtyFlags, load32(kGfxDirtyFlags) | bits); }
}  // namespace guest::gfx
