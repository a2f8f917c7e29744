// The sphere test every render pass culls with: the six planes the last frustum update stored,
// far first, the first plane that has the sphere wholly outside ending the test.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/view/eng_view.h"

// (view, sphere {x, y, z, radius}) -> 0 outside, 1 crossing, 2 inside. A distance or radius
// that is not a number satisfies neither strict comparison, so that plane changes nothing.
GUEST_FUNCTION(EngViewTestSphere, 0x1AC9D3) {
    using namespace guest::eng_view_steps;
    const GuestVa view = stack_arg32(0), sphere = stack_arg32(1);
    const Vec3 centre = load3(sphere);
    const double r = loadf32(sphere + 12);
    uint32_t result = 2;
    for (unsigned i = 0; i < 6; ++i) {
        const GuestVa p = plane(view, i);
        const double dist = single(sub(dot(centre, load3(p)), loadf32(p + kPlaneDistance)));
        if (dist > r) {
            result = 0;
            break;
        }
        if (dist > -r) result = 1;
    }
    cpu.eax = result;
    ret();
}
