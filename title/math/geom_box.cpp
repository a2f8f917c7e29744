// Whether a point lies inside or on a Hexahedron: on the inner side of the three faces that
// meet at corner 0 and of the three that meet at corner 6.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Dot, 0x06E4AE)

// Only an ordered negative dot product refuses: points on a face, NaNs and zero normals pass.
GUEST_FUNCTION(GeomSideTest, 0x02BD7A) {
    constexpr GuestVa self = gva::GeomSideTest;
    constexpr GuestVa kZero = 0x2311D8;
    constexpr uint32_t kCornerFaces[2][3] = {{128, 208, 160}, {144, 192, 176}};
    constexpr uint32_t kCorners[2] = {kHexCorner0, kHexCorner6};
    frame_enter(16);
    const GuestVa d = cpu.ebp - 16;
    bool inside = true;
    for (unsigned corner = 0; corner < 2 && inside; ++corner) {
        call_cdecl(*this, gva::Vec3Sub, self, {d, arg32(0), arg32(1) + kCorners[corner]});
        for (uint32_t normal : kCornerFaces[corner]) {
            call_cdecl(*this, gva::Vec3Dot, self, {d, arg32(1) + normal});
            if (fcomp(K(kZero)) & kBelow) {
                inside = false;
                break;
            }
        }
    }
    cpu.eax = inside ? 1 : 0;
    frame_leave();
    ret();
}
