#pragma once
// The face loops of the tests that take a hexahedron face by face: each face is copied as a quad
// into the routine's frame (Vec3Copy, V0 first, corners in the face's cycle order) and handed to
// the other shape's face test.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

namespace guest::hexfaces {

// Copies the box's corners into the quad at `quad`, V0 first.
inline void copy_face(Routine& rt, GuestVa self, GuestVa quad, GuestVa box, const uint8_t (&corners)[4]) {
    for (uint32_t slot = 0; slot < 4; ++slot)
        call_cdecl(rt, gva::Vec3Copy, self, {quad + 16 * slot, box + kHexCornerStride * corners[slot]});
}

// A face's corners in cycle order, from the face table or from a list of a test's own.
using Corners = uint8_t[4];
inline const Corners& corners_of(const HexFace& face) { return face.corners; }
inline const Corners& corners_of(const Corners& corners) { return corners; }

// The loop of the tests that stop at the first face that decides: each face in the given order
// is copied to quad and decides(quad) asked. True at the first that does; later faces are
// neither built nor tested.
template <class Face, class Decides>
bool any_face(Routine& rt, GuestVa self, GuestVa quad, GuestVa box, const Face (&faces)[kHexFaceCount],
              Decides decides) {
    for (const Face& face : faces) {
        copy_face(rt, self, quad, box, corners_of(face));
        if (decides(quad)) return true;
    }
    return false;
}

// The frame words of the collecting loop.
struct Crossings {
    GuestVa quad, hit, result, count;
};

// The collecting loop over the faces in table order: face_test() gives each face's code (stored
// at result), having written its crossing into hit. The first crossing is copied to out0, the
// second to out1 and ends the loop with 1; a face's 4 ends it with 4. Otherwise it gives 0,
// with the number of crossings (0 or 1) at count.
template <class FaceTest>
uint32_t collect_crossings(Routine& rt, GuestVa self, const Crossings& c, GuestVa box, GuestVa out0, GuestVa out1,
                           FaceTest face_test) {
    store32(c.count, 0);
    for (const HexFace& face : kHexFaces) {
        copy_face(rt, self, c.quad, box, face.corners);
        store32(c.result, face_test());
        if (load32(c.result) == 1) {
            if (load32(c.count) == 0) {
                call_cdecl(rt, gva::Vec3Copy, self, {out0, c.hit});
                store32(c.count, 1);
                continue;
            }
            call_cdecl(rt, gva::Vec3Copy, self, {out1, c.hit});
            store32(c.count, 2);
            return 1;
        }
        if (load32(c.result) == 4) return 4;
    }
    return 0;
}

}  // namespace guest::hexfaces
