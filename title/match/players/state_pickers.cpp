// The small state pickers: a fixed state, a state by bands of one draw of 100, a state drawn from
// a few numbers or from a fixed weighted table of the title, or one by the player's place in its
// side, some with a state on the second channel first (or after). Each hands its choice to
// SetPlayerState as (record, state, force, channel flag 0, channel mask); every call pushes the
// picker's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/players/weighted_draw.h"

// The game flow's random draw, a family above this one.
GUEST_EXTERN(RandomBelow, 0x0710C0)

namespace guest {
namespace {
constexpr uint32_t kFirstChannel = 1, kSecondChannel = 2;
constexpr uint32_t kOnceFlag = 0x1, kHeldFlag = 0x40000, kPickedFlag = 0x20000000;
constexpr uint32_t kLeaveOutBit = 0x8;
constexpr GuestVa kOnceTable = 0x290B3C, kReceiverTable = 0x292100, kWeightedTable = 0x2920A8,
                  kWeightedTableB = 0x292118;
constexpr uint32_t kOnceEntryBytes = 12, kEntryBytes = 8;

void set_state(Routine& rt, GuestVa self, GuestVa player, uint32_t state, uint32_t force, uint32_t mask) {
    call_cdecl(rt, gva::SetPlayerState, self, {player, state, force, 0, mask});
}

int32_t draw100(Routine& rt, GuestVa self) {
    return static_cast<int32_t>(call_cdecl(rt, gva::RandomBelow, self, {100}));
}

// The bands of a draw of 100 by fifths: (287 .. 291) on the first channel, (554 .. 557, 559) on
// the second; 558 is never chosen.
struct BandPair {
    uint32_t first, second;
};
BandPair band_pair(int32_t r) {
    if (r < 20) return {287, 554};
    if (r < 40) return {288, 555};
    if (r < 60) return {289, 556};
    if (r < 80) return {290, 557};
    return {291, 559};
}

// The player's place 0..10 within its side.
uint32_t side_index(GuestVa player) {
    const uint32_t own = load32(player + player_record::kOwnIndex);
    return load32(player + player_record::kSide) != 0 ? own - player_record::kSideSize : own;
}

// Unless the flag is set on the player: a state drawn from the table, set with the given force
// on the first channel. Returns whether a state was set.
bool weighted_state(Routine& rt, GuestVa self, GuestVa player, uint32_t flag, GuestVa table, uint32_t stride,
                    uint32_t force) {
    if (call_cdecl(rt, gva::ObjTestFlags, self, {player, flag}) != 0) return false;
    const GuestVa e = weighted_draw::draw_entry(rt, table, stride, self);
    if (e == 0) return false;
    set_state(rt, self, player, load32(e + weighted_draw::kState), force, kFirstChannel);
    return true;
}

// One picker: frame, choice, leave.
template <typename Choice>
void picker(Routine& rt, GuestVa self, Choice&& choice) {
    frame_enter();
    choice(arg32(0));
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

using guest::picker;
using guest::set_state;

GUEST_FUNCTION(SetPlayerState55, 0x0D956E) {
    constexpr GuestVa self = gva::SetPlayerState55;
    picker(*this, self, [&](GuestVa p) { set_state(*this, self, p, 55, 0, guest::kFirstChannel); });
}

GUEST_FUNCTION(SetPlayerState242, 0x0DAC17) {
    constexpr GuestVa self = gva::SetPlayerState242;
    picker(*this, self, [&](GuestVa p) { set_state(*this, self, p, 242, 0, guest::kFirstChannel); });
}

// r < 40: 17, else 18; forced.
GUEST_FUNCTION(PickState17or18, 0x0DA688) {
    constexpr GuestVa self = gva::PickState17or18;
    picker(*this, self, [&](GuestVa p) {
        set_state(*this, self, p, guest::draw100(*this, self) < 40 ? 17 : 18, 1, guest::kFirstChannel);
    });
}

// 19 + a draw of 5; forced.
GUEST_FUNCTION(PickState19to23, 0x0DA6C6) {
    constexpr GuestVa self = gva::PickState19to23;
    picker(*this, self, [&](GuestVa p) {
        set_state(*this, self, p, 19 + call_cdecl(*this, gva::RandomBelow, self, {5}), 1, guest::kFirstChannel);
    });
}

// 24 + a draw of 4; forced.
GUEST_FUNCTION(PickState24to27, 0x0DA71B) {
    constexpr GuestVa self = gva::PickState24to27;
    picker(*this, self, [&](GuestVa p) {
        set_state(*this, self, p, 24 + call_cdecl(*this, gva::RandomBelow, self, {4}), 1, guest::kFirstChannel);
    });
}

// r <= 55: 237, else 236.
GUEST_FUNCTION(PickState236or237, 0x0DAA9D) {
    constexpr GuestVa self = gva::PickState236or237;
    picker(*this, self, [&](GuestVa p) {
        set_state(*this, self, p, guest::draw100(*this, self) <= 55 ? 237 : 236, 0, guest::kFirstChannel);
    });
}

// r > 45: 233; r > 8: 234; else 235.
GUEST_FUNCTION(PickState233to235, 0x0DAAE8) {
    constexpr GuestVa self = gva::PickState233to235;
    picker(*this, self, [&](GuestVa p) {
        const int32_t r = guest::draw100(*this, self);
        set_state(*this, self, p, r > 45 ? 233 : r > 8 ? 234 : 235, 0, guest::kFirstChannel);
    });
}

// r < 50: 244, else 243.
GUEST_FUNCTION(PickState243or244, 0x0DAC33) {
    constexpr GuestVa self = gva::PickState243or244;
    picker(*this, self, [&](GuestVa p) {
        set_state(*this, self, p, guest::draw100(*this, self) < 50 ? 244 : 243, 0, guest::kFirstChannel);
    });
}

// The band's pair: its first state on the first channel, then its second on the second; both
// forced.
GUEST_FUNCTION(PickPairedStates, 0x0DA97C) {
    constexpr GuestVa self = gva::PickPairedStates;
    picker(*this, self, [&](GuestVa p) {
        const guest::BandPair b = guest::band_pair(guest::draw100(*this, self));
        set_state(*this, self, p, b.first, 1, guest::kFirstChannel);
        set_state(*this, self, p, b.second, 1, guest::kSecondChannel);
    });
}

// The band's second-channel state (forced), then 292 + the player's place in its side.
GUEST_FUNCTION(PickStateBySideIndex292, 0x0DA769) {
    constexpr GuestVa self = gva::PickStateBySideIndex292;
    picker(*this, self, [&](GuestVa p) {
        set_state(*this, self, p, guest::band_pair(guest::draw100(*this, self)).second, 1, guest::kSecondChannel);
        set_state(*this, self, p, 292 + guest::side_index(p), 0, guest::kFirstChannel);
    });
}

// 560 or 561 on the second channel (forced), then 525 + the player's place in its side, the
// eleventh player taking 525 as the first does.
GUEST_FUNCTION(PickStateBySideIndex525, 0x0DA8A1) {
    constexpr GuestVa self = gva::PickStateBySideIndex525;
    picker(*this, self, [&](GuestVa p) {
        set_state(*this, self, p, guest::draw100(*this, self) < 50 ? 560 : 561, 1, guest::kSecondChannel);
        const uint32_t t = guest::side_index(p);
        set_state(*this, self, p, t == player_record::kSideSize - 1 ? 525 : 525 + t, 0, guest::kFirstChannel);
    });
}

// Unless flag 0x1: a state from the title's 12-byte table, then flag 0x1 (after the state change,
// which clears the flag word).
GUEST_FUNCTION(PickWeightedStateOnce, 0x0DAB52) {
    constexpr GuestVa self = gva::PickWeightedStateOnce;
    picker(*this, self, [&](GuestVa p) {
        if (guest::weighted_state(*this, self, p, guest::kOnceFlag, guest::kOnceTable, guest::kOnceEntryBytes, 1))
            call_cdecl(*this, gva::ObjSetFlags, self, {p, guest::kOnceFlag});
    });
}

GUEST_FUNCTION(PickReceiverWeightedState, 0x0DAC8B) {
    constexpr GuestVa self = gva::PickReceiverWeightedState;
    picker(*this, self, [&](GuestVa p) {
        guest::weighted_state(*this, self, p, guest::kHeldFlag, guest::kReceiverTable, guest::kEntryBytes, 1);
    });
}

// (record, force)
GUEST_FUNCTION(PickWeightedState, 0x0DAD43) {
    constexpr GuestVa self = gva::PickWeightedState;
    picker(*this, self, [&](GuestVa p) {
        guest::weighted_state(*this, self, p, guest::kHeldFlag, guest::kWeightedTable, guest::kEntryBytes, arg32(1));
    });
}

// (record, force)
GUEST_FUNCTION(PickWeightedStateB, 0x0DADFD) {
    constexpr GuestVa self = gva::PickWeightedStateB;
    picker(*this, self, [&](GuestVa p) {
        guest::weighted_state(*this, self, p, guest::kHeldFlag, guest::kWeightedTableB, guest::kEntryBytes, arg32(1));
    });
}

// r > 55: 231; r > 15: 230; else 232.
GUEST_FUNCTION(PickState230to232, 0x0D8576) {
    constexpr GuestVa self = gva::PickState230to232;
    picker(*this, self, [&](GuestVa p) {
        const int32_t r = guest::draw100(*this, self);
        set_state(*this, self, p, r > 55 ? 231 : r > 15 ? 230 : 232, 0, guest::kFirstChannel);
    });
}

// r > 60: 238; r > 40: 239; r > 20: 241; else 240.
GUEST_FUNCTION(PickState238to241, 0x0D85E0) {
    constexpr GuestVa self = gva::PickState238to241;
    picker(*this, self, [&](GuestVa p) {
        const int32_t r = guest::draw100(*this, self);
        set_state(*this, self, p, r > 60 ? 238 : r > 40 ? 239 : r > 20 ? 241 : 240, 0, guest::kFirstChannel);
    });
}

GUEST_FUNCTION(SetPlayerState43, 0x0D8393) {
    constexpr GuestVa self = gva::SetPlayerState43;
    picker(*this, self, [&](GuestVa p) { set_state(*this, self, p, 43, 0, guest::kFirstChannel); });
}

// (not read, record): 269, then the leave-out bit.
GUEST_FUNCTION(SetPlayerState269LeaveOut, 0x0D8369) {
    constexpr GuestVa self = gva::SetPlayerState269LeaveOut;
    frame_enter();
    set_state(*this, self, arg32(1), 269, 0, guest::kFirstChannel);
    call_cdecl(*this, gva::ObjSetFlags2, self, {arg32(1), guest::kLeaveOutBit});
    frame_leave();
    ret();
}

// (): every player of the table with flag 0x20000000, in index order: r < 20 gives 164, else a
// second draw gives 163 below 60 and 165 from it; forced.
GUEST_FUNCTION(PickState163to165ForFlagged, 0x0D7DCC) {
    constexpr GuestVa self = gva::PickState163to165ForFlagged;
    frame_enter(8);
    const GuestVa i = cpu.ebp - 4, p = cpu.ebp - 8;
    for (store32(i, 0); load32(i) < player_record::kPlayerCount; store32(i, load32(i) + 1)) {
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(i)}));
        if (call_cdecl(*this, gva::ObjTestFlags, self, {load32(p), guest::kPickedFlag}) == 0) continue;
        uint32_t state = 164;
        if (guest::draw100(*this, self) >= 20) state = guest::draw100(*this, self) < 60 ? 163 : 165;
        set_state(*this, self, load32(p), state, 1, guest::kFirstChannel);
    }
    frame_leave();
    ret();
}
