#pragma once
// The private copies of the library-state dispatch that the driver's source files call: each
// file reaches its own copy (render states by the library's number, and texture-stage states).
// One host routine serves every copy; these names reach it by each copy's entry.
#include "host/core/translated.h"

// The render-state cache, texture binding and shader setters.
GUEST_EXTERN(EngApplyLibRenderState, 0x1AB373)
GUEST_EXTERN(EngApplyLibTextureStageState, 0x1AB636)
// The immediate 2D drawing entries.
GUEST_EXTERN(EngApplyLibRenderState2D, 0x1C1F52)
GUEST_EXTERN(EngApplyLibTextureStageState2D, 0x1C2215)
// The surface drawing.
GUEST_EXTERN(EngApplyLibRenderStateSurface, 0x1C3365)
GUEST_EXTERN(EngApplyLibTextureStageStateSurface, 0x1C3628)
// The view update.
GUEST_EXTERN(EngApplyLibTextureStageStateView, 0x1A931F)
