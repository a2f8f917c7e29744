/*
 * Builds each emulated pad's state from the host pad on the same port and, for pad 0, lays the
 * keyboard and then mouse-and-keyboard capture over it. The connection query uses the same order
 * of sources, so pad 0 counts as present when only the keyboard or capture answers. The presence
 * flags are separate: they hold what the last refresh saw of the host ports alone.
 */
#include "host/devices/host_input.h"

#include <atomic>

#include "host/devices/keymap.h"
#include "host/devices/mkb.h"
#include "host/platform/host_pads.h"

namespace {
std::atomic<bool> g_present[4];
}

uint32_t host_pad_state(uint32_t pad, PadState* state) {
    if (pad > 3 || !state) return kPadNotConnected;
    HostPadReading r;
    uint32_t rc = host_pads_read(pad, &r);
    if (rc != 0) {
        if (pad != 0) return rc;
        *state = PadState{};
        int k = keymap_apply_if_enabled(state);
        mkb_pad_state(0, state);
        // Being switched on is enough for pad 0 to count as connected; an idle keyboard or mouse
        // still answers 0 with a neutral state.
        return k == 1 || mkb_enabled() ? 0 : rc;
    }
    *state = PadState{};
    state->packet = r.packet;
    state->buttons = r.buttons & 0xFF;
    static constexpr uint16_t kFaceButtons[4] = {kHostPadA, kHostPadB, kHostPadX, kHostPadY};
    for (int i = 0; i < 4; ++i) state->analog[kPadA + i] = r.buttons & kFaceButtons[i] ? 255 : 0;
    state->analog[kPadBlack] = r.buttons & kHostPadLeftShoulder ? 255 : 0;
    state->analog[kPadWhite] = r.buttons & kHostPadRightShoulder ? 255 : 0;
    state->analog[kPadLeftTrigger] = r.left_trigger;
    state->analog[kPadRightTrigger] = r.right_trigger;
    state->axis[kPadLeftX] = r.left_x;
    state->axis[kPadLeftY] = r.left_y;
    state->axis[kPadRightX] = r.right_x;
    state->axis[kPadRightY] = r.right_y;
    if (pad == 0) {
        // Left unset when the keyboard is off, so it is read only after keymap_apply_if_enabled
        // returned 1.
        PadState keys;
        if (keymap_apply_if_enabled(&keys)) {
            state->buttons |= keys.buttons;
            for (int i = 0; i < 8; ++i)
                if (keys.analog[i] > state->analog[i]) state->analog[i] = keys.analog[i];
            // A pressed direction replaces the host stick's value; 0 means no key and keeps the
            // stick.
            for (int i = 0; i < 4; ++i)
                if (keys.axis[i]) state->axis[i] = keys.axis[i];
            state->packet = keys.packet;
        }
        mkb_pad_state(0, state);
    }
    return 0;
}

uint32_t host_pad_connection(uint32_t pad) {
    if (pad > 3) return 0;
    if (const uint32_t id = host_pads_connection(pad)) return id;
    if (pad != 0) return 0;
    // Scratch state: only the return value counts here, though the call still advances the
    // keyboard's packet number.
    PadState keys;
    return keymap_apply_if_enabled(&keys) == 1 || mkb_enabled() ? kHostPadKeys : 0;
}

uint32_t host_pad_rumble(uint32_t pad, uint16_t left, uint16_t right) { return host_pads_rumble(pad, left, right); }

void pad_presence_refresh() {
    for (uint32_t port = 0; port < 4; ++port) {
        HostPadReading r;
        g_present[port].store(host_pads_read(port, &r) == 0);
    }
}

bool pad_present(uint32_t port) { return port < 4 && g_present[port].load(); }
