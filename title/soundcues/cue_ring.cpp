// The cue ring: the fifteen request slots kept between a head and a tail index as a ring, so
// that the cues of one category play one after another in the order they were asked for. A cue
// put in waits until no earlier record of its category is queued or playing; the category is
// also the engine slot its sound plays on. The title reaches the ring only through a routine
// address in its data.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/files/table_calls.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

using namespace cues;

namespace guest {
namespace {
// The ring's first record and the one past its last (head = tail: empty).
constexpr GuestVa kRingHead = 0x3B4364, kRingTail = 0x3B4368;
constexpr int32_t kLastIndex = 14;
// The search of InsertRingCue over a record of the cue's category goes through the title's
// table by the record's state: one label ends the search, the other takes the record like a
// free one.
constexpr GuestVa kSearchTable = 0x138283, kEndSearch = 0x1381A1, kTakeAsFree = 0x1381AA;
constexpr GuestVa kSearchLabels[] = {kEndSearch, kTakeAsFree};
constexpr uint32_t kSearchEntries = 4;
// The sum of two delays at or below it frees an ended record of the category (title image).
constexpr GuestVa kDelaySumLimit = 0x2311D8;
// A ring cue's play: priority 10, freed by the engine when it stops.
constexpr uint32_t kRingPriority = 10, kRingFlags = 1;
constexpr uint32_t kZeroStep = float_arg(0.0f), kNone = 0xFFFFFFFFu;

uint32_t state_of(uint32_t i) { return load32(cue_slot(i) + kSlotState); }
uint32_t category_of(uint32_t i) { return load32(cue_slot(i) + kSlotCategory); }

// The ring index after i, through NextCueRingIndex.
uint32_t next_index(Routine& rt, uint32_t i, GuestVa self) { return call_cdecl(rt, gva::NextCueRingIndex, self, {i}); }

// The records from index `from` up to (not including) index `until`, in ring order, the index
// kept in the guest local `i`; `body` takes each index and answers false to end the walk.
template <class Body>
void walk_ring(Routine& rt, GuestVa i, uint32_t from, uint32_t until, GuestVa self, Body body) {
    for (store32(i, from); load32(i) != until; store32(i, next_index(rt, load32(i), self)))
        if (!body(load32(i))) return;
}
}  // namespace
}  // namespace guest

// (index): index + 1 for 0..13, else 0.
GUEST_FUNCTION(NextCueRingIndex, 0x137C29) {
    frame_enter();
    const int32_t i = static_cast<int32_t>(arg32(0));
    guest::answer(i >= 0 && i < guest::kLastIndex ? static_cast<uint32_t>(i + 1) : 0u);
}

// (): every record of the ring unmarked.
GUEST_FUNCTION(ClearCueRingMarks, 0x137FDF) {
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4, self = gva::ClearCueRingMarks;
    guest::walk_ring(*this, i, load32(guest::kRingHead), load32(guest::kRingTail), self, [](uint32_t k) {
        store32(cue_slot(k) + kSlotMark, 0);
        return true;
    });
    frame_leave();
    ret();
}

// (): the free records at the front of the ring leave it by the head, those behind its last busy
// record by the tail; free records between busy ones stay.
GUEST_FUNCTION(TrimCueRing, 0x137C52) {
    frame_enter(16);
    const GuestVa front = cpu.ebp - 4, new_tail = cpu.ebp - 8, i = cpu.ebp - 12, end = cpu.ebp - 16,
                  self = gva::TrimCueRing;
    store32(front, 1);
    store32(new_tail, load32(guest::kRingTail));
    store32(end, load32(guest::kRingTail));
    guest::walk_ring(*this, i, load32(guest::kRingHead), load32(end), self, [&](uint32_t k) {
        if (guest::state_of(k) == kSlotFree) {
            if (load32(front) == 1) store32(guest::kRingHead, guest::next_index(*this, load32(guest::kRingHead), self));
        } else {
            store32(front, 0);
            store32(new_tail, guest::next_index(*this, k, self));
        }
        return true;
    });
    store32(guest::kRingTail, load32(new_tail));
    frame_leave();
    ret();
}

