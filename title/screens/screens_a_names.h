#pragma once
// The front-end screens dispatched by screen number, by their guest addresses, named once for the
// files that call them.
#include "host/core/translated.h"

// ---- Screen dispatch, screen items and the dialog box ----------------------------------------
// The five top dispatchers: (screen number, event arguments) -> nonzero when handled.
GUEST_EXTERN(DispatchScreenSetup, 0x0F4520)
GUEST_EXTERN(DispatchScreenDraw, 0x0F45EB)
GUEST_EXTERN(DispatchScreenButton, 0x0F4669)
GUEST_EXTERN(DispatchScreenPadState, 0x0F4741)
GUEST_EXTERN(DispatchScreenFrame, 0x0F4819)
// The handlers of screens 20, 38 and 39 the dispatchers call directly.
GUEST_EXTERN(ResultChoiceSetup, 0x0F6847)
GUEST_EXTERN(ResultChoiceDraw, 0x0F68A3)
GUEST_EXTERN(ResultChoiceFrame, 0x0F69AA)
GUEST_EXTERN(ProfileMenuSetupA, 0x0F4897)
GUEST_EXTERN(ProfileMenuSetupB, 0x0F48EC)
GUEST_EXTERN(ProfileMenuButton, 0x0F4961)
GUEST_EXTERN(ProfileMenuFrame, 0x0F4A60)
GUEST_EXTERN(SaveSelectSetup, 0x0F4FF3)
GUEST_EXTERN(SaveSelectDraw, 0x0F50D6)
GUEST_EXTERN(SaveSelectButton, 0x0F5D92)
GUEST_EXTERN(SaveSelectPadState, 0x0F6362)
GUEST_EXTERN(SaveSelectFrame, 0x0F639D)
// The three screen groups, each (screen number, event arguments) -> 0 for a number not its own.
GUEST_EXTERN(DispatchModeOneGroupSetup, 0x0F8160)
GUEST_EXTERN(DispatchModeOneGroupDraw, 0x0F821A)
GUEST_EXTERN(DispatchModeOneGroupButton, 0x0F82A5)
GUEST_EXTERN(DispatchModeOneGroupPadState, 0x0F8382)
GUEST_EXTERN(DispatchModeOneGroupFrame, 0x0F845C)
GUEST_EXTERN(DispatchCupGroupSetup, 0x0FAB20)
GUEST_EXTERN(DispatchCupGroupDraw, 0x0FAB7A)
GUEST_EXTERN(DispatchCupGroupButton, 0x0FABB8)
GUEST_EXTERN(DispatchCupGroupPadState, 0x0FAC3E)
GUEST_EXTERN(DispatchCupGroupFrame, 0x0FACA9)
GUEST_EXTERN(DispatchModeThreeGroupSetup, 0x0F6E30)
GUEST_EXTERN(DispatchModeThreeGroupDraw, 0x0F6E8A)
GUEST_EXTERN(DispatchModeThreeGroupButton, 0x0F6EC8)
GUEST_EXTERN(DispatchModeThreeGroupPadState, 0x0F6F27)
GUEST_EXTERN(DispatchModeThreeGroupFrame, 0x0F6F76)
// The screen items of the current tables, by key (cdecl, eax untouched where nothing is answered).
// (key, key table or 0 for the current screen's) -> item index or -1.
GUEST_EXTERN(FindScreenItem, 0x0F215B)
GUEST_EXTERN(GetScreenItem, 0x0F21B3)
GUEST_EXTERN(CopyScreenItemPosition, 0x0F21E3)
GUEST_EXTERN(SetScreenItemAlign, 0x0F2251)
GUEST_EXTERN(SetScreenItemRangeShown, 0x0F22B4)
GUEST_EXTERN(SetScreenItemShown, 0x0F2389)
GUEST_EXTERN(DrawScreenItemColoured, 0x0F23F2)
GUEST_EXTERN(DrawScreenItem, 0x0F24B7)
GUEST_EXTERN(DrawScreenItemAt, 0x0F24F3)
GUEST_EXTERN(DrawScreenItemColouredIfShown, 0x0F25A7)
GUEST_EXTERN(DrawScreenItemIfShown, 0x0F2686)
GUEST_EXTERN(DrawScreenItemAtIfShown, 0x0F26D8)
GUEST_EXTERN(MoveScreenItemRangeX, 0x0F27A6)
GUEST_EXTERN(MoveScreenItemRangeY, 0x0F283F)
GUEST_EXTERN(SetScreenItemRangeFlags, 0x0F28D8)
// (): the screen framework's two pending words cleared; -> 1.
GUEST_EXTERN(ScreenClearPending, 0x0F296F)
GUEST_EXTERN(InitScreenItemEffects, 0x0F1ED0)
GUEST_EXTERN(ResetSceneModelsAndCamera, 0x0F1F77)
GUEST_EXTERN(ShowSceneModelAt, 0x0F2045)
GUEST_EXTERN(DrawScreenScene, 0x0F206E)
GUEST_EXTERN(ApplyTeamToSceneModel, 0x0F20C5)
// The dialog box: opener (title, body, value, flags, count, edit, edit max, edit width) -> 1, the
// by-id form (title id, body id, ...), the frame () -> 1 when a box was drawn, the input side.
GUEST_EXTERN(OpenScreenDialog, 0x0F298D)
GUEST_EXTERN(OpenScreenDialogById, 0x0F2ACA)
GUEST_EXTERN(RunScreenFrame, 0x0F2B64)
GUEST_EXTERN(FindDialogItem, 0x0F39AD)
GUEST_EXTERN(SetDialogTextScale, 0x0F3A01)
GUEST_EXTERN(DrawDialogTitleText, 0x0F3A0E)
GUEST_EXTERN(DrawDialogBodyText, 0x0F3A81)
GUEST_EXTERN(DrawDialogChooserText, 0x0F3B39)
GUEST_EXTERN(DrawDialogRow0Text, 0x0F3BAC)
GUEST_EXTERN(DrawDialogNoteText, 0x0F3C35)
GUEST_EXTERN(DrawDialogRow1Text, 0x0F3CA8)
GUEST_EXTERN(DrawDialogTitleTextById, 0x0F3D31)
GUEST_EXTERN(DrawDialogBodyTextById, 0x0F3D51)
GUEST_EXTERN(DrawDialogChooserTextById, 0x0F3D71)
GUEST_EXTERN(DrawDialogRow0TextById, 0x0F3D91)
GUEST_EXTERN(DrawDialogNoteTextById, 0x0F3DB1)
GUEST_EXTERN(DrawDialogRow1TextById, 0x0F3DD1)
// (code, pad) -> 1 while a box exists; (held, changed, pad) -> 1 while a box exists.
GUEST_EXTERN(NameEntryHandleInput, 0x0F3DF1)
GUEST_EXTERN(DialogPadState, 0x0F4487)

