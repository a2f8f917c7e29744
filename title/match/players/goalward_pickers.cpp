// The move pickers toward the goal a side attacks: the sector in which a point on the goal axis
// lies as the player's body faces (its second angle +304) selects a move table of the title, or
// one fixed state, and the drawn entry becomes the player's state. In front of goal the team's
// special moves may take the drawn entry's place, by the title's two jump tables. One picker keeps
// its walk in the frame, as the title enters it inside the walk too. Each call pushes the picker's
// own entry as its return address.
#include <cstddef>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/player_record.h"
#include "title/match/players/attacking_end.h"
#include "title/match/players/players_names.h"
#include "title/match/players/weighted_draw.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;

namespace guest {
namespace {
namespace wd = weighted_draw;

// The sector pointer tables and the fixed table of a state per sector (+4 of each 8-byte entry).
constexpr GuestVa kGoalFront = 0x2918C0, kByTeam = 0x291040, kGoalB = 0x2910B0, kGoalC = 0x290F18,
                  kGoal = 0x290F68;
constexpr GuestVa kFixedStates = 0x291054;
constexpr uint32_t kStateEntryBytes = 8, kWideEntryBytes = 16, kFirstChannel = 1;
// The goal axis points' x as float bits: 1500.0 short of the line and the line's 1800.0.
constexpr uint32_t kFrontBits = 0x44BB8000, kMinusFrontBits = 0xC4BB8000;

// The goal-axis point at ebp - 16 and its sector as the body faces.
constexpr uint32_t kPointLocals = 16;
enum class Axis { kFront, kLine };
uint32_t goal_sector(Routine& rt, GuestVa player, Axis axis, GuestVa self) {
    const GuestVa g = cpu.ebp - 16;
    const bool minus = attacking_end::attacks_minus_end(rt, gva::PeriodSwapsEnds, load32(player + kSide), self);
    const uint32_t x = axis == Axis::kFront ? (minus ? kMinusFrontBits : kFrontBits)
                                            : (minus ? attacking_end::kMinusGoalBits : attacking_end::kPlusGoalBits);
    call_cdecl(rt, gva::Vec4Set, self, {g, x, 0, 0});
    return call_cdecl(rt, gva::TargetSectorByAltHeading, self, {player, g, player + kPosition});
}

void set_state(Routine& rt, GuestVa player, uint32_t state, GuestVa self) {
    call_cdecl(rt, gva::SetPlayerState, self, {player, state, 0, 0, kFirstChannel});
}

// (player): the state drawn from the move table of the goal point's sector.
void toward_goal(Routine& rt, GuestVa tables, Axis axis, uint32_t stride, GuestVa self) {
    frame_enter(kPointLocals);
    const uint32_t s = goal_sector(rt, arg32(0), axis, self);
    // A table that breaks the data rule sets nothing.
    if (const GuestVa e = wd::draw_entry(rt, load32(tables + 4 * s), stride, self); e != 0)
        set_state(rt, arg32(0), load32(e + wd::kState), self);
    frame_leave();
    ret();
}

// PickMoveTowardGoalB's walk after the goal point: the table, r and the index.
wd::FrameWalk goal_b_walk() { return {cpu.ebp - 20, cpu.ebp - 24, cpu.ebp - 28, kStateEntryBytes}; }
constexpr uint32_t kGoalBLocals = 28;
void finish_goal_b(Routine& rt, GuestVa e, GuestVa self) {
    if (e != 0) set_state(rt, arg32(0), load32(e + wd::kState), self);
    frame_leave();
    ret();
}

// The team blocks in front of goal: the threshold blocks (their state when r < 20), the graded
// block and the fixed blocks, by their labels.
constexpr GuestVa kTeamLabels = 0x0D8F1A, kSpecialLabels = 0x0D8F4E;
constexpr uint32_t kFirstTeam = 51, kLastTeamOffset = 12, kSpecials = 8;
struct Block {
    GuestVa label;
    uint32_t state;
};
constexpr Block kThresholdBlocks[] = {{0x0D8B17, 83}, {0x0D8B55, 79}, {0x0D8B93, 77}, {0x0D8BD1, 76},
                                      {0x0D8C0F, 78}, {0x0D8C4D, 82}, {0x0D8C8B, 81}};
constexpr GuestVa kGradedBlock = 0x0D8CC9;
constexpr uint32_t kGradedStates[] = {83, 79, 77, 76, 78, 82, 81, 80};  // r below 5, 10, .. 40
constexpr Block kFixedBlocks[] = {{0x0D8E24, 83}, {0x0D8E3D, 79}, {0x0D8E56, 77}, {0x0D8E6C, 76},
                                  {0x0D8E82, 78}, {0x0D8E98, 82}, {0x0D8EAE, 81}, {0x0D8EC4, 80}};

template <size_t N>
const Block* block_of(GuestVa label, const Block (&blocks)[N]) {
    for (const Block& b : blocks)
        if (b.label == label) return &b;
    return nullptr;
}

// What the block at `label` gives for the draw r: 1 with its own state in *state, 0 for the drawn
// entry's state, -1 for a label that is none of the blocks.
int block_state(GuestVa label, int32_t r, uint32_t* state) {
    if (const Block* b = block_of(label, kThresholdBlocks)) {
        *state = b->state;
        return r < 20 ? 1 : 0;
    }
    if (label == kGradedBlock) {
        for (uint32_t k = 0; k < sizeof kGradedStates / sizeof kGradedStates[0]; ++k)
            if (r < static_cast<int32_t>(5 * (k + 1))) {
                *state = kGradedStates[k];
                return 1;
            }
        return 0;
    }
    if (const Block* b = block_of(label, kFixedBlocks)) {
        *state = b->state;
        return 1;
    }
    return -1;
}

int32_t draw(Routine& rt, uint32_t n, GuestVa self) {
    return static_cast<int32_t>(call_cdecl(rt, gva::RandomBelow, self, {n}));
}
}  // namespace
}  // namespace guest