// (category): the category's queued records freed and its playing ones stopped (ended, their
// delays kept), then the ring trimmed.
GUEST_FUNCTION(StopCueRingCategory, 0x137B4E) {
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4, self = gva::StopCueRingCategory;
    guest::walk_ring(*this, i, load32(guest::kRingHead), load32(guest::kRingTail), self, [&](uint32_t k) {
        const GuestVa slot = cue_slot(k);
        if (load32(slot + kSlotCategory) != arg32(0)) return true;
        if (load_s32(slot + kSlotState) == kSlotQueued) {
            store32(slot + kSlotState, kSlotFree);
        } else if (load_s32(slot + kSlotState) == kSlotPlaying && load32(slot + kSlotInstance) != 0) {
            guest::release_instance(*this, load32(slot + kSlotInstance), self);
            store32(slot + kSlotState, kSlotEnded);
        }
        return true;
    });
    call_cdecl(*this, gva::TrimCueRing, self);
    frame_leave();
    ret();
}

// (time step f32): the first busy record of each category counts its delay down; a playing record
// whose sound stopped is released and ended; the ring is trimmed; then every queued record starts
// whose category has no earlier queued or playing record, an earlier ended one freed on the way
// when the two delays sum to at most the limit.
GUEST_FUNCTION(UpdateCueRing, 0x137CF8) {
    frame_enter(12);
    const GuestVa i = cpu.ebp - 4, j = cpu.ebp - 8, go = cpu.ebp - 12, self = gva::UpdateCueRing;
    call_inline<guest::ClearCueRingMarks>(gva::ClearCueRingMarks, self);
    guest::walk_ring(*this, i, load32(guest::kRingHead), load32(guest::kRingTail), self, [&](uint32_t k) {
        const GuestVa slot = cue_slot(k);
        if (load32(slot + kSlotState) != kSlotFree && load32(slot + kSlotMark) == 0) {
            fld_f32(slot + kSlotDelay);
            fsub(loadf32(arg_addr(0)));
            fstp_f32(slot + kSlotDelay);
            store32(slot + kSlotMark, 1);
            const uint32_t after = guest::next_index(*this, k, self);
            guest::walk_ring(*this, j, after, load32(guest::kRingTail), self, [&](uint32_t later) {
                if (guest::category_of(later) == load32(slot + kSlotCategory)) store32(cue_slot(later) + kSlotMark, 1);
                return true;
            });
        }
        if (load_s32(slot + kSlotState) == kSlotPlaying && load32(slot + kSlotInstance) != 0 &&
            call_cdecl(*this, gva::SndInstanceIsActive, self, {load32(slot + kSlotInstance)}) == 0) {
            guest::release_instance(*this, load32(slot + kSlotInstance), self);
            store32(slot + kSlotState, kSlotEnded);
            store32(slot + kSlotDelay, guest::kZeroStep);
        }
        return true;
    });
    call_cdecl(*this, gva::TrimCueRing, self);
    guest::walk_ring(*this, i, load32(guest::kRingHead), load32(guest::kRingTail), self, [&](uint32_t k) {
        const GuestVa slot = cue_slot(k);
        if (load_s32(slot + kSlotState) != kSlotQueued) return true;
        store32(go, 1);
        guest::walk_ring(*this, j, load32(guest::kRingHead), k, self, [&](uint32_t earlier_index) {
            const GuestVa earlier = cue_slot(earlier_index);
            if (load32(earlier + kSlotCategory) != load32(slot + kSlotCategory)) return true;
            const int32_t state = load_s32(earlier + kSlotState);
            if (state == kSlotQueued || state == kSlotPlaying) {
                store32(go, 0);
                return false;
            }
            if (state == kSlotEnded) {
                fld_f32(earlier + kSlotDelay);
                fadd(loadf32(slot + kSlotDelay));
                if (fcomp(K(guest::kDelaySumLimit)) & (kBelow | kEqual)) {
                    store32(earlier + kSlotState, kSlotFree);
                    return false;
                }
            }
            return true;
        });
        if (load32(go) == 1) {
            const uint32_t instance =
                call_cdecl(*this, gva::PlaySfx, self,
                           {load32(slot + kSlotCue), load32(slot + kSlotCategory), guest::kRingPriority, guest::kRingFlags});
            store32(slot + kSlotInstance, instance);
            store32(slot + kSlotState, instance != 0 ? kSlotPlaying : kSlotFree);
        }
        return true;
    });
    frame_leave();
    ret();
}

