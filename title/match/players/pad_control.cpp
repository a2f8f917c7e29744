// The controller pads and the modes of the players: a pad moves from one player to another with
// the pad's three button words (they belong to the pad, so they change records with it), a
// side's pads go to the players nearest the ball, the pad-driven players of a side are found and
// counted, the receivers held in match slots 3 and 4 are let go, whole sides get a mode, and a
// player's buttons are tested through the pad's own button layout. Each call inside a routine
// pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/marker_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"

// Routines of families above this one.
GUEST_EXTERN(SetAttackingSide, 0x0EA172)
GUEST_EXTERN(ResetSideListCursor, 0x0EA003)
GUEST_EXTERN(NextSideListEntry, 0x0EA024)
// The pad's own mask of a button of the default layout (the input family).
GUEST_EXTERN(RemapButtonCode, 0x0194A0)

using namespace player_record;

namespace guest {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kNoSituation = 22, kModeOut = 6, kModeOwnSide = 4, kModeOtherSide = 5;

// Lets a receiver go: his move plan, his hand-over word and the flags 0x80, 0x800 and 0x400 of
// his second flag word.
void release_player(Routine& rt, GuestVa p, GuestVa self) {
    call_cdecl(rt, gva::ClearPlayerFields704And712, self, {p});
    call_cdecl(rt, gva::SetPlayerField696, self, {p, 0});
    call_cdecl(rt, gva::ObjClearFlags2, self, {p, 0x80});
    call_cdecl(rt, gva::ObjClearFlags2, self, {p, 0x800});
    call_cdecl(rt, gva::ObjClearFlags2, self, {p, 0x400});
}

// (record, code): 1 when the word at `field` has the pad's mask of the button; with `locked` the
// answer is 0 while the input lock is above 0. The mask is asked for in every case.
void button_test(Routine& rt, uint32_t field, bool locked, GuestVa self) {
    frame_enter(4);
    const GuestVa code = cpu.ebp - 4;
    store32(code, call_cdecl(rt, gva::RemapButtonCode, self, {load32(arg32(0) + kPad), arg32(1)}));
    if (locked && static_cast<int32_t>(load32(arg32(0) + kInputLock)) > 0)
        cpu.eax = 0;
    else
        cpu.eax = (load32(arg32(0) + field) & load32(code)) != 0 ? 1 : 0;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (to, from, pad): pad -1 moves from's pad to `to` (nothing moves when both are one record);
// another pad is taken from `from` and given to `to`. The pad's marker then follows its new
// player, and the button words change records. Nothing happens unless both are player records.
GUEST_FUNCTION(TransferPlayerControl, 0x0DD19A) {
    constexpr GuestVa self = gva::TransferPlayerControl;
    frame_enter(4);
    const GuestVa tmp = cpu.ebp - 4;
    if (arg32(0) == 0 || arg32(1) == 0 || call_cdecl(*this, gva::IsPlayer, self, {arg32(0)}) == 0 ||
        call_cdecl(*this, gva::IsPlayer, self, {arg32(1)}) == 0) {
        frame_leave();
        ret();
        return;
    }
    bool moved = true;
    if (arg32(2) == guest::kNone) {
        if (arg32(0) == arg32(1)) {
            moved = false;
        } else {
            store32(arg32(0) + kPad, load32(arg32(1) + kPad));
            store32(arg32(1) + kPad, guest::kNone);
        }
    } else {
        store32(arg32(1) + kPad, guest::kNone);
        store32(arg32(0) + kPad, arg32(2));
    }
    if (moved) call_cdecl(*this, gva::RetargetSideMarker, self, {load32(arg32(0) + kPad), arg32(1), arg32(0)});
    for (const uint32_t field : {kPadHeld, kPadPrevious, kPadPressed}) {
        store32(tmp, load32(arg32(0) + field));
        store32(arg32(0) + field, load32(arg32(1) + field));
        store32(arg32(1) + field, load32(tmp));
    }
    frame_leave();
    ret();
}

// (side): for side 0 or 1, each used pad of the side's list in list order goes to the side's
// nearest free player to the ball; a player given a pad is no longer free.
GUEST_FUNCTION(AssignSidePadsToPlayers, 0x0DD027) {
    constexpr GuestVa self = gva::AssignSidePadsToPlayers;
    frame_enter(8);
    const GuestVa entry = cpu.ebp - 4, p = cpu.ebp - 8;
    if (arg32(0) == 0 || arg32(0) == 1) {
        call_cdecl(*this, gva::ResetSideListCursor, self, {arg32(0)});
        for (uint32_t round = 0; round < kSideSize; ++round) {
            store32(entry, call_cdecl(*this, gva::NextSideListEntry, self, {arg32(0)}));
            if (load32(entry) == guest::kNone) continue;
            store32(p, call_cdecl(*this, gva::NearestFreePlayerToBall, self, {arg32(0)}));
            if (load32(p) != 0)
                call_cdecl(*this, gva::TransferPlayerControl, self, {load32(p), load32(p), load32(entry)});
        }
    }
    frame_leave();
    ret();
}

// (side 0 or 1): the first record of the side, in index order, that a pad drives; 0 when none.
GUEST_FUNCTION(FirstControlledSidePlayer, 0x0DCFBE) {
    constexpr GuestVa self = gva::FirstControlledSidePlayer;
    frame_enter(4);
    const GuestVa p = cpu.ebp - 4;
    uint32_t found = 0;
    for (uint32_t i = arg32(0) * kSideSize; i <= arg32(0) * kSideSize + 10; ++i) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {i}));
        if (call_cdecl(*this, gva::PlayerIsControlled, self, {load32(p)}) != 0) {
            found = load32(p);
            break;
        }
    }
    cpu.eax = found;
    frame_leave();
    ret();
}

