// The three support-point handlers of group 4. Each measures its player against the focus player
// and its own lane, then in stages: keeps its current kind through the title's first table (a run
// while its hold count lasts and no stop condition holds, kind 3 while its repeat count lasts, a
// kind handed back), else chooses a new one (the base kind of a lane point, kind 3 with a repeat
// count, or a run through the lane-run pickers, aimed at once); hands a base kind after a run over
// to standing (kind 11, the base kind pending) or, for the entry nearest to the focus player in
// lane, takes the focus circle; and builds the record of the kind through the title's second
// table: standing at the own position, a lane point ahead of the focus player with a floored
// factor, a run ahead, and for the third handler a fixed point near the opponents' end.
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
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

namespace guest {
namespace {
using namespace decisions_b;
using namespace lane_steps;

// Three handlers share one set of helpers and one frame layout, and the helpers pass results
// through frame slots instead of return values. Each handler fills positions, lane z, signs and
// limits first, because the tests and the record builders read those slots. keep_kind then either
// settles the code or asks the handler to choose one, and record_label turns the code into a build
// case. Paths that complete a decision end in finish, which applies the record and leaves the
// frame; an unmatched label ends in stray_jump instead.
constexpr uint32_t kPlus = 0x3F800000, kMinus = 0xBF800000;
// Raw float bits, passed on as argument words: about 129.6, 302.4, 691.2 and 216.0.
constexpr uint32_t kNear129 = 0x43019999, kNear302 = 0x43973333, kFar691 = 0x442CCCCD, kTouch216 = 0x43580000;
// The forward and rear x limits used when the entry's attack flag is 1; the pair below serves
// every other flag value.
constexpr uint32_t kAttackMax = float_arg(1080.0f), kAttackMin = float_arg(-288.0f);
constexpr uint32_t kPlainMax = 0x4469FFFF, kPlainMin = float_arg(-432.0f);  // 935.99994, -432.0
constexpr uint32_t kCircleRadius = float_arg(432.0f);
constexpr GuestVa kOffLaneLimit = 0x2325D4;
constexpr uint32_t kLaneGroup = 5, kHoldKind = 11;

// The frame every handler uses; the vectors are 16-byte slots.
struct Frame {
    // Each member is the guest address of a slot, not its value, so reads and writes go through
    // load32, loadf32 or store32.
    GuestVa own_pos, focus_pos, target, lane_z, lane_sign, side_sign, x_max, x_min, code, record, k, focus_player, u;
    // Call it only after frame_enter, since the addresses are worked out from the new ebp. The
    // three vectors end at ebp - 48 and the single words follow in steps of four down to u at ebp
    // - 88.
    static Frame at(GuestVa ebp) {
        return {ebp - 16, ebp - 32, ebp - 48, ebp - 52, ebp - 56, ebp - 60, ebp - 64, ebp - 68,
                ebp - 72, ebp - 76, ebp - 80, ebp - 84, ebp - 88};
    }
};
// Equals the depth of u, the lowest slot, so adding a slot to Frame means raising this too.
constexpr uint32_t kFrameBytes = 88;

GuestVa entry() { return arg32(0); }
GuestVa side() { return arg32(1); }
GuestVa focus_entry() { return arg32(2); }

// The lane's z, laneShift + dir (-laneOffset); then its sign and the run direction's side sign.
void lane_z_plain(Routine& rt, GuestVa self, const Frame& f) {
    // With an offset of 100, a direction of -1 and a shift of 10 the result is -100 * -1 + 10 =
    // 110; with a direction of 1 it is -90.
    rt.fld_f32(entry() + kLaneOffset);
    rt.fchs();
    rt.fmul(loadf32(side() + kDirection));
    rt.fadd(loadf32(side() + kLaneShift));
    rt.fstp_f32(f.lane_z);
}
void signs(Routine& rt, GuestVa self, const Frame& f) {
    rt.fld_f32(entry() + kLaneOffset);
    rt.fchs();
    // The sign is that of the negated offset: a positive offset gives -1.0, a negative or zero one
    // gives 1.0, and an unordered comparison also gives -1.0. It ignores the direction of play.
    store32(f.lane_sign, (rt.fcomp(K(kZero)) & (kBelow | kUnordered)) ? kMinus : kPlus);
    // The result comes back on the x87 stack and has to be popped into its slot here, or the stack
    // would stay one value too deep.
    call_cdecl(rt, gva::SignOfField1184, self, {entry(), dir_word()});
    rt.fstp_f32(f.side_sign);
}
bool behind_by(Routine& rt, GuestVa self, GuestVa a, GuestVa b, float margin) {
    return call_cdecl(rt, gva::IsBehindXBy, self, {a, b, float_arg(margin), dir_word()}) != 0;
}
bool ahead_by(Routine& rt, GuestVa self, GuestVa a, GuestVa b, float margin) {
    return call_cdecl(rt, gva::IsAheadXBy, self, {a, b, float_arg(margin), dir_word()}) != 0;
}
bool z_below(Routine& rt, GuestVa self, const Frame& f, uint32_t limit) {
    return call_cdecl(rt, gva::IsZDistanceBelow, self, {f.focus_pos, f.own_pos, limit}) != 0;
}
bool z_near(Routine& rt, GuestVa self, const Frame& f) {
    return call_cdecl(rt, gva::IsZNear, self, {f.own_pos, dir_word(), load32(f.lane_sign), kTouch216}) != 0;
}
// Needs lane_z to be stored already. Only a distance strictly above the limit counts, so a player
// exactly at the limit, or an unordered result, is still on his lane.
bool off_lane(Routine& rt, GuestVa self, const Frame& f) {
    rt.fld_f32(f.own_pos + 8);
    rt.fsub(loadf32(f.lane_z));
    mathsteps::call_st0(rt, gva::AbsF, self);
    return rt.fcomp(K(kOffLaneLimit)) == kAbove;
}
// The search returns a player index, which is compared with this entry's own, so the result is
// true for the entry the search picks.
bool nearest_in_lane(Routine& rt, GuestVa self, const Frame& f) {
    return call_cdecl(rt, gva::NearestSideEntryTo, self,
                      {f.focus_pos, side(), load32(focus_entry() + kPlayerIndex), kLaneGroup}) ==
           load32(entry() + kPlayerIndex);
}
bool deep(Routine& rt, GuestVa self, const Frame& f) {
    return call_cdecl(rt, gva::IsXScaledAbove, self, {f.own_pos, float_arg(1224.0f), dir_word()}) != 0;
}
// Must run before anything clamps a target or asks for the focus circle, because both read x_max
// and x_min. A flag other than exactly 1 selects the plain limits.
void band(const Frame& f) {
    const bool attack = load32(entry() + kAttackLimitsFlag) == 1;
    store32(f.x_max, attack ? kAttackMax : kPlainMax);
    store32(f.x_min, attack ? kAttackMin : kPlainMin);
}
// Kinds 4 and 6 are the runs; leaving one of them for the base kind is what triggers the standing
// step in the handlers.
bool run_kind(uint32_t kind) { return kind == 4 || kind == 6; }

// Stage 1 through the title's first table: the labels of code = base, code = pendingKind, the
// held kind, the repeated kind 3 and stage 2. True when a code was set (stage 3 follows); false
// for stage 2; a label no case names is entered as an indirect jump (`stray` set).
struct Table {
    // bytes maps a kind to a small index, and cases maps that index to a code label.
    GuestVa bytes, cases;
    uint32_t first, span;  // the value less `first`, unsigned, at most `span`
};
// kStage2 asks the handler to choose a code, kStage3 means f.code is already set, and kStray means
// the handler must leave at once through stray_jump.
enum class Next { kStage2, kStage3, kStray };
// f.code is written only when the result is kStage3, so a caller that gets kStage2 has to set it
// before stage 3 reads it.
Next keep_kind(Routine& rt, const Table& t, const GuestVa (&labels)[5], const Frame& f, uint32_t base, bool z_near_now,
               bool stop, GuestVa& stray) {
    // Unsigned on purpose of the range check: with first 1 and span 10, kind 0 wraps to a huge
    // value and kind 12 gives 11, so both go to stage 2 without touching the table.
    const uint32_t v = load32(entry() + kDecisionKind) - t.first;
    if (v > t.span) return Next::kStage2;
    const GuestVa label = jump_table_entry(t.cases, load8(t.bytes + v));
    auto repeat_three = [&] {
        // Shared by two cases, so the kind is tested again here: a run whose hold has ended fails
        // the test and goes on to stage 2.
        if (load32(entry() + kDecisionKind) == 3 && static_cast<int32_t>(load32(entry() + kRepeatCount)) > 0) {
            store32(f.code, 3);
            return Next::kStage3;
        }
        return Next::kStage2;
    };
    switch (case_index(label, labels)) {
        case 0: store32(f.code, base); return Next::kStage3;
        case 1: store32(f.code, load32(entry() + kPendingKind)); return Next::kStage3;
        case 2:
            if (static_cast<int32_t>(load32(entry() + kHoldCount)) > 0) {
                bool same_side = false;
                // The signs are compared only when the player is near the edge. If they are then
                // equal, the run ends even though no stop condition holds.
                if (z_near_now) {
                    rt.fld_f32(f.side_sign);
                    same_side = rt.fcomp(loadf32(f.lane_sign)) == kEqual;
                }
                if (same_side) {
                    // Clearing the count keeps a stopped run from resuming at the next decision.
                    // With kind 4 and a count of 3, equal signs near the edge set the count to 0
                    // and lead to stage 2.
                    store32(entry() + kHoldCount, 0);
                } else if (!stop) {
                    store32(f.code, load32(entry() + kDecisionKind));
                    return Next::kStage3;
                } else {
                    store32(entry() + kHoldCount, 0);
                }
            }
            return repeat_three();
        case 3: return repeat_three();
        case 4: return Next::kStage2;
        default: stray = label; return Next::kStray;
    }
}

// A run: the picker's record gives the code, the hold count is set, the run is aimed.
void run_pick(Routine& rt, GuestVa self, const Frame& f, GuestVa picker, uint32_t hold) {
    // This record only supplies the kind and the turn sign. Stages 3 and 4 put another record in
    // f.record before it is applied, so nothing else written to this one is used here.
    store32(f.record, call_cdecl(rt, picker, self, {entry(), side(), focus_entry()}));
    store32(f.code, load32(load32(f.record) + kKind));
    store32(entry() + kHoldCount, hold);
    call_cdecl(rt, gva::AimRunDirection, self,
               {entry(), side(), focus_entry(), load32(load32(f.record) + kTurnSign), load32(f.code)});
}
// Sets the full count; a stage 4 case that calls use_repeat then spends one in the same decision,
// so repeat(f, 3) leaves 2 and repeat(f, 1) leaves 0.
void repeat(const Frame& f, uint32_t times) {
    store32(f.code, 3);
    store32(entry() + kRepeatCount, times);
}

// A lane point: k = P1 - (factor t) / P2 (factor 0: t counted twice), floored; target = (focus
// x + or - (dir F(xk)) k, 0.0, laneZ) through the vector setter.
struct LanePoint {
    // Guest address of a constant, except that 0 is not an address but selects the form that
    // counts the distance twice.
    GuestVa factor;
    GuestVa floor_limit;
    // The floor value itself as float bits, for example 0x3F000000 for 0.5, unlike floor_limit
    // beside it, which is an address.
    uint32_t floor_bits;
    GuestVa xk;
    // True puts the point ahead of the focus player along the direction of play, false puts it
    // behind.
    bool add;
};
void lane_point(Routine& rt, GuestVa self, const Frame& f, const LanePoint& p) {
    floored_spread(rt, self, f.focus_pos + 8, f.lane_z, p.factor == 0 ? KForm::kTwice : KForm::kConst, p.factor, f.k,
                   p.floor_limit, p.floor_bits);
    // Arguments are pushed last to first, so z and the zero height go on the stack before x is
    // worked out, and the target address goes last.
    push32(load32(f.lane_z));
    push32(0);
    rt.fld_f32(side() + kDirection);
    rt.fmul(K(p.xk));
    rt.fmul(loadf32(f.k));
    // With focus x 500, direction 1, a constant of 200 and k 0.5 the offset is 100: adding gives
    // 600, the reversed subtraction gives 400. A direction of -1 swaps the two.
    if (p.add)
        rt.fadd(loadf32(f.focus_pos + 0));
    else
        rt.fsubr(loadf32(f.focus_pos + 0));
    mathsteps::push_st0(rt);
    push32(f.target);
    rt.call(gva::Vec4Set, self);
    // Takes off the four words pushed above: target, x, zero and z.
    pop_args(16);
}
// The target is clamped in place first, so the picker sees a point already inside the limits.
void clamp_and_pick(Routine& rt, GuestVa self, const Frame& f, GuestVa picker) {
    call_cdecl(rt, gva::ClampXScaled, self, {f.target, load32(f.x_max), load32(f.x_min), dir_word()});
    store32(f.record, call_cdecl(rt, picker, self, {entry(), side(), focus_entry(), f.target}));
}
// Uses the first row of the record table with the player's own position as its point, so he is
// sent to where he already stands.
void hold_record(Routine& rt, GuestVa self, const Frame& f) {
    store32(f.record, load32(kRecordTable));
    call_cdecl(rt, gva::Vec3Copy, self, {load32(f.record) + kPoint, f.own_pos});
    store32(load32(f.record) + kKind, kHoldKind);
}
void circle(Routine& rt, GuestVa self, const Frame& f) {
    store32(f.record, call_cdecl(rt, gva::PickFocusCircleTarget, self,
                                 {entry(), side(), focus_entry(), load32(f.x_max), load32(f.x_min), kCircleRadius}));
}
// The record must be applied while the frame is still there, since both arguments are read from
// it. It also returns from the guest routine, so nothing may follow it in a handler.
void finish(Routine& rt, GuestVa self, const Frame& f) {
    call_cdecl(rt, gva::ApplyDecision, self, {entry(), load32(f.record)});
    frame_leave();
    ret();
}
void stray_jump(Routine& rt, GuestVa label) {
    frame_leave();
    rt.jump_indirect(label);
}
// One decision of kind 3's repeat count used.
void use_repeat() {
    // The guard keeps the count from falling below zero when a kind 3 decision arrives with none
    // left.
    if (static_cast<int32_t>(load32(entry() + kRepeatCount)) > 0)
        store32(entry() + kRepeatCount, load32(entry() + kRepeatCount) - 1);
}
void run_ahead(Routine& rt, GuestVa self, const Frame& f) {
    store32(f.record, call_cdecl(rt, gva::MakeRunAheadDecision, self, {entry(), side(), focus_entry(), load32(f.code)}));
}
// The stage-4 label of a code, or 0 for a code outside the table.
GuestVa record_label(const Frame& f, const Table& t) {
    // Returns 0 both for codes below first, which wrap, and for codes above the range; with first
    // 3, code 1 becomes 0xFFFFFFFE. Each handler maps 0 to its own fallback case.
    const uint32_t w = load32(f.code) - t.first;
    return w > t.span ? 0 : jump_table_entry(t.cases, load8(t.bytes + w));
}
}  // namespace
}  // namespace guest

