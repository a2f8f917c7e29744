// The camera block's small accessors: the game flow, the screens and the match code read and set
// single camera words through them. Copies are word copies: a float or an address moves as its
// 32-bit pattern, never through the x87 unit.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"

using namespace camera_block;

namespace guest {
namespace {
// (): the word.
inline void get_word(GuestVa word) {
    cpu.eax = load32(word);
    ret();
}
// (): the address.
inline void get_address(GuestVa va) {
    cpu.eax = va;
    ret();
}
// (value): stored as given.
inline void set_word(GuestVa word) {
    store32(word, stack_arg32(0));
    ret();
}
// (out): *out = the word.
inline void read_word(GuestVa word) {
    store32(stack_arg32(0), load32(word));
    ret();
}
// (x, y, z): the three argument words.
inline void set_point(GuestVa point) {
    camera_steps::set3(point, stack_arg32(0), stack_arg32(1), stack_arg32(2));
    ret();
}
// (): the title camera's frame-buffer surface's word at `field`, 0 without a camera or a surface.
inline void buffer_size(uint32_t field) {
    const GuestVa camera = load32(kTitleCamera);
    if (camera != 0 && load32(camera + kViewFrameBuffer) != 0)
        cpu.eax = load32(load32(camera + kViewFrameBuffer) + field);
    else
        cpu.eax = 0;
    ret();
}
}  // namespace
}  // namespace guest

// (out): the free camera's position while view 0 is current, else (0, 0, 0).
GUEST_FUNCTION(GetFreeCameraPosition, 0x09806A) {
    const GuestVa out = stack_arg32(0);
    if (load32(kView) == 0)
        camera_steps::copy3(out, kFreePosition);
    else
        camera_steps::set3(out, 0, 0, 0);
    ret();
}

GUEST_FUNCTION(GetCameraViewCount, 0x0981E2) { get_word(kViewDefCount); }
GUEST_FUNCTION(SetCameraWord850, 0x0981EC) { set_word(kViewChange); }
GUEST_FUNCTION(GetCameraWord850, 0x0981F9) { get_word(kViewChange); }

// (index): the selectable flag of view state `index`; 0 for an index outside the table's count,
// and 0 while there is no view-state array.
GUEST_FUNCTION(GetCameraViewWord, 0x098203) {
    const int32_t index = static_cast<int32_t>(stack_arg32(0));
    const GuestVa states = load32(kViewStates);
    if (index < 0 || index >= static_cast<int32_t>(load32(kViewDefCount)) || states == 0)
        cpu.eax = 0;
    else
        cpu.eax = load32(camera_steps::view_state(states, static_cast<uint32_t>(index)) + kStateSelectable);
    ret();
}

// (id, value): every view state of that id, in array order, takes the value as its selectable flag.
GUEST_FUNCTION(SetCameraViewWordById, 0x098248) {
    const GuestVa states = load32(kViewStates);
    if (states != 0) {
        for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(load32(kViewDefCount)); ++i) {
            const GuestVa s = camera_steps::view_state(states, i);
            if (load32(s + kStateId) == stack_arg32(0)) store32(s + kStateSelectable, stack_arg32(1));
        }
    }
    ret();
}

// (id): the requested view, a negative id stored as 0 and one above 23 as 23.
GUEST_FUNCTION(RequestCameraView, 0x09829D) {
    const int32_t id = static_cast<int32_t>(stack_arg32(0));
    if (id < 0)
        store32(kRequestedView, 0);
    else if (id > kLastView)
        store32(kRequestedView, static_cast<uint32_t>(kLastView));
    else
        store32(kRequestedView, stack_arg32(0));
    ret();
}

GUEST_FUNCTION(GetRequestedCameraView, 0x0982CE) { get_word(kRequestedView); }
GUEST_FUNCTION(GetCameraBlock, 0x0982D8) { get_address(kBlock); }
GUEST_FUNCTION(GetCameraArea930, 0x0982E2) { get_address(kArea930); }
GUEST_FUNCTION(GetCurrentCamera, 0x0982EC) { get_word(kTitleCamera); }
GUEST_FUNCTION(GetCameraPointA, 0x0982F6) { get_address(kPointA); }
GUEST_FUNCTION(GetCameraPointB, 0x098300) { get_address(kPointB); }
GUEST_FUNCTION(GetCameraPointC, 0x09830A) { get_address(kPointC); }
GUEST_FUNCTION(GetCameraView, 0x098314) { get_word(kView); }

// (A.x, A.y, A.z, B.x, B.y, B.z, C.x, C.y, C.z): the nine words in that order.
GUEST_FUNCTION(SetCameraPoints, 0x09831E) {
    for (uint32_t n = 0; n < 9; ++n) store32(kPointA + 4 * n, stack_arg32(n));
    ret();
}

GUEST_FUNCTION(GetCameraArea870, 0x098371) { get_address(kArea870); }
GUEST_FUNCTION(SetCameraPointA, 0x098E19) { set_point(kPointA); }
GUEST_FUNCTION(SetCameraPointB, 0x098E38) { set_point(kPointB); }
GUEST_FUNCTION(SetCameraPointC, 0x098E57) { set_point(kPointC); }
GUEST_FUNCTION(GetCameraBufferWidth, 0x099BC4) { buffer_size(kSurfaceWidth); }
GUEST_FUNCTION(GetCameraBufferHeight, 0x099BFB) { buffer_size(kSurfaceHeight); }
GUEST_FUNCTION(SetCameraWord918, 0x0A1DA9) { set_word(kSelfDrivenLength); }
GUEST_FUNCTION(SetCameraShotDelay, 0x0A1DB6) { set_word(kShotCountdown); }
GUEST_FUNCTION(SetPendingCameraShot, 0x0A1DC3) { set_word(kPendingShot); }

// The camera mode and the active camera record, set by the flow, the presets and the shots.
GUEST_FUNCTION(SetCameraMode, 0x0A48B3) { set_word(kMode); }
GUEST_FUNCTION(ReadCameraMode, 0x0A48C0) { read_word(kMode); }
GUEST_FUNCTION(ReadActiveCameraRecord, 0x0A48D0) { read_word(kActiveRecord); }
GUEST_FUNCTION(SetActiveCameraRecord, 0x0A48E0) { set_word(kActiveRecord); }
GUEST_FUNCTION(GetCameraArea908, 0x0A48ED) { get_address(kArea908); }

// The shot player (a player index, -1 for none) and the cut style, which the match code sets and
// the shots and the replay's state object read.
GUEST_FUNCTION(SetCameraWord924, 0x0A559D) { set_word(kMarkedPlayer); }
GUEST_FUNCTION(GetCameraWord924, 0x0A55AA) { get_word(kMarkedPlayer); }
GUEST_FUNCTION(SetCameraWord91C, 0x0A55B4) { set_word(kSelfDrivenFlag); }
GUEST_FUNCTION(GetCameraWord91C, 0x0A55C1) { get_word(kSelfDrivenFlag); }
