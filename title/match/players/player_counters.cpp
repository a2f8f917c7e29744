// The counters, the level and the plain fields of a player record that the game flow, the match
// logic and the decisions keep: words read and written by player index (the unguarded ones take
// any index to GetPlayer and use what it answers; the two increments test the record first), the
// input lock of all players at once, the credit of the player a match event concerns, the level
// at +544 held to 0..100, three chance rolls, and getters and setters by record. Each call inside
// a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/player_access.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetFlowOptionC, 0x0E9D1F)
GUEST_EXTERN(GetFlowSideCount7, 0x0EA92A)
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;
using namespace guest::player_access;

namespace guest {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr GuestVa kLevelTop = 0x23122C, kZero = 0x2311D8;
constexpr uint32_t kHundredBits = 0x42C80000;  // 100.0

int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }

// (index): eax = the word of GetPlayer(index).
void get_by_index(Routine& rt, uint32_t field, GuestVa self) {
    frame_enter();
    cpu.eax = load32(call_cdecl(rt, gva::GetPlayer, self, {arg32(0)}) + field);
    frame_leave();
    ret();
}
// (index, value): the word of GetPlayer(index) = value.
void set_by_index(Routine& rt, uint32_t field, GuestVa self) {
    frame_enter();
    store32(call_cdecl(rt, gva::GetPlayer, self, {arg32(0)}) + field, arg32(1));
    frame_leave();
    ret();
}
// (index): the word + 1 when the index names a player record, else nothing.
void increment_by_index(Routine& rt, uint32_t field, GuestVa self) {
    frame_enter(4);
    const GuestVa p = cpu.ebp - 4;
    store32(p, call_cdecl(rt, gva::GetPlayer, self, {arg32(0)}));
    if (call_cdecl(rt, gva::IsPlayer, self, {load32(p)}) != 0) store32(load32(p) + field, load32(load32(p) + field) + 1);
    frame_leave();
    ret();
}
// Activity 5 and 9: the states in which the restart rolls favour a player who has +560 set.
bool favoured_activity(uint32_t activity) { return activity == 9 || activity == 5; }
}  // namespace
}  // namespace guest

GUEST_FUNCTION(GetPlayerField604ByIndex, 0x0DBB17) { guest::get_by_index(*this, kWord604, gva::GetPlayerField604ByIndex); }
GUEST_FUNCTION(SetPlayerField604ByIndex, 0x0DBB37) { guest::set_by_index(*this, kWord604, gva::SetPlayerField604ByIndex); }
GUEST_FUNCTION(GetPlayerField600ByIndex, 0x0DBC1F) { guest::get_by_index(*this, kEventCredit, gva::GetPlayerField600ByIndex); }
GUEST_FUNCTION(SetPlayerField600ByIndex, 0x0DBC3F) { guest::set_by_index(*this, kEventCredit, gva::SetPlayerField600ByIndex); }
GUEST_FUNCTION(GetPlayerField564ByIndex, 0x0DBC62) { guest::get_by_index(*this, kRestartCount, gva::GetPlayerField564ByIndex); }
GUEST_FUNCTION(SetPlayerField564ByIndex, 0x0DBC82) { guest::set_by_index(*this, kRestartCount, gva::SetPlayerField564ByIndex); }
GUEST_FUNCTION(GetPlayerField560ByIndex, 0x0DBCA5) { guest::get_by_index(*this, kCounter560, gva::GetPlayerField560ByIndex); }
GUEST_FUNCTION(ApplyRestartOutcomeA, 0x0DBCC5) { guest::increment_by_index(*this, kCounter560, gva::ApplyRestartOutcomeA); }
GUEST_FUNCTION(GetPlayerField556ByIndex, 0x0DBD01) { guest::get_by_index(*this, kBusy, gva::GetPlayerField556ByIndex); }
GUEST_FUNCTION(ApplyRestartOutcomeB, 0x0DBD21) { guest::increment_by_index(*this, kBusy, gva::ApplyRestartOutcomeB); }

