// The title's clock, the system tick count in milliseconds, and the stopwatches built on it:
// 8-byte records {previous tick, current tick}.
#include "host/core/translated.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"

GUEST_FUNCTION(TitleGetTickCount, 0x072F4A) {
    call(gva::SysGetTickCount, gva::TitleGetTickCount);
    ret();
}

// StopwatchStart(watch): both ticks set to now; a null watch is left alone. Answers 0.
GUEST_FUNCTION(StopwatchStart, 0x072F54) {
    frame_enter();
    if (arg32(0) != 0) {
        call(gva::TitleGetTickCount, gva::StopwatchStart);
        store32(arg32(0) + 4, cpu.eax);
        store32(arg32(0) + 0, load32(arg32(0) + 4));
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// StopwatchLap(watch): milliseconds since the last start or lap, as an unsigned difference
// so that the tick count's wrap still gives the elapsed time; 0 for a null watch.
GUEST_FUNCTION(StopwatchLap, 0x072F82) {
    frame_enter();
    if (arg32(0) == 0) {
        cpu.eax = 0;
    } else {
        store32(arg32(0) + 0, load32(arg32(0) + 4));
        call(gva::TitleGetTickCount, gva::StopwatchLap);
        store32(arg32(0) + 4, cpu.eax);
        cpu.eax = load32(arg32(0) + 4) - load32(arg32(0) + 0);
    }
    frame_leave();
    ret();
}
