// The set-up paths walked when game state 6 begins: all 22 players reset and put on the first
// point of their short path of the current set-up (three points a player, one table of the
// title's data per group of set-ups, chosen through the title's own case tables), and the walk
// from point to point through the move-mode step, snapping onto each reached point. Each call
// pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(SetAttackingSide, 0x0EA172)
GUEST_EXTERN(ResetSideListCursor, 0x0EA003)

using namespace player_record;
using namespace logic_fields;

namespace guest {
namespace {
// The slot table: the active value of slot s at +12 of its 20-byte entry.
constexpr GuestVa kSlotActive = 0x28C73C;
constexpr uint32_t kSlotBytes = 20;
// The set-up id's case (45 bytes) and the cases' labels (18 words), inside the leg loader's code.
constexpr GuestVa kCaseBytes = 0x0CCF8B, kCaseLabels = 0x0CCF43;
constexpr uint32_t kSetupIds = 45;
// Each case's label and the path table it reads; the last two share one.
struct PathCase {
    GuestVa label, table;
};
constexpr PathCase kPathCases[18] = {
    {0x0CBF18, 0x2907D0}, {0x0CBFFE, 0x2904B8}, {0x0CC0E4, 0x2901A0}, {0x0CC1CA, 0x28FE88}, {0x0CC2B0, 0x28F858},
    {0x0CC396, 0x28F540}, {0x0CC47C, 0x28F228}, {0x0CC562, 0x28EF10}, {0x0CC648, 0x28EBF8}, {0x0CC72E, 0x28E8E0},
    {0x0CC814, 0x28E5C8}, {0x0CC8FA, 0x28E2B0}, {0x0CC9E0, 0x28DF98}, {0x0CCAC6, 0x28DC80}, {0x0CCBAC, 0x28D968},
    {0x0CCC92, 0x28D650}, {0x0CCD78, 0x28D338}, {0x0CCE5E, 0x28D338},
};
// A player's entry of three points, 12 bytes each.
constexpr uint32_t kEntryBytes = 36, kPointBytes = 12, kLastPoint = 2;
// The path point index: the leg runs from point k to point k + 1.
constexpr uint32_t kPathIndex = 736;
// The reach distance of the walk.
constexpr GuestVa kReach = 0x232048;
constexpr uint32_t kNoMark = kNoAngleBits, kNoPad = 0xFFFFFFFF;
constexpr uint32_t kPlacedMode = 1, kWalkMode = 9, kOpenPlayState = 7;

void copy_point(GuestVa to, GuestVa from) {
    for (uint32_t i = 0; i < kPointBytes; i += 4) store32(to + i, load32(from + i));
}
}  // namespace
}  // namespace guest

// (player): position = point k of the player's entry, target = point k + 1, in the table of the
// current set-up; a set-up id of 45 or more (unsigned) changes nothing, and so does a case label
// that is none of the eighteen cases (the title would jump to it). From the last point on (k of 2
// or more) the player stays at point 2 with point 2 as its target: the title would read points
// past the player's entry (for player 21 past the table's end).
GUEST_FUNCTION(LoadPlayerPathLeg, 0x0CBEE9) {
    constexpr GuestVa self = gva::LoadPlayerPathLeg;
    frame_enter(4);
    const GuestVa table = cpu.ebp - 4;
    const uint32_t id = call_cdecl(*this, gva::GetSetupId, self);
    if (id >= guest::kSetupIds) {
        frame_leave();
        return ret();
    }
    const GuestVa label = jump_table_entry(guest::kCaseLabels, load8(guest::kCaseBytes + id));
    store32(table, 0);
    for (const guest::PathCase& c : guest::kPathCases) {
        if (c.label == label) {
            store32(table, c.table);
            break;
        }
    }
    if (load32(table) == 0) {
        frame_leave();
        return ret();
    }
    const uint32_t k = load32(arg32(0) + guest::kPathIndex);
    const GuestVa entry = load32(table) + guest::kEntryBytes * load32(arg32(0) + kOwnIndex);
    const uint32_t from = k < guest::kLastPoint ? k : guest::kLastPoint;
    const uint32_t to = k < guest::kLastPoint ? k + 1 : guest::kLastPoint;
    guest::copy_point(arg32(0) + kPosition, entry + guest::kPointBytes * from);
    guest::copy_point(arg32(0) + kTarget, entry + guest::kPointBytes * to);
    frame_leave();
    ret();
}

