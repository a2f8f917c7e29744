// The random picks from the cue lists and the queue of cue requests they feed. A pick draws an
// entry of a list at random and, when its id is in the list's history, takes the next id after it
// that is not (with every id there the drawn one after all). A request waits in one of fifteen
// slots for its delay and for the other cues of its category, until the per-frame audio update
// starts it; a request is dropped while a busy slot of its category has a higher priority (50
// counts as 49, so a 50 is dropped beside another 50, category 6 never is), and a request taken
// cancels the queued ones of its category below its priority (never a playing one).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_instance.h"
#include "title/soundcues/cue_queue.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/soundcues_names.h"

using namespace cues;

namespace guest {
namespace {
// The priority that a request of priority 50 is compared as.
constexpr int32_t kSharedPriority = 50, kSharedPriorityAsBlocked = 49;

// The draw of the random picks on the caller's locals index (i16) and cue: a random entry (entry
// 0 without a draw for a list without entries), the next fresh id after it when its id is in the
// list's history, recorded there. The cue id.
uint32_t pick_fresh_cue(Routine& rt, GuestVa list, GuestVa index, GuestVa cue, GuestVa self) {
    store16(index, 0);
    if (list_count(list) != 0)
        store16(index, static_cast<uint16_t>(draw_remainder(call_cdecl(rt, gva::CrtRand, self), list_count(list))));
    const uint32_t drawn = static_cast<uint32_t>(static_cast<int32_t>(load_s16(index)));
    store32(cue, list_cue(list, drawn));
    if (call_cdecl(rt, gva::IsCueInHistory, self, {list, load32(cue)}) == 1)
        store32(cue, call_cdecl(rt, gva::NextFreshCue, self, {list, drawn}));
    call_cdecl(rt, gva::RecordCueInHistory, self, {list, load32(cue)});
    return load32(cue);
}

// The request words of QueueCueRequest and AdoptPlayingCue (cue, category, delay, priority,
// follow-up, follow-up delay, level: arguments 0-6) into the slot, with its state and instance.
void fill_slot(GuestVa slot, int32_t state, GuestVa instance) {
    store32(slot + kSlotCue, arg32(0));
    store32(slot + kSlotCategory, arg32(1));
    store32(slot + kSlotDelay, arg32(2));
    store32(slot + kSlotPriority, arg32(3));
    store32(slot + kSlotState, static_cast<uint32_t>(state));
    store32(slot + kSlotInstance, instance);
    store32(slot + kSlotFollowUp, arg32(4));
    store32(slot + kSlotFollowUpDelay, arg32(5));
    store32(slot + kSlotLevel, arg32(6));
}

// A queued slot given back: free, no instance, no follow-up.
void cancel_slot(GuestVa slot) {
    store32(slot + kSlotState, kSlotFree);
    store32(slot + kSlotInstance, 0);
    store32(slot + kSlotFollowUp, kNoFollowUp);
}
}  // namespace
}  // namespace guest

// (list, delay f32, priority): a fresh random cue of the list, queued with the list's category,
// no follow-up and level 0; nothing for list 0.
GUEST_FUNCTION(PickRandomCue, 0x13CCD9) {
    frame_enter(8);
    const GuestVa index = cpu.ebp - 4, cue = cpu.ebp - 8, self = gva::PickRandomCue;
    if (arg32(0) != 0) {
        guest::pick_fresh_cue(*this, arg32(0), index, cue, self);
        call_cdecl(*this, gva::QueueCueRequest, self,
                   {load32(cue), guest::list_category(arg32(0)), arg32(1), arg32(2), kNoFollowUp, 0, 0});
    }
    frame_leave();
    ret();
}

// (list, delay f32, priority, level f32): the same with the level term, and no test of the list.
GUEST_FUNCTION(PickRandomCueWithLevel, 0x13CBC3) {
    frame_enter(8);
    const GuestVa index = cpu.ebp - 4, cue = cpu.ebp - 8, self = gva::PickRandomCueWithLevel;
    guest::pick_fresh_cue(*this, arg32(0), index, cue, self);
    call_cdecl(*this, gva::QueueCueRequest, self,
               {load32(cue), guest::list_category(arg32(0)), arg32(1), arg32(2), kNoFollowUp, 0, arg32(3)});
    frame_leave();
    ret();
}

// (list, index): the id of the first entry after index (wrapping at the count) whose id is not
// in the list's history, tried at most count times; when every one is, the walk ends back at
// index and its id is the answer.
GUEST_FUNCTION(NextFreshCue, 0x13CC5E) {
    frame_enter(12);
    const GuestVa cue = cpu.ebp - 4, tries = cpu.ebp - 8, index = cpu.ebp - 12, self = gva::NextFreshCue;
    store32(index, arg32(1));
    store32(cue, guest::list_cue(arg32(0), load32(index)));
    for (store32(tries, 0); load_s32(tries) < guest::list_count(arg32(0)); store32(tries, load32(tries) + 1)) {
        store32(index, load32(index) + 1);
        if (load_s32(index) == guest::list_count(arg32(0))) store32(index, 0);
        store32(cue, guest::list_cue(arg32(0), load32(index)));
        if (call_cdecl(*this, gva::IsCueInHistory, self, {arg32(0), load32(cue)}) == 0) break;
    }
    guest::answer(load32(cue));
}

