#pragma once
// The menus and overlays of the first screens part, by their guest addresses, named once for
// the files that call them.
#include "host/core/translated.h"

// (): the 22 screen effect entries stopped and reset.
GUEST_EXTERN(ResetScreenEffectSlots, 0x0ADB17)
// (): the screen items' effects started.
GUEST_EXTERN(StartScreenItemEffects, 0x0ADB98)

// (number): a screen change requested with the half-second transition.
GUEST_EXTERN(RequestScreen, 0x0AF301)
// (number, -1 allowed): the pending words cleared, then as RequestScreen.
GUEST_EXTERN(ClearAndRequestScreen, 0x0AF2E5)

// ---- Loading progress bar and the match schedule ---------------------------------------------
// The bar in percent of its full length: () -> st(0) the fill; (percent) the fill set;
// (percent, frames) a growth by the share over the frames.
GUEST_EXTERN(GetProgressPercent, 0x0B041C)
GUEST_EXTERN(SetProgressPercent, 0x0B0433)
GUEST_EXTERN(SetProgressRamp, 0x0B047D)
// The schedule of competition mode 3.
GUEST_EXTERN(GetStageSize, 0x0ABEF8)
GUEST_EXTERN(FindNextScheduleEntry, 0x0ABE03)
GUEST_EXTERN(CopyScheduleOpponentName, 0x0ABE52)
GUEST_EXTERN(CopySchedulePlayerTeamName, 0x0ABEA5)
GUEST_EXTERN(ResetScheduleProgress, 0x0ABF65)
GUEST_EXTERN(StartSchedule, 0x0ABF83)
GUEST_EXTERN(BuildSchedule, 0x0AC443)
GUEST_EXTERN(AssignScheduleSetups, 0x0AC02C)
GUEST_EXTERN(ChooseEntrySetup, 0x0AC34D)
GUEST_EXTERN(UpdateStageStates, 0x0AC604)
GUEST_EXTERN(PrepareMatchMode3, 0x0AC710)
GUEST_EXTERN(FinishMatchMode3, 0x0AC958)
GUEST_EXTERN(ApplyScheduledMatchResult, 0x0AC9D9)

// ---- The extra-model module ------------------------------------------------------------------
// () -> the current / requested state; (state) -> state stored as requested / current.
GUEST_EXTERN(GetExtraModelState, 0x0ACC20)
GUEST_EXTERN(GetRequestedExtraModelState, 0x0ACC2A)
GUEST_EXTERN(RequestExtraModelState, 0x0ACC34)
GUEST_EXTERN(SetExtraModelState, 0x0ACE38)
// (id) -> 1 with the task created; (id) -> 1 loaded; (id) -> the entry or 0.
GUEST_EXTERN(StartExtraModelModule, 0x0ACC41)
GUEST_EXTERN(LoadExtraModel, 0x0ACCFC)
GUEST_EXTERN(FindExtraModelEntry, 0x0ACDE9)
// (group, entry, names, records) -> 1 with the cycle object made.
GUEST_EXTERN(BuildExtraModelObject, 0x0ACE45)
// Model walk callbacks: (model, out) -> 0.
GUEST_EXTERN(StoreFirstModel, 0x0A66A5)
GUEST_EXTERN(FindModelParamText, 0x0AD1D9)
// The fiber task (key 43), the render pass and the unload.
GUEST_EXTERN(ExtraModelTask, 0x0AD263)
GUEST_EXTERN(RenderExtraModelPass, 0x0AD7C5)
GUEST_EXTERN(ReleaseExtraModelModule, 0x0AD869)

// ---- Drawing the current screen ----------------------------------------------------------------
// (): the current screen drawn; (): the front-end light; (on): the attract screen's timed effect.
GUEST_EXTERN(DrawCurrentScreen, 0x0B04F5)
GUEST_EXTERN(SetScreenLight, 0x0B24C5)
GUEST_EXTERN(RunTimedScreenEffect, 0x0B23CB)
// The drawing routines the bodies call: the controller configuration, the custom-team choice and
// the team editor; the team selection's panels and the screen effect slots' step.
GUEST_EXTERN(DrawControllerConfigScreen, 0x0B2798)
GUEST_EXTERN(DrawCustomTeamChoiceScreen, 0x0B58F8)
GUEST_EXTERN(DrawTeamEditorScreen, 0x0B6454)
GUEST_EXTERN(DrawTeamSelection, 0x0B7D06)
GUEST_EXTERN(DrawTeamStatBars, 0x0B78E6)
GUEST_EXTERN(UpdateScreenEffectSlots, 0x0ADD23)

