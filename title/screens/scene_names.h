#pragma once
// The match scene's routines by their guest addresses (title/screens), named once for the files
// that call them, and the neighbours without a family of their own yet that the scene calls.
#include "host/core/translated.h"

// The set-up table (setup_table.cpp).
GUEST_EXTERN(IsValidSetupId, 0x14FA03)
GUEST_EXTERN(SetupGetWord50, 0x14FA5B)
GUEST_EXTERN(SetupGetWord54, 0x14FAFA)
GUEST_EXTERN(SetupGetEntry, 0x14FB1F)

// The render lists and the frame's passes over them (render_lists.cpp, render_passes.cpp).
GUEST_EXTERN(BuildRenderLists, 0x1511AE)
GUEST_EXTERN(CountCallback, 0x151A57)
GUEST_EXTERN(ClassifyModelCallback, 0x151A75)
GUEST_EXTERN(ModelKindFromUserData, 0x151AE5)
GUEST_EXTERN(ClassifyModelName, 0x151B79)
GUEST_EXTERN(SetListExtents, 0x151EA5)
GUEST_EXTERN(ModelExtent, 0x151F22)
GUEST_EXTERN(RenderListsPassA, 0x153C14)
GUEST_EXTERN(RenderListsPassB, 0x153E60)
GUEST_EXTERN(RenderListsPassC, 0x154119)
GUEST_EXTERN(RenderListsPassD, 0x1547DE)
GUEST_EXTERN(RenderCaptureListsPass, 0x154DB5)

// Scene neighbours no family builds yet.
GUEST_EXTERN(GeometryIsTranslucent, 0x08B1DA)
GUEST_EXTERN(ClearSortedDrawList, 0x08B222)
GUEST_EXTERN(AddToSortedDrawList, 0x08B23B)
GUEST_EXTERN(DrawSortedDrawList, 0x08B3D6)
GUEST_EXTERN(PlaceSceneModelsAtTrianglePairs, 0x0A6A09)
GUEST_EXTERN(FindSceneBoundsModel, 0x14F9A6)
GUEST_EXTERN(SetModelVertexAlpha, 0x1617AB)
GUEST_EXTERN(UpdateUvScroll, 0x161A90)
GUEST_EXTERN(StartUvScroll, 0x161CD2)
