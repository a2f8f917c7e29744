#pragma once
// The animation family's routines, named once for the family, the game code that calls them and
// their tests.
#include "host/core/translated.h"

// The animation table, its names and the loaded animations (anim_table.cpp).
GUEST_EXTERN(AnimBankInit, 0x01111B)
GUEST_EXTERN(AnimFindName, 0x0111D9)
GUEST_EXTERN(AnimRegisterName, 0x011279)
GUEST_EXTERN(AnimNamePoolReserve, 0x011344)
GUEST_EXTERN(AnimGet, 0x012B00)
GUEST_EXTERN(AnimGetFrameCount, 0x0110F4)
GUEST_EXTERN(AnimGetName, 0x012AD3)

// The ANI3 blob's readers and parser (anim_bank_parse.cpp).
GUEST_EXTERN(ReadU32Cursor, 0x011046)
GUEST_EXTERN(ReadF32Cursor, 0x01109D)
GUEST_EXTERN(AnimBankParse, 0x0115D3)

// The bank slots, loading and the refresh-rate scale (anim_banks.cpp).
GUEST_EXTERN(RateScale, 0x011000)
GUEST_EXTERN(RateScaleInverse, 0x011023)
GUEST_EXTERN(AnimFindBank, 0x011223)
GUEST_EXTERN(AnimFindFreeBank, 0x011452)
GUEST_EXTERN(AnimBankLoad, 0x01148B)
GUEST_EXTERN(AnimBankUnloadByName, 0x01283A)
GUEST_EXTERN(AnimBankUnload, 0x01285D)
GUEST_EXTERN(AnimBankUnloadAll, 0x012905)
GUEST_EXTERN(AnimBankShutdown, 0x012942)
GUEST_EXTERN(AnimBankLink, 0x0129CC)
GUEST_EXTERN(AnimBankCheckNames, 0x012A75)

// The animation script sets (anim_sets.cpp).
GUEST_EXTERN(AnimSystemReset, 0x012B78)
GUEST_EXTERN(AnimSetAcquire, 0x013051)
GUEST_EXTERN(AnimSetLoad, 0x013133)
GUEST_EXTERN(AnimSetRegisterAnims, 0x013283)
GUEST_EXTERN(AnimSetInitParts, 0x013401)
GUEST_EXTERN(AnimSetRelease, 0x0135A8)
GUEST_EXTERN(AnimSetGetAnimId, 0x012E61)
GUEST_EXTERN(AnimSetAnimAt, 0x013894)
GUEST_EXTERN(AnimSetFindPart, 0x012D59)
GUEST_EXTERN(AnimSetGetPartName, 0x016691)
GUEST_EXTERN(AnimSetGetPartPartner, 0x01670E)

// The animation controllers, their channels and blend records (anim_controllers.cpp).
GUEST_EXTERN(AnimControllerCreate, 0x012EAC)
GUEST_EXTERN(AnimControllerAlloc, 0x013511)
GUEST_EXTERN(AnimControllerRelease, 0x013585)
GUEST_EXTERN(AnimControllerFree, 0x013605)
GUEST_EXTERN(AnimControllerNewChannel, 0x012BF0)
GUEST_EXTERN(AnimControllerAddChannel, 0x012CF1)
GUEST_EXTERN(AnimControllerRemoveChannel, 0x012D3F)
GUEST_EXTERN(AnimControllerFindChannel, 0x0164E1)
GUEST_EXTERN(AnimControllerGetBlendRecord, 0x012E37)
GUEST_EXTERN(AnimControllerBlendRecords, 0x0164A6)
GUEST_EXTERN(AnimControllerBlendCount, 0x0164B4)
GUEST_EXTERN(AnimControllerGetSet, 0x016675)
GUEST_EXTERN(AnimControllerFirstAnim, 0x01664D)
GUEST_EXTERN(ObjSetSub184, 0x0164C2)
GUEST_EXTERN(ObjGetSub184, 0x0164D3)
GUEST_EXTERN(AnimSetChannelFlag, 0x016355)
GUEST_EXTERN(AnimControllerApplyChannels, 0x016533)