// (cue, category, delay f32): the cue put into the ring: into the first free record the search
// finds (or a record of its category the title's table takes like a free one), else appended at
// the tail; an ended record reused keeps the rest of its delay. 0 when the ring is full or the
// record found is queued or playing, else 1.
GUEST_FUNCTION(InsertRingCue, 0x13810F) {
    frame_enter(16);
    const GuestVa target = cpu.ebp - 4, searching = cpu.ebp - 8, i = cpu.ebp - 12, next = cpu.ebp - 16,
                  self = gva::InsertRingCue;
    store32(target, guest::kNone);
    store32(searching, 1);
    GuestVa other_label = 0;  // a table entry of neither kind, jumped to
    bool other = false;
    guest::walk_ring(*this, i, load32(guest::kRingHead), load32(guest::kRingTail), self, [&](uint32_t k) {
        const uint32_t state = guest::state_of(k);
        if (state == kSlotFree) {
            if (load32(target) == guest::kNone) store32(target, k);
        } else if (guest::category_of(k) == arg32(1) && state < guest::kSearchEntries) {
            const GuestVa label = jump_table_entry(guest::kSearchTable, state);
            switch (guest::case_index(label, guest::kSearchLabels)) {
            case 0: store32(searching, 0); break;
            case 1:
                if (load32(target) == guest::kNone) store32(target, k);
                break;
            default:
                other_label = label;
                other = true;
                return false;
            }
        }
        return load32(searching) != 0;
    });
    if (other) return jump_indirect(other_label);
    if (load32(searching) == 0 || load32(target) == guest::kNone) {
        store32(target, load32(guest::kRingTail));
        store32(searching, 0);
    }
    // From here searching 1 means the record found is taken in place, 0 that the cue is appended.
    store32(next, guest::next_index(*this, load32(target), self));
    if (load32(searching) == 0 && load32(next) == load32(guest::kRingHead)) return guest::answer(0);
    const GuestVa slot = cue_slot(load32(target));
    if (load_s32(slot + kSlotState) == kSlotQueued || load_s32(slot + kSlotState) == kSlotPlaying) return guest::answer(0);
    if (load_s32(slot + kSlotState) == kSlotEnded) {
        fld_f32(slot + kSlotDelay);
        fadd(loadf32(arg_addr(2)));
        fstp_f32(slot + kSlotDelay);
    } else {
        store32(slot + kSlotDelay, arg32(2));
    }
    store32(slot + kSlotState, kSlotQueued);
    store32(slot + kSlotInstance, 0);
    store32(slot + kSlotCue, arg32(0));
    store32(slot + kSlotCategory, arg32(1));
    if (load32(searching) == 0) store32(guest::kRingTail, load32(next));
    guest::answer(1);
}

// (cue, category, delay f32, queue-if-busy, replace): nothing with sound off or an invalid id.
// While a record of the category is queued or playing the cue is dropped, queued behind it, or
// (replace) put in after the category was stopped; then one update with a time step of 0. 0.
GUEST_FUNCTION(PlayRingCue, 0x13801D) {
    frame_enter(12);
    const GuestVa busy = cpu.ebp - 4, insert = cpu.ebp - 8, i = cpu.ebp - 12, self = gva::PlayRingCue;
    if (load32(kSoundObject) == 0 || call_cdecl(*this, gva::CueIdValid, self, {arg32(0)}) == 0) return guest::answer(0);
    store32(busy, 0);
    guest::walk_ring(*this, i, load32(guest::kRingHead), load32(guest::kRingTail), self, [&](uint32_t k) {
        const int32_t state = static_cast<int32_t>(guest::state_of(k));
        if (state != kSlotFree && state != kSlotEnded && guest::category_of(k) == arg32(1)) store32(busy, 1);
        return load32(busy) == 0;
    });
    store32(insert, 1);
    if (load32(busy) != 0) {
        if (arg32(4) != 0) {
            call_cdecl(*this, gva::StopCueRingCategory, self, {arg32(1)});
            call_cdecl(*this, gva::TrimCueRing, self);
        } else if (arg32(3) == 0) {
            store32(insert, 0);
        }
    }
    if (load32(insert) != 0) {
        call_cdecl(*this, gva::InsertRingCue, self, {arg32(0), arg32(1), arg32(2)});
        call_cdecl(*this, gva::UpdateCueRing, self, {guest::kZeroStep});
    }
    guest::answer(0);
}
