// The camera sequences' accessors: the companion task's routine word, the draw variant (only ever
// cleared), the default sequence routine of the title's data and the camera mode the sequences
// leave behind. Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/camera_sequence_names.h"

// A routine of a family beside this one.
GUEST_EXTERN(SetCameraMode, 0x0A48B3)  // (mode)

using namespace camera_sequence;

GUEST_FUNCTION(SetCameraMode4, 0x135ECB) {
    frame_enter();
    call_cdecl(*this, gva::SetCameraMode, gva::SetCameraMode4, {4});
    frame_leave();
    ret();
}

GUEST_FUNCTION(ClearSetupWord3E9C, 0x135EDA) {
    frame_enter();
    store32(kDrawVariant, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetCelebrationTaskBody, 0x135EF3) {
    frame_enter();
    cpu.eax = load32(kDefaultRoutine);
    frame_leave();
    ret();
}

GUEST_FUNCTION(SetSequenceRoutine, 0x135F69) {
    frame_enter();
    store32(kSequenceRoutine, arg32(0));
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ClearSequenceRoutine, 0x135F76) {
    frame_enter();
    store32(kSequenceRoutine, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetSequenceRoutine, 0x135F85) {
    frame_enter();
    cpu.eax = load32(kSequenceRoutine);
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetDrawVariant, 0x135F8F) {
    frame_enter();
    cpu.eax = load32(kDrawVariant);
    frame_leave();
    ret();
}
