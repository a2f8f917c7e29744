// Group 1's kind-choosing handler: the lane target (sign-tested lane, the distance counted twice,
// floor 0.2, behind the focus player), the player measured against the focus player and the
// target, whether a team-mate already stands ahead of the focus player, then the next kind from
// the current one through the title's byte and jump tables (or the general rule), the hand-over
// to standing (kind 11 with 12 pending), and the record of the kind: a run ahead for 4, the own
// position for 11, else the lane point held to group 1's band.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/decisions/lane_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

// Runs one support decision from measurement to record. The positions and the lane target are
// filled in first because the tests after them read them, and each test leaves its result in a
// frame word of its own that the later steps look up. The current kind then picks a rule, the
// chosen kind may be swapped for standing, and the final kind decides how the record is made. The
// three record branches meet at ApplyDecision, while a jump label that matches no case leaves
// before it.
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace guest {
namespace {
using namespace decisions_b;
using namespace lane_steps;

constexpr Row kRow1B{KForm::kTwice, 0, 0x231354, kFloorLow, false, 0x2325C0};
// The point ahead of the focus player that a team-mate may occupy, and the run's forward part.
constexpr GuestVa kAheadOffset = 0x2322FC;
constexpr uint32_t kZCloseBits = 0x438C6666;  // 280.8
// The switch on the current kind: kinds 2..12 through the byte table into the jump table.
constexpr GuestVa kKindBytes = 0x10925F, kKindCases = 0x10924B;
constexpr uint32_t kFirstKind = 2, kKindSpan = 10;
constexpr GuestVa kCaseLaneSide = 0x108F11, kCaseBehindTarget = 0x108F36, kCasePending = 0x108F54,
                  kCaseHold = 0x108F62, kCaseGeneral = 0x108F9F;
// The position in this array is the case number in the switch below, so the order here and the
// case order must change together.
constexpr GuestVa kCaseLabels[5] = {kCaseLaneSide, kCaseBehindTarget, kCasePending, kCaseHold, kCaseGeneral};
// Raw float bits for -2.0 and 4.0, stored as words into the weight fields of the two candidates.
constexpr uint32_t kMinusTwoBits = 0xC0000000, kFourBits = 0x40800000;
}  // namespace
}  // namespace guest

