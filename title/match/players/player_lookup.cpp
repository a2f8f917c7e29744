// Player records found from other words: whether an address is one of the 22 records, the record
// of a match slot (0 for an empty slot, without asking the table), and whether the ball owner
// plays on a record's side. Each call inside a routine pushes the routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"

namespace guest {
namespace {
constexpr uint32_t kNoPlayer = 0xFFFFFFFF;

// (): the record of the player the slot getter answers, 0 when it answers -1 (GetPlayer is then
// not called; any other index goes to GetPlayer, which answers 0 outside 0..21).
void slot_player(Routine& rt, GuestVa slot_getter, GuestVa self) {
    frame_enter(4);
    const GuestVa index = cpu.ebp - 4;
    store32(index, call_cdecl(rt, slot_getter, self));
    if (load32(index) == kNoPlayer)
        cpu.eax = 0;
    else
        call_cdecl(rt, gva::GetPlayer, self, {load32(index)});
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (address): 1 when it is the start of one of the 22 records, else 0 (an address inside a
// record, past the table or of the extra record gives 0).
GUEST_FUNCTION(IsPlayer, 0x0DC99A) {
    frame_enter();
    cpu.eax = 0;
    for (uint32_t i = 0; i < player_record::kPlayerCount; ++i) {
        if (arg32(0) == player_record::player_at(i)) {
            cpu.eax = 1;
            break;
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetBallOwnerPlayer, 0x0DC9E5) { slot_player(*this, gva::GetBallOwner, gva::GetBallOwnerPlayer); }
GUEST_FUNCTION(GetMatchSlot3Player, 0x0DCA0B) { slot_player(*this, gva::GetMatchSlot3, gva::GetMatchSlot3Player); }
GUEST_FUNCTION(GetMatchSlot4Player, 0x0DCA31) { slot_player(*this, gva::GetMatchSlot4, gva::GetMatchSlot4Player); }
GUEST_FUNCTION(GetMatchSlot7Player, 0x0DCA57) { slot_player(*this, gva::GetMatchSlot7, gva::GetMatchSlot7Player); }
GUEST_FUNCTION(GetMatchSlot6Player, 0x0DCA7D) { slot_player(*this, gva::GetMatchSlot6, gva::GetMatchSlot6Player); }

// (record): 0 without a ball owner; else 1 when the owner's side (slot 0 read again through its
// record) is the record's side, else 0.
GUEST_FUNCTION(BallOwnerOnPlayerSide, 0x0DCAEF) {
    constexpr GuestVa self = gva::BallOwnerOnPlayerSide;
    frame_enter();
    if (call_cdecl(*this, gva::GetBallOwner, self) == 0xFFFFFFFFu) {
        cpu.eax = 0;
    } else {
        const GuestVa owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self);
        const uint32_t side = call_cdecl(*this, gva::GetPlayerSide, self, {owner});
        cpu.eax = side == load32(arg32(0) + player_record::kSide) ? 1 : 0;
    }
    frame_leave();
    ret();
}
