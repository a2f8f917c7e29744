#pragma once
// The game window: one display thread owns the window and its event pump, over SDL's video as
// the run started it (host/platform/sdl_start.h). It shows every flipped frame as it comes, the newest when flips come faster than it
// presents (or, before the first flip and in the direct mode of
// ZUZAZE_FB_VA, the scan-out surface read straight from guest memory) at the window's scale,
// feeds keys and mouse buttons to the key table, toggles borderless fullscreen (F11,
// Alt+Enter), serves the F1 and quit overlays and ends the process when the window is closed.
#include "host/render/overlay.h"
#include "host/render/present_surface.h"

// What the overlays need of the window: its full-screen and stretch switches, its size, pad 0,
// the clock and the process end.
OverlayWindowOps fb_window_overlay_ops();

// Starts the display thread when ZUZAZE_FB_WINDOW exists (any value) and no window runs; after
// a window that could not be made, at most one try a second. When the system refuses the
// thread, the run stops with exit code 1 and a message naming the thread and the cause.
void fb_window_start();

// The F1 overlay's calls.
void fb_window_set_stretch(int on);
void fb_window_fullscreen_request();

// State for tests and the overlay.
bool fb_window_is_open();
int fb_window_fullscreen();
unsigned fb_window_id();  // SDL's id of the game window, 0 while none
unsigned fb_window_failed_opens();  // the tries whose window could not be made
void fb_window_client_size(int* w, int* h);
void fb_window_position(int* x, int* y);
// The flipped frames the windows have shown (each once, at the first present after its flip),
// passed over (replaced by a newer flip before a pass could show them, or handed over after a
// window's last pass) and drawn again (presents of a frame already shown, or of a surface read
// straight from memory). Every flip is shown or passed over once; last_flip is the number of the
// last one counted.
struct FbWindowFrames {
    uint64_t shown, passed_over, redrawn, last_flip;
};
FbWindowFrames fb_window_frames();
// Waits (at most timeout_ms) for the next presented picture.
bool fb_window_capture(PresentedPicture* out, int timeout_ms);
// Sets the client size (tests: the offscreen driver's windows are not resized by a desktop).
void fb_window_request_size(int w, int h);
