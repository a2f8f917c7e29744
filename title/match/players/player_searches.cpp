// The searches over the 22 player records: whether a player takes part, the record a pad drives,
// and the nearest player of a kind, to the ball or to another player. A search starts from
// 10000.0 and takes a candidate only when strictly nearer, so the lowest index wins a tie and
// nothing at 10000.0 or farther is found. Distances between players are read from the per-frame
// table by the records' own index words. Each call inside a routine pushes the routine's own
// entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/match/accessor_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"

using namespace player_record;

namespace guest {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr float kSearchLimit = 10000.0f;
constexpr uint32_t kLeftOut = 0x8, kNotFree = 0x20000000;

// st(0) = the table's distance from a to b, by their own index words.
void load_distance(Routine& rt, GuestVa a, GuestVa b) {
    rt.fld_f32(kDistances + kDistanceRowBytes * load32(a + kOwnIndex) + 4 * load32(b + kOwnIndex));
}

// Pops st(0) and tells whether it is strictly below the best so far (unordered is not).
bool pop_below(Routine& rt, GuestVa best) { return rt.fcomp(loadf32(best)) == kBelow; }

// (record): the nearest record of `first`..`first` + 10 by the table, the record itself left out
// when `skip_self`; 0 when none is nearer than the limit. Its only calls are GetPlayer's, run in
// place (run_held; the table taken as holding GetPlayer by one load while no row slot is
// replaced). The held form writes GetPlayer's steps out, testing no slot. In it nothing but these
// steps writes the frame (GetPlayer's steps write only below the stack pointer), so the argument
// word, the record just stored at p, the distance just stored at d and the best distance are the
// values last stored there, kept in host registers rather than read back; every word is still
// stored. The held form also takes the stack's words at their fixed distances from esp, all
// within [esp - 12, esp + 28) (GetPlayer's frame up to the argument), where that span does not
// wrap (span_is_flat; a stack at the very ends of the window takes the form as written): each
// word one move at its displacement.
void nearest_by_table(Routine& rt, uint32_t first, bool skip_self, GuestVa self) {
    frame_enter(16);
    const GuestVa best = cpu.ebp - 4, result = cpu.ebp - 8, p = cpu.ebp - 12, d = cpu.ebp - 16;
    storef32(best, kSearchLimit);
    store32(result, 0);
    const GuestVa esp = cpu.esp;  // d; p, result, best, the saved ebp and the return address above it
    constexpr HeldCallee kCallees[] = {{guest::GetPlayer, gva::GetPlayer}};
    run_held(all_held_or_intact(kCallees) && span_is_flat<-12, 28>(esp), [&](auto held) {
        constexpr bool kHeld = decltype(held)::value;
        uint32_t a = 0;
        float best_value = kSearchLimit;
        if constexpr (kHeld) a = load32_near<24>(esp);
        const auto arg = [&] {
            if constexpr (kHeld) return a;
            return arg32(0);
        };
        for (uint32_t i = first; i <= first + 10; ++i) {
            GuestVa record;
            if constexpr (kHeld) {
                // push i / call GetPlayer; its steps (get_player_steps): push ebp / mov ebp, esp, the
                // record of index 0..21 or 0, pop ebp / ret; add esp, 4. Then mov [p], eax.
                store32_near<-4>(esp, i);
                store32_near<-8>(esp, self);
                store32_near<-12>(esp, esp + 16);
                const int32_t index = static_cast<int32_t>(i);
                record = index >= 0 && index <= static_cast<int32_t>(kPlayerCount - 1) ? player_at(i) : 0;
                store32_near<4>(esp, record);
            } else {
                record = call_cdecl_held<guest::GetPlayer, 0, get_player_steps>(held, rt, gva::GetPlayer, self, {i});
                store32(p, record);
            }
            if (skip_self && record == arg()) continue;
            load_distance(rt, arg(), record);
            const float dist = static_cast<float>(rt.st(0));
            bool below;
            if constexpr (kHeld) {
                store32_near<0>(esp, std::bit_cast<uint32_t>(dist));  // fst dword [d]
                below = rt.fcomp(best_value) == kBelow;
            } else {
                rt.fst_f32(d);
                below = pop_below(rt, best);
            }
            if (below) {
                if constexpr (kHeld) {
                    store32_near<12>(esp, std::bit_cast<uint32_t>(dist));
                    best_value = dist;
                    store32_near<8>(esp, record);
                } else {
                    store32(best, load32(d));
                    store32(result, record);
                }
            }
        }
    });
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (record): 1 when its activity word is 0.
GUEST_FUNCTION(PlayerInactive, 0x0DAF3A) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kActive) == 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (pad): the first record, in index order, whose pad word is the argument (-1: the first without
// a pad); 0 when none.
GUEST_FUNCTION(FindPlayerByPad, 0x0DAF54) {
    frame_enter(4);
    const GuestVa p = cpu.ebp - 4;
    uint32_t found = 0;
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        store32(p, call_cdecl_inline<guest::GetPlayer, 0, get_player_steps>(*this, gva::GetPlayer, gva::FindPlayerByPad, {i}));
        if (load32(load32(p) + kPad) == arg32(0)) {
            found = load32(p);
            break;
        }
    }
    cpu.eax = found;
    frame_leave();
    ret();
}

// (side 0 or 1): the side's player nearest to the ball in three dimensions among the active ones
// that neither own the ball, nor are driven by a pad, nor carry flag 0x20000000 of +680 or the
// leave-out bit of +676 (tested in that order); 0 when none.
GUEST_FUNCTION(NearestFreePlayerToBall, 0x0DAFA7) {
    constexpr GuestVa self = gva::NearestFreePlayerToBall;
    frame_enter(44);
    const GuestVa best = cpu.ebp - 4, result = cpu.ebp - 8, p = cpu.ebp - 12, d = cpu.ebp - 16;
    const GuestVa ball = cpu.ebp - 32, diff = cpu.ebp - 44;
    storef32(best, guest::kSearchLimit);
    store32(result, 0);
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(*this, gva::Vec3Copy, self, {ball, call_cdecl(*this, gva::GetBallState, self)});
    for (uint32_t i = arg32(0) * kSideSize; i <= arg32(0) * kSideSize + 10; ++i) {
        store32(p, call_cdecl_inline<guest::GetPlayer, 0, get_player_steps>(*this, gva::GetPlayer, self, {i}));
        if (call_cdecl(*this, gva::PlayerInactive, self, {load32(p)}) != 0) continue;
        if (load32(p) == call_cdecl(*this, gva::GetBallOwnerPlayer, self)) continue;
        if (call_cdecl(*this, gva::PlayerIsControlled, self, {load32(p)}) != 0) continue;
        if (call_cdecl(*this, gva::ObjTestFlags, self, {load32(p), guest::kNotFree}) != 0) continue;
        if (call_cdecl(*this, gva::ObjTestFlags2, self, {load32(p), guest::kLeftOut}) != 0) continue;
        call_cdecl_inline<guest::Vec3Sub, 0, vec3_sub_steps>(*this, gva::Vec3Sub, self, {diff, load32(p) + kPosition, ball});
        call_cdecl_inline<guest::Vec3Length, 1, vec3_length_steps>(*this, gva::Vec3Length, self, {diff});
        fst_f32(d);
        if (guest::pop_below(*this, best)) {
            store32(best, load32(d));
            store32(result, load32(p));
        }
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (record): the pad of the nearest active team-mate a pad drives; without one, the record's own
// pad word (which may be -1).
GUEST_FUNCTION(NearestControlledMatePad, 0x0DB0B1) {
    constexpr GuestVa self = gva::NearestControlledMatePad;
    frame_enter(20);
    const GuestVa best = cpu.ebp - 4, result = cpu.ebp - 8, p = cpu.ebp - 12, side = cpu.ebp - 16, d = cpu.ebp - 20;
    store32(result, guest::kNone);
    storef32(best, guest::kSearchLimit);
    store32(side, load32(arg32(0) + kSide));
    for (uint32_t i = load32(side) * kSideSize; i <= load32(side) * kSideSize + 10; ++i) {
        store32(p, call_cdecl_inline<guest::GetPlayer, 0, get_player_steps>(*this, gva::GetPlayer, self, {i}));
        if (load32(p) == arg32(0)) continue;
        if (call_cdecl(*this, gva::PlayerInactive, self, {load32(p)}) != 0) continue;
        if (call_cdecl(*this, gva::PlayerIsControlled, self, {load32(p)}) == 0) continue;
        call_cdecl(*this, gva::PlayerDistance, self, {arg32(0), load32(p)});
        fst_f32(d);
        if (guest::pop_below(*this, best)) {
            store32(best, load32(d));
            store32(result, load32(load32(p) + kPad));
        }
    }
    if (load32(result) == guest::kNone) store32(result, load32(arg32(0) + kPad));
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (a, b): st(0) = the table's distance from a to b; neither record is tested.
GUEST_FUNCTION(PlayerDistance, 0x0DC73C) {
    frame_enter();
    guest::load_distance(*this, arg32(0), arg32(1));
    frame_leave();
    ret();
}

// (record): the nearest player of the other side by the table, active or not; 0 when none.
GUEST_FUNCTION(NearestOpponent, 0x0DC755) {
    const uint32_t first = load32(stack_arg32(0) + kSide) == 0 ? kSideSize : 0;
    guest::nearest_by_table(*this, first, false, gva::NearestOpponent);
}

// (record): the nearest other player of the record's side by the table, active or not.
GUEST_FUNCTION(NearestTeamMate, 0x0DC7DE) {
    const uint32_t first = load32(stack_arg32(0) + kSide) * kSideSize;
    guest::nearest_by_table(*this, first, true, gva::NearestTeamMate);
}
