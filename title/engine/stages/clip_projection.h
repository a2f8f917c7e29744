#pragma once
// The screen values of a vertex made by clipping, shared by the triangle and line clipping
// stages: its code puts it exactly on the target's edge or on a clip plane's depth, otherwise
// it is projected like any other vertex. The two stages differ in how wide the code mask of the
// y test is: the triangle stage looks at the y bits only, the line stage at the x bits too (a
// vertex on the top or bottom edge that also carries an x bit gets its y from the formula).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/stages/stage_records.h"

namespace guest::stage_steps {

template <bool Perspective, uint32_t YMask>
void project_clipped_vertex(GuestVa v, GuestVa s) {
    using namespace eng_float;
    const uint32_t code = load8(v + kVvCode);
    double w = 1.0;
    if constexpr (Perspective) {
        w = single(div(K(kOne), loadf32(v + 8)));
        storef32(s + kSvRhw, w);
    } else {
        storef32(s + kSvRhw, 1.0);
    }
    const double width = loadf32(kVpWidth), ox = loadf32(kVpOriginX);
    if ((code & 3) == kClipXLow)
        storef32(s + kSvX, ox);
    else if ((code & 3) == kClipXHigh)
        storef32(s + kSvX, add(width, ox));
    else
        storef32(s + kSvX, Perspective ? add(mul(mul(width, loadf32(v)), w), ox) : add(mul(loadf32(v), width), ox));
    const double height = loadf32(kVpHeight), oy = loadf32(kVpOriginY);
    if ((code & YMask) == kClipYLow)
        storef32(s + kSvY, oy);
    else if ((code & YMask) == kClipYHigh)
        storef32(s + kSvY, add(height, oy));
    else
        storef32(s + kSvY, Perspective ? add(mul(mul(height, loadf32(v + 4)), w), oy) : add(mul(loadf32(v + 4), height), oy));
    if ((code & 0x3F) == kClipNear)
        store32(s + kSvDepth, load32(kNearPlaneDepth));
    else if ((code & 0x3F) == kClipFar)
        store32(s + kSvDepth, load32(kFarPlaneDepth));
    else
        storef32(s + kSvDepth, add(mul(Perspective ? w : static_cast<double>(loadf32(v + 8)), loadf32(kVpDepthScale)), loadf32(kVpDepthOffset)));
    store32(s + kSvU, load32(v + kVvU));
    store32(s + kSvV, load32(v + kVvV));
}

// Projects the clipped vertices among the ring's entries from start up to end (at least one);
// the others keep the screen records an earlier stage wrote.
template <bool Perspective, uint32_t YMask>
void project_clipped_ring(GuestVa views, GuestVa screens, GuestVa ring, uint32_t start, uint32_t end) {
    auto element = [](GuestVa a, uint32_t index) { return load32(a + kArrData) + index * stride(a); };
    uint32_t p = start;
    do {
        const uint32_t index = load16(ring + 2 * p);
        const GuestVa v = element(views, index);
        if ((load8(v + kVvCode) & 0x3F) != 0) project_clipped_vertex<Perspective, YMask>(v, element(screens, index));
        p = (p + 1) & 15;
    } while (p != end);
}

}  // namespace guest::stage_steps