// ---- Save profiles and the storage queries of the save screens -------------------------------
// (unit 0..8) -> 1 when the unit is usable, listed and its last listing did not fail; the same
// without the listing; (unit, index) -> 1 when that save can be used.
GUEST_EXTERN(IsStorageUnitListed, 0x0F4F6E)
GUEST_EXTERN(IsStorageUnitReady, 0x0F4FB8)
GUEST_EXTERN(IsSaveReadable, 0x0F5986)
// (start, step) -> the next usable save of the save select screen's unit, or start.
GUEST_EXTERN(StepToReadableSave, 0x0F5CD3)
// () -> the selected save's content lines; (line, text out, category out, index out).
GUEST_EXTERN(CountSaveContentLines, 0x0F582E)
GUEST_EXTERN(DescribeSaveContentLine, 0x0F4B70)
// (k) -> 1 when save profile k holds a save; the unlock flag of profile 0 tested and set.
GUEST_EXTERN(IsProfileInUse, 0x0FEE90)
GUEST_EXTERN(TestProfileUnlockFlag, 0x0FEEC8)
GUEST_EXTERN(SetProfileUnlockFlag, 0x0FEEDB)
// (v) -> 1 when v is locked for profile 0 (list A); (v, k) the same of list B for profile k;
// (v) added to profile 0's list A or B.
GUEST_EXTERN(ProfileListALacks, 0x0FEEED)
GUEST_EXTERN(ProfileListLacks, 0x0FEF81)
GUEST_EXTERN(ProfileListAAdd, 0x0FEFD4)
GUEST_EXTERN(ProfileListBAdd, 0x0FF023)
// (k): the profile's defaults with the console's language.
GUEST_EXTERN(ResetSaveProfile, 0x0FF072)
GUEST_EXTERN(SetProfileLanguage, 0x0FF1F0)
// (): profile 0's settings and competition records into the live data.
GUEST_EXTERN(ApplyProfileSettings, 0x0FF29A)
GUEST_EXTERN(ApplyProfilePart3, 0x0FF2B6)
GUEST_EXTERN(ApplyProfilePart1, 0x0FF2D3)
GUEST_EXTERN(ApplyProfilePart2, 0x0FF2F0)
// (k, slots, side) profile k to its controller port; (k, slots, copy) slots into profile k.
GUEST_EXTERN(ApplyProfileToControllerSlot, 0x0FF30D)
GUEST_EXTERN(StoreProfileSlots, 0x0FF3B3)
// (k, side): the live copies and the port; the same after a reset of profile k.
GUEST_EXTERN(ApplyProfile, 0x0FF487)
GUEST_EXTERN(ResetProfileAndPage, 0x0FF4C0)
// (): the four profiles reset at start-up.
GUEST_EXTERN(InitSaveProfiles, 0x0FF50B)
// (minutes out, seconds out): the live match length.
GUEST_EXTERN(GetMatchLength, 0x0FF545)
// (unit, name) -> 1 when the unit holds a usable save of that name, letter case aside.
GUEST_EXTERN(UnitHasSaveNamed, 0x0FF571)
// The starters of the storage dialogs: -> 1 when the screen variant was selected.
GUEST_EXTERN(StartCreateSaveDialog, 0x0FF5F2)
GUEST_EXTERN(StartLoadSaveDialog, 0x0FF679)
GUEST_EXTERN(StartSaveModeOneDialog, 0x0FF726)
GUEST_EXTERN(StartSaveModeTwoDialog, 0x0FF760)
GUEST_EXTERN(StartSaveModeThreeDialog, 0x0FF79A)
GUEST_EXTERN(StartSaveSettingsDialog, 0x0FF7D4)
GUEST_EXTERN(StartSaveAllDialog, 0x0FF818)

