// The two sides of a match and their entries: built once at start-up from the title heap with the
// weighted pick beside them (every block recorded in the match core's list, which the release
// frees last first), the formation written from the title's tables, the direction of play by
// period, the per-side setting, and the lookups of a player's entry. A side number other than 0
// means side 1. Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

namespace guest {
namespace {
constexpr uint32_t kMinusOne = 0xBF800000, kPlusOne = 0x3F800000;

uint32_t alloc_block(Routine& rt, uint32_t bytes, GuestVa self) {
    return match_core::alloc_block(rt, gva::TitleAlloc, bytes, self);
}
}  // namespace
}  // namespace guest

using namespace match_side;

// (): the pick tree's node pool, its leaves and tree, the two sides, linked to each other. A
// second call without a release records the new blocks over the old list and keeps the old ones.
// A block the title heap refuses ends the building there, with no sides: the pool, the leaves
// and the sides would otherwise be written at guest 0 (the blocks made before stay recorded).
GUEST_FUNCTION(CreateMatchSides, 0x087E90) {
    constexpr GuestVa self = gva::CreateMatchSides;
    frame_enter(4);
    const GuestVa cursor = cpu.ebp - 4;
    const auto refused = [&](uint32_t block) {
        if (block != 0) return false;
        store32(kSide0, 0);
        store32(kSide1, 0);
        frame_leave();
        ret();
        return true;
    };
    store32(kAllocCount, 0);
    store32(kPoolCursor, alloc_block(*this, kPoolBytes, self));
    if (refused(load32(kPoolCursor))) return;
    match_core::record_block(load32(kPoolCursor));
    store32(kPoolFree, kPoolSlots);
    store32(kTreeLeaves, call_cdecl(*this, gva::CreateTreeLeaves, self));
    if (refused(load32(kTreeLeaves))) return;
    store32(cursor, load32(kTreeLeaves));
    store32(kPickTreeRoot, call_cdecl(*this, gva::BuildRandomTree, self, {0, cursor}));
    store32(kSide0, call_cdecl(*this, gva::CreateMatchSide, self, {0}));
    if (refused(load32(kSide0))) return;
    store32(kSide1, call_cdecl(*this, gva::CreateMatchSide, self, {11}));
    if (refused(load32(kSide1))) return;
    store32(load32(kSide0) + kSideOpponent, load32(kSide1));
    store32(load32(kSide1) + kSideOpponent, load32(kSide0));
    frame_leave();
    ret();
}

// (): every recorded block back to the heap, the last first; the count, the list and the
// pointers to the sides and the tree stay as they were.
GUEST_FUNCTION(ReleaseMatchCore, 0x087F52) {
    frame_enter(4);
    const GuestVa k = cpu.ebp - 4;
    store32(k, load32(kAllocCount) - 1);
    while (static_cast<int32_t>(load32(k)) >= 0) {
        call_cdecl(*this, gva::TitleFree, gva::ReleaseMatchCore, {load32(kAllocList + 4 * load32(k))});
        store32(k, load32(k) - 1);
    }
    frame_leave();
    ret();
}