// (index): 1 when the player's +556 counter is above 0 (signed), else 0.
GUEST_FUNCTION(PlayerField556PositiveByIndex, 0x0DBD5D) {
    frame_enter();
    const uint32_t p = call_cdecl(*this, gva::GetPlayer, gva::PlayerField556PositiveByIndex, {arg32(0)});
    cpu.eax = guest::as_signed(load32(p + kBusy)) > 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (value): the input lock of the 22 players, in index order.
GUEST_FUNCTION(SetPlayersWord728, 0x0DAEFB) {
    frame_enter();
    for (uint32_t i = 0; i < kPlayerCount; ++i)
        store32(call_cdecl(*this, gva::GetPlayer, gva::SetPlayersWord728, {i}) + kInputLock, arg32(0));
    frame_leave();
    ret();
}

// (index or -1): +1 on the event credit of the player a match event concerns: in phase 4 the ball
// owner whatever the argument; else, for -1, the last owner when there is one and he is active;
// else the indexed player, untested.
GUEST_FUNCTION(UpdatePlayersAfterGoal, 0x0DBB5A) {
    constexpr GuestVa self = gva::UpdatePlayersAfterGoal;
    frame_enter(8);
    const GuestVa p = cpu.ebp - 4, last = cpu.ebp - 8;
    const auto credit = [&](GuestVa record) { store32(record + kEventCredit, load32(record + kEventCredit) + 1); };
    if (call_cdecl(*this, gva::GetMatchPhase, self) == 4) {
        store32(p, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(p)}) != 0) credit(load32(p));
    } else if (arg32(0) == guest::kNone) {
        store32(last, call_cdecl(*this, gva::GetLastBallOwner, self));
        if (load32(last) != guest::kNone) {
            store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(last)}));
            if (call_cdecl(*this, gva::IsPlayer, self, {load32(p)}) != 0 &&
                call_cdecl(*this, gva::PlayerInactive, self, {load32(p)}) == 0)
                credit(load32(p));
        }
    } else {
        credit(call_cdecl(*this, gva::GetPlayer, self, {arg32(0)}));
    }
    frame_leave();
    ret();
}

// (record, amount): the level + amount, then 100.0 when above the title's top, 0.0 when below
// zero; a result on either bound stays.
GUEST_FUNCTION(AddPlayerField544, 0x0DBD93) {
    frame_enter();
    fld_f32(arg32(0) + kLevel);
    fadd(loadf32(arg_addr(1)));
    fstp_f32(arg32(0) + kLevel);
    fld_f32(arg32(0) + kLevel);
    if (fcomp(K(guest::kLevelTop)) == kAbove) {
        store32(arg32(0) + kLevel, guest::kHundredBits);
    } else {
        fld_f32(arg32(0) + kLevel);
        if (fcomp(K(guest::kZero)) == kBelow) store32(arg32(0) + kLevel, 0);
    }
    frame_leave();
    ret();
}

// (record, threshold): 1 when the level is at least the threshold; unordered is 0.
GUEST_FUNCTION(PlayerField544AtLeast, 0x0DBDF5) {
    frame_enter();
    fld_f32(arg32(0) + kLevel);
    const X87Outcome o = fcomp(loadf32(arg_addr(1)));
    cpu.eax = (o == kAbove || o == kEqual) ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetPlayerField544, 0x0DBE21) { get_float(*this, kLevel); }

// (): 0 when flow option C is 0 (nothing is drawn); else 1 for a draw of 0..84 of 100.
GUEST_FUNCTION(FlowOptionCChance, 0x0DBE2F) {
    constexpr GuestVa self = gva::FlowOptionCChance;
    frame_enter();
    uint32_t result = 0;
    if (call_cdecl(*this, gva::GetFlowOptionC, self) != 0)
        result = guest::as_signed(call_cdecl(*this, gva::RandomBelow, self, {100})) < 85 ? 1 : 0;
    cpu.eax = result;
    frame_leave();
    ret();
}

