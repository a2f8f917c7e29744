#pragma once
// The match scene's routines by their guest addresses (title/screens), named once for the files
// that call them, and the neighbours without a family of their own yet that the scene calls.
#include "host/core/translated.h"
#include "title/effects/effect_trigger_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/match/state/state_names.h"
#include "title/setup/setup_names.h"
#include "title/state/state_names.h"

// The set-up table (setup_table.cpp).
GUEST_EXTERN(IsValidSetupId, 0x14FA03)
GUEST_EXTERN(SetupGetWord50, 0x14FA5B)
GUEST_EXTERN(SetupGetWord54, 0x14FAFA)
GUEST_EXTERN(SetupGetEntry, 0x14FB1F)

// Building and tearing down a set-up's scene (scene_setup.cpp).
GUEST_EXTERN(LoadSetupRenderModels, 0x150B9E)
GUEST_EXTERN(SetupSceneLight, 0x15108B)
GUEST_EXTERN(PlaceSceneRoot, 0x152004)
GUEST_EXTERN(LoadSceneBackdrop, 0x15206A)
GUEST_EXTERN(FindBackdropModelsCallback, 0x152239)
GUEST_EXTERN(SetMaterialTextureCallback, 0x15231D)
GUEST_EXTERN(PlaceBackdropNode, 0x15233E)
GUEST_EXTERN(ReleaseSetupRenderModels, 0x1548F1)
GUEST_EXTERN(RestoreJumboSurfaces, 0x154C57)
GUEST_EXTERN(FreePanelQuads, 0x154CE4)

// The scene bounds, the unit mapping and the big screens (scene_bounds.cpp).
GUEST_EXTERN(GetSceneBounds, 0x14F6B0)
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)
GUEST_EXTERN(UpdateSceneBounds, 0x14F7A3)
GUEST_EXTERN(ClearSceneBounds, 0x14F988)
GUEST_EXTERN(FindSceneBoundsModel, 0x14F9A6)
GUEST_EXTERN(ScreenTextureCount, 0x14FBE3)
GUEST_EXTERN(ScreenTextureSetSurface, 0x14FBF4)
GUEST_EXTERN(JumboScreenDetach, 0x14FCA1)

// The set-up callbacks and the render-list lookup (scene_callbacks.cpp).
GUEST_EXTERN(GetRenderListModel, 0x150B31)
GUEST_EXTERN(MarkNamedTextureSurface, 0x150B5A)
GUEST_EXTERN(ClearModelGeometryFlag20, 0x151177)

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

// The scrolling panels and the per-frame scene animation (scene_panels.cpp).
GUEST_EXTERN(PairTrianglesIntoQuads, 0x15341C)
GUEST_EXTERN(CreatePanelQuad, 0x1536B0)
GUEST_EXTERN(AppendPanelQuad, 0x153791)
GUEST_EXTERN(IsTrianglePaired, 0x1537DD)
GUEST_EXTERN(BuildPanelBatch, 0x1523C3)
GUEST_EXTERN(PanelBandEnd, 0x15382A)
GUEST_EXTERN(PanelBandStart, 0x15386E)
GUEST_EXTERN(UpdateSceneAnimation, 0x1538A7)
GUEST_EXTERN(WrapPanelImage, 0x153B8D)
GUEST_EXTERN(SetPanelQuadImage, 0x153BAD)

// The big screens' materials and their texture-coordinate fit, with the fit's resume entries
// (scene_jumbo.cpp).
GUEST_EXTERN(JumboNameIndex, 0x150A6A)
GUEST_EXTERN(ScanModelForJumbo, 0x150F7C)
GUEST_EXTERN(RegisterJumboMaterial, 0x150FAB)
GUEST_EXTERN(FitJumboTexCoords, 0x14FD21)
GUEST_EXTERN(FitJumboBoundsStep, 0x14FF26)
GUEST_EXTERN(FitJumboMinVFromEdx, 0x150007)
GUEST_EXTERN(FitJumboMinVJoin, 0x15000D)
GUEST_EXTERN(FitJumboMinVFromEax, 0x150012)
GUEST_EXTERN(FitJumboRemapStep, 0x150374)
GUEST_EXTERN(FitJumboRemapBody, 0x150385)
