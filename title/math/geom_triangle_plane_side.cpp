// On which side of a plane a triangle's three corners lie (of a Quad, its first three).
#include "host/core/translated.h"
#include "title/math/plane_side_steps.h"

GUEST_EXTERN(Vec3Dot, 0x06E4AE)

GUEST_FUNCTION(TrianglePlaneSide, 0x03A9C5) { planeside::classify<3>(*this, gva::TrianglePlaneSide, gva::Vec3Dot); }
