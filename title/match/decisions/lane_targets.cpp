// The lane-target handlers of groups 1 to 3 and group 1's kind-choosing handler. The lane target
// puts the player on his own lane at the focus player's x shifted along the direction of play by
// an amount that falls with the focus player's distance from the lane, down to a floor; six
// handlers hold it within their group's x band and make it a point decision. Group 1's second
// handler measures its player against the focus player and the target, asks whether a team-mate
// already stands ahead of the focus player, and chooses the next decision kind from the current
// one through the title's two tables: the lane point (kinds 2, 3 and 12), a run ahead (kind 4)
// or the hand-over to standing at his own position (kind 11, coming back to 12).
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/decisions/lane_steps.h"
#include "title/match/match_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace guest {
namespace {
using namespace decisions_b;
using namespace lane_steps;

// A member of the six: its lane form, its row (1C: the near row, then the other), its band and
// its picker.
struct Member {
    GuestVa self;
    bool sign_tested;
    bool near_test;
    Row rows[2];
    float max[2];
    float min;
    GuestVa picker;
};

void lane_target_handler(Routine& rt, const Member& m) {
    frame_enter(52);
    const Locals l{cpu.ebp - 16, cpu.ebp - 20, cpu.ebp - 24, cpu.ebp - 28, cpu.ebp - 44};
    const GuestVa record = cpu.ebp - 48, near = cpu.ebp - 52;
    copy_position(rt, m.self, l.focus_pos, load32(arg32(2) + kPlayerIndex));
    lane_z(rt, m.self, m.sign_tested, l);
    uint32_t row = 0;
    if (m.near_test) {
        store32(near, lane_side_far(rt, m.self, l.focus_pos));
        row = load32(near) != 0 ? 0 : 1;
    }
    spread_target(rt, m.self, m.rows[row], l);
    call_cdecl(rt, gva::ClampXScaled, m.self, {l.target, float_arg(m.max[row]), float_arg(m.min), load32(arg32(1) + kDirection)});
    store32(record, call_cdecl(rt, m.picker, m.self, {arg32(0), arg32(1), arg32(2), l.target}));
    call_cdecl(rt, gva::ApplyDecision, m.self, {arg32(0), load32(record)});
    frame_leave();
    ret();
}

constexpr GuestVa kZero = 0x2311D8, kTwo = 0x231288;
constexpr Row kRow1A{KForm::kConst, 0x231FCC, kZero, 0, true, 0x2325BC};
constexpr Row kRow1CNear{KForm::kConst, 0x231280, 0x231354, kFloorLow, false, 0x2325C4};
constexpr Row kRow1CFar{KForm::kOne, 0, 0x231F9C, kFloorHigh, false, 0x2320F4};
constexpr Row kRow2A{KForm::kConst, kTwo, kZero, 0, true, 0x2325C0};
constexpr Row kRow2B{KForm::kOne, 0, 0x231F9C, kFloorHigh, false, 0x2325C4};
constexpr Row kRow2C{KForm::kOne, 0, 0x231F9C, kFloorHigh, false, 0x2320F4};
constexpr Row kRow3C{KForm::kTwice, 0, 0x231F9C, kFloorHigh, false, 0x2325C4};
}  // namespace
}  // namespace guest

// (entry, side, focus entry): the lane points of groups 1, 2 and 3.
GUEST_FUNCTION(SupportPointHandler1A, 0x108A87) {
    lane_target_handler(*this, {gva::SupportPointHandler1A, true, false, {kRow1A, kRow1A}, {144.0f, 144.0f}, -1296.0f,
                                gva::PickPointDecision2});
}
GUEST_FUNCTION(SupportPointHandler1C, 0x10926A) {
    lane_target_handler(*this, {gva::SupportPointHandler1C, true, true, {kRow1CNear, kRow1CFar}, {720.0f, 144.0f},
                                -1296.0f, gva::PickPointDecision3});
}
GUEST_FUNCTION(SupportPointHandler2A, 0x10957F) {
    lane_target_handler(*this, {gva::SupportPointHandler2A, false, false, {kRow2A, kRow2A}, {-432.0f, -432.0f}, -1404.0f,
                                gva::PickPointDecision2});
}
GUEST_FUNCTION(SupportPointHandler2B, 0x10969E) {
    lane_target_handler(*this, {gva::SupportPointHandler2B, false, false, {kRow2B, kRow2B}, {-216.0f, -216.0f}, -1404.0f,
                                gva::PickPointDecision3});
}
GUEST_FUNCTION(SupportPointHandler2C, 0x1097B7) {
    lane_target_handler(*this, {gva::SupportPointHandler2C, false, false, {kRow2C, kRow2C}, {-216.0f, -216.0f}, -1404.0f,
                                gva::PickPointDecision3});
}
GUEST_FUNCTION(SupportPointHandler3C, 0x109D81) {
    lane_target_handler(*this, {gva::SupportPointHandler3C, false, false, {kRow3C, kRow3C}, {720.0f, 720.0f}, -1008.0f,
                                gva::PickPointDecision3});
}
