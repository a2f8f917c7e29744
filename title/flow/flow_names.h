#pragma once
// The guest routines of the title-flow family and the neighbouring routines it calls, named
// once for the family's code and its tests; tests put fakes at these addresses.
#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/camera/camera_names.h"
#include "title/effects/effects_names.h"  // the effect table, its step and the task fibers' start
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/match/state/state_names.h"
#include "title/setup/capture_names.h"  // the top-down capture and its texture
#include "title/setup/setup_names.h"
#include "title/state/state_names.h"
#include "title/text/match_helpers_names.h"
#include "title/text/text_font.h"

// This family's own routines (each defined in this folder at these and further addresses).
GUEST_EXTERN(DebugAssertExit, 0x06F0F0)
GUEST_EXTERN(DebugAssert, 0x06F13D)
GUEST_EXTERN(DebugPrintf, 0x06F183)
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(SqrtF, 0x0710A0)
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(TaskFiberEntry, 0x0714A0)
GUEST_EXTERN(InitTaskScheduler, 0x0714D6)
GUEST_EXTERN(CreateTaskFiber, 0x07150A)
GUEST_EXTERN(NewTaskLink, 0x0715CC)
GUEST_EXTERN(TaskLinkPushFront, 0x07160F)
GUEST_EXTERN(TaskNodePushFront, 0x071651)
GUEST_EXTERN(TaskYield, 0x071694)
GUEST_EXTERN(MarkTaskFinished, 0x07170F)
GUEST_EXTERN(DeleteTaskFiber, 0x071729)
GUEST_EXTERN(PauseTaskFiber, 0x071781)
GUEST_EXTERN(ResumeTaskFiber, 0x0717E1)
GUEST_EXTERN(StepTaskFiber, 0x071847)
GUEST_EXTERN(SwitchToSchedulerFiber, 0x0718E3)
GUEST_EXTERN(FreeTaskFiber, 0x0718FA)
GUEST_EXTERN(TaskLinkUnlink, 0x07193B)
GUEST_EXTERN(FreeTaskLink, 0x071986)
GUEST_EXTERN(TaskNodeUnlink, 0x07199D)
GUEST_EXTERN(FreeTaskNode, 0x0719ED)
GUEST_EXTERN(StartSoundSystem, 0x071A10)
GUEST_EXTERN(InitAudioAndStorage, 0x071C0E)
GUEST_EXTERN(FrameInputUpdate, 0x071C59)
GUEST_EXTERN(DebugFormat, 0x071CBA)
GUEST_EXTERN(SwizzleRecordConstruct, 0x071EB0)
GUEST_EXTERN(SwizzleRecordInit, 0x072CE0)
GUEST_EXTERN(SwizzleOffset, 0x072DE0)
GUEST_EXTERN(SwizzleU, 0x072E20)
GUEST_EXTERN(SwizzleV, 0x072E80)
GUEST_EXTERN(SwizzleW, 0x072EE0)
GUEST_EXTERN(TitleGetTickCount, 0x072F4A)
GUEST_EXTERN(StopwatchStart, 0x072F54)
GUEST_EXTERN(StopwatchLap, 0x072F82)
GUEST_EXTERN(SelectPreferredVideoMode, 0x0734C0)
GUEST_EXTERN(SetVideoMode, 0x0735C0)
GUEST_EXTERN(CheckCurrentVideoMode, 0x073626)
GUEST_EXTERN(DebugMessageFilter, 0x073670)
GUEST_EXTERN(RefreshDisplaySize, 0x07380A)
GUEST_EXTERN(ShowViewSurface, 0x07383D)
GUEST_EXTERN(SetHeldString, 0x073861)
GUEST_EXTERN(TitleMain, 0x0738A0)
GUEST_EXTERN(FreeLinkChain, 0x073B1C)
GUEST_EXTERN(EmptyFrameStub, 0x073B8F)
GUEST_EXTERN(DumpMemoryStatus, 0x073BC7)
GUEST_EXTERN(InRangeTwoToSix, 0x073D1E)
GUEST_EXTERN(TitleAllocSizeFirst, 0x073D5A)
GUEST_EXTERN(TitleHeapAlloc, 0x073D75)
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleCalloc, 0x073DB1)
GUEST_EXTERN(TitleRealloc, 0x073DD0)
GUEST_EXTERN(TitleFree, 0x073E11)
GUEST_EXTERN(GetPhysicalMemoryUse, 0x073E27)
GUEST_EXTERN(GetPhysicalMemoryUsed, 0x073E6A)
GUEST_EXTERN(InitOverlayBlockStatic, 0x1E7E40)
GUEST_EXTERN(InitCameraViewDefs, 0x1E7E50)

