// On which side of a plane a quad's four corners lie.
#include "host/core/translated.h"
#include "title/math/plane_side_steps.h"

GUEST_EXTERN(Vec3Dot, 0x06E4AE)

GUEST_FUNCTION(QuadPlaneSide, 0x03A85B) { planeside::classify<4>(*this, gva::QuadPlaneSide, gva::Vec3Dot); }
