#pragma once
// The menus and overlays of the second screens part, by their guest addresses, named once for
// the files that call them.
#include "host/core/translated.h"

// The profile caption and the cursor-list drawer.
GUEST_EXTERN(DrawCursorList, 0x0C2854)
GUEST_EXTERN(DrawProfileCaption, 0x0C26E7)
GUEST_EXTERN(DrawProfileCaptionDefault, 0x0C283D)

// Cursor lists and their press handler, the offset nudge and the two-way question.
GUEST_EXTERN(NudgeScreenOffset, 0x0BC75A)
GUEST_EXTERN(OpenCameraViewList, 0x0BC1D4)
GUEST_EXTERN(OpenConfirmList, 0x0BC1F0)
GUEST_EXTERN(PulsePadRumble, 0x0BC0B5)
GUEST_EXTERN(SetCursorList, 0x0BC0D4)
GUEST_EXTERN(UpdateCursorListScreen, 0x0C0471)
GUEST_EXTERN(UpdateTwoWayChoice, 0x0BC7D9)

// Option values and the match options' hand-over.
GUEST_EXTERN(ApplyMatchOptions, 0x0C2BFA)
GUEST_EXTERN(ApplyScreenMatchOptions, 0x0C2B71)
GUEST_EXTERN(LoadOptionValues, 0x0C2DA5)
GUEST_EXTERN(StepOptionValue, 0x0C2C93)
GUEST_EXTERN(StoreOptionValues, 0x0C2D0C)

// The match-options screen's input.
GUEST_EXTERN(UpdateMatchOptionsScreen, 0x0BD462)

// Side selection, the profile steps of each pad and the storage units' step.
GUEST_EXTERN(FinishSideSelection, 0x0BD354)
GUEST_EXTERN(StepStorageUnit, 0x0BE89A)
GUEST_EXTERN(StepStorageUnitFromTest, 0x0BE8CE)
GUEST_EXTERN(StepStorageUnitFromWrap, 0x0BE8FF)
GUEST_EXTERN(UpdateProfileStep, 0x0BCB65)
GUEST_EXTERN(UpdateSideSelectScreen, 0x0BC889)

// Team selection and its row effects and markers.
GUEST_EXTERN(SetSideStageItemsShown, 0x0BD765)
GUEST_EXTERN(ShowSideRowEffects, 0x0BE764)
GUEST_EXTERN(StopSideRowEffect, 0x0BE83D)
GUEST_EXTERN(UpdateTeamSelectScreen, 0x0BD899)

// (slot): the backdrop effect (id 112, period 0) in the screen effect slot.
GUEST_EXTERN(ArmScreenEffectEntry, 0x0C2E5E)
