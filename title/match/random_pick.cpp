// The weighted random pick of the decision and motion code: the 64 leaves of the candidate table
// sit, in order, at the leaves of a complete binary tree of depth 6 built once at start-up; a pick
// of n runs a knock-out over the leaves numbered 1..n, the winners of two subtrees meeting in a
// random duel whose odds follow the difference of their weights. Only the leaves' contents change
// between picks. Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(RandomBelow, 0x0710C0)

namespace guest {
namespace {
using namespace match_side;
using namespace task_candidate;

// The duel: the draw 0..999 over the first, against the weight difference times the second plus
// the third.
constexpr GuestVa kDrawDivisor = 0x231210, kWeightFactor = 0x231280, kDuelOffset = 0x231F4C;
constexpr uint32_t kDrawRange = 1000;
// The largest pick the tree holds.
constexpr int32_t kMostCandidates = static_cast<int32_t>(kSlotCount);
}  // namespace
}  // namespace guest

using namespace match_side;
using namespace task_candidate;

// (): the block of 64 leaves, recorded in the match core's list, numbered 1..64; nothing else of
// it is written. eax = 0, nothing numbered, when the title heap refuses the block.
GUEST_FUNCTION(CreateTreeLeaves, 0x0889DF) {
    frame_enter(8);
    const GuestVa block = cpu.ebp - 4, i = cpu.ebp - 8;
    store32(block, match_core::alloc_block(*this, gva::TitleAlloc, kTableBytes, gva::CreateTreeLeaves));
    if (load32(block) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    match_core::record_block(load32(block));
    for (store32(i, 0); static_cast<int32_t>(load32(i)) < kMostCandidates; store32(i, load32(i) + 1))
        store32(slot_at(load32(block), load32(i)) + kNumber, load32(i) + 1);
    cpu.eax = load32(block);
    frame_leave();
    ret();
}

// (depth, cursor): the node of this depth from the pool; at depth 6 a leaf node for the leaf the
// cursor word points at (the cursor then moves on one leaf), above it an inner node whose left
// and then right subtree are built one depth down. eax = the node.
GUEST_FUNCTION(BuildRandomTree, 0x088A5E) {
    constexpr GuestVa self = gva::BuildRandomTree;
    frame_enter(4);
    const GuestVa node = cpu.ebp - 4;
    store32(node, 0);
    if (load32(kPoolFree) != 0) {
        store32(node, load32(kPoolCursor));
        store32(kPoolCursor, load32(kPoolCursor) + kNodeBytes);
        store32(kPoolFree, load32(kPoolFree) - 1);
    }
    store32(load32(node) + kNodeZero, 0);
    if (arg32(0) == kTreeDepth) {
        store32(load32(node) + kNodeLeaf, load32(arg32(1)));
        store32(arg32(1), load32(arg32(1)) + kSlotBytes);
        store32(load32(node) + kNodeLeft, 0);
        store32(load32(node) + kNodeRight, 0);
    } else {
        store32(load32(node) + kNodeLeaf, 0);
        store32(load32(node) + kNodeLeft, call_cdecl(*this, gva::BuildRandomTree, self, {arg32(0) + 1, arg32(1)}));
        store32(load32(node) + kNodeRight, call_cdecl(*this, gva::BuildRandomTree, self, {arg32(0) + 1, arg32(1)}));
    }
    cpu.eax = load32(node);
    frame_leave();
    ret();
}

// (n): eax = one of the leaves numbered 1..n, from the leftmost subtree that holds them all. A
// count below 1 picks nothing (0, no draw), where the level count would never end; a count above
// 64 picks among all 64, where the descent would run past the leaves. The callers pass 1..64.
GUEST_FUNCTION(RandomTreePick, 0x088B18) {
    frame_enter(16);
    const GuestVa n = cpu.ebp - 4, levels = cpu.ebp - 8, m = cpu.ebp - 12, node = cpu.ebp - 16;
    store32(n, arg32(0));
    if (static_cast<int32_t>(load32(n)) < 1) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    if (static_cast<int32_t>(load32(n)) > kMostCandidates) store32(n, kMostCandidates);
    store32(levels, 0);
    for (store32(m, load32(n) - 1); load32(m) != 0; store32(m, static_cast<uint32_t>(static_cast<int32_t>(load32(m)) >> 1)))
        store32(levels, load32(levels) + 1);
    store32(node, load32(kPickTreeRoot));
    for (uint32_t k = load32(levels); k < kTreeDepth; ++k) store32(node, load32(load32(node) + kNodeLeft));
    call_cdecl(*this, gva::RandomTreeDescend, gva::RandomTreePick, {load32(node), load32(n)});
    frame_leave();
    ret();
}

// (node, n): eax = the winner of the node's subtree among the leaves numbered 1..n, 0 when it
// has none. A leaf takes part when its number is at most n (signed); an inner node whose left
// subtree has none skips its right one (its numbers are higher); the draws are made in post-order.
// The left candidate wins a duel only when the draw is strictly below the threshold (equal or
// unordered: the right).
GUEST_FUNCTION(RandomTreeDescend, 0x088B8A) {
    constexpr GuestVa self = gva::RandomTreeDescend;
    frame_enter(28);
    const GuestVa leaf = cpu.ebp - 4, a = cpu.ebp - 8, b = cpu.ebp - 12, d = cpu.ebp - 16, r = cpu.ebp - 20,
                  q = cpu.ebp - 24, x = cpu.ebp - 28;
    auto node = [] { return arg32(0); };
    if (load32(node() + kNodeLeft) == 0 || load32(node() + kNodeRight) == 0) {
        store32(leaf, load32(node() + kNodeLeaf));
        cpu.eax = static_cast<int32_t>(arg32(1)) >= static_cast<int32_t>(load32(load32(leaf) + kNumber)) ? load32(leaf) : 0;
        frame_leave();
        ret();
        return;
    }
    store32(a, call_cdecl(*this, gva::RandomTreeDescend, self, {load32(node() + kNodeLeft), arg32(1)}));
    if (load32(a) == 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    store32(b, call_cdecl(*this, gva::RandomTreeDescend, self, {load32(node() + kNodeRight), arg32(1)}));
    if (load32(b) == 0) {
        cpu.eax = load32(a);
        frame_leave();
        ret();
        return;
    }
    fld_f32(load32(a) + kScore);
    fsub(loadf32(load32(b) + kScore));
    fstp_f32(d);
    store32(r, call_cdecl(*this, gva::RandomBelow, self, {kDrawRange}));
    fild32(r);
    fdiv(K(kDrawDivisor));
    fstp_f32(q);
    fld_f32(kWeightFactor);
    fmul(loadf32(d));
    fadd(K(kDuelOffset));
    fstp_f32(x);
    fld_f32(q);
    cpu.eax = fcomp(loadf32(x)) == kBelow ? load32(a) : load32(b);
    frame_leave();
    ret();
}

// (destination, source): the weight, the words +12, +40 and +16 and the point +20, in that order;
// the destination keeps its number.
GUEST_FUNCTION(CopyTreeLeaf, 0x088C80) {
    frame_enter();
    store32(arg32(0) + kScore, load32(arg32(1) + kScore));
    store32(arg32(0) + kKind, load32(arg32(1) + kKind));
    store32(arg32(0) + kFlagBits, load32(arg32(1) + kFlagBits));
    store32(arg32(0) + kSecondPlayer, load32(arg32(1) + kSecondPlayer));
    call_cdecl(*this, gva::Vec3Copy, gva::CopyTreeLeaf, {arg32(0) + kTarget, arg32(1) + kTarget});
    frame_leave();
    ret();
}
