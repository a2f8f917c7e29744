#pragma once
// What the C run-time's routines share: the formatted input over guest strings.
#include <cstdint>

#include "host/core/guest_types.h"

namespace guest::crt {
// Reads the guest string at input as the guest format at format says, storing each converted
// field through the next pointer of the argument slots from args (32-bit slots). Conversions:
// %d %i %u %x %o %c %s %[...] %n %f %e %g (float, or double with l), %% and literal text; a
// width and the suppression * apply. Returns the number of fields stored, or -1 when the
// input ends before the first conversion.
uint32_t scan(GuestVa input, GuestVa format, GuestVa args);
}  // namespace guest::crt
