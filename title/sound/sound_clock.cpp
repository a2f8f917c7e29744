// The sound engine's clock and the once-set flag of the file loader's operations.
#include "host/core/translated.h"
#include "title/console/system/system_names.h"
#include "title/sound/sound_names.h"

namespace {
// The clock's tick divisor, a float of the title image.
constexpr GuestVa kTickDivisor = 0x231248;
}  // namespace

// SndGetTime(): the system tick count, taken as unsigned, divided by the divisor; the quotient
// stays on the x87 stack. A 32-bit float of seconds, it passes 1 ms resolution after about
// 2.3 hours: the title's own choice, kept.
GUEST_FUNCTION(SndGetTime, 0x02405E) {
    frame_enter(8);
    call(gva::SysGetTickCount, gva::SndGetTime);
    store32(cpu.ebp - 8, cpu.eax);  // the unsigned value widened to 64 bits for fild
    store32(cpu.ebp - 4, 0);
    fild64(cpu.ebp - 8);
    fdiv(K(kTickDivisor));
    frame_leave();
    ret();
}

// SetOnceFlag(): the flag word becomes 1 the first time; eax is left alone.
GUEST_FUNCTION(SetOnceFlag, 0x024550) {
    frame_enter();
    if (load32(kOnceFlag) == 0) store32(kOnceFlag, 1);
    frame_leave();
    ret();
}
