#pragma once
// A game window of the test's own for the mouse-and-keyboard capture, over a window system of the
// test's own. Whatever way the test ends, the window closes (its mouse and keys forgotten) and
// the real window system comes back, so the next test starts without a window.
#include <SDL2/SDL.h>

#include "host/devices/mkb.h"

class MkbTestWindow {
public:
    explicit MkbTestWindow(const MkbWindowSystem* windows) { mkb_window_system_override(windows); }
    ~MkbTestWindow() {
        mkb_window_attach(nullptr);
        mkb_window_system_override(nullptr);
    }
    MkbTestWindow(const MkbTestWindow&) = delete;
    MkbTestWindow& operator=(const MkbTestWindow&) = delete;

    void open() { mkb_window_attach(reinterpret_cast<SDL_Window*>(this)); }
};
