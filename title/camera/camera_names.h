#pragma once
// The title's camera: the camera block's accessors, the title camera and its matrix, the 24
// camera views and their states, named once for the camera code, its callers and their tests.
#include "host/core/translated.h"

// The camera block's accessors.
GUEST_EXTERN(GetFreeCameraPosition, 0x09806A)  // (out)
GUEST_EXTERN(GetCameraViewCount, 0x0981E2)
GUEST_EXTERN(SetCameraWord850, 0x0981EC)        // (value): 1 starts a view transition
GUEST_EXTERN(GetCameraWord850, 0x0981F9)
GUEST_EXTERN(GetCameraViewWord, 0x098203)       // (index) -> the view's selectable flag, 0 outside
GUEST_EXTERN(SetCameraViewWordById, 0x098248)   // (id, value)
GUEST_EXTERN(RequestCameraView, 0x09829D)       // (id), held to 0..23
GUEST_EXTERN(GetRequestedCameraView, 0x0982CE)
GUEST_EXTERN(GetCameraBlock, 0x0982D8)
GUEST_EXTERN(GetCameraArea930, 0x0982E2)
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)        // -> the title camera or 0
GUEST_EXTERN(GetCameraPointA, 0x0982F6)
GUEST_EXTERN(GetCameraPointB, 0x098300)
GUEST_EXTERN(GetCameraPointC, 0x09830A)
GUEST_EXTERN(GetCameraView, 0x098314)
GUEST_EXTERN(SetCameraPoints, 0x09831E)         // (nine floats: A, B, C)
GUEST_EXTERN(GetCameraArea870, 0x098371)
GUEST_EXTERN(SetCameraPointA, 0x098E19)         // (x, y, z)
GUEST_EXTERN(SetCameraPointB, 0x098E38)
GUEST_EXTERN(SetCameraPointC, 0x098E57)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)    // -> the title camera's frame-buffer width or 0
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(SetCameraWord918, 0x0A1DA9)        // (value)
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)      // (frames), -1 cancels
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)    // (shot handler)

// The title camera and its matrix.
GUEST_EXTERN(CreateCamera, 0x099181)            // (width, height, with depth) -> view or 0
GUEST_EXTERN(DestroyCamera, 0x099225)           // (view or 0)
GUEST_EXTERN(CameraStartup, 0x099A28)           // (world) -> the title camera or 0
GUEST_EXTERN(CameraShutdown, 0x099B7A)
GUEST_EXTERN(UpdateCameraMatrix, 0x09837B)      // (camera block)
GUEST_EXTERN(CameraResize, 0x0992B4)            // (camera, rectangle or 0, window, aspect)

// The camera views: the static table's lookups, the view states and the view transition.
GUEST_EXTERN(FindCameraViewDef, 0x0980C5)       // (id, out): the eye offset
GUEST_EXTERN(GetCameraViewDefPoint, 0x098124)   // (id, out): the look-at offset
GUEST_EXTERN(GetCameraViewDefPointC, 0x098183)  // (id, out): the up vector
GUEST_EXTERN(CameraSetup, 0x098FB7)
GUEST_EXTERN(CameraReset, 0x098E76)
GUEST_EXTERN(ResetCameraViewState, 0x0A4680)    // (state, the 37 words of a table entry)
GUEST_EXTERN(StepCameraViewTransition, 0x09875C)
GUEST_EXTERN(GetCameraViewCamera, 0x099C32)     // (id) -> the view's camera or 0
GUEST_EXTERN(FindCameraViewStateByDef, 0x099C90)  // (id) -> the view's state or 0
GUEST_EXTERN(AdvanceScenePlacement, 0x099F06)
GUEST_EXTERN(SetCameraViewsFocus, 0x0A1DDA)     // (focus point)
GUEST_EXTERN(UpdateCameraViews, 0x0A1E1C)       // (x, y, z)
GUEST_EXTERN(AimCameraView, 0x0A204D)           // (state)
GUEST_EXTERN(GetCameraViewDefFactorB, 0x0A2409)  // (id, out)
GUEST_EXTERN(GetCameraViewDefFactorA, 0x0A245A)  // (id, out)

// The camera task and its frame: the game's state recorded, the shots fired, the views directed
// (or the free camera flown) and the title camera rebuilt.
GUEST_EXTERN(CameraTask, 0x0A4661)
GUEST_EXTERN(CameraFrameUpdate, 0x0A24AB)
GUEST_EXTERN(RunCameraShotCallbacks, 0x0A4617)
GUEST_EXTERN(UpdateTitleCamera, 0x0A2583)          // (camera block)
GUEST_EXTERN(UpdateCameraShiftedMatrix, 0x0A26D3)
GUEST_EXTERN(UpdateCameraHeading, 0x0A482F)
GUEST_EXTERN(RunCameraViewDirector, 0x0A27FE)
GUEST_EXTERN(UpdateFreeCamera, 0x098C8A)

// The shot step ring, its player and the camera mode and active record.
GUEST_EXTERN(ResetCameraShots, 0x0A1DD0)
GUEST_EXTERN(ResetCameraShotSteps, 0x0A48F7)
GUEST_EXTERN(QueueCameraShotStep, 0x0A4A2A)        // (the step's 25 words, step number 0..9)
GUEST_EXTERN(RunCameraShotSteps, 0x0A4B8B)
GUEST_EXTERN(CopyCameraShotStep, 0x0A549E)         // (destination, source): all but the record
GUEST_EXTERN(SetCameraMode, 0x0A48B3)              // (mode)
GUEST_EXTERN(ReadCameraMode, 0x0A48C0)             // (out)
GUEST_EXTERN(ReadActiveCameraRecord, 0x0A48D0)     // (out)
GUEST_EXTERN(SetActiveCameraRecord, 0x0A48E0)      // (record index)
GUEST_EXTERN(GetCameraArea908, 0x0A48ED)

