// The routine through which a player acts on the ball: it records the action kind as the ball
// mode (the mode before kept for the bodies), clears the ball flags 0x10, 0x20 and 0x40, makes the
// ball's position the launch point and runs the body the title's two tables give for kinds 1 to
// 20: a byte per kind choosing a slot, a label per slot. A label that is none of the routine's
// own is followed as an indirect jump, which runs in this frame and leaves it.
// Beside the dispatch: the stop. Every call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/match/ball_action/ball_action_bodies.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/match_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest {
namespace {
using namespace ball_action;

// The tables at the end of the routine's code: the slot of each kind 1..20 (bytes) and the label
// of each slot.
constexpr GuestVa kKindSlots = 0x09122A, kSlotLabels = 0x0911FE;
constexpr uint32_t kLastIndex = 19;
constexpr uint32_t kClearedFlags = 0x70;
constexpr uint32_t kFrameBytes = 8 + kLocalBytes;

// The routine's labels in the order of its code and the body of each; those without a body run
// nothing (the last is the common end).
constexpr GuestVa kLabels[] = {0x08F6E9, 0x08F714, 0x08F7F3, 0x08FA30, 0x08FDC5, 0x090136,
                               0x09033F, 0x0903FA, 0x09061C, 0x090B93, 0x0911FA};
using Body = void (*)(Routine&, const Frame&);
constexpr Body kBodies[] = {
    stop,          launch_to_target, deflect_off_player, redirect, shot_at_goal, straight_shot,
    timed_launch,  random_target_kick, curled_kick, lead_pass,
    nullptr,       // the common end
};
static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == sizeof(kBodies) / sizeof(kBodies[0]));
}  // namespace

// Target 0x08F6E9: velocity and spin (0, 0, 0, 1).
void ball_action::stop(Routine& rt, const Frame& f) {
    call_cdecl(rt, gva::Vec4Set, f.self, {match_block::kVec9, 0, 0, 0});
    call_cdecl(rt, gva::Vec4Set, f.self, {match_block::kVec4, 0, 0, 0});
}
}  // namespace guest

using namespace match_block;

// (player, kind, part): the kind becomes the ball mode, then the kind's body.
GUEST_FUNCTION(ApplyBallAction, 0x08F674) {
    constexpr GuestVa self = gva::ApplyBallAction;
    frame_enter(guest::kFrameBytes);
    const guest::ball_action::Frame f{arg32(0), arg32(1), arg32(2), cpu.ebp - 4, cpu.ebp - guest::kFrameBytes, self};
    const GuestVa index = cpu.ebp - 8;
    store32(f.prev_mode, call_cdecl(*this, gva::GetBallMode, self));
    call_cdecl(*this, gva::SetBallMode, self, {arg32(1)});
    call_cdecl(*this, gva::ClearBallFlags, self, {guest::kClearedFlags});
    call_cdecl(*this, gva::Vec3Copy, self, {kVec2, kVec0});
    store32(index, arg32(1) - 1);
    if (load32(index) <= guest::kLastIndex) {
        const GuestVa label = jump_table_entry(guest::kSlotLabels, load8(guest::kKindSlots + load32(index)));
        const int c = guest::case_index(label, guest::kLabels);
        if (c < 0) return jump_indirect(label);
        if (guest::kBodies[c] != nullptr) guest::kBodies[c](*this, f);
    }
    frame_leave();
    ret();
}
