#pragma once
// The driver's state entries that other driver files (and the engine's render code) call
// directly: the state setters, the engine render-state set and get, the texture-stage binding
// and the vertex format and pixel shader setters. All guest cdecl.
#include "host/core/translated.h"

// One argument each -> 1 (the two accept routines -> whether the value is possible).
GUEST_EXTERN(EngDriverSetStencilEnable, 0x1ABD3F)
GUEST_EXTERN(EngDriverSetStencilFail, 0x1ABD6B)
GUEST_EXTERN(EngDriverSetStencilZFail, 0x1ABD9D)
GUEST_EXTERN(EngDriverSetStencilPass, 0x1ABDCF)
GUEST_EXTERN(EngDriverSetStencilFunction, 0x1ABE01)
GUEST_EXTERN(EngDriverSetStencilRef, 0x1ABE33)
GUEST_EXTERN(EngDriverSetStencilMask, 0x1ABE5F)
GUEST_EXTERN(EngDriverSetStencilWriteMask, 0x1ABE8B)
GUEST_EXTERN(EngDriverSetFogEnable, 0x1AC179)
GUEST_EXTERN(EngDriverSetFogColour, 0x1AC1C9)
GUEST_EXTERN(EngDriverSetFogType, 0x1AC1F5)
GUEST_EXTERN(EngDriverSetFogDensity, 0x1AC26B)
GUEST_EXTERN(EngDriverSetZWriteEnable, 0x1AC4A8)
GUEST_EXTERN(EngDriverSetZTestEnable, 0x1AC4F8)
GUEST_EXTERN(EngDriverSetSrcBlend, 0x1AC54E)
GUEST_EXTERN(EngDriverSetDestBlend, 0x1AC580)
GUEST_EXTERN(EngDriverSetShadeMode, 0x1AC5B2)
GUEST_EXTERN(EngDriverSetVertexAlpha, 0x1AC5E4)
GUEST_EXTERN(EngDriverSetBorderColour, 0x1AC655)
GUEST_EXTERN(EngDriverAcceptNonZero, 0x1AC684)
GUEST_EXTERN(EngDriverAcceptZero, 0x1AC698)
GUEST_EXTERN(EngDriverSetCullMode, 0x1AC6AC)

// (state, value) -> the setter's result; (state, out) -> 1 with *out, or 0.
GUEST_EXTERN(EngDriverSetRenderState, 0x1ABEB7)
GUEST_EXTERN(EngDriverGetRenderState, 0x1AB73A)

// Texture stages: (texture or 0[, stage]), (surface or 0[, stage]), (mode, stage).
GUEST_EXTERN(EngDriverSetTexture, 0x1ABCF9)
GUEST_EXTERN(EngDriverSetStageTexture, 0x1AB935)
GUEST_EXTERN(EngDriverSetStageSurface, 0x1ABB3F)
GUEST_EXTERN(EngDriverSetSurface, 0x1ABD0C)
GUEST_EXTERN(EngDriverUnbindSurface, 0x1ABD24)
GUEST_EXTERN(EngDriverSetTextureAddress, 0x1AC2A3)
GUEST_EXTERN(EngDriverSetTextureAddressU, 0x1AC33C)
GUEST_EXTERN(EngDriverSetTextureAddressV, 0x1AC391)
GUEST_EXTERN(EngDriverSetTextureFilter, 0x1AC3E6)

// Vertex format or shader, pixel shader.
GUEST_EXTERN(EngDriverSetVertexShader, 0x1AC6E1)
GUEST_EXTERN(EngDriverGetVertexShader, 0x1AC746)
GUEST_EXTERN(EngDriverSetPixelShader, 0x1AC750)
GUEST_EXTERN(EngDriverGetPixelShader, 0x1AC771)

GUEST_EXTERN(EngGfxSetRenderState, 0x070A5D)   // (state, value)
GUEST_EXTERN(EngSetClearStencil, 0x1A94CA)
GUEST_EXTERN(GfxGetRenderState, 0x17413A)      // (state, out) -> out
