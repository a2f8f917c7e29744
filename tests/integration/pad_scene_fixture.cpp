// The pad scene: the title starts the USB peripheral library, opens the game pad on port 0 and
// reads it once a frame through the pad-state query, presenting a cleared frame each time. The
// player (the virtual controller, moved from the host side) presses A and Start and pushes the
// left stick right at one frame; the scene counts the frames until the title sees it. Then the
// player pulls the controller and plugs it in again; the scene counts the frames until the
// title's device-change query reports each.
#include <cstdio>

#include "host/core/translated.h"
#include "tests/integration/first_light_fixture.h"
#include "tests/integration/scenes.h"
#include "tests/support/virtual_pad.h"
#include "title/console/usb/usb_names.h"

GUEST_EXTERN(hook_trace_pad_query, 0x22A1DB)

namespace {

constexpr int kPressFrame = 10, kGiveUpFrames = 300;

struct PadState {
    uint32_t status, packet;
    uint16_t buttons;
    uint8_t analog_a;
    int16_t stick_x;
};

PadState query(uint32_t handle) {
    PadState s{};
    s.status = title_call(gva::hook_trace_pad_query, {handle, kSceneState});
    s.packet = load32(kSceneState);
    s.buttons = load16(kSceneState + 4);
    s.analog_a = load8(kSceneState + 6);
    s.stick_x = static_cast<int16_t>(load16(kSceneState + 14));
    return s;
}

void frame() {
    scene_clear(0xFF000000u);
    scene_present();
}

// The device changes since the last call: insertions in bits 0-3, removals in bits 4-7.
uint32_t changes() {
    title_call(gva::UsbGetDeviceChanges, {kUsbPadTypeRecord, kSceneMasks, kSceneMasks + 4});
    return load32(kSceneMasks) | load32(kSceneMasks + 4) << 4;
}

// Frames from the player's move until the title's query reports `bit` (-1: never).
int frames_until_change(uint32_t bit) {
    for (int f = 1; f <= kGiveUpFrames; ++f) {
        frame();
        if (changes() & bit) return f;
    }
    return -1;
}

}  // namespace

void pad_scene() {
    if (!scene_create_device()) {
        std::printf("[FL] device refused\n");
        return;
    }
    title_call(gva::UsbStartup, {0, 0});
    std::printf("[FL] mask %u\n", title_call(gva::UsbGetDeviceMask, {kUsbPadTypeRecord}));
    const uint32_t handle = title_call(gva::UsbOpen, {kUsbPadTypeRecord, 0, 0, 0});
    if (!handle) {
        std::printf("[FL] open refused\n");
        return;
    }
    const PadState idle = query(handle);
    std::printf("[FL] idle %u %u %u %d\n", idle.status, idle.buttons, idle.analog_a, idle.stick_x);

    VirtualPad& pad = scene_pad();
    int seen = -1;
    PadState moved{};
    for (int f = 0; f < kGiveUpFrames && seen < 0; ++f) {
        if (f == kPressFrame) {
            pad.button(SDL_CONTROLLER_BUTTON_A, true);
            pad.button(SDL_CONTROLLER_BUTTON_START, true);
            pad.axis(SDL_CONTROLLER_AXIS_LEFTX, kPadStickX);
        }
        frame();
        moved = query(handle);
        if (f >= kPressFrame && moved.buttons && moved.stick_x) seen = f + 1 - kPressFrame;
    }
    std::printf("[FL] pressed %d %u %u %u %d\n", seen, moved.status, moved.buttons, moved.analog_a, moved.stick_x);

    changes();  // the insertion of the start
    pad.detach();
    const int removed = frames_until_change(1u << 4);
    std::printf("[FL] removed %d %u\n", removed, query(handle).status);
    if (!pad.attach()) {
        std::printf("[FL] no virtual pad: %s\n", SDL_GetError());
        return;
    }
    const int inserted = frames_until_change(1u);
    title_call(gva::UsbClose, {handle});
    const uint32_t again = title_call(gva::UsbOpen, {kUsbPadTypeRecord, 0, 0, 0});
    std::printf("[FL] inserted %d %u\n", inserted, again ? query(again).status : 1167u);
}
