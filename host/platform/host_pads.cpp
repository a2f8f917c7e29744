/*
 * Maps SDL game controllers onto four fixed ports and turns their state into readings with a
 * packet number. Each public call checks the port, takes the one lock, makes sure SDL's pad part
 * is up and then refreshes the ports, so plugging and pulling are noticed by the calls themselves.
 * The port table is shared by all callers and is touched only under that lock. A rumble request is
 * remembered in its port, and later reads of that port renew it before SDL lets it run out.
 */
#include "host/platform/host_pads.h"

#include <SDL2/SDL.h>

#include <mutex>

#include "host/platform/clock.h"
#include "host/platform/sdl_start.h"

namespace {

constexpr int kPorts = 4;
// SDL ends a rumble after at most this long; a held rumble is renewed well before.
constexpr uint32_t kRumbleMs = 0xFFFF;
// 30 seconds against SDL's limit of about 65.5, so a renewal may come half a minute late without a
// gap.
constexpr uint64_t kRumbleRenewMs = 30000;

struct Port {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    // The reading returned last, including its packet number; the next one is compared with it.
    HostPadReading last;
    uint16_t rumble_left = 0, rumble_right = 0;
    uint64_t rumble_at = 0;
};

struct Pads {
    std::mutex lock;
    Port port[kPorts];
};

// Never destroyed: device threads may still read pads while the process exits.
Pads& pads() {
    static Pads& p = *new Pads;
    return p;
}

// Compares instance ids, which stay with a controller while it is plugged in. Device indexes shift
// when another one is pulled and cannot identify it.
bool is_open(const Pads& p, SDL_JoystickID id) {
    for (const Port& port : p.port)
        if (port.controller && port.id == id) return true;
    return false;
}

// Closes pulled controllers and opens new ones in the lowest free ports.
void refresh(Pads& p) {
    SDL_GameControllerUpdate();
    // Pulled controllers go first, so that a port freed here can be filled again in the same pass.
    for (Port& port : p.port) {
        if (port.controller && !SDL_GameControllerGetAttached(port.controller)) {
            SDL_GameControllerClose(port.controller);
            // Clears the old reading and rumble too: the next controller on this port starts from
            // packet 0 and does not inherit a running rumble.
            port = Port{};
        }
    }
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i) || is_open(p, SDL_JoystickGetDeviceInstanceID(i))) continue;
        Port* free_port = nullptr;
        for (Port& port : p.port)
            if (!port.controller) {
                free_port = &port;
                break;
            }
        // With all ports taken, further controllers stay unopened until a later call finds a free
        // port.
        if (!free_port) return;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (!c) continue;
        free_port->controller = c;
        free_port->id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    }
}

// Scales SDL's 0 to 32767 onto 0 to 255, rounding to nearest: 64 gives 0, 65 gives 1 and 32767
// gives 255. Negative values count as released.
uint8_t trigger(SDL_GameController* c, SDL_GameControllerAxis axis) {
    int v = SDL_GameControllerGetAxis(c, axis);
    if (v <= 0) return 0;
    return static_cast<uint8_t>((v * 255 + 16383) / 32767);
}

// SDL's vertical axes grow downwards; the pad's grow upwards. -32768 has no positive twin,
// so it becomes the largest value rather than wrapping back to itself.
int16_t upward(int16_t v) { return v == -32768 ? int16_t{32767} : static_cast<int16_t>(-v); }

}  // namespace

// Builds a full reading from SDL's current state, gives it a packet number and stores it as the
// port's last one. On failure out is not written.
uint32_t host_pads_read(uint32_t port, HostPadReading* out) {
    if (port >= kPorts || !out) return kHostPadNotConnected;
    Pads& p = pads();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!sdl_part_up(kSdlPads)) return kHostPadNotConnected;
    refresh(p);
    Port& pt = p.port[port];
    SDL_GameController* c = pt.controller;
    if (!c) return kHostPadNotConnected;

    static constexpr std::pair<SDL_GameControllerButton, uint16_t> kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kHostPadDpadUp},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kHostPadDpadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kHostPadDpadLeft},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kHostPadDpadRight},
        {SDL_CONTROLLER_BUTTON_START, kHostPadStart},          {SDL_CONTROLLER_BUTTON_BACK, kHostPadBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kHostPadLeftThumb},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kHostPadRightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kHostPadLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kHostPadRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, kHostPadA},                  {SDL_CONTROLLER_BUTTON_B, kHostPadB},
        {SDL_CONTROLLER_BUTTON_X, kHostPadX},                  {SDL_CONTROLLER_BUTTON_Y, kHostPadY},
    };
    HostPadReading r;
    for (const auto& [button, bit] : kButtons)
        if (SDL_GameControllerGetButton(c, button)) r.buttons |= bit;
    r.left_trigger = trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    r.right_trigger = trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    r.left_x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    r.left_y = upward(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    r.right_x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    r.right_y = upward(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));

    const HostPadReading& l = pt.last;
    bool changed = r.buttons != l.buttons || r.left_trigger != l.left_trigger || r.right_trigger != l.right_trigger ||
                   r.left_x != l.left_x || r.left_y != l.left_y || r.right_x != l.right_x || r.right_y != l.right_y;
    // The number moves by one per changed reading, however many inputs changed, and stays put for
    // an identical one. Changes between two reads that cancel out are not seen.
    r.packet = l.packet + (changed ? 1 : 0);
    pt.last = r;

    // Sends the remembered strengths again when the last request is 30 seconds old. With both
    // motors at zero there is nothing to keep alive.
    if ((pt.rumble_left || pt.rumble_right) && platform_tick_ms() - pt.rumble_at >= kRumbleRenewMs) {
        SDL_GameControllerRumble(c, pt.rumble_left, pt.rumble_right, kRumbleMs);
        pt.rumble_at = platform_tick_ms();
    }
    *out = r;
    return 0;
}

uint32_t host_pads_connection(uint32_t port) {
    if (port >= kPorts) return 0;
    Pads& p = pads();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!sdl_part_up(kSdlPads)) return 0;
    refresh(p);
    // SDL never gives an instance id twice in a run.
    const Port& pt = p.port[port];
    // SDL counts instance ids from 0, so one is added to keep 0 free for an empty port: id 0 is
    // reported as 1.
    return pt.controller ? static_cast<uint32_t>(pt.id) + 1 : 0;
}

uint32_t host_pads_rumble(uint32_t port, uint16_t left, uint16_t right) {
    if (port >= kPorts) return kHostPadNotConnected;
    Pads& p = pads();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!sdl_part_up(kSdlPads)) return kHostPadNotConnected;
    refresh(p);
    Port& pt = p.port[port];
    if (!pt.controller) return kHostPadNotConnected;
    // A controller without motors still counts as a pad that took the request.
    SDL_GameControllerRumble(pt.controller, left, right, kRumbleMs);
    // Remembered for the renewal in host_pads_read. Two zeros stop the motors and end the
    // renewals.
    pt.rumble_left = left;
    pt.rumble_right = right;
    pt.rumble_at = platform_tick_ms();
    return 0;
}