using guest::Axis;

GUEST_FUNCTION(PickMoveTowardGoalFront, 0x0D884C) {
    guest::toward_goal(*this, guest::kGoalFront, Axis::kFront, guest::kWideEntryBytes, gva::PickMoveTowardGoalFront);
}
GUEST_FUNCTION(PickMoveTowardGoalC, 0x0D9068) {
    guest::toward_goal(*this, guest::kGoalC, Axis::kLine, guest::kStateEntryBytes, gva::PickMoveTowardGoalC);
}
GUEST_FUNCTION(PickMoveTowardGoal, 0x0D9162) {
    guest::toward_goal(*this, guest::kGoal, Axis::kLine, guest::kStateEntryBytes, gva::PickMoveTowardGoal);
}

// (player): the state of the goal line's sector from the fixed table, no draw.
GUEST_FUNCTION(PickFixedMoveTowardGoal, 0x0D8952) {
    constexpr GuestVa self = gva::PickFixedMoveTowardGoal;
    frame_enter(guest::kPointLocals);
    const uint32_t s = guest::goal_sector(*this, arg32(0), Axis::kLine, self);
    guest::set_state(*this, arg32(0), load32(guest::kFixedStates + 8 * s), self);
    frame_leave();
    ret();
}

// (player): as PickMoveTowardGoal with its own tables, the walk kept in the frame.
GUEST_FUNCTION(PickMoveTowardGoalB, 0x0D8F6E) {
    constexpr GuestVa self = gva::PickMoveTowardGoalB;
    frame_enter(guest::kGoalBLocals);
    const uint32_t s = guest::goal_sector(*this, arg32(0), Axis::kLine, self);
    const GuestVa table = load32(guest::kGoalB + 4 * s);
    guest::finish_goal_b(*this, guest::weighted_draw::walk_draw(*this, guest::goal_b_walk(), table, self), self);
}
// The walk's test and its next entry, on the frame of the running picker.
GUEST_FUNCTION(PickMoveTowardGoalBTest, 0x0D9027) {
    using guest::weighted_draw::WalkStep;
    guest::finish_goal_b(*this, guest::weighted_draw::continue_walk(guest::goal_b_walk(), WalkStep::kTest),
                         gva::PickMoveTowardGoalB);
}
GUEST_FUNCTION(PickMoveTowardGoalBNext, 0x0D902D) {
    using guest::weighted_draw::WalkStep;
    guest::finish_goal_b(*this, guest::weighted_draw::continue_walk(guest::goal_b_walk(), WalkStep::kNext),
                         gva::PickMoveTowardGoalB);
}

// (player): the state drawn by the goal line's sector; in sector 0 the side's team may take a
// special move instead: teams 51 to 63 by the block their jump-table entry names, any other team
// one of the eight fixed blocks once in a hundred draws, no change once in a hundred. No player
// makes no move, as the other pickers have none to make: the title went on with team 1, read the
// side at guest 688 and set the state of a player record at guest 0.
GUEST_FUNCTION(PickMoveTowardGoalByTeam, 0x0D89D6) {
    using guest::draw;
    constexpr GuestVa self = gva::PickMoveTowardGoalByTeam;
    frame_enter(guest::kPointLocals + 4);
    const GuestVa team = cpu.ebp - 20;
    store32(team, 1);
    if (arg32(0) == 0) {
        frame_leave();
        return ret();
    }
    store32(team, call_cdecl(*this, gva::GetSideTeamId, self, {call_cdecl(*this, gva::GetPlayerSide, self, {arg32(0)})}));
    const uint32_t s = guest::goal_sector(*this, arg32(0), Axis::kLine, self);
    const GuestVa e = guest::weighted_draw::draw_entry(*this, load32(guest::kByTeam + 4 * s), guest::kStateEntryBytes, self);
    uint32_t state = 0;
    int own = 0;  // 1: a block's own state; 0: the drawn entry's
    if (s == 0) {
        const int32_t r = draw(*this, 100, self);
        GuestVa label = 0;
        bool switched = true;
        if (load32(team) - guest::kFirstTeam <= guest::kLastTeamOffset) {
            label = jump_table_entry(guest::kTeamLabels, load32(team) - guest::kFirstTeam);
        } else if (draw(*this, 100, self) < 2) {
            if (draw(*this, 100, self) >= 50) {  // no change
                frame_leave();
                ret();
                return;
            }
            label = jump_table_entry(guest::kSpecialLabels, draw(*this, guest::kSpecials, self));
        } else {
            switched = false;
        }
        if (switched && (own = guest::block_state(label, r, &state)) < 0) return jump_indirect(label);
    }
    // A table that breaks the data rule gives no drawn state to set.
    if (own == 1) guest::set_state(*this, arg32(0), state, self);
    else if (e != 0) guest::set_state(*this, arg32(0), load32(e + guest::weighted_draw::kState), self);
    frame_leave();
    ret();
}
