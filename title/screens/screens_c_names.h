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

// The pause menu's highlight bar, the controller-lost and side-join panels and the small screen
// helpers (pause_panels.cpp).
GUEST_EXTERN(ShiftPauseHighlight, 0x0C19D2)
GUEST_EXTERN(DrawControllerLostPanel, 0x0C1867)
GUEST_EXTERN(DrawSideJoinPanel, 0x0C0E4E)
GUEST_EXTERN(ArmScreenEffectEntry, 0x0C2E5E)
GUEST_EXTERN(UpperCaseLetter, 0x0C2E90)
GUEST_EXTERN(InstallPresetCursorList, 0x0C304A)
GUEST_EXTERN(DrawPauseMenu, 0x0C1A84)
GUEST_EXTERN(OpenSideJoinPanel, 0x0C1839)
GUEST_EXTERN(ClosePauseMenuChoice3, 0x0C1825)
GUEST_EXTERN(PauseMenuHandleInput, 0x0C10BA)
GUEST_EXTERN(PauseMenuHandleInputNextPad, 0x0C17E4)
GUEST_EXTERN(PauseMenuHandleInputCountPad, 0x0C1804)
// The in-match menus' opening and closing, which no family builds yet.
GUEST_EXTERN(OpenInGameMenu, 0x0C0C1B)
GUEST_EXTERN(CloseInGameMenu, 0x0C090A)
GUEST_EXTERN(CloseInGameMenuForSituation, 0x0C07D4)

// The team editor's input, its helpers and the team values from the squad.
GUEST_EXTERN(ComputeCustomTeamValues, 0x0BF053)
GUEST_EXTERN(NextFreePlayerNumber, 0x0C02CC)
GUEST_EXTERN(StepTeamAttribute, 0x0C0367)
GUEST_EXTERN(TeamAttributeAddr0, 0x0C043F)
GUEST_EXTERN(TeamAttributeAddr1, 0x0C0449)
GUEST_EXTERN(TeamAttributeAddr2, 0x0C0453)
GUEST_EXTERN(TeamAttributeAddr3, 0x0C045D)
GUEST_EXTERN(TeamAttributeAddr4, 0x0C0467)
GUEST_EXTERN(UpdateTeamEditorScreen, 0x0BF231)

// The controller configuration's input and the custom-team choice.
GUEST_EXTERN(CountCustomTeams, 0x0BE936)
GUEST_EXTERN(UpdateControllerConfigScreen, 0x0BC220)
GUEST_EXTERN(UpdateCustomTeamChoiceScreen, 0x0BE98D)

// The in-game menu's state, the in-match pad watch, the after-match menu and its entries.
GUEST_EXTERN(LeaveToScreenSix, 0x0C0786)
GUEST_EXTERN(OpenInGameConfirmList, 0x0C085F)
GUEST_EXTERN(OpenPostMatchScreen, 0x0C0A5C)
GUEST_EXTERN(ReapplyMatchChoices, 0x0C0962)
GUEST_EXTERN(ReapplyMatchChoicesIfFlagged, 0x0C0878)
GUEST_EXTERN(ResetInGameMenuState, 0x0C0CE6)
GUEST_EXTERN(WatchMatchPads, 0x0C0CFF)

// The attempt tally, the timed slots, the player caption and the side effect
// (match_overlay_slots.cpp).
GUEST_EXTERN(ClearShootoutBoard, 0x0C2EC0)
GUEST_EXTERN(MarkShootoutKick, 0x0C2F11)
GUEST_EXTERN(ShowTimedSlot, 0x0C2F8A)
GUEST_EXTERN(ShowPlayerCaption, 0x0C36E4)
GUEST_EXTERN(StartSideEffect, 0x0C371E)

// The in-match overlay's tables, shared textures and item indexes (match_overlay_load.cpp).
GUEST_EXTERN(SetMatchScreenTables, 0x0C41D2)
GUEST_EXTERN(BindMatchOverlayTextures, 0x0C41FF)
GUEST_EXTERN(BindMatchOverlayItems, 0x0C3A69)
GUEST_EXTERN(LoadMatchScreenGraphics, 0x0C378F)

// The match caption panel (match_caption.cpp).
GUEST_EXTERN(DrawMatchCaptionPanel, 0x0C4854)

// The pool quads in pairs from quad 4: (n, which) hidden or shown (which 2 the base quad, 1 the
// second, else both); (x, y, angle, n) placed and the second turned. (id) the effect stopped when
// it runs; () the side meter panel's effects 113 to 120 stopped (quad_pairs.cpp).
GUEST_EXTERN(HideQuadPair, 0x0C4341)
GUEST_EXTERN(ShowQuadPair, 0x0C439C)
GUEST_EXTERN(PlaceQuadPair, 0x0C4475)
GUEST_EXTERN(StopEffectById, 0x0C444C)
GUEST_EXTERN(StopOverlayEffects, 0x0C43F7)

// The screen layer's frame entry (match_screen.cpp).
GUEST_EXTERN(DrawMatchScreen, 0x0C44EC)

// The in-match overlay's blinking banner (match_banner.cpp).
GUEST_EXTERN(DrawBlinkingBanner, 0x0C47AE)

// The statistics panel (match_stats_panel.cpp).
GUEST_EXTERN(DrawMatchStatsPanel, 0x0C306D)
GUEST_EXTERN(DrawSideStatsColumn, 0x0C316A)
