#pragma once
// int _isnan(double): eax non-zero when the 8-byte argument is a NaN. Its steps are inline so
// that the title's sine family, which tests every angle with it first, runs them in place of
// the call (call_inline) while no hook or fake sits at the address.
#include "host/core/translated.h"
#include "title/crt/crt_names.h"

namespace guest {
void CrtIsNan();

inline void crt_is_nan_steps(Routine&) {
    const double x = loadf64(cpu.esp + 4);
    cpu.eax = __builtin_isnan(x) ? 1u : 0u;
    ret();
}
}  // namespace guest
