// WrapAngle(angle): the angle brought into [-pi, pi] by whole turns, in its argument slot, and
// left in st(0). Its steps are in angle_wrap_steps.h, which hot callers run in place of the call.
#include "host/core/translated.h"
#include "title/math/angle_wrap_steps.h"
#include "title/math/math_names.h"

GUEST_FUNCTION(WrapAngle, 0x06AD10) { guest::wrap_angle_steps(*this); }