// ---- Storage dialogs as screen variants ------------------------------------------------------
// (): the step function of ScreenVariantKind run once.
GUEST_EXTERN(BuildScreenVariant, 0x0FF852)
// (): the step functions of kinds 1, 2, 5, 6, 7, 8 and 9, one step value per call.
GUEST_EXTERN(StepCreateSaveDialog, 0x0FF8CE)
GUEST_EXTERN(StepLoadSaveDialog, 0x1009CA)
GUEST_EXTERN(StepSaveSettingsDialog, 0x1021A2)
GUEST_EXTERN(StepSaveModeOneDialog, 0x101413)
GUEST_EXTERN(StepSaveModeTwoDialog, 0x101898)
GUEST_EXTERN(StepSaveModeThreeDialog, 0x101D1D)
GUEST_EXTERN(StepSaveAllDialog, 0x102753)
// (): the failure boxes of the dialogs, by the dialog's unit.
GUEST_EXTERN(ShowCreateSaveFailure, 0x10084B)
GUEST_EXTERN(ShowPrepareUnitFailure, 0x10090E)
GUEST_EXTERN(ShowLoadFailure, 0x101304)
GUEST_EXTERN(ShowSaveModeOneFailure, 0x1017D5)
GUEST_EXTERN(ShowSaveModeTwoFailure, 0x101C5A)
GUEST_EXTERN(ShowSaveModeThreeFailure, 0x1020DF)
GUEST_EXTERN(ShowSaveSettingsFailure, 0x102690)
GUEST_EXTERN(ShowSaveAllFailure, 0x102DDF)
// Screen 38's entry locks of set-up forms A and B.
GUEST_EXTERN(ProfileMenuLockEntriesA, 0x0F48B3)
GUEST_EXTERN(ProfileMenuLockEntriesB, 0x0F490D)
// (): screen 39's content list kept in view, its scroll thumb and arrows.
GUEST_EXTERN(UpdateSaveContentScroll, 0x0F59E0)

