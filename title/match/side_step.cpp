// The side-entry step that the role routines share: how far the entry's player is from its
// target point, where the play's focus lies as seen along that way (ahead, to one side, behind),
// and the buttons pressed for the player when the point is far enough; beside it the focus
// player of a side and the setter of an entry's target. Each call inside a routine pushes the
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/match/motion/motion_steps.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)

// Routines of families above this one.
GUEST_EXTERN(SideMeterAtLeast, 0x0E9DEF)

namespace guest {
namespace {
using namespace match_side;

constexpr uint32_t kNoPlayer = 0xFFFFFFFF;
constexpr uint32_t kNoHeadingBits = player_record::kNoAngleBits;
constexpr GuestVa kNoHeading = player_record::kNoAngle;

// The second button's conditions: the flag that keeps it off and the side meter it needs.
constexpr uint32_t kNoSecondButtonFlag = 0x40000000;
constexpr float kSecondButtonMeter = 50.0f;
constexpr GuestVa kButtonB = kButtonCodes + 4;
// The margins added to the action thresholds.
constexpr GuestVa kMarginFar = 0x231F54, kMarginNear = 0x231F50;
constexpr GuestVa kZero = 0x2311D8;

// The step's actions by task kind 1..31. The title keeps this table in its code at an address no
// one has given; it stands here, in this one place, so the title's own replaces it by one change.
// The decisions' kinds 1..6 only note the sector, their runs 7..10 take the far thresholds, the
// short moves 11..14 the near ones, the hand-over kinds 15..20 step nothing; of the motion kinds
// the stations 21 and 22 note the sector, the covers 23 and 24 chase with both buttons, the moves
// onto the opponent 25..29 press unless the focus is behind, the zone kinds 30 and 31 take the
// near thresholds.
enum class StepAction : uint8_t { kSector, kFar, kChase, kUnlessBehind, kNear, kNone };
constexpr StepAction kStepActions[31] = {
    StepAction::kSector, StepAction::kSector, StepAction::kSector, StepAction::kSector,            // 1-4
    StepAction::kSector, StepAction::kSector, StepAction::kFar,    StepAction::kFar,               // 5-8
    StepAction::kFar,    StepAction::kFar,    StepAction::kNear,   StepAction::kNear,              // 9-12
    StepAction::kNear,   StepAction::kNear,   StepAction::kNone,   StepAction::kNone,              // 13-16
    StepAction::kNone,   StepAction::kNone,   StepAction::kNone,   StepAction::kNone,              // 17-20
    StepAction::kSector, StepAction::kSector, StepAction::kChase,  StepAction::kChase,             // 21-24
    StepAction::kUnlessBehind, StepAction::kUnlessBehind, StepAction::kUnlessBehind,               // 25-27
    StepAction::kUnlessBehind, StepAction::kUnlessBehind, StepAction::kNear, StepAction::kNear,    // 28-31
};
constexpr uint32_t kLastKindIndex = 30;

// The sector thresholds (ahead above, behind at or below) by the previous sector 1..6: the sector
// already held is the easiest to keep. Another table of the title's code at an unknown address.
struct SectorBounds {
    float up, low;
};
constexpr SectorBounds kSectorBounds[6] = {
    {0.5f, -0.86f},   // 1 ahead
    {0.5f, -0.5f},    // 2
    {0.5f, -0.5f},    // 3
    {0.86f, -0.86f},  // 4 to one side
    {0.86f, -0.86f},  // 5 to the other
    {0.86f, -0.5f},   // 6 behind
};
constexpr SectorBounds kNoSectorBounds = {0.5f, -0.5f};
constexpr uint32_t kSectorAhead = 1, kSectorLeft = 4, kSectorRight = 5, kSectorBehind = 6;

// GetFocusPlayerIndex's switch: a byte table by phase 2..14 and five case labels in the title's
// code right after the routine; the labels' order in the code is the order of the outcomes.
constexpr GuestVa kFocusBytes = 0x08A969, kFocusCases = 0x08A955;
constexpr uint32_t kFocusCaseCount = 5, kLastFocusPhase = 12;
constexpr uint32_t kModeFlightA = 14, kModeFlightB = 8;
}  // namespace
}  // namespace guest

using namespace match_side;

