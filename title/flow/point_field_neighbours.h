#pragma once
// The engine and render-pass routines the point field's drawing calls, named for its file and
// its tests only: other headers name some of the same routines, and one translation unit may
// see each name once.
#include "host/core/translated.h"

GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(SetRenderState14, 0x0E3511)
GUEST_EXTERN(SetupGetWord54, 0x14FAFA)
GUEST_EXTERN(EngViewTestSphere, 0x1AC9D3)
GUEST_EXTERN(EngMatrixTranslate, 0x1A5842)
GUEST_EXTERN(EngNodeGetWorldMatrix, 0x1AEE82)
GUEST_EXTERN(EngMatrixInvert, 0x1A519B)
