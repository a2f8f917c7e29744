#pragma once
// The synthetic title's scenes, run by its entry routine on the title's main thread. Each calls
// the console libraries through the dispatch table as title code does and prints its
// measurements as "[FL] key value..." lines.
#include <cstdint>
#include <initializer_list>

#include "host/core/guest_types.h"

// Title-side records of the scenes (free guest RAM, clear of the sound records at 0x210000).
inline constexpr GuestVa kSceneParams = 0x00220000;  // presentation record
inline constexpr GuestVa kSceneOut = 0x00220100;     // out words
inline constexpr GuestVa kSceneLock = 0x00220200;    // lock records {pitch, bits}
inline constexpr GuestVa kSceneVertices = 0x00220400;
inline constexpr GuestVa kSceneState = 0x00220800;   // the pad's state buffer
inline constexpr GuestVa kSceneMasks = 0x00220840;   // device-change masks

// Calls a library routine that removes its own arguments; eax.
uint32_t title_call(GuestVa va, std::initializer_list<uint32_t> args);
// Sleeps through the system library, as the title waits (its kernel call is a safe point).
void title_sleep(uint32_t ms);
// The pause of the title's waits for an event (wait_until): a sleep of 5 ms.
void title_pause();
// Arms a kernel timer, which starts the kernel's timer thread and with it the vertical blank.
void title_start_timer();

// A 640 x 480 device with a depth buffer, presenting at `interval` (1: every vertical blank,
// 0x80000000: at once); false when refused.
bool scene_create_device(uint32_t interval = 1);
// Clears colour, depth and stencil.
void scene_clear(uint32_t argb);
void scene_present();

// The controller the pad scene's player holds (attached before the boot).
class VirtualPad;
VirtualPad& scene_pad();

// The picture scene's set-up (the title's tables, the device, both textures, the fixed states)
// and one frame of it, presented.
struct PictureScene {
    GuestVa swizzled = 0, dxt1 = 0;
};
bool picture_scene_prepare(uint32_t interval, PictureScene* scene);
void picture_scene_frame(int frame, const PictureScene& scene);
// The set-up at interval 1 with the window open and one frame (number -1) shown.
bool picture_scene_open(PictureScene* scene);
// The frame number a presented picture shows (-1: none, or the frame before the scene's).
struct PresentedPicture;
int scene_frame_marker(const PresentedPicture& p);

void picture_scene();
void paced_picture_scene();
void tone_scene();
void pad_scene();