// (side): eax = the player the side's play centres on, -1 none. In situations 7, 13, 14 and 17
// the ball owner whatever the phase; otherwise by the match phase 2..14 (-1 outside).
GUEST_FUNCTION(GetFocusPlayerIndex, 0x08A88E) {
    constexpr GuestVa self = gva::GetFocusPlayerIndex;
    frame_enter(8);
    const GuestVa phase = cpu.ebp - 4, situation = cpu.ebp - 8;
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(situation, call_cdecl(*this, gva::GetMatchSituation, self));
    const uint32_t s = load32(situation);
    if (s == 17 || s == 7 || s == 14 || s == 13) {
        cpu.eax = call_cdecl(*this, gva::GetBallOwner, self);
        frame_leave();
        return ret();
    }
    const uint32_t k = load32(phase) - 2;
    if (k > kLastFocusPhase) {
        cpu.eax = kNoPlayer;
        frame_leave();
        return ret();
    }
    const GuestVa label = jump_table_entry(kFocusCases, load8(kFocusBytes + k));
    switch (motion::case_in_code_order(kFocusCases, kFocusCaseCount, label, self, kFocusCases)) {
        case 0:
            cpu.eax = call_cdecl(*this, gva::GetBallOwner, self);
            break;
        case 1:
            cpu.eax = call_cdecl(*this, gva::GetMatchSlot3, self);
            break;
        case 2: {
            const uint32_t mode = call_cdecl(*this, gva::GetBallMode, self);
            if (mode == kModeFlightA || mode == kModeFlightB)
                cpu.eax = call_cdecl(*this, gva::GetPrevBallOwner, self);
            else
                cpu.eax = call_cdecl(*this, gva::NearestSidePlayerToPoint, self,
                                     {call_cdecl(*this, gva::GetBallState, self), arg32(0), 1});
            break;
        }
        case 3:
            cpu.eax = call_cdecl(*this, gva::GetPrevBallOwner, self);
            break;
        case 4:
            cpu.eax = kNoPlayer;
            break;
        default:
            frame_leave();
            return jump_indirect(label);
    }
    frame_leave();
    ret();
}

// (entry, player index): a new target clears the entry's task and its per-target words; the
// same target changes nothing.
GUEST_FUNCTION(ChangeEntryTarget, 0x08A976) {
    frame_enter();
    if (arg32(1) != load32(arg32(0) + kEntryTarget)) {
        for (uint32_t field : {kEntryTask, kEntryCounter104, kEntryTargetWord, kEntryTimer112, kEntryWord116,
                               kEntryTargetCount})
            store32(arg32(0) + field, 0);
    }
    store32(arg32(0) + kEntryTarget, arg32(1));
    frame_leave();
    ret();
}

// (entry, point, direction): eax = where the focus lies from the point along the direction: 1
// ahead, 6 behind, 4 or 5 to one side. Roles 1, 2 and 3 look at the focus of the entry's own
// side, the others at the opposing side's; with no focus player, at the ball. Both the way to the
// focus and the direction are normalised, the direction in place.
GUEST_FUNCTION(FocusSector, 0x089954) {
    constexpr GuestVa self = gva::FocusSector;
    frame_enter(56);
    const GuestVa w = cpu.ebp - 16, n = cpu.ebp - 32, up_axis = cpu.ebp - 48, c = cpu.ebp - 52, s = cpu.ebp - 56;
    auto entry = [] { return arg32(0); };
    const uint32_t role = load32(entry() + kEntryRole);
    store32(s, role >= 1 && role <= 3 ? load32(entry() + kEntrySide) : load32(load32(entry() + kEntrySide) + kSideOpponent));
    const uint32_t f = call_cdecl(*this, gva::GetFocusPlayerIndex, self, {load32(s)});
    const GuestVa from = f == kNoPlayer ? call_cdecl(*this, gva::GetBallState, self)
                                        : call_cdecl(*this, gva::PlayerPositionAddr, self,
                                                     {call_cdecl(*this, gva::GetPlayer, self, {f})});
    call_cdecl(*this, gva::Vec3Sub, self, {w, from, arg32(1)});
    const uint32_t k = load32(entry() + kEntrySector) - 1;
    const SectorBounds bounds = k > 5 ? kNoSectorBounds : kSectorBounds[k];
    call_cdecl(*this, gva::Vec3Normalize, self, {w});
    call_cdecl(*this, gva::Vec3Normalize, self, {arg32(2)});
    call_cdecl(*this, gva::Vec3Dot, self, {arg32(2), w});
    fstp_f32(c);
    fld_f32(c);
    if (fcomp(bounds.up) == kAbove) {
        cpu.eax = kSectorAhead;
    } else {
        fld_f32(c);
        if (fcomp(bounds.low) & (kBelow | kEqual | kUnordered)) {
            cpu.eax = kSectorBehind;
        } else {
            call_cdecl(*this, gva::Vec4Set, self, {up_axis, 0, float_arg(1.0f), 0});
            call_cdecl(*this, gva::Vec3Cross, self, {n, up_axis, arg32(2)});
            call_cdecl(*this, gva::Vec3Dot, self, {n, w});
            cpu.eax = fcomp(K(kZero)) == kBelow ? kSectorLeft : kSectorRight;
        }
    }
    frame_leave();
    ret();
}