// (entry, side, focus entry): group 4's first handler.
GUEST_FUNCTION(SupportPointHandler4A, 0x109F8C) {
    constexpr GuestVa self = gva::SupportPointHandler4A;
    // The keep table covers kinds 1 to 11 and the build table codes 3 to 11, so code 1 reaches
    // stage 4 with label 0.
    constexpr Table kKeep{0x10A4F1, 0x10A4DD, 1, 10}, kBuild{0x10A50C, 0x10A4FC, 3, 8};
    constexpr GuestVa kKeepLabels[5] = {0x10A1D4, 0x10A1E0, 0x10A1EE, 0x10A230, 0x10A24E};
    constexpr GuestVa kBuildLabels[4] = {0x10A3A7, 0x10A3D2, 0x10A3EA, 0x10A4AE};
    constexpr LanePoint kLane{0x2325D0, 0x23120C, 0x3F000000, 0x2325BC, true};
    frame_enter(kFrameBytes);
    const Frame f = Frame::at(cpu.ebp);

    copy_position(*this, self, f.focus_pos, load32(focus_entry() + kPlayerIndex));
    copy_position(*this, self, f.own_pos, load32(entry() + kPlayerIndex));
    lane_z_plain(*this, self, f);
    signs(*this, self, f);
    // The search for the nearest entry is made only if the focus player passes the -288 test, so
    // here nearest needs both.
    const bool nearest = call_cdecl(*this, gva::IsXScaledAbove, self, {f.focus_pos, float_arg(-288.0f), dir_word()}) != 0 &&
                         nearest_in_lane(*this, self, f);
    const bool own_ahead = call_cdecl(*this, gva::IsAheadX, self, {f.own_pos, f.focus_pos, dir_word()}) != 0;
    const bool behind288 = behind_by(*this, self, f.own_pos, f.focus_pos, -288.0f);
    const bool far_z = !z_below(*this, self, f, kFar691);
    const bool near_lane_edge = z_near(*this, self, f);
    const bool off = off_lane(*this, self, f);
    const bool dz129 = z_below(*this, self, f, kNear129);
    const bool is_deep = deep(*this, self, f);
    band(f);

    GuestVa stray = 0;
    const Next next = keep_kind(*this, kKeep, kKeepLabels, f, 1, near_lane_edge, is_deep || off, stray);
    if (next == Next::kStray) return stray_jump(*this, stray);
    if (next == Next::kStage2) {
        // The first match wins. Being well behind gives one repeat of kind 3 and being far away in
        // z gives three, and a run starts only when neither holds.
        if (nearest || own_ahead || is_deep) store32(f.code, 1);
        else if (behind288) repeat(f, 1);
        else if (far_z) repeat(f, 3);
        else run_pick(*this, self, f, dz129 ? gva::PickLaneRunA : gva::PickLaneRunB, 3);
    }
    // Standing comes before the circle: after a run even the nearest entry gets code 11 with 1
    // pending, and only from another kind does he take the circle and finish early.
    if (load32(f.code) == 1) {
        if (run_kind(load32(entry() + kDecisionKind))) {
            store32(entry() + kPendingKind, 1);
            store32(f.code, kHoldKind);
        } else if (nearest) {
            circle(*this, self, f);
            return finish(*this, self, f);
        }
    }
    auto lane_block = [&] {
        lane_point(*this, self, f, kLane);
        // Code 1 has a picker of its own; the other codes that reach this block share the one for
        // kind 3.
        clamp_and_pick(*this, self, f, load32(f.code) == 1 ? gva::PickPointDecision1 : gva::PickPointDecision3);
    };
    const GuestVa label = record_label(f, kBuild);
    // Label 0 falls to the plain lane point, which is how code 1 gets its record.
    switch (label == 0 ? 2 : case_index(label, kBuildLabels)) {
        case 0: hold_record(*this, self, f); break;
        case 1:
            use_repeat();
            lane_block();
            break;
        case 2: lane_block(); break;
        case 3:
            run_ahead(*this, self, f);
            break;
        default: return stray_jump(*this, label);
    }
    finish(*this, self, f);
}

