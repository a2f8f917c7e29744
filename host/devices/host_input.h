#pragma once
// The host side of each emulated pad: host pad n feeds emulated pad n; emulated pad 0 also
// takes the keyboard through the key map and, when on, mouse-and-keyboard capture.
#include <cstdint>

#include "host/devices/pad_types.h"

// 0 with the state, or the error of an absent pad (1167). Pad 0 without a host pad answers
// the keyboard (and mouse) when either is on.
uint32_t host_pad_state(uint32_t pad, PadState* state);

// What feeds the pad: the plug-in number of the host controller on its port (host_pads.h), for
// pad 0 without one kHostPadKeys while the keyboard or mouse-and-keyboard capture answers for it,
// else 0. A change means another device sits behind the pad's root-hub port.
inline constexpr uint32_t kHostPadKeys = 0xFFFFFFFFu;
uint32_t host_pad_connection(uint32_t pad);

// Rumble of the title's output report (left and right motor 0-65535); 1167 for an absent pad.
uint32_t host_pad_rumble(uint32_t pad, uint16_t left, uint16_t right);

// Reads the four host ports once and records which have a pad.
void pad_presence_refresh();
// Whether port 0-3 had a pad at the last refresh.
bool pad_present(uint32_t port);
