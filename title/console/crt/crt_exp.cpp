// The console run-time's 2^x step that the exponential routine continues into: it splits
// st(0) = y into n = round(y) (under the rounding control) and f = y - n, and returns with
// st(0) = 2^f - 1 and st(1) = n, so the caller finishes with (st(0) + 1) scaled by st(1).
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
