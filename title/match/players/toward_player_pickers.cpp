// The move pickers toward another player: the sector in which the other's position, or the point
// where the player would meet it, lies as the player's body faces (its second angle +304) selects
// a move table of the title, whose drawn entry becomes the player's state; and the hand-over of
// control to a player. Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/players/weighted_draw.h"

using namespace player_record;

namespace guest {
namespace {
namespace wd = weighted_draw;

constexpr GuestVa kByAltSector = 0x2917A0, kIntercept = 0x291250, kInterceptB = 0x291830, kComputed = 0x2911C0;
constexpr uint32_t kEntryBytes = 16, kFirstChannel = 1;
// PredictInterceptPoint's modes: where the player meets the moving other, the other's position.
constexpr uint32_t kMeetMode = 3, kPositionMode = 4;
constexpr uint32_t kNoPad = 0xFFFFFFFF;

// The state drawn from the table of the sector in which `target` lies (sector 0 with `ahead`,
// unasked); a table that breaks the data rule sets nothing.
void draw_toward(Routine& rt, GuestVa tables, GuestVa player, GuestVa target, bool ahead, GuestVa self) {
    const uint32_t s =
        ahead ? 0 : call_cdecl(rt, gva::TargetSectorByAltHeading, self, {player, target, player + kPosition});
    if (const GuestVa e = wd::draw_entry(rt, load32(tables + 4 * s), kEntryBytes, self); e != 0)
        call_cdecl(rt, gva::SetPlayerState, self, {player, load32(e + wd::kState), 0, 0, kFirstChannel});
}

// (player, other): unless either is 0, the state drawn toward the point PredictInterceptPoint
// gives in `mode`; with `same_ahead` sector 0 when the other is the player.
void toward_point(Routine& rt, GuestVa tables, uint32_t mode, bool same_ahead, GuestVa self) {
    frame_enter(16);
    const GuestVa point = cpu.ebp - 16;
    if (arg32(0) != 0 && arg32(1) != 0) {
        call_cdecl(rt, gva::PredictInterceptPoint, self, {point, arg32(0), arg32(1), mode});
        draw_toward(rt, tables, arg32(0), point, same_ahead && arg32(1) == arg32(0), self);
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (player, other): the state drawn toward the other's position. With no other nothing is chosen
// and nothing drawn, as the pickers toward a computed point do, rather than reading the position
// of a record at guest address 0.
GUEST_FUNCTION(PickMoveByAltSector, 0x0D9B5D) {
    constexpr GuestVa self = gva::PickMoveByAltSector;
    frame_enter();
    if (arg32(1) != 0) guest::draw_toward(*this, guest::kByAltSector, arg32(0), arg32(1) + kPosition, false, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(PickMoveTowardIntercept, 0x0D9C2F) {
    guest::toward_point(*this, guest::kIntercept, guest::kMeetMode, false, gva::PickMoveTowardIntercept);
}
GUEST_FUNCTION(PickMoveTowardInterceptB, 0x0D9D22) {
    guest::toward_point(*this, guest::kInterceptB, guest::kMeetMode, false, gva::PickMoveTowardInterceptB);
}
GUEST_FUNCTION(PickMoveTowardComputedPoint, 0x0D9E15) {
    guest::toward_point(*this, guest::kComputed, guest::kPositionMode, true, gva::PickMoveTowardComputedPoint);
}

// (from, to, flag): `to` marked as taking over; with flag 1 an unpadded `to` takes the pad of
// `from`.
GUEST_FUNCTION(HandOverControl, 0x0D9F1A) {
    constexpr GuestVa self = gva::HandOverControl;
    frame_enter();
    call_cdecl(*this, gva::SetPlayerField696, self, {arg32(1), 1});
    if (call_cdecl(*this, gva::PlayerIsControlled, self, {arg32(1)}) == 0 && arg32(2) == 1)
        call_cdecl(*this, gva::TransferPlayerControl, self, {arg32(1), arg32(0), guest::kNoPad});
    frame_leave();
    ret();
}