// ---- Competition mode 3: screens 34 (hub), 35 (team choice), 36 (stage chart), 37 -----------
// () -> 1: screen 37, the next match set up and side selection requested.
GUEST_EXTERN(ModeThreeMatchStartSetup, 0x0F6FA7)
// Screen 34: set-up () -> 1, locks, the information box, draw () -> 1, the stage panel (show),
// button (code, pad) -> 0, frame () -> 1 while a storage dialog runs.
GUEST_EXTERN(ModeThreeMenuSetup, 0x0F6FCC)
GUEST_EXTERN(ModeThreeMenuLockEntries, 0x0F714A)
GUEST_EXTERN(ShowModeThreeInfo, 0x0F71BA)
GUEST_EXTERN(ModeThreeMenuDraw, 0x0F723B)
GUEST_EXTERN(DrawModeThreePanel, 0x0F725E)
GUEST_EXTERN(ModeThreeMenuButton, 0x0F7627)
GUEST_EXTERN(ModeThreeMenuFrame, 0x0F7690)
// Screen 35's handlers and screen 36's.
GUEST_EXTERN(TeamChoiceSetup, 0x0F77F7)
GUEST_EXTERN(TeamChoiceDraw, 0x0F7916)
GUEST_EXTERN(TeamChoiceButton, 0x0F7C75)
GUEST_EXTERN(TeamChoicePadState, 0x0F7DE7)
GUEST_EXTERN(ResetChoiceArrows, 0x0F78C0)
GUEST_EXTERN(SelectTeamChoice, 0x0F78E9)

// ---- Competition mode 1: the hub (21), team choice, list menus and the four list screens ------
// The two cursor-list menus' set-ups and the pass-through screen's () -> 1.
GUEST_EXTERN(ModeOneMatchStartSetup, 0x0F847B)
GUEST_EXTERN(ModeOneListMenuASetup, 0x0F8E77)
GUEST_EXTERN(ModeOneListMenuBSetup, 0x0F8E8E)
// The hub: set-up () -> 1, button (code, pad) -> 0, frame () -> 1 while a storage dialog runs.
GUEST_EXTERN(ModeOneMenuSetup, 0x0F849B)
GUEST_EXTERN(ModeOneMenuButton, 0x0F86B4)
GUEST_EXTERN(ModeOneMenuFrame, 0x0F871D)
GUEST_EXTERN(ModeOneMenuLockEntries, 0x0F85C3)
GUEST_EXTERN(ShowModeOneInfo, 0x0F8633)
// The team choice's handlers.
GUEST_EXTERN(ModeOneTeamChoiceSetup, 0x0F8884)
GUEST_EXTERN(ModeOneTeamChoiceDraw, 0x0F89A3)
GUEST_EXTERN(ModeOneTeamChoiceButton, 0x0F8CDA)
GUEST_EXTERN(ModeOneTeamChoicePadState, 0x0F8E4B)
GUEST_EXTERN(SelectModeOneTeamChoice, 0x0F8976)
// The four list screens' handlers: set-up, draw, button, pad state.
GUEST_EXTERN(SquadStatsSetup, 0x0F8EA5)
GUEST_EXTERN(SquadStatsDraw, 0x0F8FFB)
GUEST_EXTERN(SquadStatsButton, 0x0F940D)
GUEST_EXTERN(SquadStatsPadState, 0x0F95C2)
GUEST_EXTERN(GroupTableSetup, 0x0F95E9)
GUEST_EXTERN(GroupTableDraw, 0x0F96F7)
GUEST_EXTERN(GroupTableButton, 0x0F99CD)
GUEST_EXTERN(GroupTablePadState, 0x0F9AEF)
// (group, buffer) the group's title; (group, position, six column buffers) a table row.
GUEST_EXTERN(FormatGroupTitle, 0x0F98E6)
GUEST_EXTERN(FormatGroupTableRow, 0x0F990E)
// (unused): the squad page at its first row with ten rows; (slot, member, six column buffers) a
// squad row.
GUEST_EXTERN(ResetSquadStatsPage, 0x0F8FE2)
GUEST_EXTERN(FormatSquadStatsRow, 0x0F9243)
// (stage) the stage's row count; (stage, buffer) its title; (stage, row, four column buffers) a
// fixture row. (slot) the team's match count; (slot, row, four column buffers) a fixture row.
GUEST_EXTERN(SetStageMatchCount, 0x0F9BF6)
GUEST_EXTERN(FormatStageTitle, 0x0F9E7F)
GUEST_EXTERN(FormatStageMatchRow, 0x0F9F55)
GUEST_EXTERN(CountTeamMatches, 0x0FA472)
GUEST_EXTERN(FormatTeamMatchRow, 0x0FA740)
GUEST_EXTERN(StageFixturesSetup, 0x0F9B16)
GUEST_EXTERN(StageFixturesDraw, 0x0F9C67)
GUEST_EXTERN(StageFixturesButton, 0x0FA220)
GUEST_EXTERN(StageFixturesPadState, 0x0FA36B)
GUEST_EXTERN(TeamFixturesSetup, 0x0FA392)
GUEST_EXTERN(TeamFixturesDraw, 0x0FA4D3)
GUEST_EXTERN(TeamFixturesButton, 0x0FA9B0)
GUEST_EXTERN(TeamFixturesPadState, 0x0FAAED)
// (): the arrow markers of the team choice and of the four list screens back at rest.
GUEST_EXTERN(ResetModeOneChoiceArrows, 0x0F894D)
GUEST_EXTERN(ResetSquadStatsArrows, 0x0F8FB9)
GUEST_EXTERN(ResetGroupTableArrows, 0x0F96C9)
GUEST_EXTERN(ResetStageFixturesArrows, 0x0FA342)
GUEST_EXTERN(ResetTeamFixturesArrows, 0x0FAAC4)
// (slot, buffer): a group slot's team name copied; the second copy the team fixtures use.
GUEST_EXTERN(CopyGroupSlotName, 0x0F9225)
GUEST_EXTERN(CopyGroupSlotNameB, 0x0FA722)
GUEST_EXTERN(StageChartSetup, 0x0F7E13)
GUEST_EXTERN(StageChartDraw, 0x0F7E57)
GUEST_EXTERN(StageChartButton, 0x0F8112)

