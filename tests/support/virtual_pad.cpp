/*
 * Registers a virtual joystick with SDL, keeps it open and feeds button and axis values through
 * that handle, so attach must succeed first. Rumble travels the other way: SDL calls back with the
 * object's address, and the callback stores both strengths in atomics and counts the call.
 */
#include "tests/support/virtual_pad.h"

#include "host/platform/sdl_start.h"

bool VirtualPad::attach() {
    if (!sdl_part_up(kSdlPads)) return false;  // as the host reads its pads
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "test pad";
    // on_rumble gets this pointer back, so the object must not move while attached.
    desc.userdata = this;
    desc.Rumble = on_rumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return false;
    joystick_ = SDL_JoystickOpen(index);
    if (!joystick_) return false;
    id_ = SDL_JoystickInstanceID(joystick_);
    return true;
}

void VirtualPad::detach() {
    if (!joystick_) return;
    // Device indexes can shift as joysticks come and go, so the index is looked up from the fixed
    // instance id.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
            SDL_JoystickClose(joystick_);
            SDL_JoystickDetachVirtual(i);
            break;
        }
    joystick_ = nullptr;
}

void VirtualPad::button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualPad::axis(SDL_GameControllerAxis a, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, a, value); }

int SDLCALL VirtualPad::on_rumble(void* self, Uint16 low, Uint16 high) {
    auto* pad = static_cast<VirtualPad*>(self);
    pad->left_.store(low);
    pad->right_.store(high);
    pad->calls_.fetch_add(1);
    return 0;
}