// ---- Screen requests, screen set-up and the screen effect slots -------------------------------
// (number): the screen set up at once, the pending words cleared first; (): screen 1 opened.
GUEST_EXTERN(OpenScreen, 0x0AF318)
GUEST_EXTERN(OpenFirstScreen, 0x0AEF0D)
// (number): the shared screen state reset, the number's body run (1..18) or the other screens'
// set-up asked, then the number made current.
GUEST_EXTERN(SetupScreen, 0x0AF32E)
// (slot, x, y): the slot's running effect placed at the screen point.
GUEST_EXTERN(StartScreenItemEffect, 0x0ADCCC)
// (): the front-end camera at rest.
GUEST_EXTERN(SetScreenCamera, 0x0AE969)
// Set-up routines the bodies call: the options screens' set-up choice, the team choice lists and
// the sides' team textures.
GUEST_EXTERN(SelectSetupForSettings, 0x0ADA0D)
GUEST_EXTERN(PrepareTeamChoiceLists, 0x0B0166)
GUEST_EXTERN(ApplySideTeamTextures, 0x0B4DA6)

// ---- Controller slots, the action-button tables and the controller-configuration screen --------
// The side word and the word after it of the four controller slots: (pad) -> word or -1,
// (pad, 0 or 1) stores it; (side) -> its first pad or -1; (mask), (side, mask) -> newly pressed.
GUEST_EXTERN(GetControllerSide, 0x0B8315)
GUEST_EXTERN(SetControllerSide, 0x0B833B)
GUEST_EXTERN(GetControllerSlotWord2, 0x0B836C)
GUEST_EXTERN(SetControllerSlotWord2, 0x0B8392)
GUEST_EXTERN(FindPadOfSide, 0x0B83C3)
GUEST_EXTERN(AnySidePadPressed, 0x0B840E)
GUEST_EXTERN(SidePadPressed, 0x0B8473)
// (row, column) -> button code; (row, column, code); (configuration, action) -> button;
// (configuration, action, button); (); (configuration); (configuration, action, step);
// (configuration, action, old button).
GUEST_EXTERN(GetButtonConfigCode, 0x0B25C5)
GUEST_EXTERN(SetButtonConfigEntry, 0x0B267A)
GUEST_EXTERN(GetActionButton, 0x0B25DA)
GUEST_EXTERN(SetActionButton, 0x0B25F2)
GUEST_EXTERN(ApplyActionButtons, 0x0B260D)
GUEST_EXTERN(ResetActionButtons, 0x0B269D)
GUEST_EXTERN(CycleActionButton, 0x0B26DA)
GUEST_EXTERN(ResolveActionButtonClash, 0x0B272E)

// ---- The custom-team choice and the team editor's set-up ---------------------------------------
// (): the screens' set-ups.
GUEST_EXTERN(SetupCustomTeamChoiceScreen, 0x0B4F00)
GUEST_EXTERN(SetupTeamEditorScreen, 0x0B531F)

// ---- Front-end pad input and press routing ---------------------------------------------------
// (): the pads' masks, history and direction counters cleared; (frames): the same, then polling
// held off for that many frames; () -> frames left; () one frame less.
GUEST_EXTERN(ResetPadInput, 0x0AECF2)
GUEST_EXTERN(LockPadInput, 0x0AED84)
GUEST_EXTERN(GetInputLock, 0x0AEEB0)
GUEST_EXTERN(TickInputLock, 0x0AEEBA)
// (): each pad's mask as the OR of its last four polls.
GUEST_EXTERN(PollScreenInput, 0x0AED96)
// (mask, changed, pad): raw input to the overlay, else the screen; (mask, pad): a press to the
// name entry, the current screen's handler, or the cursor list.
GUEST_EXTERN(RouteRawScreenInput, 0x0AEA0C)
GUEST_EXTERN(DispatchScreenPress, 0x0AEAEC)

