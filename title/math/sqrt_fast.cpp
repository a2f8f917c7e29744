// The title's square root and inverse square root: a seed from a table or from integer
// arithmetic on the float's bits, refined once on the x87 stack. Neither uses fsqrt.
// The steps are in sqrt_fast.h, for the callers that run them in place of their calls.
#include "host/core/translated.h"
#include "title/math/sqrt_fast.h"

GUEST_FUNCTION(SqrtFast, 0x066EB0) { sqrt_fast_steps(*this); }
GUEST_FUNCTION(InvSqrtFast, 0x066F20) { inv_sqrt_fast_steps(*this); }
