#pragma once
// Mouse-and-keyboard capture (ZUZAZE_MKB): the mouse drives one stick of emulated pad 0 (the
// right one by default), W, A, S, D the other, and mouse buttons, the wheel and a few keys pad
// buttons. The game window's event pump hands its SDL events to mkb_raw_input; capture holds
// the pointer in the game window (SDL relative mouse mode and window grab); F9 toggles it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/devices/pad_types.h"

union SDL_Event;
struct SDL_Window;

struct MkbSettings {
    double sens = 1.0;  // 0 < x < 100
    double dz = 0.18;   // 0 <= x < 0.9
    double acc = 1.0;   // 0 < x < 10
    long full = 8;      // mouse counts per poll for a full deflection, 1-999
    int invert_y = 0;
    int swap_sticks = 0;
};

// Whether the mode is on (decided at the first call from ZUZAZE_MKB, which also loads the
// settings).
int mkb_enabled();
// Merges the input gathered since the last call into pad 0's state; 1 when it added any. Only
// flag 0 is served.
int mkb_pad_state(int flag, PadState* state);

const MkbSettings& mkb_settings();
// Environment first, then the settings file (ZUZAZE_MKB_INI, else mkb.ini beside the program).
void mkb_settings_load();
// 1 for a known key (the value is taken only when in range), else 0. Names are exact.
int mkb_setting_apply(MkbSettings* s, const char* key, const char* value);
// One line of mkb.ini ("key = value"; lines without '=' are ignored).
void mkb_settings_line(MkbSettings* s, const char* line);
// The lines of mkb.ini's text, each of at most kMkbLineMax characters before its end; a longer
// line is skipped whole, with a log line naming the file (name) and the line.
inline constexpr size_t kMkbLineMax = 127;
void mkb_settings_text(MkbSettings* s, std::string_view text, const char* name);

// Stick response: deflection (x, y) of about -1..1 to axis values, every deflection starting at
// the dead zone and reaching full travel at radius 1.
void mkb_stick_curve(const MkbSettings& s, double x, double y, int* out_x, int* out_y);

// Holds (1) or frees (0) the pointer in the game window.
void mkb_cursor_capture(int on);

// One event of the game window (motion, buttons, wheel, keys).
void mkb_raw_input(const SDL_Event& event);

// The game window is open and delivering events (null: it closed).
void mkb_window_attach(SDL_Window* window);

// What capture asks of the window system; tests replace it.
struct MkbWindowSystem {
    bool (*has_focus)();          // one of this process's windows has the keyboard focus
    void (*grab)(bool on);        // pointer held and hidden in the game window, or freed
};
void mkb_window_system_override(const MkbWindowSystem* ws);
// Whether one of this process's windows has the keyboard focus.
bool mkb_window_has_focus();
