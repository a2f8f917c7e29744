#pragma once
// The triggers through which the match, the cameras, the state objects, the screens and the game
// flow start, halt, stop, place and attach the title's effects by fixed ids; the on-screen tests
// of a player before an effect starts at his feet; the marker pairs placed at the white vertices
// of a model; and the look-up of the effects' two textures.
#include "host/core/translated.h"

// One effect or a few, one verb: start, halt or stop.
GUEST_EXTERN(StartEffect36, 0x12A040)
GUEST_EXTERN(StopEffect36, 0x12A069)
GUEST_EXTERN(HaltEffect36, 0x12A090)
GUEST_EXTERN(StartEffect37, 0x12A0B9)
GUEST_EXTERN(StopEffect37, 0x12A0E2)
GUEST_EXTERN(HaltEffect37, 0x12A109)
GUEST_EXTERN(StartEffect31, 0x12A132)
GUEST_EXTERN(HaltEffect31, 0x12A15B)
GUEST_EXTERN(StartEffect30, 0x12A184)
GUEST_EXTERN(HaltEffect30, 0x12A1B7)
GUEST_EXTERN(StartEffect15, 0x12A1E0)
GUEST_EXTERN(HaltEffect15, 0x12A209)
GUEST_EXTERN(StartEffect14, 0x12A232)
GUEST_EXTERN(HaltEffect14, 0x12A25B)
GUEST_EXTERN(HaltEffect32, 0x129718)
GUEST_EXTERN(HaltEffect33, 0x129886)
GUEST_EXTERN(HaltEffect80, 0x129CD9)
GUEST_EXTERN(HaltEffect35, 0x129F11)
GUEST_EXTERN(HaltCornerEffects41, 0x129965)
GUEST_EXTERN(HaltCornerEffects42, 0x129A53)
GUEST_EXTERN(HaltCornerEffects43, 0x129B41)
GUEST_EXTERN(HaltCornerEffects44, 0x129C2F)
GUEST_EXTERN(HaltEffects81To84, 0x129E3A)

// The same with the overlay's random spot count set afterwards, with or without the effect.
GUEST_EXTERN(StartEffect13WithSpots, 0x129F7E)
GUEST_EXTERN(HaltEffect13WithSpots, 0x129FB1)
GUEST_EXTERN(StartEffect34WithSpots, 0x129FDF)
GUEST_EXTERN(HaltEffect34WithSpots, 0x12A012)

// Placed at fixed points and started, each only when it is not running.
GUEST_EXTERN(StartCornerEffects41, 0x1298C3)
GUEST_EXTERN(StartCornerEffects42, 0x1299B1)
GUEST_EXTERN(StartCornerEffects43, 0x129A9F)
GUEST_EXTERN(StartCornerEffects44, 0x129B8D)
GUEST_EXTERN(StartEffect80, 0x129C85)
GUEST_EXTERN(StartEffects81To84, 0x129D02)
GUEST_EXTERN(StartEffect35, 0x129EC6)

// Placed at a given or fixed point and started on every call.
GUEST_EXTERN(StartEffect24At, 0x12A45A)          // (x, y, z)
GUEST_EXTERN(StartEffect27At, 0x12A49B)          // (x, y, z)
GUEST_EXTERN(StartEffect28At, 0x12A4DC)          // (x, y, z)
GUEST_EXTERN(StartEffect26At, 0x12A51D)          // (x, y, z)
GUEST_EXTERN(StartEffect29At, 0x12A55E)          // (x, y, z)
GUEST_EXTERN(StartEffect25At, 0x12A59F)          // (x, y, z)
GUEST_EXTERN(StartEffectAt, 0x1291A3)            // (id, x, y, z, w): the point by value
GUEST_EXTERN(StartEffectAtFixedPoint, 0x129F3A)  // (id)
GUEST_EXTERN(StartEffect16Or17At, 0x12A354)      // (point): 16 or 17 by one rand draw

// Placed by a transform matrix, and following the ball.
GUEST_EXTERN(StartEffect32Placed, 0x1295D3)
GUEST_EXTERN(StartEffect33Placed, 0x129741)
GUEST_EXTERN(StartEffect74OnMatchMatrix, 0x12A2E9)
GUEST_EXTERN(StartBallEffect40, 0x12A284)
GUEST_EXTERN(SwitchToBallEffect72, 0x12A3DD)

// On-screen tests, marker pairs and the effects' textures.
GUEST_EXTERN(StartPlayerSpotEffect, 0x12903C)              // (player index)
GUEST_EXTERN(IsPlayerOnScreen, 0x12943D)                   // (object, out)
GUEST_EXTERN(IsPlayerOnScreenForSet, 0x1294ED)             // (object, out)
GUEST_EXTERN(StartNextMarkerEffects, 0x12927A)             // (point, on)
GUEST_EXTERN(StartMarkerEffectsAtWhiteVertices, 0x129360)  // (object)
GUEST_EXTERN(ResetMarkerEffects, 0x129405)                 // ()
GUEST_EXTERN(FindEffectTextures, 0x129200)                 // ()