// (side): the number of the side's records that a pad drives; 0 for a negative side.
GUEST_FUNCTION(CountControlledSidePlayers, 0x0DD0B4) {
    constexpr GuestVa self = gva::CountControlledSidePlayers;
    frame_enter(4);
    const GuestVa count = cpu.ebp - 4;
    store32(count, 0);
    if (static_cast<int32_t>(arg32(0)) >= 0) {
        for (uint32_t i = arg32(0) * kSideSize; i <= arg32(0) * kSideSize + 10; ++i) {
            const uint32_t p = call_cdecl(*this, gva::GetPlayer, self, {i});
            if (call_cdecl(*this, gva::PlayerIsControlled, self, {p}) != 0) store32(count, load32(count) + 1);
        }
    }
    cpu.eax = load32(count);
    frame_leave();
    ret();
}

// (): outside situation 22, the players of match slots 3 and 4 are let go and the slots emptied,
// marker 2 reset after each. Slot 3's record is asked for before the situation.
GUEST_FUNCTION(ReleaseSlot3And4Players, 0x0DCE7D) {
    constexpr GuestVa self = gva::ReleaseSlot3And4Players;
    frame_enter(8);
    const GuestVa p3 = cpu.ebp - 4, p4 = cpu.ebp - 8;
    store32(p3, call_cdecl(*this, gva::GetMatchSlot3Player, self));
    if (call_cdecl(*this, gva::GetMatchSituation, self) != guest::kNoSituation) {
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(p3)}) != 0) {
            guest::release_player(*this, load32(p3), self);
            call_cdecl(*this, gva::SetMatchSlot3, self, {0});
            call_cdecl(*this, gva::ResetMarker2, self, {guest::kNone});
        }
        store32(p4, call_cdecl(*this, gva::GetMatchSlot4Player, self));
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(p4)}) != 0) {
            guest::release_player(*this, load32(p4), self);
            call_cdecl(*this, gva::SetMatchSlot4, self, {0});
            call_cdecl(*this, gva::ResetMarker2, self, {guest::kNone});
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(ClearPlayerPadWords, 0x0DCDB8) {
    frame_enter();
    store32(arg32(0) + kPadPrevious, 0);
    store32(arg32(0) + kPadHeld, 0);
    store32(arg32(0) + kPadPressed, 0);
    frame_leave();
    ret();
}

// (): the hand-over word of every player who takes part is cleared.
GUEST_FUNCTION(ClearHandOverWords, 0x0DCDE4) {
    constexpr GuestVa self = gva::ClearHandOverWords;
    frame_enter();
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        const uint32_t p = call_cdecl(*this, gva::GetPlayer, self, {i});
        if (load32(p + kMode) != guest::kModeOut) call_cdecl(*this, gva::SetPlayerField696, self, {p, 0});
    }
    frame_leave();
    ret();
}

// (): outside situation 22 and with a ball owner, his side attacks, and every player who takes
// part gets mode 4 on the owner's side, 5 on the other.
GUEST_FUNCTION(SetModesByOwnerSide, 0x0DCB2B) {
    constexpr GuestVa self = gva::SetModesByOwnerSide;
    frame_enter(4);
    const GuestVa owner = cpu.ebp - 4;
    if (call_cdecl(*this, gva::GetMatchSituation, self) != guest::kNoSituation) {
        store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) != 0) {
            call_cdecl(*this, gva::SetAttackingSide, self, {load32(load32(owner) + kSide)});
            for (uint32_t i = 0; i < kPlayerCount; ++i) {
                const uint32_t p = call_cdecl(*this, gva::GetPlayer, self, {i});
                if (load32(p + kMode) == guest::kModeOut) continue;
                store32(p + kMode, load32(p + kSide) == load32(load32(owner) + kSide) ? guest::kModeOwnSide
                                                                                       : guest::kModeOtherSide);
            }
        }
    }
    frame_leave();
    ret();
}

// (record, mode): the mode, unless the player's +556 counter (asked by his index) is set.
GUEST_FUNCTION(SetPlayerModeUnlessBusy, 0x0DCBE2) {
    constexpr GuestVa self = gva::SetPlayerModeUnlessBusy;
    frame_enter();
    if (call_cdecl(*this, gva::GetPlayerField556ByIndex, self, {load32(arg32(0) + kOwnIndex)}) == 0)
        store32(arg32(0) + kMode, arg32(1));
    frame_leave();
    ret();
}

// (mode, side): every player of the side whose +556 counter is clear gets the mode when active,
// mode 6 when not.
GUEST_FUNCTION(SetSideModes, 0x0DCC07) {
    constexpr GuestVa self = gva::SetSideModes;
    frame_enter(4);
    const GuestVa p = cpu.ebp - 4;
    for (uint32_t i = arg32(1) * kSideSize; i <= arg32(1) * kSideSize + 10; ++i) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {i}));
        if (call_cdecl(*this, gva::GetPlayerField556ByIndex, self, {i}) != 0) continue;
        store32(load32(p) + kMode, load32(load32(p) + kActive) != 0 ? arg32(0) : guest::kModeOut);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PlayerButtonTestA, 0x0DDCF0) { guest::button_test(*this, kPadPressed, true, gva::PlayerButtonTestA); }
GUEST_FUNCTION(PlayerButtonTestC, 0x0DDD50) { guest::button_test(*this, kPadPressed, false, gva::PlayerButtonTestC); }
GUEST_FUNCTION(PlayerButtonTestB, 0x0DDD9B) { guest::button_test(*this, kPadHeld, true, gva::PlayerButtonTestB); }
