// The start of the cooperative task fibers, the title main routine's first call: the calling
// thread becomes the task scheduler's fiber before anything else runs.
#include "host/core/translated.h"
#include "title/effects/effects_names.h"

// Routines of families above this one.
GUEST_EXTERN(InitTaskScheduler, 0x0714D6)  // ()

// InitTasks().
GUEST_FUNCTION(InitTasks, 0x12BBD0) {
    frame_enter();
    call(gva::InitTaskScheduler, gva::InitTasks);
    frame_leave();
    ret();
}
