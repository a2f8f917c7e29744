// The console run-time's exponential: the continuation of its routine, which the host replaces,
// and the 2^x step it continues into, which splits st(0) = y into n = round(y) (under the
// rounding control) and f = y - n, and returns with st(0) = 2^f - 1 and st(1) = n, so the
// caller finishes with (st(0) + 1) scaled by st(1).
#include "host/core/runtime_fatal.h"
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"

GUEST_FUNCTION(CrtExp2Step, 0x1E0B0A) {
    fld_st(0);    // fld st(0)        y, y
    frndint();    // frndint          n, y
    fsub_to(1);   // fsub st(1), st(0)   n, f
    fxch();       // fxch             f, n
    f2xm1();      // f2xm1            2^f - 1, n
    ret();
}

// Host replacement of the continuation inside the console run-time's exponential routine. It
// runs in that routine's ebp frame: [ebp - 0x90] and [ebp - 0x9F] are its locals.
GUEST_FUNCTION(x87_exp_continuation, 0x1E09CD) {
    const uint32_t e0 = cpu.esp;
    store8(cpu.ebp - 0x90, 0xFE);
    cpu.ecx &= ~0xFF00u;
    set_st(0, x87_result(st(0) * 1.4426950408889634));  // log2(e)
    call(gva::CrtExp2Step, 0x1E09DF);
    if (cpu.esp == e0 + 4) return;  // the step has already returned to our caller
    if (cpu.esp != e0)
        runtime_fatal("[CRT] unexpected exp continuation stack %08X -> %08X\n", e0, cpu.esp);
    double v = x87_result(st(0) + 1);
    if (load8(cpu.ebp - 0x9F) & 1) v = x87_result(1 / v);
    if (!(cpu.edx & 0x40)) v = x87_fscale(v, st(1));
    if (cpu.ecx & 0xFF00) v = -v;
    ret();
    fpop();
    set_st(0, v);
}
