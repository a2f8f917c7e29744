#pragma once
// A game controller that exists only in SDL (a virtual joystick with the full set of
// game-controller buttons and axes), for tests of host pad input without a real pad or a
// display. The test moves its sticks and buttons; the host reads it like any other controller.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>

class VirtualPad {
public:
    // Attaches the controller (SDL starts on the first use, as in every test program: with the
    // drivers the tests' main chose). False when SDL refuses.
    bool attach();
    void detach();

    void button(SDL_GameControllerButton b, bool down);
    void axis(SDL_GameControllerAxis a, int16_t value);

    // The last rumble SDL passed to the controller.
    uint16_t rumble_left() const { return left_.load(); }
    uint16_t rumble_right() const { return right_.load(); }
    int rumble_calls() const { return calls_.load(); }

    ~VirtualPad() { detach(); }

private:
    static int SDLCALL on_rumble(void* self, Uint16 low, Uint16 high);

    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
    std::atomic<uint16_t> left_{0}, right_{0};
    std::atomic<int> calls_{0};
};