// The block's shot player and cut style words, and small helpers of the shots and the flow.
GUEST_EXTERN(SetCameraWord924, 0x0A559D)           // (player index or -1)
GUEST_EXTERN(GetCameraWord924, 0x0A55AA)
GUEST_EXTERN(SetCameraWord91C, 0x0A55B4)           // (cut style; 1 is also the self-driven shot)
GUEST_EXTERN(GetCameraWord91C, 0x0A55C1)
GUEST_EXTERN(CameraAbsF, 0x0A55D0)                 // (x) -> st(0) = |x|
GUEST_EXTERN(GetBallX, 0x0A55F0)                   // -> st(0) = the ball's x
GUEST_EXTERN(ResetCameraPath, 0x0A5600)
GUEST_EXTERN(ResetCameraPathPoints, 0x0A568D)      // the same reset

// The free camera of view 0 and the fly camera the pads steer, the node moves they share, the
// heading the pads take stick directions by, and two entries reached only through the title's data.
GUEST_EXTERN(DollyCamera, 0x0996C4)            // (camera, mode 0 or 1, amount)
GUEST_EXTERN(DollyCameraStep, 0x099587)        // (camera, direction 1 or 255)
GUEST_EXTERN(TurnCameraInPlace, 0x09981D)      // (camera, point (not read), yaw, pitch)
GUEST_EXTERN(MoveCameraAlongAxis, 0x098B21)    // (camera, axis 0 view, 1 up, 2 side, distance)
GUEST_EXTERN(PadStickResponse, 0x098C35)       // (pad, control) -> st(0): the deflection squared, signed
GUEST_EXTERN(FlyCameraByPad, 0x099D2B)         // (pad)
GUEST_EXTERN(FlyCameraByStoredPad, 0x099D16)
GUEST_EXTERN(SetFlyCameraPad, 0x099EEF)        // (pad) -> al
GUEST_EXTERN(GetFlyCameraPad, 0x099EFC)        // -> al
GUEST_EXTERN(GetCameraInputHeading, 0x099CEC)  // -> st(0): the camera heading, 0 in period 4
GUEST_EXTERN(ForceFreeCameraView, 0x098AC4)    // (value)
GUEST_EXTERN(SetTitleCameraPose, 0x098ADB)     // (point, axis, angle)

// The view director of play and its per-view routines: the direction by match phase, the
// scene-node placement, the anchor to the ball, the focus steering and the focus following.
GUEST_EXTERN(PlaceSceneNodeView, 0x0A2B26)      // (state)
GUEST_EXTERN(DirectCameraView, 0x0A2FAE)        // (state)
GUEST_EXTERN(AnchorCameraViewToBall, 0x0A3A7E)  // (state)
GUEST_EXTERN(SteerCameraViewToFocus, 0x0A3C91)  // (state)
GUEST_EXTERN(FollowCameraViewFocus, 0x0A431E)   // (state)

// The key-point camera path the main loop steps each frame, and the accessors the camera shots
// select, start, steer and poll it through.
GUEST_EXTERN(UpdateCameraPath, 0x0A571A)
GUEST_EXTERN(SetCameraPathKeysA, 0x0A5B58)       // (keys)
GUEST_EXTERN(SetCameraPathKeysB, 0x0A5B65)       // (keys)
GUEST_EXTERN(GetCameraPathKeysA, 0x0A5B72)
GUEST_EXTERN(GetCameraPathKeysB, 0x0A5B7C)
GUEST_EXTERN(GetCameraPathState, 0x0A5B86)       // -> -1 idle, 0 running, 3 finished or stopped
GUEST_EXTERN(SetCameraPathState, 0x0A5B90)       // (state)
GUEST_EXTERN(SelectCameraPath, 0x0A5B9D)         // (entry of the path table)
GUEST_EXTERN(SetCameraPathScaleA, 0x0A5BF1)      // (x, y, z)
GUEST_EXTERN(SetCameraPathScaleB, 0x0A5C10)      // (x, y, z)
GUEST_EXTERN(SetCameraPathStepFrames, 0x0A5C2F)  // (frames per segment)
GUEST_EXTERN(SetCameraPathSwap, 0x0A5C3C)        // (flag)

// The stadium's positioned effects: the main loop's step, the set-up's groups, the periodic
// effect, and the stop of them all.
GUEST_EXTERN(PositionedEffectsStep, 0x0A5C87)
GUEST_EXTERN(StopPositionedEffects, 0x0A5C50)
GUEST_EXTERN(UpdateEffects41To48, 0x0A5D45)
GUEST_EXTERN(UpdateEffect80, 0x0A600F)
GUEST_EXTERN(UpdateEffects81To84, 0x0A60FA)
GUEST_EXTERN(UpdateEffect35, 0x0A6146)
GUEST_EXTERN(UpdateEffects32And33, 0x0A6192)
GUEST_EXTERN(UpdatePeriodicEffect, 0x0A6309)
