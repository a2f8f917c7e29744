// The search the shot handlers make for their view's state: the states' own ids are compared in
// array order, up to the view table's count.
#include "host/core/translated.h"
#include "title/camera/camera_steps.h"
#include "title/camera/shots/shots_names.h"

// (id) -> the first view state whose id it is, or 0 (also while there is no view-state array).
GUEST_FUNCTION(FindCameraViewState, 0x09A0BC) {
    cpu.eax = guest::camera_steps::find_state(stack_arg32(0));
    ret();
}
