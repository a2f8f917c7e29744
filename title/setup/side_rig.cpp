// The sides' direction rig and detail level: the official's rig and levels over the side record,
// which keeps the rig's root, with a direction count of 0 left in a rig that was not built, the
// count taken as a 64-bit integer for the angle step, level 1 for every member in game state 4
// and the sides' own thresholds. Each call pushes the calling routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/rig_steps.h"
#include "title/setup/side_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)  // () -> the game state

namespace guest {
namespace {
constexpr uint32_t kRigRoot = 4, kRigCount = 36, kMatchState = 4, kMatchLevel = 1;
constexpr GuestVa kThresholds = 0x2FBBA4;  // the sides' three detail thresholds
}  // namespace
}  // namespace guest

// (side record, group, rig, mode, setup id) -> 1 when the rig was built and its root kept in the
// side record; otherwise 0, the rig's count 0 and the record's root word as it was.
GUEST_FUNCTION(BuildSideDirectionRig, 0x1570FE) {
    frame_enter(setup_steps::kRigFrameBytesWide);
    const GuestVa root = setup_steps::build_direction_rig(*this, gva::BuildSideDirectionRig, arg32(1), arg32(2), arg32(3),
                                                          arg32(4), gva::SideSelectDetailLevel, true);
    if (root != 0) {
        store32(arg32(0) + kRigRoot, root);
        cpu.eax = 1;
    } else {
        store32(arg32(2) + kRigCount, 0);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (group, member index) -> 1 in game state 4, else the member's level by its depth.
GUEST_FUNCTION(SideSelectDetailLevel, 0x157416) {
    constexpr GuestVa self = gva::SideSelectDetailLevel;
    frame_enter(28);
    if (call_cdecl(*this, gva::GetGameState, self) == kMatchState)
        cpu.eax = kMatchLevel;
    else
        cpu.eax = setup_steps::select_detail_level(*this, self, arg32(0), arg32(1), kThresholds);
    frame_leave();
    ret();
}
