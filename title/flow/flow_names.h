#pragma once
// The guest routines of the title-flow family and the neighbouring routines it calls, named
// once for the family's code and its tests. Neighbours that are not built yet answer as the
// runtime reports an unresolved target; tests put fakes at these addresses.
#include "host/core/translated.h"

// This family's own routines (each defined in this folder at these and further addresses).
GUEST_EXTERN(EmptyStub, 0x012BEB)
GUEST_EXTERN(ReturnZero, 0x0136A7)
GUEST_EXTERN(DebugAssertExit, 0x06F0F0)
GUEST_EXTERN(DebugAssert, 0x06F13D)
GUEST_EXTERN(DebugPrintf, 0x06F183)
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(EmptyStubArg1, 0x06FC5C)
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
GUEST_EXTERN(ReturnOne, 0x071CB0)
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
GUEST_EXTERN(ReturnMinusOne, 0x0731DC)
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
GUEST_EXTERN(RunTasks, 0x12C107)
GUEST_EXTERN(GetTaskSoloFlag, 0x12C1FB)
GUEST_EXTERN(PlayClockStep, 0x0E5A80)
GUEST_EXTERN(FlowHoldStep, 0x0E5B81)
GUEST_EXTERN(FadeUpdate, 0x136706)

// Engine.
GUEST_EXTERN(EngGetVideoModeCount, 0x1A3610)
GUEST_EXTERN(EngGetVideoModeInfo, 0x1A363B)
GUEST_EXTERN(EngGetCurrentVideoMode, 0x1A3667)
GUEST_EXTERN(EngSetVideoMode, 0x1A3692)
GUEST_EXTERN(EngViewShow, 0x1ACAA3)
GUEST_EXTERN(EngRandomNext, 0x1A1FD2)

// File requests and storage.
GUEST_EXTERN(StorageRecordsReset, 0x07E41F)
GUEST_EXTERN(StorageStartup, 0x07B59D)

// Text drawing.
GUEST_EXTERN(TextFrameReset, 0x0E3690)
GUEST_EXTERN(TextFrameDraw, 0x0E527D)

// Controller input.
GUEST_EXTERN(PadInit, 0x01A120)
GUEST_EXTERN(PadUpdate, 0x01B5C6)
GUEST_EXTERN(SetInputFlags, 0x01C401)
GUEST_EXTERN(ClearInputFlags, 0x01C413)

// Sound engine and audio cues.
GUEST_EXTERN(SoundSystemCreate, 0x0250BE)
GUEST_EXTERN(SoundSetLoadFlag, 0x022281)
GUEST_EXTERN(AudioSystemStart, 0x137445)

// Screens.
GUEST_EXTERN(OpenScreen, 0x0AF318)

// Frame render passes.
GUEST_EXTERN(SetupTreeFrameStep, 0x1538A7)
GUEST_EXTERN(ScreenDrawFrameStep, 0x15E4D5)

// Match modules, cameras and effects.
GUEST_EXTERN(UpdateSceneModels, 0x0A765D)
GUEST_EXTERN(PositionedEffectsStep, 0x0A5C87)
GUEST_EXTERN(UpdateCameraPath, 0x0A571A)
GUEST_EXTERN(InitTasks, 0x12BBD0)
GUEST_EXTERN(EffectObjectsStep, 0x128F9D)
GUEST_EXTERN(FrameOverlayStep, 0x12B1CD)

// State objects.
GUEST_EXTERN(StateBHoldsFlow, 0x132984)
GUEST_EXTERN(StateBFrameStep, 0x1301B3)
GUEST_EXTERN(LatchPadButtonMasks, 0x1609FB)
GUEST_EXTERN(EffectTriggerCycle, 0x162668)
