// The two memories that keep match cues from coming back too soon: each cue list's history (a
// small ring of the ids last chosen from it, -1 for an empty word) and one global history of the
// last three cues chosen by the pick that avoids both, with its write index. The pick walks the
// list from a random entry for one neither recent nor in the list's history; failing that it takes
// the list's oldest, or, when every entry is among the recent three, the one chosen longest ago.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/soundcues/cue_queue.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/soundcues_names.h"

using namespace cues;

namespace guest {
namespace {
// RecentSoundHistory: three cue ids and the i16 index of the word the next write overwrites
// (title image; their first values come with it).
constexpr GuestVa kRecentSounds = 0x252440, kRecentWriteIndex = 0x339C9C;
constexpr int32_t kRecentCount = 3;
constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr int32_t kNoRank = -1;

GuestVa history_word(GuestVa list, int32_t k) { return load32(list + kListHistory) + 4 * static_cast<uint32_t>(k); }
GuestVa recent_word(int32_t k) { return kRecentSounds + 4 * static_cast<uint32_t>(k); }

// The i16 write index at `at` of a ring of `length` words: held in range before the write,
// advanced and wrapped after it.
void write_ring(GuestVa at, int32_t length, GuestVa word0, uint32_t value) {
    if (load_s16(at) < 0 || load_s16(at) >= length) store16(at, 0);
    store32(word0 + 4 * static_cast<uint32_t>(load_s16(at)), value);
    store16(at, static_cast<uint16_t>(load_s16(at) + 1));
    if (load_s16(at) == length) store16(at, 0);
}
}  // namespace
}  // namespace guest

// (list, cue): 1 when the cue is one of the first history-length words of the list's history;
// 0 for list 0 (the history address itself is not tested).
GUEST_FUNCTION(IsCueInHistory, 0x138536) {
    frame_enter(4);
    const GuestVa k = cpu.ebp - 4;
    if (arg32(0) == 0) return guest::answer(0);
    for (store32(k, 0); load_s32(k) < load_s16(arg32(0) + kListHistoryLength); store32(k, load32(k) + 1))
        if (load32(guest::history_word(arg32(0), load_s32(k))) == arg32(1)) return guest::answer(1);
    guest::answer(0);
}

// (list): the first word other than -1 from the one after the write index on, wrapping, the word
// at the write index (the oldest) tried last; -1 when there is none or for list 0. The walk takes
// at most history-length steps, where the console's ended only back at the write index: with an
// index out of range and an empty history that walk never ended, and for an index in range the
// two are the same walk.
GUEST_FUNCTION(OldestCueInHistory, 0x13858A) {
    frame_enter(8);
    const GuestVa start = cpu.ebp - 4, i = cpu.ebp - 8;
    if (arg32(0) == 0) return guest::answer(guest::kEmpty);
    store32(start, static_cast<uint32_t>(static_cast<int32_t>(load_s16(arg32(0) + kListWriteIndex))));
    store32(i, load32(start));
    for (int32_t steps = 0; steps < load_s16(arg32(0) + kListHistoryLength); ++steps) {
        store32(i, load32(i) + 1);
        if (load_s32(i) >= load_s16(arg32(0) + kListHistoryLength)) store32(i, 0);
        const uint32_t word = load32(guest::history_word(arg32(0), load_s32(i)));
        if (word != guest::kEmpty) return guest::answer(word);
        if (load32(i) == load32(start)) break;
    }
    guest::answer(guest::kEmpty);
}

// (list, cue): the cue written at the list's write index (an index out of range taken as 0),
// which then moves on and wraps; nothing for list 0 or a list without a history.
GUEST_FUNCTION(RecordCueInHistory, 0x1385F8) {
    frame_enter();
    if (arg32(0) != 0 && load32(arg32(0) + kListHistory) != 0)
        guest::write_ring(arg32(0) + kListWriteIndex, load_s16(arg32(0) + kListHistoryLength), load32(arg32(0) + kListHistory),
                          arg32(1));
    frame_leave();
    ret();
}

