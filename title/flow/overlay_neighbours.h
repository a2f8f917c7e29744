#pragma once
// The neighbouring routines that the frame's overlays (set-up marker, ground area, screen fade,
// goal-net ripple) call, named for those files and their tests only: other headers name some of
// the same routines, and one translation unit may see each name once.
#include "host/core/translated.h"

// State object B: the replay.
GUEST_EXTERN(StateBGetMode, 0x132796)
GUEST_EXTERN(StateBGetReplayFrame, 0x132851)
GUEST_EXTERN(StateBGetRecordFrame, 0x132865)

// Later entries of the engine's shared state dispatch (states and texture-stage states by number).
GUEST_EXTERN(SetGfxRenderState, 0x13633F)
GUEST_EXTERN(SetGfxTextureStageState, 0x136602)

// Engine drawing, geometry and vectors.
GUEST_EXTERN(EngSetRenderState, 0x1AFA66)
GUEST_EXTERN(EngGetRenderState, 0x1AFAB4)
GUEST_EXTERN(EngDraw2DIndexedPrimitive, 0x1AFB24)
GUEST_EXTERN(EngGetNearScreenZ, 0x1AFA50)
GUEST_EXTERN(EngGetFarScreenZ, 0x1AFA5B)
GUEST_EXTERN(EngSurfaceDestroy, 0x1AF4BB)
GUEST_EXTERN(EngMatrixRotate, 0x1A5093)
GUEST_EXTERN(EngTransformPoints, 0x1B014B)
GUEST_EXTERN(EngVec3Normalize, 0x1AFE34)
GUEST_EXTERN(EngVec2Length, 0x1AFFD5)
GUEST_EXTERN(EngVec2Normalize, 0x1B0050)
GUEST_EXTERN(EngGeometryLock, 0x17F204)
GUEST_EXTERN(EngGeometryUnlock, 0x17F249)

// Flow words, cameras, set-ups, render lists and textures.
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(GetGameFlags, 0x098050)
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)
GUEST_EXTERN(GetCameraPointA, 0x0982F6)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(SetupGetWord50, 0x14FA5B)
GUEST_EXTERN(SetupGetEntry, 0x14FB1F)
GUEST_EXTERN(SlotObjectFindChild, 0x15B702)
GUEST_EXTERN(ProjectPointToView, 0x160EAD)
GUEST_EXTERN(GetRenderListModel, 0x150B31)

// Geometric tests and scalar math.
GUEST_EXTERN(PointInTriangle, 0x02C57A)
GUEST_EXTERN(AbsF, 0x068A54)
