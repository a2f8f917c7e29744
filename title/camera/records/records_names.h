#pragma once
// The camera records: the pool of ten and the words in front of it, the setters and readers, the
// update that moves a record one frame along its paths, the accessors of its play state, follow
// mode and evaluated values, and the builders that fill a record's paths, named once for the
// camera code, its callers and their tests.
#include "host/core/translated.h"

// The pool and the words in front of it.
GUEST_EXTERN(GetCameraShotResult, 0x13F0B0)
GUEST_EXTERN(SetCameraShotResult, 0x13F0BA)       // (value)
GUEST_EXTERN(ClearCameraShotResult, 0x13F0C7)
GUEST_EXTERN(GetShotPlayerOfSide, 0x13F0D6)       // (side)
GUEST_EXTERN(CountFilledCameraRecords, 0x13F101)  // -> records 0.. before the first of kind 0
GUEST_EXTERN(TakeCameraRecord, 0x13F14E)          // (out): the lowest free index, or -1
GUEST_EXTERN(FreeCameraRecord, 0x13F2E7)          // (variable): freed, the variable set to -1
GUEST_EXTERN(FreeCameraRecordByIndex, 0x13F380)   // (index): freed, its play state kept
GUEST_EXTERN(InitCameraRecords, 0x13F3EC)         // also entered at 0x13F46D
GUEST_EXTERN(CameraUpdate, 0x13F4EE)              // (index) -> the play state, 0 for no record

// The setters and readers.
GUEST_EXTERN(SetCameraRecordStepFrames, 0x1409FD)  // (index, frames per segment)
GUEST_EXTERN(SetCameraRecordPointCount, 0x140A20)  // (index, count)
GUEST_EXTERN(GetCameraRecordStepFrames, 0x140A43)  // (index, out)
GUEST_EXTERN(GetCameraRecordPointCount, 0x140A5C)  // (index, out)
GUEST_EXTERN(SetCameraRecordKind, 0x140A75)        // (index, kind): 1, 2 or 3, any other is 2
GUEST_EXTERN(SetCameraRecordPoint, 0x140B7A)       // (index, list 1 or 2, point, x, y, z)
GUEST_EXTERN(GetCameraRecordPointAddr, 0x140C51)   // (index, list, point) -> the point or 0
GUEST_EXTERN(GetCameraRecordPathFrames, 0x140CC9)  // (index, out): (count - 3) x frames

// Play state, follow mode and the values of the last update.
GUEST_EXTERN(SetCameraRecordFollow, 0x143297)           // (index, value): 1 is on
GUEST_EXTERN(GetCameraRecordFollow, 0x1432B6)           // (index)
GUEST_EXTERN(SetCameraRecordEyeStartSource, 0x1432D4)   // (index, point): list-1 points 0, 1
GUEST_EXTERN(SetCameraRecordEyeEndSource, 0x1432F3)     // (index, point): list-1 points 2, 3
GUEST_EXTERN(SetCameraRecordLookStartSource, 0x143312)  // (index, point): list-2 points 0, 1
GUEST_EXTERN(SetCameraRecordLookEndSource, 0x143331)    // (index, point): list-2 points 2, 3
GUEST_EXTERN(PauseCameraRecord, 0x143350)               // (index) -> flag
GUEST_EXTERN(ResumeCameraRecord, 0x14339B)              // (index) -> flag
GUEST_EXTERN(GetCameraRecordState, 0x1433E6)            // (index) -> the play state
GUEST_EXTERN(GetCameraRecordEye, 0x1433FA)              // (index, out)
GUEST_EXTERN(GetCameraRecordLookAt, 0x143420)           // (index, out)
GUEST_EXTERN(GetCameraRecordUp, 0x143446)               // (index, out)

// The path builders: from camera poses, from the ball or the previous owner, around a player,
// and from points their callers pass.
GUEST_EXTERN(SetCameraRecordPath4, 0x140D02)           // (start pose, end pose, index, frames)
GUEST_EXTERN(SetCameraRecordPath4Via, 0x140E2D)        // (pose A, pose B, pose C, index, frames)
GUEST_EXTERN(SetCameraRecordBallPath, 0x140F58)        // (unused, index)
GUEST_EXTERN(SetCameraRecordPrevOwnerPath, 0x141232)   // (unused, index, total frames)
GUEST_EXTERN(SetCameraRecordPlayerPath10, 0x1417E4)    // (index, player, total frames)
GUEST_EXTERN(SetCameraRecordOpposingPath10, 0x141E7F)  // (index, player, total frames)
GUEST_EXTERN(SetCameraRecordMovePath, 0x14357D)        // (index, p0, t0, p1, t1, frames)
GUEST_EXTERN(SetCameraRecordSteppedPath, 0x14368E)     // (index, look-at, offset, count, total)
// Reached only through a title table of camera handlers, whose entry for it no part of the
// design gives: it sits at an address of the camera's synthetic block, so title code does not
// reach it yet.
GUEST_EXTERN(SetCameraRecordStillPath, 0xFE130000)     // (index, position, look-at, frames)