// The script interpreter and its built-in opcodes (anim_script.cpp). GetAnimSpeed and
// SetAnimSpeed are the speed factor's getter and setter.
GUEST_EXTERN(AnimControllerRunChannels, 0x016116)
GUEST_EXTERN(AnimChannelRunScript, 0x0161C8)
GUEST_EXTERN(AnimPlay, 0x0163C8)
GUEST_EXTERN(AnimRegisterOpcode, 0x016478)
GUEST_EXTERN(AnimClearCustomOpcodes, 0x015FEA)
GUEST_EXTERN(AnimSetScriptCallback, 0x016499)
GUEST_EXTERN(GetAnimSpeed, 0x012B60)
GUEST_EXTERN(SetAnimSpeed, 0x012B6B)
GUEST_EXTERN(AnimControllerNotify, 0x015CC5)
GUEST_EXTERN(AnimReloadSets, 0x01601D)
GUEST_EXTERN(AnimChannelClearPending, 0x014F0B)
GUEST_EXTERN(AnimOpDelay, 0x0136AE)
GUEST_EXTERN(AnimOpRandomDelay, 0x013704)
GUEST_EXTERN(AnimOpStop, 0x0137CF)
GUEST_EXTERN(AnimOpSetAnim, 0x0137F4)
GUEST_EXTERN(AnimOpWaitBlend, 0x015CD9)
GUEST_EXTERN(AnimOpJump, 0x015D33)
GUEST_EXTERN(AnimOpBranchIfState, 0x015E70)
GUEST_EXTERN(AnimOpTestAnimList, 0x015F3A)
GUEST_EXTERN(AnimOpWaitWhileFalse, 0x015FC7)

// Built-in opcodes that set the channel time (anim_time_ops.cpp).
GUEST_EXTERN(AnimOpSetTime, 0x013A13)
GUEST_EXTERN(AnimOpSetRandomTime, 0x013AE9)
GUEST_EXTERN(AnimOpSkipTime, 0x013C28)
GUEST_EXTERN(AnimOpSkipRandomTime, 0x013D12)
GUEST_EXTERN(AnimOpSetTimeF, 0x013E32)

// Built-in opcodes of timed runs (anim_run_ops.cpp).
GUEST_EXTERN(AnimOpRunToFrame, 0x0138AA)
GUEST_EXTERN(AnimOpRunFrames, 0x013F41)
GUEST_EXTERN(AnimOpRunToFrameIn, 0x0140F7)
GUEST_EXTERN(AnimOpRunToRandomFrameIn, 0x0142B8)
GUEST_EXTERN(AnimOpRunFramesCb, 0x0144E3)
GUEST_EXTERN(AnimOpRunToFrameCb, 0x0146A0)
GUEST_EXTERN(AnimOpRunToRandomFrameRandomTime, 0x01483F)
GUEST_EXTERN(AnimOpRunToFrameAtRate, 0x014AB3)
GUEST_EXTERN(AnimOpRunFramesAtRate, 0x014D45)
GUEST_EXTERN(AnimOpWaitTime, 0x015BBD)

// Built-in opcodes that switch the channel's animation (anim_switch_ops.cpp).
GUEST_EXTERN(AnimOpSetPending, 0x014F1E)
GUEST_EXTERN(AnimOpDropPending, 0x014FB9)
GUEST_EXTERN(AnimOpSwitchAnimPending, 0x01508F)
GUEST_EXTERN(AnimOpSwitchAnim, 0x015228)
GUEST_EXTERN(AnimOpSwitchAnimAtFrame, 0x015311)
GUEST_EXTERN(AnimOpSwitchAnimRandomFrame, 0x01548C)
GUEST_EXTERN(AnimOpSwitchAnimRandom, 0x015670)
GUEST_EXTERN(AnimOpSwitchAnimKeepPhase, 0x0158B7)
GUEST_EXTERN(AnimOpSwitchAnimCarryPhase, 0x015A02)

