// A point made a decision, and a decision written into the entry. The three point pickers differ
// only in the decision kind they write: the point as it is while the focus player does not run
// fast along the pitch, else four weighted variants (the point, shifted across the pitch either
// way, and the point again with a strongly negative weight) for the weighted pick. The decision's
// application sets the kind and the held button codes, moves the target only when the point has
// moved noticeably, sets the reached flag and the heading, runs the entry's step and gives the
// entry its next re-think interval (half a second standing, else the travel time), then asks the
// three ball-owner link decisions that may add a button code.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/decisions/entry_target.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of families above this one.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)

namespace guest {
namespace {
using namespace decisions_b;

// The sideways shift of the variants.
constexpr GuestVa kSideShift = 0x23260C;
constexpr uint32_t kOneBits = 0x3F800000, kShunnedBits = 0xC2200000;  // 1.0, -40.0
constexpr uint32_t kVariants = 4;

// R.point = point (x, y, z), R.kind, R.weight.
void put_record(Routine& rt, GuestVa self, GuestVa record, GuestVa point, uint32_t kind, uint32_t weight) {
    call_cdecl(rt, gva::Vec3Copy, self, {record + kPoint, point});
    store32(record + kKind, kind);
    store32(record + kWeight, weight);
}
// R.point = (point.x, point.y, point.z +- shift), w 1.0, R.kind, weight 1.0.
void put_shifted(Routine& rt, GuestVa self, GuestVa record, GuestVa point, bool up, uint32_t kind) {
    rt.fld_f32(point + 8);
    if (up)
        rt.fadd(K(kSideShift));
    else
        rt.fsub(K(kSideShift));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(load32(point + 4));
    push32(load32(point + 0));
    push32(record + kPoint);
    rt.call(gva::Vec4Set, self);
    pop_args(16);
    store32(record + kKind, kind);
    store32(record + kWeight, kOneBits);
}

void pick_point(Routine& rt, GuestVa self, uint32_t kind) {
    frame_enter(4);
    const GuestVa r = cpu.ebp - 4;
    auto point = [] { return arg32(3); };
    store32(r, load32(kRecordTable));
    if (call_cdecl(rt, gva::IsWithinPlayerSpeedBand, self, {arg32(2), load32(arg32(1) + kDirection)}) != 0) {
        put_record(rt, self, load32(r), point(), kind, kOneBits);
        cpu.eax = load32(r);
        frame_leave();
        return ret();
    }
    put_record(rt, self, load32(r), point(), kind, kOneBits);
    put_shifted(rt, self, load32(r) + kRecordBytes, point(), true, kind);
    put_shifted(rt, self, load32(r) + 2 * kRecordBytes, point(), false, kind);
    put_record(rt, self, load32(r) + 3 * kRecordBytes, point(), kind, kShunnedBits);
    call_cdecl(rt, gva::RandomTreePick, self, {kVariants});
    frame_leave();
    ret();
}

constexpr uint32_t kRunKinds[3] = {4, 6, 5};
}  // namespace
}  // namespace guest

// (entry, side, focus entry, point) -> the record of a point decision of kind 1, 2 or 3.
GUEST_FUNCTION(PickPointDecision1, 0x10F1D0) { pick_point(*this, gva::PickPointDecision1, 1); }
GUEST_FUNCTION(PickPointDecision2, 0x10F31C) { pick_point(*this, gva::PickPointDecision2, 2); }
GUEST_FUNCTION(PickPointDecision3, 0x10F468) { pick_point(*this, gva::PickPointDecision3, 3); }

// (entry, record): the record's decision made the entry's.
GUEST_FUNCTION(ApplyDecision, 0x10875F) {
    constexpr GuestVa self = gva::ApplyDecision;
    constexpr GuestVa kMoveThreshold = 0x231F54;
    frame_enter(40);
    const GuestVa moved = cpu.ebp - 16, way = cpu.ebp - 32, dist = cpu.ebp - 36, player = cpu.ebp - 40;
    auto entry = [] { return arg32(0); };
    auto record = [] { return arg32(1); };
    auto measure_way = [&] {
        store32(player, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kPlayerIndex)}));
        call_cdecl(*this, gva::Vec3Sub, self,
                   {way, entry() + kTargetPoint, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(player)})});
        call_cdecl(*this, gva::Vec3Length, self, {way});
        fstp_f32(dist);
    };

    store32(entry() + kDecisionKind, load32(record() + kKind));
    bool run = false;
    for (uint32_t k : kRunKinds) run = run || load32(entry() + kDecisionKind) == k;
    store32(entry() + kMoveFlags, run ? load32(kButtonCodes) : 0);

    call_cdecl(*this, gva::Vec3Sub, self, {moved, record() + kPoint, entry() + kTargetPoint});
    call_cdecl(*this, gva::Vec3Length, self, {moved});
    if (fcomp(K(kMoveThreshold)) & (kBelow | kEqual | kUnordered)) {
        if (load32(entry() + kArrived) == 1)
            store32(entry() + kHeading, kNoHeadingBits);
        else
            measure_way();
    } else {
        call_cdecl(*this, gva::Vec3Copy, self, {entry() + kTargetPoint, record() + kPoint});
        measure_way();
        fld_f32(dist);
        if (fcomp(K(decisions::kArrivalSlack)) & (kBelow | kEqual | kUnordered)) {
            store32(entry() + kHeading, kNoHeadingBits);
            store32(entry() + kArrived, 1);
        } else {
            call_cdecl(*this, gva::Vec3AngleXZ, self, {way});
            fstp_f32(entry() + kHeading);
            store32(entry() + kArrived, 0);
        }
    }
    call_cdecl(*this, gva::SideEntryStep, self, {entry()});

    fld_f32(entry() + kHeading);
    if (fcomp(K(kNoHeadingMarker)) == kEqual) {
        store32(entry() + kRethinkCountdown, call_cdecl(*this, gva::GetRefreshRate, self) == 60 ? 30 : 25);
    } else {
        push32(call_cdecl(*this, gva::GetRefreshRate, self) == 60 ? 35 : 30);
        push32(call_cdecl(*this, gva::GetRefreshRate, self) == 60 ? 20 : 16);
        push32(load32(dist));
        push32(entry());
        call(gva::EntryTravelTime, self);
        pop_args(16);
        store32(entry() + kRethinkCountdown, cpu.eax - 1);
    }
    call_cdecl(*this, gva::DecideOwnerLinkFlagA, self, {entry(), load32(entry() + kEntrySide)});
    call_cdecl(*this, gva::DecideOwnerLinkFlagD, self, {entry(), load32(entry() + kEntrySide)});
    call_cdecl(*this, gva::DecideOwnerLinkFlagB, self, {entry(), load32(entry() + kEntrySide)});
    frame_leave();
    ret();
}
