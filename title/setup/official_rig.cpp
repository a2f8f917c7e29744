// The official's direction rig and detail levels. The rig holds four nodes at rotated copies of
// the current set-up's direction vector, hung under one root, and a node at the origin; the
// group's drawing reads it through the group's user word. The group callback gives the member
// its detail level by its depth in front of the camera, against three ascending thresholds.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/setup/official_names.h"
#include "title/setup/rig_steps.h"

namespace guest {
namespace {
constexpr GuestVa kThresholds = 0x2B7448;  // the official's three detail thresholds
}  // namespace
}  // namespace guest

// (group, rig, mode, setup id) -> 1 when the rig was built; a failure destroys the nodes made and
// leaves the group's settings and the rig root as they were.
GUEST_FUNCTION(BuildDirectionRig, 0x12D5E7) {
    frame_enter(setup_steps::kRigFrameBytes);
    const GuestVa root = setup_steps::build_direction_rig(*this, gva::BuildDirectionRig, arg32(0), arg32(1), arg32(2), arg32(3),
                                                          gva::SelectDetailLevel, false);
    if (root != 0) store32(official::kDirectionRigRoot, root);
    cpu.eax = root != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (group, member index) -> the first level whose threshold the member's depth lies below, 3 when
// none (a NaN depth too).
GUEST_FUNCTION(SelectDetailLevel, 0x12D8EE) {
    frame_enter(28);
    cpu.eax = setup_steps::select_detail_level(*this, gva::SelectDetailLevel, arg32(0), arg32(1), kThresholds);
    frame_leave();
    ret();
}