// Quaternion helpers (anim_quat.cpp). The math family's QuatSlerp at 0x06DD2E is another
// routine: this one is AnimQuatSlerp.
GUEST_EXTERN(QuatNormalize, 0x0189BF)
GUEST_EXTERN(AnimQuatSlerp, 0x018A44)

// Track lookup and evaluation, with the two entries inside AnimEvalTrack (anim_tracks.cpp).
GUEST_EXTERN(AnimFindTrack, 0x017712)
GUEST_EXTERN(AnimDequantByte, 0x019480)
GUEST_EXTERN(AnimEvalTrack, 0x017C25)
GUEST_EXTERN(AnimEvalTrackLoopEntry, 0x018426)
GUEST_EXTERN(AnimEvalTrackStepEntry, 0x01848C)

// The pose writers (anim_pose_writers.cpp); EmptyReturn stands at 27 more addresses.
GUEST_EXTERN(ModelSetBoneTransform, 0x0193B0)
GUEST_EXTERN(ModelSetPartPose, 0x019430)
GUEST_EXTERN(ModelBlendPartToPose, 0x018BC3)
GUEST_EXTERN(ModelQueuePop, 0x018CFE)
GUEST_EXTERN(EmptyReturn, 0x019421)

// Animated model instances, their update and the blend set-up (anim_models.cpp).
GUEST_EXTERN(ModelInstanceCreate, 0x016B7A)
GUEST_EXTERN(ModelInstanceDestroy, 0x016EC8)
GUEST_EXTERN(AnimControllerTick, 0x016EF4)
GUEST_EXTERN(AnimControllerApply, 0x016F07)
GUEST_EXTERN(ModelUpdate, 0x016F1A)
GUEST_EXTERN(ModelStartTransition, 0x016B50)
GUEST_EXTERN(ModelSetRestTable, 0x0167E0)
GUEST_EXTERN(ModelResetRestTable, 0x0167F6)
GUEST_EXTERN(ModelSetNodeIdTable, 0x016819)
GUEST_EXTERN(ModelGetBuiltinRestPos, 0x016826)
GUEST_EXTERN(ModelInitBlendRecords, 0x017930)
GUEST_EXTERN(ModelSetBlendAll, 0x017A5B)
GUEST_EXTERN(ModelResetKeyCaches, 0x017BAF)

// Pose evaluation and single-animation posing (anim_pose.cpp).
GUEST_EXTERN(ModelEvaluatePose, 0x016FF2)
GUEST_EXTERN(ModelApplyAnim, 0x017848)
GUEST_EXTERN(ModelEvalPartRotation, 0x017772)

// Skeleton node matrices (anim_skeleton.cpp).
GUEST_EXTERN(SkeletonComputeMatrices, 0x018D64)
GUEST_EXTERN(SkeletonComputeMatricesScaled, 0x018D77)
GUEST_EXTERN(QuatToMatrix, 0x0190A5)
GUEST_EXTERN(QuatToMatrixScaled, 0x019234)

// Model and object accessors (anim_model_access.cpp).
GUEST_EXTERN(ObjTestFlags, 0x0167C0)
GUEST_EXTERN(ObjGetField0, 0x016FE8)
GUEST_EXTERN(ModelFetchMatrices, 0x016865)
GUEST_EXTERN(ModelStoreMatrices, 0x016893)
GUEST_EXTERN(ModelTurnRoot, 0x0168C1)
GUEST_EXTERN(ModelGetPartBone, 0x0168F9)
GUEST_EXTERN(ModelGetPartMatrix, 0x016924)
GUEST_EXTERN(ModelGetBoneRotation, 0x016962)
GUEST_EXTERN(ModelSetBoneRotation, 0x0169BB)
GUEST_EXTERN(ModelGetBonePosition, 0x016A14)
GUEST_EXTERN(ModelSetBonePosition, 0x016A67)
GUEST_EXTERN(ModelGetPartRotation, 0x016ABA)
GUEST_EXTERN(ModelGetPartPosition, 0x016AED)
GUEST_EXTERN(ModelSetPartRotation, 0x016B1D)
