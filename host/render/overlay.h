#pragma once
// The F1 settings overlay and the Esc quit overlay of the game window: one state machine on the
// game window thread, drawn into a W x H premultiplied bitmap that presentation blends over
// the picture. While one is open the guest clock is paused, the audio output muted and every
// emulated pad reports neutral input (overlay_input_block).
#include <cstdint>

#include "host/render/overlay_bitmap.h"

// What the overlay needs of the game window; the window fills it once (tests fake it).
struct OverlayWindowOps {
    void (*toggle_fullscreen)() = nullptr;
    int (*is_fullscreen)() = nullptr;
    void (*set_stretch)(int on) = nullptr;
    void (*client_size)(int* w, int* h) = nullptr;
    bool (*pad0)(uint16_t* buttons, int16_t* lx, int16_t* ly) = nullptr;  // false: not connected
    uint64_t (*now_ms)() = nullptr;
    void (*exit_process)(int code) = nullptr;
};
void overlay_connect(const OverlayWindowOps& ops);
const OverlayWindowOps& overlay_ops();

// A key event of the game window (Windows virtual-key code, down or up, auto-repeat); true
// when the overlay took it and the window must not record it.
bool overlay_key_event(uint8_t vk, bool down, bool repeat);
// The game window lost the keyboard focus; to_own_window: to another window of this process.
void overlay_focus_lost(bool to_own_window);

// At the start of every presentation pass while no overlay is open: lifts the input block
// after a close, and opens the settings overlay on Start+Back of pad 0.
void overlay_frame_hook();
// While open, the window thread polls pad 0 every 8 ms through this.
void overlay_poll_pad();

bool overlay_is_open();
int overlay_settings_mode();  // 1: settings, 0: quit
int overlay_selected();
int overlay_quit_choice();     // 0 NO, 1 YES
int overlay_quit_armed();
// The index of the value a row shows (its display setting's, then the hi-res row's).
int overlay_item_index(int item);
void overlay_open(int settings_mode);
void overlay_close();

// The bitmap of the open overlay at the client's current size (drawn again when the size or
// the state changed); null while none is open or the client is empty.
const OverlayBitmap* overlay_bitmap();

// The panels' geometry for a W x H client.
struct SettingsPanel {
    int a, w, h, left, top;
};
SettingsPanel settings_panel(int W, int H);
struct QuitPanel {
    int a, b, left, top;
};
QuitPanel quit_panel(int W, int H);