// (cue): how many words were written after the cue's among the recent three (0 for the word
// written last, 2 for the oldest), counted back from the write index; -1 when it is in none.
// With the id in two words the lower index decides.
GUEST_FUNCTION(RecentSoundRank, 0x138440) {
    frame_enter(12);
    const GuestVa k = cpu.ebp - 4, rank = cpu.ebp - 8, j = cpu.ebp - 12;
    for (store32(k, 0); load_s32(k) < guest::kRecentCount; store32(k, load32(k) + 1)) {
        if (load32(guest::recent_word(load_s32(k))) != arg32(0)) continue;
        store32(rank, 0);
        store32(j, static_cast<uint32_t>(static_cast<int32_t>(load_s16(guest::kRecentWriteIndex))));
        do {
            store32(j, load32(j) - 1);
            if (load_s32(j) < 0) store32(j, guest::kRecentCount - 1);
            if (load32(j) == load32(k)) break;
            store32(rank, load32(rank) + 1);
        } while (load_s32(j) != load_s16(guest::kRecentWriteIndex));
        return guest::answer(load32(rank));
    }
    guest::answer(static_cast<uint32_t>(guest::kNoRank));
}

// (cue): the cue written into the recent three at the write index (out of range taken as 0),
// which then moves on and wraps.
GUEST_FUNCTION(RememberRecentSound, 0x1384D0) {
    frame_enter();
    guest::write_ring(guest::kRecentWriteIndex, guest::kRecentCount, guest::kRecentSounds, arg32(0));
    frame_leave();
    ret();
}

// (list, delay f32, two words it does not read, priority): a cue of the list neither among the
// recent three nor in the list's history, from a random entry on; failing that the list's oldest
// when some entry is not among the recent three, else the entry chosen longest ago (on equal
// ranks the earlier in the walk from the drawn entry). Queued with the list's category, no
// follow-up and level 0, then recorded in both histories, also when the queue drops it. Nothing
// with sound off or for list 0. A list without entries takes entry 0, where the console's
// division faulted (no list of the title is empty).
GUEST_FUNCTION(PickCueAvoidingRecent, 0x138293) {
    frame_enter(28);
    const GuestVa index = cpu.ebp - 4, cue = cpu.ebp - 8, best = cpu.ebp - 12, best_rank = cpu.ebp - 16,
                  start = cpu.ebp - 20, recent = cpu.ebp - 24, oldest = cpu.ebp - 28, self = gva::PickCueAvoidingRecent;
    if (load32(kSoundObject) == 0 || arg32(0) == 0) {
        frame_leave();
        return ret();
    }
    const uint32_t r = call_cdecl(*this, gva::CrtRand, self);
    const int32_t count = guest::list_count(arg32(0));
    store16(index, static_cast<uint16_t>(count != 0 ? guest::draw_remainder(r, count) : 0));
    auto entry_cue = [&] { return guest::list_cue(arg32(0), static_cast<uint32_t>(static_cast<int32_t>(load_s16(index)))); };
    store32(cue, entry_cue());
    store32(best, load32(cue));
    store32(best_rank, call_cdecl(*this, gva::RecentSoundRank, self, {load32(cue)}));
    if (load_s32(best_rank) != guest::kNoRank || call_cdecl(*this, gva::IsCueInHistory, self, {arg32(0), load32(cue)}) != 0) {
        bool found = false;
        store32(start, static_cast<uint32_t>(static_cast<int32_t>(load_s16(index))));
        store32(recent, 0);
        store32(oldest, guest::kEmpty);
        do {
            store16(index, static_cast<uint16_t>(load_s16(index) + 1));
            if (load_s16(index) >= guest::list_count(arg32(0))) store16(index, 0);
            const uint32_t c = entry_cue();
            const int32_t rank = static_cast<int32_t>(call_cdecl(*this, gva::RecentSoundRank, self, {c}));
            if (rank == guest::kNoRank) {
                if (call_cdecl(*this, gva::IsCueInHistory, self, {arg32(0), c}) == 0) {
                    store32(cue, c);
                    found = true;
                    break;
                }
                if (load32(oldest) == guest::kEmpty)
                    store32(oldest, call_cdecl(*this, gva::OldestCueInHistory, self, {arg32(0)}));
            } else {
                store32(recent, load32(recent) + 1);
                if (rank > load_s32(best_rank)) {
                    store32(best, c);
                    store32(best_rank, static_cast<uint32_t>(rank));
                }
            }
        } while (load_s16(index) != load_s32(start));
        if (!found) store32(cue, load_s32(recent) < guest::list_count(arg32(0)) ? load32(oldest) : load32(best));
    }
    call_cdecl(*this, gva::QueueCueRequest, self,
               {load32(cue), guest::list_category(arg32(0)), arg32(1), arg32(4), kNoFollowUp, 0, 0});
    call_cdecl(*this, gva::RecordCueInHistory, self, {arg32(0), load32(cue)});
    push32(load32(cue));
    call_inline<guest::RememberRecentSound>(gva::RememberRecentSound, self);
    pop_args(4);
    frame_leave();
    ret();
}