// Game flow, events and application shell.
GUEST_EXTERN(SendEvent, 0x136E74)
GUEST_EXTERN(SetGameState, 0x0EA17F)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(TitleStartHook, 0x15B7F0)
GUEST_EXTERN(TitleStopHook, 0x15B95E)
GUEST_EXTERN(InitGameFlow, 0x0E5B90)
GUEST_EXTERN(StartFlowTask, 0x0E5FAF)
GUEST_EXTERN(TaskRunFrame, 0x12C107)
GUEST_EXTERN(TaskIsSolo, 0x12C1FB)
GUEST_EXTERN(PlayClockStep, 0x0E5A80)
GUEST_EXTERN(FlowHoldStep, 0x0E5B81)

// Engine.

// File requests and storage.

// Text drawing.

// Controller input.

// Sound engine and audio cues.

// Frame render passes.

// State objects: the replay driver is named in title/state/replay_names.h.

// Timer slots.
GUEST_EXTERN(TimerCreate, 0x15B827)
GUEST_EXTERN(TimerFindFree, 0x15B865)
GUEST_EXTERN(ReadTickCount, 0x15B8AA)
GUEST_EXTERN(TimerLap, 0x15B8B4)
GUEST_EXTERN(TimerIndexValid, 0x15B8FD)
GUEST_EXTERN(TimerRelease, 0x15B924)
GUEST_EXTERN(DestroyTextureCounted, 0x15B7C0)

// Match clock pacing, the flow words it reads and its neighbours.
GUEST_EXTERN(StartClockTimer, 0x0E5C8C)
GUEST_EXTERN(SetUpMatchClock, 0x0E5CB6)
GUEST_EXTERN(ReleaseClockTimer, 0x0E5F89)
GUEST_EXTERN(ClockTimerShutdownHook, 0x0E5F7A)
GUEST_EXTERN(GetClockTimer, 0x0EA1F5)
GUEST_EXTERN(SetClockTimer, 0x0EA1FF)
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)
GUEST_EXTERN(PackFlowStamp, 0x0EA25A)
GUEST_EXTERN(GetClockRate, 0x0EA284)
GUEST_EXTERN(SetClockRate, 0x0EA28F)
GUEST_EXTERN(PackAddedTime, 0x0EA3CC)
GUEST_EXTERN(AddAddedTime, 0x0EA2BF)
GUEST_EXTERN(UnpackAddedTime, 0x0EA37E)

// Period predicates and side meters.
GUEST_EXTERN(IsRegularPeriod, 0x0EA434)
GUEST_EXTERN(IsExtraTimePeriod, 0x0EA461)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(AddSideMeter, 0x0E9D64)
GUEST_EXTERN(SideMeterAtLeast, 0x0E9DEF)
GUEST_EXTERN(GetSideMeter, 0x0E9E1C)