// (cue, category, delay f32, priority, follow-up, follow-up delay, level f32): the request
// queued in the lowest free slot (its mark and sound number left as they are) after the queued
// requests of its category below its priority are cancelled; dropped, cancelling nothing, when
// it is blocked or no slot is free.
GUEST_FUNCTION(QueueCueRequest, 0x13CD7D) {
    frame_enter(4);
    const GuestVa free_slot = cpu.ebp - 4, self = gva::QueueCueRequest;
    if (call_cdecl(*this, gva::IsCueRequestBlocked, self, {arg32(3), arg32(1)}) != 1) {
        store32(free_slot, static_cast<uint32_t>(guest::first_free_slot()));
        if (load_s32(free_slot) >= 0) {
            call_cdecl(*this, gva::CancelLowerCueRequests, self, {arg32(1), arg32(3)});
            guest::fill_slot(cue_slot(load32(free_slot)), kSlotQueued, 0);
        }
    }
    frame_leave();
    ret();
}

// (priority, category): 1 when a busy slot (queued, playing or ended) of the category has a
// higher priority, 50 being compared as 49; 0 for category 6.
GUEST_FUNCTION(IsCueRequestBlocked, 0x13CE3B) {
    frame_enter();
    int32_t priority = static_cast<int32_t>(arg32(0));
    if (priority == guest::kSharedPriority) priority = guest::kSharedPriorityAsBlocked;
    if (static_cast<int32_t>(arg32(1)) == kCategoryNeverWaits) return guest::answer(0);
    for (uint32_t k = 0; k < kCueSlotCount; ++k) {
        const GuestVa slot = cue_slot(k);
        if (load32(slot + kSlotCategory) == arg32(1) && load_s32(slot + kSlotState) != kSlotFree &&
            load_s32(slot + kSlotPriority) > priority)
            return guest::answer(1);
    }
    guest::answer(0);
}

// (category, priority): every queued slot of the category below the priority cancelled.
GUEST_FUNCTION(CancelLowerCueRequests, 0x13CACA) {
    frame_enter();
    for (uint32_t k = 0; k < kCueSlotCount; ++k) {
        const GuestVa slot = cue_slot(k);
        if (load_s32(slot + kSlotState) == kSlotQueued && load32(slot + kSlotCategory) == arg32(0) &&
            load_s32(slot + kSlotPriority) < static_cast<int32_t>(arg32(1)))
            guest::cancel_slot(slot);
    }
    frame_leave();
    ret();
}

// (category): 0 when a busy slot (the cue ring's ended ones too) has the category, else 1.
GUEST_FUNCTION(IsCueCategoryIdle, 0x13CA11) {
    frame_enter();
    for (uint32_t k = 0; k < kCueSlotCount; ++k) {
        const GuestVa slot = cue_slot(k);
        if (load_s32(slot + kSlotState) != kSlotFree && load32(slot + kSlotCategory) == arg32(0)) return guest::answer(0);
    }
    guest::answer(1);
}

// (priority): every queued slot of exactly the priority cancelled.
GUEST_FUNCTION(CancelCueRequestsOfPriority, 0x13CA62) {
    frame_enter();
    for (uint32_t k = 0; k < kCueSlotCount; ++k) {
        const GuestVa slot = cue_slot(k);
        if (load_s32(slot + kSlotState) == kSlotQueued && load32(slot + kSlotPriority) == arg32(0)) guest::cancel_slot(slot);
    }
    frame_leave();
    ret();
}

// (list): the lowest slot not playing whose cue id is one of the list's is freed (also a free
// slot that still holds an old id, which ends the search all the same); its follow-up is kept.
GUEST_FUNCTION(CancelQueuedCueOfList, 0x13CB3D) {
    frame_enter();
    const int32_t k = guest::slot_with_cue_of_list(arg32(0), [](int32_t state) { return state != kSlotPlaying; });
    if (k >= 0) {
        store32(cue_slot(static_cast<uint32_t>(k)) + kSlotState, kSlotFree);
        store32(cue_slot(static_cast<uint32_t>(k)) + kSlotInstance, 0);
    }
    frame_leave();
    ret();
}

// (cue, category, delay f32, priority, follow-up, follow-up delay, level f32, instance): a sound
// a cue routine started itself, taken into the lowest free slot as playing with the instance's
// sound number; nothing for instance 0, and with no free slot the instance plays on untracked.
GUEST_FUNCTION(AdoptPlayingCue, 0x13CEB2) {
    frame_enter(4);
    const GuestVa free_slot = cpu.ebp - 4;
    if (arg32(7) != 0) {
        store32(free_slot, static_cast<uint32_t>(guest::first_free_slot()));
        if (load_s32(free_slot) >= 0) {
            const GuestVa slot = cue_slot(load32(free_slot));
            guest::fill_slot(slot, kSlotPlaying, arg32(7));
            store32(slot + kSlotSoundNumber, load32(arg32(7) + snd::kInstIndex));
        }
    }
    frame_leave();
    ret();
}