// (): every player without a pad or flags, active by its slot's value, in mode 1 unless busy, at
// the first point of its path, its node and model placed there; nobody owns the ball and side 0
// attacks. Velocity, marks, state and body angle are left as they are.
GUEST_FUNCTION(PlacePlayersOnSetupPaths, 0x0CBDB6) {
    constexpr GuestVa self = gva::PlacePlayersOnSetupPaths;
    frame_enter(8);
    const GuestVa index = cpu.ebp - 4, p = cpu.ebp - 8;
    call_cdecl(*this, gva::ResetSideListCursor, self, {0});
    call_cdecl(*this, gva::ResetSideListCursor, self, {1});
    call_cdecl(*this, gva::SetBallOwner, self, {0});
    call_cdecl(*this, gva::SetPrevBallOwner, self, {0});
    call_cdecl(*this, gva::SetAttackingSide, self, {0});
    for (store32(index, 0); load32(index) < kPlayerCount; store32(index, load32(index) + 1)) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(index)}));
        store32(load32(p) + kPad, guest::kNoPad);
        store32(load32(p) + kFlags2, 0);
        const uint32_t slot = load32(index) <= 10 ? load32(index) : load32(index) - kSideSize;
        fld_f32(guest::kSlotActive + guest::kSlotBytes * slot);
        call(gva::CrtFloatToInt, self);
        store32(load32(p) + kActive, cpu.eax);
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self, {load32(p), guest::kPlacedMode});
        store32(load32(p) + guest::kPathIndex, 0);
        call_cdecl(*this, gva::LoadPlayerPathLeg, self, {load32(p)});
        call_cdecl(*this, gva::PlaceObjectNode, self, {load32(p)});
        call_cdecl(*this, gva::RunObjectModel, self, {load32(load32(p) + kModel)});
        call_cdecl(*this, gva::Vec3Copy, self, {load32(p) + kVecA, load32(p) + kPosition});
    }
    frame_leave();
    ret();
}

// (): the placement of the teams on the set-up paths, as game state 6 begins.
GUEST_FUNCTION(PlaceTeamsForMatchStart, 0x0D5FB6) {
    call(gva::PlacePlayersOnSetupPaths, gva::PlaceTeamsForMatchStart);
    ret();
}

// (player) -> 0: one frame of the walk. Within the reach distance (on the ground, height left
// out) the player stands on the reached point and the next leg starts; otherwise it runs in mode
// 9 towards the target (also for a length that is not a number). Nothing in open play.
GUEST_FUNCTION(FollowSetupPath, 0x0CCFBF) {
    constexpr GuestVa self = gva::FollowSetupPath;
    frame_enter(32);
    const GuestVa q = cpu.ebp - 16, d = cpu.ebp - 32;
    if (call_cdecl(*this, gva::GetGameState, self) == guest::kOpenPlayState) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(q, load32(arg32(0) + kPosX));
    store32(q + 4, load32(arg32(0) + kTarget + 4));
    store32(q + 8, load32(arg32(0) + kPosZ));
    call_cdecl(*this, gva::Vec3Sub, self, {d, arg32(0) + kTarget, q});
    call_cdecl(*this, gva::Vec3Length, self, {d});
    const X87Outcome o = fcomp(K(guest::kReach));
    if (o == kBelow || o == kEqual) {
        store32(arg32(0) + kSteerMode, 0);
        store32(arg32(0) + kMoveHeading, guest::kNoMark);
        store32(arg32(0) + kMarkB, guest::kNoMark);
        store32(arg32(0) + guest::kPathIndex, load32(arg32(0) + guest::kPathIndex) + 1);
        call_cdecl(*this, gva::LoadPlayerPathLeg, self, {arg32(0)});
    } else {
        store32(arg32(0) + kSteerMode, guest::kWalkMode);
        call_cdecl(*this, gva::Vec3AngleXZ, self, {d});
        const uint32_t angle = guest::logic_steps::st0_word(*this);
        call_cdecl(*this, gva::SetPlayerF520, self, {arg32(0), angle});
    }
    call_cdecl(*this, gva::ApplyPlayerMoveMode, self, {arg32(0)});
    cpu.eax = 0;
    frame_leave();
    ret();
}
