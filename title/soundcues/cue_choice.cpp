// The questions the cue routines ask before they choose: whether a sound of a list is playing,
// which of two lists to draw from and a random cue from a run of lists (each weighted by its
// entry count, so every entry has the same chance), whether the ball's target lies outside the
// band across the pitch, and whether the player of match slot 7 (else the last ball owner)
// plays for the other side.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/soundcues/cue_queue.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the match code, beside this one.
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetBallVec6Z, 0x097CC8)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)

using namespace cues;

namespace guest {
namespace {
// The band across the pitch: its upper bound (a double) and its lower bound (title image).
constexpr GuestVa kBandTop = 0x23F040, kBandBottom = 0x232578;
// A player record's active word (0: inactive), and the no-player index of the match slots.
constexpr uint32_t kPlayerActive = 684;
constexpr uint32_t kNoPlayer = 0xFFFFFFFFu;

// The lists of a run, up to its 0 word.
GuestVa run_list(GuestVa lists, uint32_t n) { return load32(lists + 4 * n); }
}  // namespace
}  // namespace guest

// (list): 1 when a playing slot holds the id of one of the list's entries (queued slots do not
// count), else 0; the list is not tested.
GUEST_FUNCTION(CueListIsPlaying, 0x13E20C) {
    frame_enter();
    guest::answer(guest::slot_with_cue_of_list(arg32(0), [](int32_t state) { return state == kSlotPlaying; }) >= 0 ? 1 : 0);
}

// (list A, list B): 1 (take B) when a draw below the two counts' sum falls at or above A's count,
// else 0, so each list wins in proportion to its entries. Two lists without entries give 0,
// where the console's division by the sum faulted (no list of the title is empty).
GUEST_FUNCTION(ChooseBetweenCueLists, 0x13E2EC) {
    frame_enter(4);
    const GuestVa total = cpu.ebp - 4;
    store32(total, static_cast<uint32_t>(guest::list_count(arg32(0)) + guest::list_count(arg32(1))));
    const uint32_t r = call_cdecl(*this, gva::CrtRand, gva::ChooseBetweenCueLists);
    if (load32(total) == 0) return guest::answer(0);
    guest::answer(guest::draw_remainder(r, load_s32(total)) >= guest::list_count(arg32(0)) ? 1 : 0);
}

// (lists, delay f32, priority): the lists a run of CueList addresses ended by 0; a draw below the
// sum of their counts chooses the first list whose running sum of counts exceeds it (never an
// empty one), and PickRandomCue queues a cue of it, whose eax is the answer. A run without
// entries at all queues nothing and gives 0, where the console's division faulted (no run of
// the title is empty).
GUEST_FUNCTION(PickRandomCueFromLists, 0x13E330) {
    frame_enter(12);
    const GuestVa total = cpu.ebp - 4, n = cpu.ebp - 8, sum = cpu.ebp - 12, self = gva::PickRandomCueFromLists;
    store32(total, 0);
    for (store32(n, 0); guest::run_list(arg32(0), load32(n)) != 0; store32(n, load32(n) + 1))
        store32(total, load32(total) + static_cast<uint32_t>(guest::list_count(guest::run_list(arg32(0), load32(n)))));
    const uint32_t r = call_cdecl(*this, gva::CrtRand, self);
    if (load32(total) == 0) return guest::answer(0);
    const int32_t drawn = guest::draw_remainder(r, load_s32(total));
    store32(sum, 0);
    for (store32(n, 0); guest::run_list(arg32(0), load32(n)) != 0; store32(n, load32(n) + 1)) {
        store32(sum, load32(sum) + static_cast<uint32_t>(guest::list_count(guest::run_list(arg32(0), load32(n)))));
        if (load_s32(sum) > drawn) break;
    }
    guest::answer(call_cdecl(*this, gva::PickRandomCue, self, {guest::run_list(arg32(0), load32(n)), arg32(1), arg32(2)}));
}

// (): 1 when the third coordinate of the ball's target lies above the band's upper bound or
// below its lower one, else 0 (on either bound, and for a NaN, 0).
GUEST_FUNCTION(BallVec6ZOutsideBand, 0x13E6D8) {
    frame_enter(4);
    const GuestVa z = cpu.ebp - 4;
    call(gva::GetBallVec6Z, gva::BallVec6ZOutsideBand);
    fstp_f32(z);
    fld_f32(z);
    if (fcomp(KD(guest::kBandTop)) == kAbove) return guest::answer(1);
    fld_f32(z);
    if (fcomp(K(guest::kBandBottom)) == kBelow) return guest::answer(1);
    guest::answer(0);
}

// (side): 1 when the player of match slot 7 (the last ball owner when the slot holds none) is an
// active player record whose side is not the given one, else 0 (also with neither slot holding a
// player).
GUEST_FUNCTION(Slot7PlayerOnOtherSide, 0x13E711) {
    frame_enter(8);
    const GuestVa p = cpu.ebp - 4, record = cpu.ebp - 8, self = gva::Slot7PlayerOnOtherSide;
    store32(p, call_cdecl(*this, gva::GetMatchSlot7, self));
    if (load32(p) == guest::kNoPlayer) store32(p, call_cdecl(*this, gva::GetLastBallOwner, self));
    store32(record, call_cdecl(*this, gva::GetPlayer, self, {load32(p)}));
    if (load32(record) == 0 || load32(load32(record) + guest::kPlayerActive) == 0 ||
        call_cdecl(*this, gva::IsPlayer, self, {load32(record)}) == 0)
        return guest::answer(0);
    const uint32_t side = call_cdecl(*this, gva::GetPlayerSide, self, {call_cdecl(*this, gva::GetPlayer, self, {load32(p)})});
    guest::answer(side != arg32(0) ? 1 : 0);
}