// Task list and scheduler.
GUEST_EXTERN(TaskCreate, 0x12BBDA)
GUEST_EXTERN(TaskListInsert, 0x12BCB4)
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)
GUEST_EXTERN(TaskFindByKey, 0x12BDF7)
GUEST_EXTERN(TaskDestroy, 0x12BE29)
GUEST_EXTERN(TaskListUnlink, 0x12BE5B)
GUEST_EXTERN(TaskFreeRecord, 0x12BEAB)
GUEST_EXTERN(TaskKillAll, 0x12BED1)
GUEST_EXTERN(TaskSuspendByKey, 0x12BF11)
GUEST_EXTERN(TaskSuspendAll, 0x12BF71)
GUEST_EXTERN(TaskResumeByKey, 0x12BFB0)
GUEST_EXTERN(TaskResumeAll, 0x12C003)
GUEST_EXTERN(TaskExists, 0x12C035)
GUEST_EXTERN(TaskAnyHeld, 0x12C074)
GUEST_EXTERN(TaskChangeKey, 0x12C0BF)
GUEST_EXTERN(TaskSetSolo, 0x12C205)
GUEST_EXTERN(TaskRunAllThisPass, 0x12C263)

// Game-flow globals the flow helpers call, and the checks of the checked setters.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(SetMatchSituation, 0x0EA1A2)
GUEST_EXTERN(SetMatchPeriod, 0x0EA411)
GUEST_EXTERN(SetFlowMarker, 0x0E9E9E)
GUEST_EXTERN(GetElapsedSinceMark, 0x0EA514)

// Flow helpers: side lists, scores, random draws (the animation speed's two accessors are the
// animation family's).
GUEST_EXTERN(IsValidSidePeriod, 0x0EA644)
GUEST_EXTERN(FlowRandomNext, 0x0EA9D8)

// Match-flow steps and their neighbours: players, ball, set-ups, camera shots,
// state object B, pads and the device poll.
GUEST_EXTERN(AwardFreeKick, 0x0E99F9)
GUEST_EXTERN(AwardPenaltyKick, 0x0E9ABE)
GUEST_EXTERN(BeginPenaltyShootout, 0x0E9B83)
GUEST_EXTERN(DemoMatchShouldEnd, 0x0E9BDF)
GUEST_EXTERN(PollNewDevices, 0x071D9D)

// The overlay surface and its texel filters.
GUEST_EXTERN(ResetSpotCount, 0x071F20)
GUEST_EXTERN(SetSpotCount, 0x071F2F)
GUEST_EXTERN(SetOverlaySurface, 0x071F3C)
GUEST_EXTERN(ClearOverlaySurface, 0x071F9E)
GUEST_EXTERN(DrawRandomSpots, 0x071FB7)
GUEST_EXTERN(UnlockOverlaySurface, 0x07207B)
GUEST_EXTERN(OverlaySample, 0x072097)
GUEST_EXTERN(OverlayDrawSpot, 0x072533)

// The auxiliary frame surface and its slots.
GUEST_EXTERN(CreateAuxSurface, 0x071190)
GUEST_EXTERN(ReleaseAuxSurface, 0x0712E1)
GUEST_EXTERN(RecreateGfxResource, 0x071321)
GUEST_EXTERN(AuxSlotTake, 0x071357)
GUEST_EXTERN(BindAuxSurfaceToScreenTextures, 0x0713AD)
GUEST_EXTERN(AuxSlotFree, 0x071400)
GUEST_EXTERN(AuxSlotsReset, 0x07141F)
GUEST_EXTERN(GetAuxSurface, 0x07144F)

// The point field.
GUEST_EXTERN(PointFieldBuild, 0x06F9D0)
GUEST_EXTERN(PointFieldRelease, 0x06FC63)
GUEST_EXTERN(PointFieldFillCell, 0x06FD0D)
GUEST_EXTERN(PointFieldSetTexture, 0x07034B)
GUEST_EXTERN(PointFieldDraw, 0x070517)
GUEST_EXTERN(PointFieldMatrix, 0x070D20)