// (entry, side, focus entry): group 4's second handler.
GUEST_FUNCTION(SupportPointHandler4B, 0x10A515) {
    constexpr GuestVa self = gva::SupportPointHandler4B;
    // Both tables start at 1 here, so codes 1 and 2 have entries of their own in stage 4.
    constexpr Table kKeep{0x10ACA0, 0x10AC8C, 1, 10}, kBuild{0x10ACBF, 0x10ACAB, 1, 10};
    constexpr GuestVa kKeepLabels[5] = {0x10A814, 0x10A81F, 0x10A82D, 0x10A87B, 0x10A899};
    constexpr GuestVa kBuildLabels[5] = {0x10AAB6, 0x10AAE1, 0x10AB81, 0x10AB99, 0x10AC5D};
    constexpr LanePoint kLaneA{0, 0x2320E8, 0x3E800000, 0x2325D8, true};   // floor 0.25
    constexpr LanePoint kLaneB{0x231288, kZero, 0, 0x2325D8, true};        // floor 0.0
    frame_enter(kFrameBytes);
    const Frame f = Frame::at(cpu.ebp);

    copy_position(*this, self, f.own_pos, load32(entry() + kPlayerIndex));
    copy_position(*this, self, f.focus_pos, load32(focus_entry() + kPlayerIndex));
    lane_z_plain(*this, self, f);
    signs(*this, self, f);
    const bool behind108 = behind_by(*this, self, f.own_pos, f.focus_pos, -108.0f);
    const bool behind288 = behind_by(*this, self, f.own_pos, f.focus_pos, -288.0f);
    const bool ahead216 = ahead_by(*this, self, f.own_pos, f.focus_pos, 216.0f);
    const bool ahead360 = ahead_by(*this, self, f.own_pos, f.focus_pos, 360.0f);
    bool nearest = nearest_in_lane(*this, self, f);
    // The extra test applies only when the nearest entry's side has formation 1 and the focus
    // player is in group 5. It can take nearest away but never grant it.
    if (nearest && load32(side() + match_side::kSideFormation) == 1 && load32(focus_entry() + kGroupIndex) == kLaneGroup) {
        // The z-side test: the focus player strictly on the side of z = 0 the lane's sign gives.
        push32(dir_word());
        // The direction word pushed above stays on the stack during this call; it is the last
        // argument of the z test, and the sign returned here is pushed next as the one before it.
        call_cdecl(*this, gva::SignOfWord12, self, {entry()});
        mathsteps::push_st0(*this);
        push32(0);
        push32(f.focus_pos);
        call(gva::IsZScaledAbove, self);
        pop_args(16);
        nearest = cpu.eax != 0;
    }
    const bool near_lane_edge = z_near(*this, self, f);
    const bool off = off_lane(*this, self, f);
    const bool dz129 = z_below(*this, self, f, kNear129);
    const bool dz302 = z_below(*this, self, f, kNear302);
    const bool far_z = !z_below(*this, self, f, kFar691);
    const bool focus_slow = call_cdecl(*this, gva::PlayerSpeedAbove, self, {focus_entry(), dir_word()}) != 0;
    const bool is_deep = deep(*this, self, f);
    // The base kind is 1 when the focus player is in group 6 and 2 otherwise, and the stages below
    // compare with this value instead of a fixed kind.
    const uint32_t base = load32(focus_entry() + kGroupIndex) == 6 ? 1 : 2;
    band(f);

    GuestVa stray = 0;
    const Next next = keep_kind(*this, kKeep, kKeepLabels, f, base, near_lane_edge, is_deep || ahead360 || off, stray);
    if (next == Next::kStray) return stray_jump(*this, stray);
    if (next == Next::kStage2) {
        if (nearest || is_deep || ahead360 || (!behind108 && focus_slow)) {
            store32(f.code, base);
        } else if (far_z) {
            // A player already on a run gets the base kind instead of kind 3, so stage 3 stands
            // him first: kind 4 with base 2 ends as code 11 with 2 pending.
            if (!run_kind(load32(entry() + kDecisionKind))) repeat(f, 3);
            else store32(f.code, base);
        } else if (behind108) {
            if (behind288) repeat(f, 1);
            else run_pick(*this, self, f, dz129 ? gva::PickLaneRunA : gva::PickLaneRunB, 3);
        } else {
            // Level with the focus player or ahead of him, the picker is A beyond 216 ahead, else
            // B within about 302.4 in z, else C. The hold is 2 here, against 3 for a run from
            // behind.
            run_pick(*this, self, f, ahead216 ? gva::PickLaneRunA : dz302 ? gva::PickLaneRunB : gva::PickLaneRunC, 2);
        }
    }
    // Tests the code, not how it was chosen, so a base kind kept by stage 1 is handled the same
    // way as one chosen in stage 2.
    if (load32(f.code) == base) {
        if (run_kind(load32(entry() + kDecisionKind))) {
            store32(entry() + kPendingKind, load32(f.code));
            store32(f.code, kHoldKind);
        } else if (nearest) {
            circle(*this, self, f);
            return finish(*this, self, f);
        }
    }
    auto block_b = [&] {
        lane_point(*this, self, f, kLaneB);
        clamp_and_pick(*this, self, f, load32(f.code) == 2 ? gva::PickPointDecision2 : gva::PickPointDecision3);
    };
    const GuestVa label = record_label(f, kBuild);
    // A code outside 1 to 11 is built as a plain lane point without spending a repeat.
    switch (label == 0 ? 3 : case_index(label, kBuildLabels)) {
        case 0: hold_record(*this, self, f); break;
        case 1:
            lane_point(*this, self, f, kLaneA);
            clamp_and_pick(*this, self, f, gva::PickPointDecision1);
            break;
        case 2:
            use_repeat();
            block_b();
            break;
        case 3: block_b(); break;
        case 4:
            run_ahead(*this, self, f);
            break;
        default: return stray_jump(*this, label);
    }
    finish(*this, self, f);
}

