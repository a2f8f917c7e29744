// The view hooks of the placement module: while a view's update is open its world is the current
// world and the visit stamp has moved on; at every sync of a view in a world its list of the
// sectors inside the frustum is rebuilt, in drawing order.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/world_tree_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;

GuestVa view_record(GuestVa view) { return view + load32(kViewPlaceOffset); }

// A leaf is outside when, for one of the view's planes, the box corner the plane selects lies
// in front of it (d > 0, single precision).
bool leaf_visible(GuestVa view, GuestVa leaf) {
    for (unsigned i = 0; i < 6; ++i) {
        const GuestVa plane = view + kViewPlanes + kPlaneSize * i;
        float c[3];
        for (unsigned k = 0; k < 3; ++k)
            c[k] = loadf32(leaf + kSecCellBox + 12 * load8(plane + kPlaneSelectors + k) + 4 * k);
        const float d = ((c[0] * loadf32(plane + 0) + c[1] * loadf32(plane + 4)) + c[2] * loadf32(plane + 8)) -
                        loadf32(plane + 12);
        if (d > 0) return false;
    }
    return true;
}
}  // namespace
}  // namespace guest

// (view) -> the saved begin-update's answer: the view's world made current, the stamp advanced.
GUEST_FUNCTION(EngViewPlacementBeginUpdate, 0x1837AB) {
    frame_enter();
    store32(kCurrentWorld, load32(view_record(arg32(0)) + kViewWorld));
    store16(kWorldVisitStamp, static_cast<uint16_t>(load16(kWorldVisitStamp) + 1));
    leave_with(call_cdecl_indirect(*this, load32(view_record(arg32(0)) + kViewSavedBegin), gva::EngViewPlacementBeginUpdate, {arg32(0)}));
}

GUEST_FUNCTION(EngViewPlacementEndUpdate, 0x1837E8) {
    frame_enter();
    store32(kCurrentWorld, 0);
    leave_with(call_cdecl_indirect(*this, load32(view_record(arg32(0)) + kViewSavedEnd), gva::EngViewPlacementEndUpdate, {arg32(0)}));
}

// (view) -> view, or 0 when its own sync failed. A view in a world gets its list rebuilt and
// driver function 22 told whether the world draws near sectors first.
GUEST_FUNCTION(EngViewPlacementSync, 0x183813) {
    constexpr GuestVa self = gva::EngViewPlacementSync;
    frame_enter(4);
    if (call_cdecl_indirect(*this, load32(view_record(arg32(0)) + kViewSavedSync), self, {arg32(0)}) == 0) return leave_with(0);
    const GuestVa world = load32(view_record(arg32(0)) + kViewWorld);
    if (world != 0) {
        store32(cpu.ebp - 4, load32(kDriverFunc22));
        call_cdecl(*this, gva::EngViewBuildSectorList, self, {world, arg32(0)});
        call_cdecl_indirect(*this, load32(cpu.ebp - 4), self, {0, 0, load32(world + kWorldOrder) == 1 ? 1u : 0u});
    }
    leave_with(arg32(0));
}

// (world, view) -> world. The descent culls against the frustum's box and walks, where both
// children are reached, the far child first in order mode 2 and the near child first otherwise;
// the leaves reached are tested against the six planes. Subtrees past 63 pending are skipped.
GUEST_FUNCTION(EngViewBuildSectorList, 0x184106) {
    constexpr GuestVa self = gva::EngViewBuildSectorList;
    frame_enter();
    const GuestVa view = arg32(1), p = view_record(view);
    uint32_t count = 0;
    GuestVa pending[kPlaceStack];
    unsigned top = 0;
    const GuestVa camera = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(view + kObjNode)}) + 48;
    const bool far_first = load32(arg32(0) + kWorldOrder) == 2;
    GuestVa node = load32(load32(p + kViewWorld) + kWorldRoot);
    for (;;) {
        if (!eng_steps::is_sector(node)) {
            const uint32_t a = load32(node + kSplitAxis);
            const float lower = loadf32(view + kViewFrustumMin + a) - loadf32(node + kSplitBelowLimit);
            const float upper = loadf32(node + kSplitAboveLimit) - loadf32(view + kViewFrustumMax + a);
            if (lower < 0 && upper < 0) {
                const bool camera_above = loadf32(camera + a) > loadf32(node + kSplitValue);
                const bool below_first = far_first == camera_above;
                if (top < kPlaceStack) pending[top++] = load32(node + (below_first ? kSplitAbove : kSplitBelow));
                node = load32(node + (below_first ? kSplitBelow : kSplitAbove));
            } else {
                node = load32(node + (lower < 0 ? kSplitBelow : kSplitAbove));
            }
            continue;
        }
        if (leaf_visible(view, node)) {
            if (count == load32(p + kViewCapacity) &&
                call_cdecl(*this, gva::EngViewGrowSectorList, self, {p, kSectorListStep}) == 0)
                break;
            store32(load32(p + kViewSectors) + 4 * count, node);
            ++count;
        }
        if (top == 0) break;
        node = pending[--top];
    }
    store32(p + kViewCount, count);
    leave_with(arg32(0));
}

// (view placement, n) -> 1 with n more entries of capacity, or 0 with {2, 0x80000013} recorded
// and the old array kept.
GUEST_FUNCTION(EngViewGrowSectorList, 0x184460) {
    constexpr GuestVa self = gva::EngViewGrowSectorList;
    frame_enter(8);
    const GuestVa p = arg32(0);
    const uint32_t bytes = 4 * (load32(p + kViewCapacity) + arg32(1));
    const GuestVa array = load32(p + kViewSectors) == 0
                              ? eng_steps::mem_alloc(*this, bytes, self)
                              : eng_steps::call_slot2(*this, eng::kMemRealloc, load32(p + kViewSectors), bytes, self);
    if (array == 0) {
        eng_steps::world_error(*this, cpu.ebp - 8, eng::kErrOutOfMemory, bytes, self);
        return leave_with(0);
    }
    store32(p + kViewSectors, array);
    store32(p + kViewCapacity, load32(p + kViewCapacity) + arg32(1));
    leave_with(1);
}