// ---- Leaving the front end ---------------------------------------------------------------------
// (): an attract-mode match of random teams and set-up; (): what the front end built released.
GUEST_EXTERN(SetupDemoMatch, 0x0AEF1C)
GUEST_EXTERN(CloseFrontEnd, 0x0AF1D9)

// ---- The team editor's drawing and the save steps ----------------------------------------------
// () -> the five attribute values' sum; (record): the team save's step; (k): the profile
// storage step.
GUEST_EXTERN(SumAttributeValues, 0x0BF1F3)
GUEST_EXTERN(StepTeamSave, 0x0B781E)
GUEST_EXTERN(StepProfileStorage, 0x0B586D)

// ---- The team selection's panels --------------------------------------------------------------
// DrawTeamSelection and DrawTeamStatBars are named with the current screen's drawing above.
// (side, mode, x, y, count): count segments of the side's value bar from the offset.
GUEST_EXTERN(DrawStatBar, 0x0B7B59)

// ---- The front-end task's frame step and its music -------------------------------------------
// (): the storage variant's bookkeeping, then the current screen's frame; () -> the music's cue.
GUEST_EXTERN(StepScreenFrame, 0x0AEA63)
GUEST_EXTERN(PlayMenuMusic, 0x0AEED9)

// ---- The front end's 3-D scene -------------------------------------------------------------------
// (): the row of team objects built once, seven of them scene models in their teams' kits.
GUEST_EXTERN(LoadFrontEndScene, 0x0AE540)

// ---- The front end's textures and screen quads -------------------------------------------------
// () -> 1 with slots 1 and 2 merged and the quads bound, 0 on a failure; the quad loop's test and
// its step, on the running frame; (texture, data) -> texture moved into the current dictionary;
// () -> 1 with slot 4 loaded, the first screen opened either way.
GUEST_EXTERN(LoadFrontEnd, 0x0B49C2)
GUEST_EXTERN(LoadFrontEndQuadsEntry, 0x0B4BBE)
GUEST_EXTERN(LoadFrontEndQuadsNextEntry, 0x0B4BE9)
GUEST_EXTERN(MoveTextureToCurrentDict, 0x0B4CB3)
GUEST_EXTERN(LoadStartScreens, 0x0B4934)

// ---- Choice list 0, the set-up rows and the created teams' attributes (choice_helpers.cpp) -----
// (area or 0, list, k): a pad's choice list filled from a profile area and profile k's unlocks
// (choice_lists.cpp).
GUEST_EXTERN(BuildChoiceList, 0x0B02EF)
// () -> choice list 0's count, rebuilt; (i) -> entry i's id (0x8000 for a created team); (i) ->
// its name text.
GUEST_EXTERN(RefreshChoiceList, 0x0ABD40)
GUEST_EXTERN(GetChoiceListEntry, 0x0ABD8B)
GUEST_EXTERN(GetChoiceListEntryText, 0x0ABDE9)
// (row) -> the step to the next unlocked set-up row below or above, 0 when none; () -> the set-up
// id the option words choose.
GUEST_EXTERN(NextUnlockedSetupRow, 0x0AD930)
GUEST_EXTERN(PrevUnlockedSetupRow, 0x0AD981)
GUEST_EXTERN(GetOptionSetupId, 0x0AD9D2)
// (page, team) -> attribute k of a created team; () -> attribute k of the edited team.
GUEST_EXTERN(GetTeamAttribute0, 0x0B4CD9)
GUEST_EXTERN(GetEditedTeamAttribute0, 0x0B4CF7)
GUEST_EXTERN(GetTeamAttribute1, 0x0B4D01)
GUEST_EXTERN(GetEditedTeamAttribute1, 0x0B4D1F)
GUEST_EXTERN(GetTeamAttribute2, 0x0B4D29)
GUEST_EXTERN(GetEditedTeamAttribute2, 0x0B4D47)
GUEST_EXTERN(GetTeamAttribute3, 0x0B4D51)
GUEST_EXTERN(GetEditedTeamAttribute3, 0x0B4D6F)
GUEST_EXTERN(GetTeamAttribute4, 0x0B4D79)
GUEST_EXTERN(GetEditedTeamAttribute4, 0x0B4D97)

// ---- The front end's task ------------------------------------------------------------------------
// (): the task routine the flow starts with key 7; returns when the front end is left.
GUEST_EXTERN(FrontEndMenuTask, 0x0ADE22)
