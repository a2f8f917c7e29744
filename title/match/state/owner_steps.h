#pragma once
// The steps of the ball owner's tests, IsBallOwner and IsSidePlayerWithoutBall, that callers run
// in place of their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or
// fake sits at the address; each test's GUEST_FUNCTION runs the same helper, so the steps exist
// once. Their own calls (GetBallOwner, GetPlayerSide, IsBallOwner) run in place too: with one test
// of the table for all of them (one load while no row slot is replaced, all_held_or_intact), each
// is its callee's steps alone (held_calls.h); with a hook or a fake at any of them, every call is
// made as written.
//
// The callees' steps alone write only their return address and saved ebp, below the caller's
// stack pointer: the caller's own frame words (its argument, its saved ebp) are then those it
// pushed or took before the call, and the held form takes them from host registers instead of
// reading back the words just stored. Every word still goes to the guest stack; the second call's
// frame finds its three words there already, stored by the first (a store of the word a place
// holds changes nothing), and leaves the stack as the guest leaves it. IsSidePlayerWithoutBall's
// held form is flat besides, for a stack that does not wrap within its frames: every word at its
// fixed distance from the entry's esp.
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/held_calls.h"
#include "title/match/accessor_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"

namespace guest {
void IsBallOwner();
void IsSidePlayerWithoutBall();

namespace ownersteps {
// The end of a standard frame whose saved ebp the steps know: mov esp, ebp / pop ebp, the saved
// word not read back (it is the one pushed at the entry, and nothing has written it since).
inline void leave_known(uint32_t saved_ebp) {
    cpu.esp = cpu.ebp + 4;
    set_ebp(saved_ebp);
}

// The steps as written, for a table with a hook or a fake at one of the callees: every call made
// through the table. Apart from the held form, so that the held form, which makes no call, saves
// no host registers. They run on a Routine of their own, the caller's written back before.
[[gnu::noinline]] inline void is_ball_owner_as_written() {
    Routine rt;
    rt.known_frame.enter();
    const uint32_t owner = call_cdecl(rt, gva::GetBallOwner, gva::IsBallOwner);
    cpu.eax = owner == load32(rt.known_frame.arg32(0)) ? 1 : 0;
    rt.known_frame.leave();
    ret();
    rt.sync();
}
[[gnu::noinline]] inline void is_side_player_without_ball_as_written() {
    constexpr GuestVa self = gva::IsSidePlayerWithoutBall;
    Routine rt;
    rt.known_frame.enter();
    if (call_cdecl(rt, gva::IsBallOwner, self, {rt.known_frame.arg32(0)}) == 1)
        cpu.eax = 0;
    else
        cpu.eax = call_cdecl(rt, gva::GetPlayerSide, self, {rt.known_frame.arg32(0)}) == rt.known_frame.arg32(1) ? 1 : 0;
    rt.known_frame.leave();
    ret();
    rt.sync();
}

// IsBallOwner(record) with GetBallOwner's steps alone in place of its call.
inline void is_ball_owner_held(Routine& rt) {
    const uint32_t saved_ebp = cpu.ebp;
    rt.known_frame.enter();
    const uint32_t record = rt.known_frame.arg32(0);
    const uint32_t owner =
        call_cdecl_held<guest::GetBallOwner, 0, get_ball_owner_steps>(std::true_type{}, rt, gva::GetBallOwner, gva::IsBallOwner);
    cpu.eax = owner == load32(record) ? 1 : 0;
    leave_known(saved_ebp);
    ret();
}
}  // namespace ownersteps

// IsBallOwner(record): 1 when the ball owner's index is the record's word +0, else 0.
inline void is_ball_owner_steps(Routine& rt) {
    if (held_in_table<guest::GetBallOwner>(gva::GetBallOwner)) [[likely]] {
        ownersteps::is_ball_owner_held(rt);
    } else {
        rt.sync();
        ownersteps::is_ball_owner_as_written();
    }
}

namespace ownersteps {
// The held form with every word of the three frames (this test's, IsBallOwner's and
// GetBallOwner's, [esp - 24, esp + 12) at the entry) at its fixed distance from low, the lowest of
// them (esp - 24), for a stack that does not wrap there (span_is_flat): each word goes into its
// move with its displacement, and the ones the guest reads back (the record argument IsBallOwner
// takes from its frame, the saved ebps the leaves pop) are the values just stored, taken from
// their registers. No step writes through a pointer, so nothing else can change those words.
// Every store still goes to the guest stack in the guest's order; GetPlayerSide's three words are
// those IsBallOwner's call left at the same places (the same record, return address and saved
// ebp), so its pushes store nothing new. The record's own words are read through guest memory as
// ever (a record near 4 GB wraps as the guest's address does).
inline void is_side_player_without_ball_flat(GuestVa low) {
    constexpr GuestVa self = gva::IsSidePlayerWithoutBall;
    const uint32_t saved = cpu.ebp;
    // push ebp / mov ebp, esp / push dword [ebp+8] / call IsBallOwner
    store32_near<20>(low, saved);
    const GuestVa record = load32_near<28>(low);
    store32_near<16>(low, record);
    store32_near<12>(low, self);
    // IsBallOwner: push ebp / mov ebp, esp / call GetBallOwner; GetBallOwner: push ebp
    store32_near<8>(low, low + 20);
    store32_near<4>(low, gva::IsBallOwner);
    store32_near<0>(low, low + 8);
    // GetBallOwner: mov eax, [owner] / pop ebp / ret; IsBallOwner: cmp eax, [record]
    const uint32_t owner = load32(match_block::kBallOwner);
    if (owner == load32(record)) [[unlikely]] {  // one record of the 22
        cpu.eax = 0;
    } else {
        // GetPlayerSide(record): its side word, then cmp eax, [ebp+12]
        const uint32_t side = load32(record + player_record::kSide);
        cpu.eax = side == load32_near<32>(low) ? 1 : 0;
    }
    cpu.esp = low + 28;  // pop ebp / ret
    set_ebp(saved);
}

// The forms for a table with a slot replaced or a stack near either end of the window: the held
// form over the Routine's frame while the table holds the callees, else the steps as written.
// Apart from the flat form, on a Routine of their own (the caller's written back before), so that
// the flat form keeps no Routine in host memory.
[[gnu::noinline]] inline void is_side_player_without_ball_tested() {
    Routine rt;
    constexpr GuestVa self = gva::IsSidePlayerWithoutBall;
    constexpr HeldCallee kCallees[] = {{guest::IsBallOwner, gva::IsBallOwner},
                                       {guest::GetBallOwner, gva::GetBallOwner},
                                       {guest::GetPlayerSide, gva::GetPlayerSide}};
    if (!all_held_or_intact(kCallees)) {
        is_side_player_without_ball_as_written();
        return;
    }
    assume_all_held(kCallees);
    const uint32_t saved_ebp = cpu.ebp;
    rt.known_frame.enter();
    const uint32_t record = rt.known_frame.arg32(0);
    // IsBallOwner's held steps: its callee is among the list's, so its own test of the table is
    // already answered.
    if (call_cdecl_held<guest::IsBallOwner, 0, is_ball_owner_held>(std::true_type{}, rt, gva::IsBallOwner, self,
                                                                    {record}) == 1) {
        cpu.eax = 0;
    } else {
        // GetPlayerSide(record), held: its argument, its return address and the saved ebp its
        // steps push are the words IsBallOwner's call left at the same three places (the same
        // record, return address and ebp), and GetBallOwner's steps wrote only below them. The
        // pushes move esp over the words already there; the steps are then the side word's load
        // (get_player_side_steps), the frame's words taken from host registers as ever.
        cpu.esp -= 12;  // push record / call / push ebp
        const uint32_t side = load32(record + player_record::kSide);
        cpu.esp += 12;  // pop ebp / ret / add esp, 4
        cpu.eax = side == rt.known_frame.arg32(1) ? 1 : 0;
    }
    leave_known(saved_ebp);
    ret();
    rt.sync();
}
}  // namespace ownersteps

// IsSidePlayerWithoutBall(record, side): 0 for the ball owner; otherwise 1 when the record's side
// word is side, else 0. One load says the table holds every callee (no row slot replaced) and one
// test that the stack does not wrap within the frames: then the flat held form, the rest apart.
inline void is_side_player_without_ball_steps(Routine& rt) {
    const GuestVa low = cpu.esp - 24;  // the lowest word of the three frames
    if (dispatch_rows_intact() && span_is_flat<0, 36>(low)) [[likely]] {
        ownersteps::is_side_player_without_ball_flat(low);
        return;
    }
    rt.sync();
    ownersteps::is_side_player_without_ball_tested();
}
}  // namespace guest