// (entry): judges the way from the entry's player to its target point under the entry's task
// kind: stores the sector of the focus (0 when the point is too far or the kind steps nothing)
// and presses the buttons that take the player there.
GUEST_FUNCTION(SideEntryStep, 0x089503) {
    constexpr GuestVa self = gva::SideEntryStep;
    frame_enter(40);
    const GuestVa pos = cpu.ebp - 16, v = cpu.ebp - 32, dist = cpu.ebp - 36, thr = cpu.ebp - 40;
    auto entry = [] { return arg32(0); };
    fld_f32(entry() + kEntryHeading);
    if (fcomp(K(kNoHeading)) == kEqual) {
        store32(entry() + kEntrySector, 0);
        frame_leave();
        return ret();
    }
    const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)});
    call_cdecl(*this, gva::Vec4Set, self,
               {pos, load32(player + player_record::kPosition), 0, load32(player + player_record::kPosition + 8)});
    call_cdecl(*this, gva::Vec3Sub, self, {v, entry() + kEntryTargetPoint, pos});
    const uint32_t k = load32(entry() + kEntryTask) - 1;
    if (k > kLastKindIndex) {
        store32(entry() + kEntrySector, 0);
        frame_leave();
        return ret();
    }
    const uint32_t previous = load32(entry() + kEntrySector);
    auto length = [&] {
        call_cdecl(*this, gva::Vec3Length, self, {v});
        fstp_f32(dist);
    };
    auto sector = [&] { return call_cdecl(*this, gva::FocusSector, self, {entry(), pos, v}); };
    auto no_heading = [&] {
        return call_cdecl(*this, gva::PlayerF520Equals, self, {player, kNoHeadingBits}) != 0;
    };
    auto press_a = [&] { store32(entry() + kEntryButtons, load32(entry() + kEntryButtons) | load32(kButtonCodes)); };
    auto press_a_maybe_b = [&] {
        press_a();
        if (load32(entry() + kEntrySecondButton) != 1) return;
        if (load32(load32(entry() + kEntrySide) + kSideLevel) == 0) return;
        if (call_cdecl(*this, gva::ObjTestFlags, self, {player, kNoSecondButtonFlag}) != 0) return;
        const uint32_t side = call_cdecl(*this, gva::GetPlayerSide, self, {player});
        if (call_cdecl(*this, gva::SideMeterAtLeast, self, {side, float_arg(kSecondButtonMeter)}) != 1) return;
        store32(entry() + kEntryButtons, load32(entry() + kEntryButtons) | load32(kButtonB));
    };
    // Actions 2 and 5: the sector kept while nearer than the threshold, A pressed past it plus the
    // margin.
    auto approach = [&](float far, float near, GuestVa margin) {
        length();
        storef32(thr, previous != 0 || no_heading() ? far : near);
        fld_f32(dist);
        if (fcomp(loadf32(thr)) == kBelow) {
            store32(entry() + kEntrySector, sector());
            return;
        }
        store32(entry() + kEntrySector, 0);
        fld_f32(thr);
        fadd(K(margin));
        fld_f32(dist);
        if (fcompp() == kAbove) press_a();
    };
    switch (kStepActions[k]) {
        case StepAction::kSector:
            store32(entry() + kEntrySector, sector());
            break;
        case StepAction::kFar:
            approach(237.6f, 129.6f, kMarginFar);
            break;
        case StepAction::kChase: {
            length();
            const uint32_t s = sector();
            float t = s == kSectorBehind ? 144.0f : 115.2f;
            if (previous == 0 && !no_heading()) t = s == kSectorBehind ? 108.0f : 43.2f;
            storef32(thr, t);
            fld_f32(dist);
            const X87Outcome to_thr = fcomp(loadf32(thr));
            if (to_thr & (kBelow | kEqual)) {
                store32(entry() + kEntrySector, s);
                break;
            }
            store32(entry() + kEntrySector, 0);
            // A distance that is not a number presses nothing, behind or not.
            if (to_thr == kUnordered) break;
            bool press = s == kSectorBehind;
            if (!press) {
                fld_f32(thr);
                fadd(K(kMarginNear));
                fld_f32(dist);
                press = fcompp() == kAbove;
            }
            if (press) press_a_maybe_b();
            break;
        }
        case StepAction::kUnlessBehind: {
            const uint32_t s = sector();
            if (s == kSectorBehind) {
                store32(entry() + kEntrySector, kSectorBehind);
            } else {
                press_a_maybe_b();
                store32(entry() + kEntrySector, 0);
            }
            break;
        }
        case StepAction::kNear:
            approach(201.6f, 86.4f, kMarginNear);
            break;
        case StepAction::kNone:
            store32(entry() + kEntrySector, 0);
            break;
    }
    frame_leave();
    ret();
}