// ---- The knockout cup's screens (28 hub, 29 entries, 30 bracket, 31 side selection) ----------
// Screen 28: () -> 1, () locks, () shows the winner box, (code, pad) -> 0, () -> 1 while a
// storage dialog runs.
GUEST_EXTERN(ModeTwoMenuSetup, 0x0FAD03)
GUEST_EXTERN(ModeTwoMenuLockEntries, 0x0FAE2B)
GUEST_EXTERN(ShowModeTwoInfo, 0x0FAE92)
GUEST_EXTERN(ModeTwoMenuButton, 0x0FAF4C)
GUEST_EXTERN(ModeTwoMenuFrame, 0x0FB089)
// Screen 29: handlers answering 1, the row drawer and the cup's creation.
GUEST_EXTERN(ModeTwoEntriesSetup, 0x0FC10C)
GUEST_EXTERN(ModeTwoEntriesDraw, 0x0FC2DF)
GUEST_EXTERN(DrawModeTwoEntryRows, 0x0FC5BC)
GUEST_EXTERN(ModeTwoEntriesButton, 0x0FCC1E)
GUEST_EXTERN(StartModeTwoCompetition, 0x0FD11E)
GUEST_EXTERN(ModeTwoEntriesPadState, 0x0FD16C)
GUEST_EXTERN(ModeTwoEntriesFrame, 0x0FD1BE)
// Screen 30's handlers (the group answers 1 after each) and screen 31's.
GUEST_EXTERN(CupBracketSetup, 0x0FB219)
GUEST_EXTERN(CupBracketDraw, 0x0FB6F2)
GUEST_EXTERN(CupBracketButton, 0x0FBD5A)
GUEST_EXTERN(CupBracketPadState, 0x0FBEA4)
GUEST_EXTERN(CupBracketFrame, 0x0FC04F)
// (round) -> the round; (): the scroll marker at rest; (): the rest from the page and offset.
GUEST_EXTERN(SelectBracketRound, 0x0FB670)
GUEST_EXTERN(ResetBracketScrollMarker, 0x0FB6C9)
GUEST_EXTERN(UpdateBracketScrollRest, 0x0FC015)
// Screen 31, the side selection before a match: handlers answering 1.
GUEST_EXTERN(SideSelectSetup, 0x0FD533)
GUEST_EXTERN(SideSelectDraw, 0x0FD663)
GUEST_EXTERN(SideSelectButton, 0x0FDA6B)
GUEST_EXTERN(SideSelectFrame, 0x0FDD95)

// Screen 20's chooser (re)opened, the information box after a result and the save question.
GUEST_EXTERN(OpenResultChooser, 0x0F6865)
GUEST_EXTERN(AskSaveCompetition, 0x0F6BAB)
GUEST_EXTERN(ShowResultInfo, 0x0F6CE9)