// (first player index, 0 or 11): the side record and its block of eleven entries, the list
// linked in memory order: the side's last player (10 or 21) first, then first .. first + 9. Only
// the player, the next entry and the owning side are written. eax = 0 when the title heap refuses
// either block (a side record made before stays recorded).
GUEST_FUNCTION(CreateMatchSide, 0x088894) {
    constexpr GuestVa self = gva::CreateMatchSide;
    frame_enter(16);
    const GuestVa side = cpu.ebp - 4, block = cpu.ebp - 8, prev = cpu.ebp - 12, i = cpu.ebp - 16;
    store32(side, alloc_block(*this, kSideBytes, self));
    if (load32(side) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    match_core::record_block(load32(side));
    store32(load32(side) + kSideFirstPlayer, arg32(0));
    store32(load32(side) + kSideOpponent, 0);
    store32(block, alloc_block(*this, kEntryBlockBytes, self));
    if (load32(block) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    match_core::record_block(load32(block));
    store32(load32(block) + kEntryPlayer, arg32(0) != 0 ? 21 : 10);
    store32(load32(block) + kEntrySide, load32(side));
    store32(load32(block) + kEntryNext, 0);
    store32(load32(side) + kSideFirstEntry, load32(block));
    store32(prev, load32(block));
    for (store32(i, arg32(0)); static_cast<int32_t>(load32(i)) < static_cast<int32_t>(arg32(0) + 10);
         store32(i, load32(i) + 1)) {
        const GuestVa e = load32(prev) + kEntryBytes;
        store32(e + kEntryPlayer, load32(i));
        store32(e + kEntrySide, load32(side));
        store32(e + kEntryNext, 0);
        store32(load32(prev) + kEntryNext, e);
        store32(prev, e);
    }
    cpu.eax = load32(side);
    frame_leave();
    ret();
}

namespace guest {
namespace {
// The position class of a position code 0..6: the title's switch over the code jumps through a
// table of seven case addresses (0x0883C3) to one of three case blocks, which lie in the
// routine in the order class 3, class 0, class 1; a case is known by its address's rank among
// the table's distinct addresses. An address beyond the third (a table of more than three
// cases, which the title does not have) takes the class of the codes outside 0..6.
constexpr GuestVa kClassCases = 0x0883C3;
constexpr uint32_t kClassCaseCount = 7, kOtherClass = 2;
constexpr uint32_t kCaseClasses[3] = {3, 0, 1};

uint32_t position_class(uint32_t code) {
    if (code > kClassCaseCount - 1) return kOtherClass;
    const GuestVa label = jump_table_entry(kClassCases, code);
    uint32_t rank = 0;
    for (uint32_t j = 0; j < kClassCaseCount; ++j) {
        const GuestVa other = jump_table_entry(kClassCases, j);
        bool first = other < label;
        for (uint32_t k = 0; k < j && first; ++k) first = jump_table_entry(kClassCases, k) != other;
        rank += first;
    }
    return rank < 3 ? kCaseClasses[rank] : kOtherClass;
}
}  // namespace
}  // namespace guest

// (side, formation): the formation and its three side words, then entry by entry in list order
// the four formation words, the formation flag and the position class. The formation is not
// bounded (the callers pass 0..3).
GUEST_FUNCTION(ApplySideFormation, 0x088252) {
    frame_enter(8);
    const GuestVa e = cpu.ebp - 4, i = cpu.ebp - 8;
    auto side = [] { return arg32(0); };
    auto f = [] { return arg32(1); };
    store32(side() + kSideFormation, f());
    for (uint32_t w = 0; w < 3; ++w)
        store32(side() + kSideFormationWords + 4 * w, load32(kFormationSideWords + kFormationSideRowBytes * f() + 4 * w));
    store32(i, 0);
    for (store32(e, load32(side() + kSideFirstEntry)); load32(e) != 0; store32(e, load32(load32(e) + kEntryNext))) {
        const uint32_t word = kFormationRowBytes * f() + 4 * load32(i);
        store32(load32(e) + kEntryCode, load32(kFormationCodes + word));
        store32(load32(e) + kEntrySlotWord, load32(kFormationSlotWords + word));
        store32(load32(e) + kEntryLateral, load32(kFormationLaterals + word));
        store32(load32(e) + kEntrySlotWord16, load32(kFormationSlotWords16 + word));
        const bool fifth = load32(load32(e) + kEntryPlayer) == load32(side() + kSideFirstPlayer) + 5;
        store32(load32(e) + kEntryFormationFlag, (f() == 0 && fifth) || (f() == 2 && fifth) ? 1 : 0);
        store32(load32(e) + kEntryZone, position_class(load32(load32(e) + kEntryCode)));
        store32(i, load32(i) + 1);
    }
    frame_leave();
    ret();
}

// (side number, formation).
GUEST_FUNCTION(SetSideFormation, 0x0883DF) {
    frame_enter();
    call_cdecl(*this, gva::ApplySideFormation, gva::SetSideFormation, {load32(side_word(arg32(0))), arg32(1)});
    frame_leave();
    ret();
}

// (side number): eax = the formation.
GUEST_FUNCTION(GetMatchSideWord04, 0x088410) {
    frame_enter();
    cpu.eax = load32(load32(side_word(arg32(0))) + kSideFormation);
    frame_leave();
    ret();
}

// (side number, value): the per-side setting.
GUEST_FUNCTION(SetMatchSideWord20, 0x08843A) {
    frame_enter();
    store32(load32(side_word(arg32(0))) + kSideLevel, arg32(1));
    frame_leave();
    ret();
}

// (side number): eax = the per-side setting.
GUEST_FUNCTION(GetMatchSideWord20, 0x08845E) {
    frame_enter();
    cpu.eax = load32(load32(side_word(arg32(0))) + kSideLevel);
    frame_leave();
    ret();
}

// (period): side 0 plays toward +x in the even periods and toward -x in the odd ones (the signed
// remainder, so -1 is odd), side 1 the other way.
GUEST_FUNCTION(SetSideDirections, 0x088488) {
    frame_enter();
    const bool odd = static_cast<int32_t>(arg32(0)) % 2 != 0;
    store32(load32(kSide0) + kSideDirection, odd ? kMinusOne : kPlusOne);
    store32(load32(kSide1) + kSideDirection, odd ? kPlusOne : kMinusOne);
    frame_leave();
    ret();
}

// (player index): eax = the formation slot word of the player's entry, looked up on side 0 up to
// index 10 and on side 1 above; -1 when that side has no entry for the index.
GUEST_FUNCTION(GetPlayerEntryWord8, 0x0884D5) {
    frame_enter(4);
    const GuestVa e = cpu.ebp - 4;
    store32(e, call_cdecl(*this, gva::FindSideEntry, gva::GetPlayerEntryWord8,
                          {arg32(0), load32(player_side_word(arg32(0)))}));
    cpu.eax = load32(e) != 0 ? load32(load32(e) + kEntrySlotWord) : 0xFFFFFFFFu;
    frame_leave();
    ret();
}

// (player index): eax = 1 for 0..21 (signed), else 0.
GUEST_FUNCTION(IsValidPlayerIndex, 0x088CCB) {
    frame_enter();
    const int32_t index = static_cast<int32_t>(arg32(0));
    cpu.eax = index >= 0 && index <= 21 ? 1 : 0;
    frame_leave();
    ret();
}

// (player index, side): eax = the first entry of the side's list, the first included, whose
// player is the index; 0 at the end of the list.
GUEST_FUNCTION(FindSideEntry, 0x089FF4) {
    match_core::find_entry(1, [](GuestVa e) { return load32(e + kEntryPlayer) == arg32(0); });
}