// (index): 1 for a non-player and for a favoured activity with +560 set, without a draw; else 1
// when the side's seventh counter is above 3 with +560 set, or a draw of 0..44 of 100 (the draw is
// made either way).
GUEST_FUNCTION(DecideRestartOutcomeA, 0x0DC5CF) {
    constexpr GuestVa self = gva::DecideRestartOutcomeA;
    frame_enter(8);
    const GuestVa p = cpu.ebp - 4, result = cpu.ebp - 8;
    store32(p, call_cdecl(*this, gva::GetPlayer, self, {arg32(0)}));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(p)}) == 0) {
        cpu.eax = 1;
    } else if (guest::favoured_activity(load32(load32(p) + kActive)) &&
               guest::as_signed(call_cdecl(*this, gva::GetPlayerField560ByIndex, self, {arg32(0)})) > 0) {
        cpu.eax = 1;
    } else {
        store32(result, 0);
        if (guest::as_signed(call_cdecl(*this, gva::GetFlowSideCount7, self, {load32(load32(p) + kSide)})) > 3 &&
            guest::as_signed(call_cdecl(*this, gva::GetPlayerField560ByIndex, self, {arg32(0)})) > 0)
            store32(result, 1);
        if (guest::as_signed(call_cdecl(*this, gva::RandomBelow, self, {100})) < 45) store32(result, 1);
        cpu.eax = load32(result);
    }
    frame_leave();
    ret();
}

// (index): 1, unless a draw of 0..9 of 100 (made only with +560 clear, an activity other than 5
// and 9 and the side's seventh counter below 4) gives 0; 0 whenever +560 is above 0.
GUEST_FUNCTION(DecideRestartOutcomeB, 0x0DC67C) {
    constexpr GuestVa self = gva::DecideRestartOutcomeB;
    frame_enter(8);
    const GuestVa p = cpu.ebp - 4, result = cpu.ebp - 8;
    store32(p, call_cdecl(*this, gva::GetPlayer, self, {arg32(0)}));
    store32(result, 1);
    if (call_cdecl(*this, gva::GetPlayerField560ByIndex, self, {arg32(0)}) == 0 &&
        !guest::favoured_activity(load32(load32(p) + kActive)) &&
        guest::as_signed(call_cdecl(*this, gva::GetFlowSideCount7, self, {load32(load32(p) + kSide)})) < 4) {
        if (guest::as_signed(call_cdecl(*this, gva::RandomBelow, self, {100})) < 10) store32(result, 0);
    }
    if (guest::as_signed(call_cdecl(*this, gva::GetPlayerField560ByIndex, self, {arg32(0)})) > 0) store32(result, 0);
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

GUEST_FUNCTION(SetPlayerField616, 0x0DC70C) { set_word(kWord616); }
GUEST_FUNCTION(SetPlayerField624, 0x0DC71D) { set_word(kWord624); }
GUEST_FUNCTION(ObjGetFloat460, 0x0DC86B) { get_float(*this, kF460); }
GUEST_FUNCTION(SetPlayerField460, 0x0DC879) { set_word(kF460); }
GUEST_FUNCTION(GetPlayerField588, 0x0DC88A) { get_word(kWord588); }
GUEST_FUNCTION(SetPlayerField588, 0x0DC898) { set_word(kWord588); }

// (record, value): 1 when +588 equals value, else 0.
GUEST_FUNCTION(PlayerField588Is, 0x0DC8A9) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kWord588) == arg32(1) ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(SetPlayerField592, 0x0DC8C5) { set_word(kCountdown592); }

// (record, part, word): the tracked part and its word, then the part's present position at +188.
GUEST_FUNCTION(SetPlayerTrackedPart, 0x0DC8D6) {
    frame_enter();
    store32(arg32(0) + kTrackedPart, arg32(1));
    store32(arg32(0) + kTrackedWord, arg32(2));
    call_cdecl(*this, gva::GetModelPartPos, gva::SetPlayerTrackedPart, {arg32(0), arg32(1), arg32(0) + kTrackedPartPos});
    frame_leave();
    ret();
}

GUEST_FUNCTION(PlayerTrackedPartPosAddr, 0x0DC90D) { field_address(kTrackedPartPos); }
GUEST_FUNCTION(GetPlayerField700, 0x0DC91A) { get_word(kFrameCount700); }
GUEST_FUNCTION(SetPlayerField700, 0x0DC928) { set_word(kFrameCount700); }

// (address, value): the word at the address = value.
GUEST_FUNCTION(StoreWord, 0x0DC943) {
    frame_enter();
    store32(arg32(0), arg32(1));
    frame_leave();
    ret();
}