// (entry, side, focus entry): group 1's second handler.
GUEST_FUNCTION(SupportPointHandler1B, 0x108BFB) {
    constexpr GuestVa self = gva::SupportPointHandler1B;
    // The lowest slot, occupied, sits at ebp - 132, so a new word needs a larger frame.
    frame_enter(132);
    const Locals l{cpu.ebp - 16, cpu.ebp - 20, cpu.ebp - 24, cpu.ebp - 28, cpu.ebp - 44};
    const GuestVa own_pos = cpu.ebp - 60, p2 = cpu.ebp - 76, record = cpu.ebp - 80, new_kind = cpu.ebp - 84;
    // The tests, one word each.
    const GuestVa behind_target = cpu.ebp - 88, behind_focus = cpu.ebp - 92, lane_side = cpu.ebp - 96,
                  speed_b = cpu.ebp - 100, speed = cpu.ebp - 104, z_close = cpu.ebp - 108, just_ahead = cpu.ebp - 112,
                  far_ahead = cpu.ebp - 116, deep1260 = cpu.ebp - 120, deep540 = cpu.ebp - 124,
                  close_support = cpu.ebp - 128, occupied = cpu.ebp - 132;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto focus_entry = [] { return arg32(2); };
    // Writes exactly 1 or 0, whereas results stored straight from a call may be another non-zero
    // word; that is why tests go through on(), which compares with zero.
    auto set = [](GuestVa at, bool v) { store32(at, v ? 1 : 0); };
    auto on = [](GuestVa at) { return load32(at) != 0; };

    copy_position(*this, self, l.focus_pos, load32(focus_entry() + kPlayerIndex));
    copy_position(*this, self, own_pos, load32(entry() + kPlayerIndex));
    lane_z(*this, self, true, l);
    spread_target(*this, self, kRow1B, l);

    store32(behind_target, call_cdecl(*this, gva::IsBehindXBy, self, {own_pos, l.target, float_arg(144.0f), dir_word()}));
    store32(behind_focus, call_cdecl(*this, gva::IsBehindX, self, {own_pos, l.focus_pos, dir_word()}));
    store32(lane_side, lane_side_far(*this, self, l.focus_pos));
    store32(speed_b, call_cdecl(*this, gva::PlayerSpeedAboveB, self, {focus_entry(), dir_word()}));
    store32(speed, call_cdecl(*this, gva::PlayerSpeedAbove, self, {focus_entry(), dir_word()}));
    store32(z_close, call_cdecl(*this, gva::IsZDistanceBelow, self, {l.focus_pos, own_pos, kZCloseBits}));
    // The call is skipped when behind_focus is set, so just_ahead and behind_focus are never both
    // on and the rules can treat them as separate zones.
    store32(just_ahead, on(behind_focus) ? 0
                                         : call_cdecl(*this, gva::IsBehindXBy, self,
                                                      {own_pos, l.focus_pos, float_arg(216.0f), dir_word()}));
    store32(far_ahead, call_cdecl(*this, gva::IsAheadXBy, self, {own_pos, l.focus_pos, float_arg(432.0f), dir_word()}));
    store32(deep1260, call_cdecl(*this, gva::IsXScaledAbove, self, {own_pos, float_arg(1260.0f), dir_word()}));
    store32(deep540, call_cdecl(*this, gva::IsXScaledAbove, self, {own_pos, float_arg(540.0f), dir_word()}));
    set(close_support, on(z_close) && on(just_ahead));
    // Builds p2 as (focus x + offset * direction, 0, lane z). A direction of -1 turns the offset
    // round, so the same constant serves both ways of play. It must be complete before the ellipse
    // test reads it.
    fld_f32(kAheadOffset);
    fmul(loadf32(side() + kDirection));
    fadd(loadf32(l.focus_pos + 0));
    fstp_f32(p2 + 0);
    store32(p2 + 4, 0);
    store32(p2 + 8, load32(l.lane_z));
    store32(occupied, call_cdecl(*this, gva::SidePlayerInEllipse, self,
                                 {side(), load32(entry() + kPlayerIndex), load32(focus_entry() + kPlayerIndex), p2}));

    // The order of the tests matters: too far forward wins over everything, then behind the focus
    // player, then just ahead, then the rest. Kind 4 gets a hold count of 4, 2 or 1 in those last
    // three zones, so a run begun from further forward is held for less.
    auto general_rule = [&] {
        if (on(far_ahead) || on(deep1260)) {
            store32(new_kind, 12);
        } else if (on(behind_focus)) {
            if (!on(lane_side) || on(occupied) || on(deep540)) {
                store32(new_kind, 3);
            } else {
                // Borrows the first two rows of the record table as candidates, kind 3 at -2.0 and
                // kind 4 at 4.0. Their old kind and weight are lost, and the picked row only
                // supplies a kind, since record is assigned again before it is applied.
                const GuestVa first = load32(kRecordTable);
                store32(first + kKind, 3);
                store32(first + kWeight, kMinusTwoBits);
                store32(first + kRecordBytes + kKind, 4);
                store32(first + kRecordBytes + kWeight, kFourBits);
                store32(record, call_cdecl(*this, gva::RandomTreePick, self, {2}));
                store32(new_kind, load32(load32(record) + kKind));
                // Picking kind 3 leaves the hold count as it was.
                if (load32(new_kind) == 4) store32(entry() + kHoldCount, 4);
            }
        } else if (on(just_ahead)) {
            if (on(lane_side) && !on(occupied)) {
                store32(new_kind, 4);
                store32(entry() + kHoldCount, 2);
            } else {
                store32(new_kind, 12);
            }
        } else if (on(lane_side) && !on(occupied) && !on(speed)) {
            store32(new_kind, 4);
            store32(entry() + kHoldCount, 1);
        } else {
            store32(new_kind, 12);
        }
    };

    // The subtraction is unsigned, so one comparison rejects both ends: kind 1 wraps to 0xFFFFFFFF
    // and kind 13 gives 11, both above 10, while kind 12 gives 10 and still uses the table.
    const uint32_t v = load32(entry() + kDecisionKind) - kFirstKind;
    if (v > kKindSpan) {
        general_rule();
    } else {
        const GuestVa label = jump_table_entry(kKindCases, load8(kKindBytes + v));
        switch (case_index(label, kCaseLabels)) {
            case 0:
                if (on(lane_side)) {
                    store32(new_kind, 2);
                } else {
                    store32(new_kind, 3);
                    store32(entry() + kRepeatCount, 1);
                }
                break;
            case 1: store32(new_kind, on(behind_target) ? 2 : 12); break;
            // A pending 12 restored here still passes the hand-over test below, so it becomes 11
            // again while speed_b and close_support are both off.
            case 2: store32(new_kind, load32(entry() + kPendingKind)); break;
            case 3:
                // The count is compared as signed, so zero and negative values both count as run
                // out, and the general rule may then start a new run with a new count.
                if (static_cast<int32_t>(load32(entry() + kHoldCount)) <= 0) {
                    general_rule();
                } else if (on(far_ahead) || on(deep1260) || on(occupied)) {
                    // Clearing the count makes the stop final for this run. If the current kind is
                    // 4, the 12 chosen here turns into 11 with 12 pending at the hand-over.
                    store32(entry() + kHoldCount, 0);
                    store32(new_kind, 12);
                } else {
                    store32(new_kind, 4);
                }
                break;
            case 4: general_rule(); break;
            default:
                // The frame is dropped before the jump, and the handler ends without making or
                // applying a record.
                frame_leave();
                return jump_indirect(label);
        }
    }

    // Leaving kind 4 for 12 goes through standing whatever the other tests say. From another kind,
    // either speed_b or close_support being on is enough to keep 12.
    if (load32(new_kind) == 12 &&
        (load32(entry() + kDecisionKind) == 4 || (!on(speed_b) && !on(close_support)))) {
        store32(entry() + kPendingKind, 12);
        store32(new_kind, 11);
    }

    if (load32(new_kind) == 4) {
        const GuestVa run = entry() + kRunDirection;
        fld_f32(kAheadOffset);
        fmul(loadf32(side() + kDirection));
        fstp_f32(run + 0);
        store32(run + 4, 0);
        fld_f32(l.lane_z);
        fsub(loadf32(own_pos + 8));
        fstp_f32(run + 8);
        // Normalizing comes before the side direction is derived, so both vectors end up with the
        // same length.
        call_cdecl(*this, gva::Vec3Normalize, self, {run});
        // Turns the run direction a quarter turn on the ground by storing (z, 0, -x). A run of
        // (0.6, 0, 0.8) gives (0.8, 0, -0.6), whose dot product with the run is 0.48 - 0.48 = 0.
        const GuestVa across = entry() + kRunSideDirection;
        store32(across + 0, load32(entry() + kRunDirection + 8));
        store32(across + 4, 0);
        fld_f32(entry() + kRunDirection + 0);
        fchs();
        fstp_f32(across + 8);
        store32(record, call_cdecl(*this, gva::MakeRunAheadDecision, self, {entry(), side(), focus_entry(), 4}));
    } else if (load32(new_kind) == 11) {
        store32(record, load32(kRecordTable));
        call_cdecl(*this, gva::Vec3Copy, self, {load32(record) + kPoint, own_pos});
        store32(load32(record) + kKind, 11);
    } else {
        // The forward limit is 720 when lane_side_far holds and 144 when it does not; the rear
        // limit is -1296 in both cases.
        const uint32_t max = lane_side_far(*this, self, l.focus_pos) != 0 ? float_arg(720.0f) : float_arg(144.0f);
        call_cdecl(*this, gva::ClampXScaled, self, {l.target, max, float_arg(-1296.0f), dir_word()});
        store32(record, call_cdecl(*this, gva::PickPointDecision3, self, {entry(), side(), focus_entry(), l.target}));
        // The same picker serves several kinds here, so the chosen kind is written over the
        // record's kind afterwards.
        store32(load32(record) + kKind, load32(new_kind));
    }
    call_cdecl(*this, gva::ApplyDecision, self, {entry(), load32(record)});
    frame_leave();
    ret();
}
