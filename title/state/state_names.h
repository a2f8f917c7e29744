#pragma once
// The title's state objects and small objects: the pad latch and its questions, name wrapping
// and debug prints, model-group loading, the title world, the angle, projection and pitch
// helpers, model mesh, material and vertex helpers with the texture-scroll slots, and the
// power-of-two limits, named once for their code, their callers and their tests. (The TGA image
// files are reached only through the engine's image-format list, so nothing names them here.)
#include "host/core/translated.h"

// The pad latch and the pad questions (pad_latch.cpp).
GUEST_EXTERN(LatchPadButtonMasks, 0x1609FB)
GUEST_EXTERN(AnyPadButtonDown, 0x160A33)      // (pad) -> 1 when any of controls 0-15 is down
GUEST_EXTERN(PadMaskPressed, 0x160A9F)        // (pad, mask) -> 1 for a press the latch has not seen
GUEST_EXTERN(AnyPadStateMask, 0x160AE8)       // (mask) -> 1 when a pad's state-2 mask meets it
GUEST_EXTERN(AnyPadState, 0x160B3E)           // () -> 1 when a pad shows state 2 on any control

// Name wrapping and the debug prints (text_wrap.cpp). BuildNamePath wraps through the engine's
// string functions; AllocWrappedString and AllocWrappedStringEng make a block of the right size.
GUEST_EXTERN(DebugPrintMuted, 0x161204)       // (flag, format, ...): formats when flag is 0, prints nothing
GUEST_EXTERN(DebugPrintfCounted, 0x16123B)    // (format, ...) -> printf's count
GUEST_EXTERN(AllocWrappedString, 0x1612B7)    // (name) -> new text or 0
GUEST_EXTERN(WrapString, 0x161328)            // (destination, name)
GUEST_EXTERN(FreeWrappedString, 0x16136B)     // (text or 0)
GUEST_EXTERN(GetEmptyText, 0x161382)
GUEST_EXTERN(AllocWrappedStringEng, 0x16138C)  // (name) -> new text or 0
GUEST_EXTERN(BuildNamePath, 0x161400)         // (destination, name)
GUEST_EXTERN(FreeWrappedStringEng, 0x161446)  // (text or 0)

// Model-group loading (stream_object.cpp).
GUEST_EXTERN(LoadStreamObject, 0x16145D)      // (stream kind, data) -> model group or 0

// The title world (title_world.cpp).
GUEST_EXTERN(GetTitleWorld, 0x1629B0)         // -> the world or 0
GUEST_EXTERN(GetTitleWorldPart68, 0x1629BA)   // -> world + 68, or 0 without a world
GUEST_EXTERN(CreateTitleWorld, 0x1629E0)      // (size x, y, z) -> the world or 0
GUEST_EXTERN(DestroyTitleWorld, 0x162A57)
GUEST_EXTERN(DestroyWorldModelGroup, 0x162A93)  // (group, data) -> group: the destruction's walk callback

// The angle, projection and pitch helpers (view_projection.cpp).
GUEST_EXTERN(ShiftNegativeAngle, 0x1609B5)    // (angle) -> angle on the x87 stack
GUEST_EXTERN(Vec3SignedAngle, 0x160B93)       // (from, to) -> the turn about y, 0 up to a full turn
GUEST_EXTERN(ViewProjectPoint, 0x160CC7)      // (view, point, out) -> 1 behind the view
GUEST_EXTERN(ViewProjectPointCopy, 0x160DAE)  // as above, through local copies
GUEST_EXTERN(ProjectPointToView, 0x160EAD)    // as ViewProjectPoint, in the surface's pixels
GUEST_EXTERN(ViewProjectPointPixelsCopy, 0x160FD1)  // as above, through local copies
GUEST_EXTERN(ClampToPitch, 0x16112C)          // (out, x, y, z)

// Model mesh and material adjustments (model_adjust.cpp).
GUEST_EXTERN(ModelRebuildMeshes, 0x161561)    // (model) -> model
GUEST_EXTERN(ModelClearGeometryFlags, 0x1615DB)  // (model, mask)
GUEST_EXTERN(ModelSetGeometryFlags, 0x16160D)    // (model, mask)
GUEST_EXTERN(ModelSetMaterialColour, 0x16163B)   // (model, colour address)
GUEST_EXTERN(ModelSetMaterialAlpha, 0x16168D)    // (model, alpha)
GUEST_EXTERN(ModelScaleMaterialAlpha, 0x1616F4)  // (model, factor)

// Vertex colours and the texture-scroll slots (model_vertices.cpp).
GUEST_EXTERN(SetModelVertexAlpha, 0x1617AB)   // (model, alpha)
GUEST_EXTERN(TintModelVertexColours, 0x1617F9)  // (model)
GUEST_EXTERN(StartUvScroll, 0x161CD2)         // (model, mode, slot)
GUEST_EXTERN(UpdateUvScroll, 0x161A90)        // (model, slot)
GUEST_EXTERN(ReleaseUvScrolls, 0x161ED0)

// Power-of-two limits (power_of_two.cpp).
GUEST_EXTERN(RoundUpToPowerOfTwo, 0x1619AE)   // (n) -> 0 or a power of two up to 1024
GUEST_EXTERN(RoundDownToPowerOfTwo, 0x161A1B)
