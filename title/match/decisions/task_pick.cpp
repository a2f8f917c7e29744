// The task pick of a side entry and its application: the three candidate makers each propose one
// candidate, the pass kinds weakened by the side's level, and the results enter the first eight
// slots of the candidate table in the ratio 1:5:2 (pass, move, step) for the weighted draw; the
// winner becomes the entry's task, its target, direction, heading, flags and countdown, and the
// match core's entry step then carries it out.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/entry_target.h"
#include "title/match/match_side.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace guest {
namespace {
using namespace match_side;
using namespace task_candidate;

// The kind table of the level penalty (kinds 13..17) and its two case blocks.
constexpr GuestVa kPenaltyKinds = 0x1077C9, kPenaltyNone = 0x10776C, kPenaltyTaken = 0x10776E;
constexpr uint32_t kFirstPenaltyKind = 13, kPenaltyKindCount = 5;
// What the penalty takes off the score at levels 0, 1 and 2.
constexpr GuestVa kPenaltyByLevel[3] = {0x23226C, 0x231F74, 0x231FB4};
// A renewed chase keeps its heading while its target moved no more than this.
constexpr GuestVa kChaseKeep = 0x2322E8;
constexpr uint32_t kKindStay = 11, kKindWatchedRun = 10, kKindChase = 21;
using decisions::kNoHeadingBits;
constexpr uint32_t kLookAheadBits = float_arg(1.5f);
}  // namespace
}  // namespace guest

// (candidate, side): a pass kind the title's table sends to the penalty loses the level's
// constant from its score at levels 0, 1 and 2.
GUEST_FUNCTION(PenaliseTaskByLevel, 0x107744) {
    frame_enter();
    const uint32_t k = load32(arg32(0) + kKind) - kFirstPenaltyKind;
    if (k < kPenaltyKindCount) {
        const GuestVa block = jump_table_entry(kPenaltyKinds, k);
        if (block != kPenaltyNone && block != kPenaltyTaken) {
            frame_leave();
            return jump_indirect(block);
        }
        const uint32_t level = load32(arg32(1) + kSideLevel);
        if (block == kPenaltyTaken && level < 3) {
            fld_f32(arg32(0) + kScore);
            fsub(K(kPenaltyByLevel[level]));
            fstp_f32(arg32(0) + kScore);
        }
    }
    frame_leave();
    ret();
}

// (entry, candidate): the candidate becomes the entry's task (the side is the entry's own).
GUEST_FUNCTION(ApplyEntryTask, 0x107AAE) {
    constexpr GuestVa self = gva::ApplyEntryTask;
    frame_enter(44);
    const GuestVa d = cpu.ebp - 16, e = cpu.ebp - 32, p = cpu.ebp - 36, side = cpu.ebp - 40,
                  kind = cpu.ebp - 44;
    auto entry = [] { return arg32(0); };
    auto cand = [] { return arg32(1); };
    store32(side, load32(entry() + kEntrySide));
    store32(kind, load32(cand() + kKind));

    const uint32_t k = load32(kind);
    if (k == kKindStay) {
        call_cdecl(*this, gva::Vec4Set, self, {entry() + kEntryDirection, load32(load32(side) + kSideDirection), 0, 0});
        store32(entry() + kEntryHeading, kNoHeadingBits);
        store32(entry() + kEntryStage, 1);
    } else {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
        call_cdecl(*this, gva::Vec3Sub, self,
                   {d, cand() + kTarget, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(p)})});
        call_cdecl(*this, gva::Vec3Copy, self, {entry() + kEntryDirection, d});
        call_cdecl(*this, gva::Vec3Normalize, self, {entry() + kEntryDirection});
        if (k == 13 || k == 14) {
            call_cdecl(*this, gva::SetMatchSlot3, self,
                       {call_cdecl(*this, gva::GetPlayer, self, {load32(cand() + kSecondPlayer)})});
            store32(entry() + kEntryStage, 0);
        } else if (k == 16 || k == 17) {
            call_cdecl(*this, gva::SetMatchSlot4, self,
                       {call_cdecl(*this, gva::GetPlayer, self, {load32(cand() + kSecondPlayer)})});
            store32(entry() + kEntryStage, 0);
        } else if (k == kKindChase) {
            call_cdecl(*this, gva::Vec3Sub, self, {e, cand() + kTarget, entry() + kEntryTargetPoint});
            bool renewed = false;
            if (load32(entry() + kEntryTask) == kKindChase) {
                call_cdecl(*this, gva::Vec3Length, self, {e});
                renewed = (fcomp(K(kChaseKeep)) & (kBelow | kEqual)) != 0;
            }
            if (!renewed) decisions::aim_or_arrive(*this, entry(), d, gva::Vec3AngleXZ, self);
        } else {
            // At the lowest level a renewed kind-10 run on its last hold looks ahead of the
            // player's facing.
            if (load32(load32(side) + kSideLevel) == 0 && k == kKindWatchedRun &&
                load32(entry() + decision_fields::kEntryRunB) ==
                    call_cdecl(*this, gva::SideLevelHold, self, {load32(side)}) - 1) {
                call_cdecl(*this, gva::Vec3AddScaled, self,
                           {d, load32(p) + player_record::kDirH, entry() + kEntryDirection, kLookAheadBits});
            }
            call_cdecl(*this, gva::Vec3AngleXZ, self, {d});
            fstp_f32(entry() + kEntryHeading);
            store32(entry() + kEntryStage, 0);
        }
    }

    call_cdecl(*this, gva::Vec3Copy, self, {entry() + kEntryTargetPoint, cand() + kTarget});
    store32(entry() + kEntryTask, load32(cand() + kKind));
    store32(entry() + kEntryHoldTimer, call_cdecl(*this, gva::SideLevelDelay, self, {load32(side)}) - 1);
    store32(entry() + kEntryButtons, load32(cand() + kFlagBits));
    call_cdecl(*this, gva::SideEntryStep, self, {entry()});
    frame_leave();
    ret();
}

// (entry, side): the pass, move and step makers' candidates, each weakened by the level and
// copied away, fill the first eight slots as pass, move, move, step, move, move, move, step; the
// weighted draw among them gives the entry's task.
GUEST_FUNCTION(PickEntryTask, 0x1033D0) {
    constexpr GuestVa self = gva::PickEntryTask;
    frame_enter(152);
    const GuestVa a = cpu.ebp - 48, b = cpu.ebp - 96, c = cpu.ebp - 144, got = cpu.ebp - 148,
                  table = cpu.ebp - 152;
    auto propose = [&](GuestVa maker, GuestVa into) {
        store32(got, call_cdecl(*this, maker, self, {arg32(0), arg32(1)}));
        call_cdecl(*this, gva::PenaliseTaskByLevel, self, {load32(got), arg32(1)});
        call_cdecl(*this, gva::CopyTreeLeaf, self, {into, load32(got)});
    };
    propose(gva::ProposePassTask, a);
    propose(gva::ProposeMoveTask, b);
    propose(gva::ProposeStepTask, c);
    store32(table, load32(kTableAddress));
    const GuestVa order[8] = {a, b, b, c, b, b, b, c};
    for (uint32_t i = 0; i < 8; ++i)
        call_cdecl(*this, gva::CopyTreeLeaf, self, {slot_at(load32(table), i), order[i]});
    store32(got, call_cdecl(*this, gva::RandomTreePick, self, {8}));
    call_cdecl(*this, gva::ApplyEntryTask, self, {arg32(0), load32(got)});
    frame_leave();
    ret();
}
