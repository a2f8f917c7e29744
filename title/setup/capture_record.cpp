// The screen-effect capture's flags and the fields of its one record: the screen effects take it,
// set and read its window, camera view, matrix source and mode, and free it; the view and texture
// stay. The index routines do not test the index: their callers pass only the one the take gave.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/capture_names.h"

// Routines of the camera beside this family.
GUEST_EXTERN(FindCameraViewStateByDef, 0x099C90)  // (view id) -> its CameraViewState or 0

using namespace capture;

namespace guest {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF, kMatrixMode = 1;
// A CameraViewState's camera (an engine view), the view's node and the node's modelling matrix.
constexpr uint32_t kStateCamera = 4, kViewNode = 4, kNodeMatrix = 16;
inline GuestVa record(uint32_t index) { return kRecord + kRecordBytes * index; }
}  // namespace
}  // namespace guest

GUEST_FUNCTION(ScreenEffectIsCaptureRequested, 0x1338A0) {
    frame_enter();
    cpu.eax = load32(kContinuous) == 1 ? 1 : load32(kRequest);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectSetCaptureRequest, 0x1338C5) {
    frame_enter();
    store32(kRequest, arg32(0));
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectGetStarted, 0x1338D2) {
    frame_enter();
    cpu.eax = load32(kStarted);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectSetStarted, 0x1338DC) {
    frame_enter();
    store32(kStarted, arg32(0));
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectSetContinuous, 0x1338E9) {
    frame_enter();
    store32(kContinuous, arg32(0));
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectGetContinuous, 0x1338F6) {
    frame_enter();
    cpu.eax = load32(kContinuous);
    frame_leave();
    ret();
}

// (out): the first free record taken (its owner its own index), else -1.
GUEST_FUNCTION(ScreenEffectTakeCapture, 0x134182) {
    frame_enter();
    for (uint32_t index = 0; index < kRecords; ++index) {
        if (load32(record(index) + kOwner) == kNone) {
            store32(record(index) + kOwner, index);
            store32(arg32(0), index);
            frame_leave();
            return ret();
        }
    }
    store32(arg32(0), kNone);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectFreeCapture, 0x134207) {
    frame_enter();
    if (arg32(0) != kNone) {
        store32(record(arg32(0)) + kCameraView, 0);
        store32(record(arg32(0)) + kOwner, kNone);
        store32(record(arg32(0)) + kMode, 0);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectGetCaptureMode, 0x134242) {
    frame_enter();
    cpu.eax = load32(record(arg32(0)) + kMode);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectReadMode, 0x134256) {
    frame_enter();
    store32(arg32(1), load32(record(arg32(0)) + kMode));
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectSetWindow, 0x13426C) {
    frame_enter();
    store32(record(arg32(0)) + kWindowX, arg32(1));
    store32(record(arg32(0)) + kWindowY, arg32(2));
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectReadWindow, 0x134289) {
    frame_enter();
    store32(arg32(1) + 0, load32(record(arg32(0)) + kWindowX));
    store32(arg32(1) + 4, load32(record(arg32(0)) + kWindowY));
    frame_leave();
    ret();
}

// (index, view id): the id, and the modelling matrix of that view's camera node as the matrix the
// capture follows; 0 when no view state has the id, or its camera was never made.
GUEST_FUNCTION(ScreenEffectSetCameraView, 0x1342A8) {
    frame_enter(4);
    const GuestVa state = cpu.ebp - 4;
    store32(record(arg32(0)) + kCameraView, arg32(1));
    store32(state, call_cdecl(*this, gva::FindCameraViewStateByDef, gva::ScreenEffectSetCameraView, {arg32(1)}));
    const GuestVa camera = load32(state) != 0 ? load32(load32(state) + kStateCamera) : 0;
    store32(record(arg32(0)) + kMatrix, camera != 0 ? load32(camera + kViewNode) + kNodeMatrix : 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectReadCameraView, 0x1342E6) {
    frame_enter();
    store32(arg32(1), load32(record(arg32(0)) + kCameraView));
    frame_leave();
    ret();
}

// (index, matrix): the matrix the view's node follows, only in the matrix mode (which no routine
// stores, so in the running title it never acts).
GUEST_FUNCTION(ScreenEffectSetMatrixSource, 0x1342FC) {
    frame_enter();
    if (load32(record(arg32(0)) + kMode) == kMatrixMode) store32(record(arg32(0)) + kMatrix, arg32(1));
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectGetWord1C, 0x13432A) {
    frame_enter();
    cpu.eax = load32(record(arg32(0)) + kWord1C);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectGetWord18, 0x13433B) {
    frame_enter();
    cpu.eax = load32(record(arg32(0)) + kTexture);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectGetView, 0x13434C) {
    frame_enter();
    cpu.eax = load32(record(arg32(0)) + kView);
    frame_leave();
    ret();
}