// The frame's overlays: set-up marker, ground area, screen fade and goal-net ripple.
GUEST_EXTERN(DrawSetupMarker, 0x0F0D50)
GUEST_EXTERN(DrawMarkerAtPoint, 0x0F0EBD)
GUEST_EXTERN(DrawMarkerQuad, 0x0F0EF1)
GUEST_EXTERN(InitMarkerQuad, 0x0F130E)
GUEST_EXTERN(IsPointInGroundArea, 0x0F13C5)
GUEST_EXTERN(BuildGroundArea, 0x0F143B)
GUEST_EXTERN(ClearGroundArea, 0x0F1681)
GUEST_EXTERN(AddNetRipplePoints, 0x0FE120)
GUEST_EXTERN(UpdateNetRipple, 0x0FE4BB)
GUEST_EXTERN(StartNetRipple, 0x0FEA69)
GUEST_EXTERN(ResetNetRipples, 0x0FEBF0)
GUEST_EXTERN(FindNetRecord, 0x0FEE30)
GUEST_EXTERN(FadeSetKind, 0x135FA0)
GUEST_EXTERN(FadeSetColor, 0x135FAD)
GUEST_EXTERN(FadeSetActive, 0x135FF2)
GUEST_EXTERN(FadeSetDuration, 0x136041)
GUEST_EXTERN(FadeGetAlpha, 0x13604E)
GUEST_EXTERN(FadeSetTargetColor, 0x13605A)
GUEST_EXTERN(DrawScreenFade, 0x136081)
GUEST_EXTERN(DrawFadeQuad, 0x1360B4)
GUEST_EXTERN(DrawFadeQuadDirect, 0x136266)
GUEST_EXTERN(UpdateScreenFade, 0x136706)
GUEST_EXTERN(StepScreenFade, 0x136780)
GUEST_EXTERN(SetupFadeQuad, 0x1369FD)
GUEST_EXTERN(BuildFadeQuad, 0x136A5D)
GUEST_EXTERN(ReleaseFadeSurface, 0x136C21)

// Start-up and per-frame services: read-error watch, pad-zero camera input, player rumble,
// device mask. The message-drawing routines are named in the loader's header.
GUEST_EXTERN(AxisRampA, 0x072FD0)
GUEST_EXTERN(AxisRampB, 0x073092)
GUEST_EXTERN(PadZeroControl8Held, 0x073154)
GUEST_EXTERN(PadZeroControl9Held, 0x07316D)
GUEST_EXTERN(PadZeroPressAmount, 0x073186)
GUEST_EXTERN(GetPlayerPad, 0x0734B0)
GUEST_EXTERN(RumblePad, 0x07335B)
GUEST_EXTERN(RumbleForPlayer, 0x073250)
GUEST_EXTERN(RumbleForPlayerFixed, 0x0732D5)
GUEST_EXTERN(ResetAllPadRumble, 0x07332E)
GUEST_EXTERN(DeviceMaskInit, 0x071CF0)
GUEST_EXTERN(DeviceMaskChangedResumeStep, 0x071DFE)
GUEST_EXTERN(DeviceMaskChangedResumeBit, 0x071E26)
GUEST_EXTERN(StartReadErrorWatch, 0x06F1D0)
GUEST_EXTERN(ReadErrorWatchTask, 0x06F1FC)
GUEST_EXTERN(StopReadErrorWatch, 0x06F2EE)
GUEST_EXTERN(GetTextForm1, 0x0F0B69)
GUEST_EXTERN(PreloadSoundBanks, 0x071A42)
GUEST_EXTERN(StorageSpaceScreen, 0x06F4F0)
GUEST_EXTERN(StorageSpaceTask, 0x06F842)
GUEST_EXTERN(IsVideoNtsc, 0x136C5A)
GUEST_EXTERN(AddPeriodScore, 0x0EA677)
GUEST_EXTERN(CountDownFlowMarker, 0x0E9E87)
GUEST_EXTERN(GetFlowChoice, 0x0EA9F3)
GUEST_EXTERN(GetFlowWordM, 0x0E9CBE)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(SetLastScoringSide, 0x0EA753)

GUEST_EXTERN(DrawLoaderErrorText, 0x06F306)
GUEST_EXTERN(DrawLoaderErrorTextAlt, 0x06F3E9)