// (entry, side, focus entry): group 4's third handler.
GUEST_FUNCTION(SupportPointHandler4C, 0x10ACCA) {
    constexpr GuestVa self = gva::SupportPointHandler4C;
    constexpr Table kKeep{0x10B477, 0x10B463, 1, 10}, kBuild{0x10B492, 0x10B482, 3, 9};
    constexpr GuestVa kKeepLabels[5] = {0x10AFD5, 0x10AFE1, 0x10AFEF, 0x10B03D, 0x10B05B};
    constexpr GuestVa kBuildLabels[4] = {0x10B239, 0x10B264, 0x10B3D8, 0x10B434};
    // The only lane point here that is subtracted, so it lies behind the focus player. It serves
    // the behind_target test and later the kind 3 record.
    constexpr LanePoint kWeight{0, 0x231238, 0x3DCCCCCD, 0x23209C, false};   // laneWeight, floor 0.1
    constexpr LanePoint kLane{0x231288, 0x231354, 0x3E4CCCCD, 0x2325BC, true};  // floor 0.2
    constexpr uint32_t kPhaseFixed = 5, kBallModeFixed = 6;
    frame_enter(kFrameBytes);
    const Frame f = Frame::at(cpu.ebp);

    copy_position(*this, self, f.own_pos, load32(entry() + kPlayerIndex));
    store32(f.focus_player, call_cdecl(*this, gva::GetPlayer, self, {load32(focus_entry() + kPlayerIndex)}));
    call_cdecl(*this, gva::Vec3Copy, self, {f.focus_pos, load32(f.focus_player) + player_record::kPosition});
    lane_z_plain(*this, self, f);
    // Needs focus_pos and lane_z, and must come before the behind_target test, which reads the
    // target it writes.
    lane_point(*this, self, f, kWeight);
    signs(*this, self, f);
    const bool behind_target = behind_by(*this, self, f.own_pos, f.target, -144.0f);
    const bool behind_focus = call_cdecl(*this, gva::IsBehindX, self, {f.own_pos, f.focus_pos, dir_word()}) != 0;
    const bool ahead288 = ahead_by(*this, self, f.own_pos, f.focus_pos, 288.0f);
    const bool ahead504 = ahead_by(*this, self, f.own_pos, f.focus_pos, 504.0f);
    const bool nearest = nearest_in_lane(*this, self, f);
    const bool near_lane_edge = z_near(*this, self, f);
    const bool off = off_lane(*this, self, f);
    const bool dz129 = z_below(*this, self, f, kNear129);
    const bool dz302 = z_below(*this, self, f, kNear302);
    const bool far_z = !z_below(*this, self, f, kFar691);
    const bool focus_slow = call_cdecl(*this, gva::PlayerSpeedAbove, self, {focus_entry(), dir_word()}) != 0;
    const bool corner = call_cdecl(*this, gva::PlayerInWideEndZone, self, {load32(f.focus_player)}) != 0;
    const bool is_deep = deep(*this, self, f);
    band(f);

    GuestVa stray = 0;
    const Next next = keep_kind(*this, kKeep, kKeepLabels, f, 1, near_lane_edge, is_deep || ahead504 || off, stray);
    if (next == Next::kStray) return stray_jump(*this, stray);
    if (next == Next::kStage2) {
        if (nearest || corner || is_deep || ahead504 || (!behind_focus && focus_slow)) {
            store32(f.code, 1);
        } else if (far_z) {
            if (!run_kind(load32(entry() + kDecisionKind))) repeat(f, 3);
            else store32(f.code, 1);
        } else if (behind_focus && behind_target) {
            // Behind both the focus player and the target behind him, the player repeats kind 3
            // once; behind the focus player alone, he starts a run.
            repeat(f, 1);
        } else if (behind_focus) {
            run_pick(*this, self, f, dz129 ? gva::PickLaneRunA : gva::PickLaneRunB, 3);
        } else {
            run_pick(*this, self, f, ahead288 ? gva::PickLaneRunA : dz302 ? gva::PickLaneRunB : gva::PickLaneRunC, 2);
        }
    }
    if (load32(f.code) == 1 && run_kind(load32(entry() + kDecisionKind))) {
        store32(entry() + kPendingKind, 1);
        store32(f.code, kHoldKind);
    }
    auto point_block = [&] {
        // The fixed point needs the attack flag, a formation word below 3 as a signed number, and
        // either the corner test or phase 5 together with ball mode 6. Phase and ball mode are
        // asked for only when the corner test fails.
        const bool fixed = load32(entry() + kAttackLimitsFlag) == 1 &&
                           static_cast<int32_t>(load32(side() + match_side::kSideFormationWords + 8)) < 3 &&
                           (corner || (call_cdecl(*this, gva::GetMatchPhase, self) == kPhaseFixed &&
                                       call_cdecl(*this, gva::GetBallMode, self) == kBallModeFixed));
        if (fixed) {
            call_cdecl(*this, gva::ScaledSignOfZOffset, self, {f.focus_pos, dir_word()});
            // Stored in a slot because fixed_point takes the address of the side value. The point
            // it makes goes to the picker without being clamped.
            fstp_f32(f.u);
            fixed_point(*this, self, f.target, 0x2325DC, 0x2325E0, f.u);
            store32(f.record, call_cdecl(*this, gva::PickPointDecision1, self, {entry(), side(), focus_entry(), f.target}));
        } else if (!nearest) {
            lane_point(*this, self, f, kLane);
            clamp_and_pick(*this, self, f, gva::PickPointDecision1);
        } else {
            circle(*this, self, f);
        }
    };
    const GuestVa label = record_label(f, kBuild);
    // Code 1 lies below the build table's first code 3, so it arrives as label 0 and is built by
    // point_block.
    switch (label == 0 ? 1 : case_index(label, kBuildLabels)) {
        case 0: hold_record(*this, self, f); break;
        case 1: point_block(); break;
        case 2:
            use_repeat();
            // No lane point is made here: the target is still the one from the start of the
            // handler, because point_block, which overwrites it, belongs to another case.
            clamp_and_pick(*this, self, f, gva::PickPointDecision3);
            store32(load32(f.record) + kKind, load32(f.code));
            break;
        case 3:
            run_ahead(*this, self, f);
            break;
        default: return stray_jump(*this, label);
    }
    finish(*this, self, f);
}
