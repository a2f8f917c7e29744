// The bone-matrix update: every node's current key frame becomes its local matrix L, and its
// world matrix is W = L · P with P its parent's world matrix, walking the hierarchy that the
// nodes' PUSH and POP flags encode. On request the linked engine nodes receive L as their
// modelling matrix or W as their world matrix.
#include <cstdint>
#include <cstring>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/matrix/matrix_product_steps.h"
#include "title/engine/fx/fx_effect_draw_steps.h"
#include "title/engine/keyframe/keyframe_names.h"
#include "title/engine/keyframe/std_keyframe.h"
#include "title/engine/skeleton/eng_skeleton.h"

GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)

namespace guest {
namespace {
using namespace skeleton_steps;

// A whole 64-byte matrix, flags word and pads included, in one host copy.
void copy64(GuestVa dst, GuestVa src) {
    std::memcpy(guest_ptr(dst), guest_ptr(src), kMatrixSize);
    guest_barrier();
}

// The head of the engine's dirty-node list in EngGlobals {first link, last link}.
constexpr GuestVa kDirtyList = eng::kGlobals + 0xBC;

// The frame: the root matrix R, P, L, W, then the stack of PUSHed parent matrices, all 16-byte
// aligned. The root is kept apart from the stack, so a POP with nothing pushed takes it back
// and every one of the 32 entries serves a PUSH.
constexpr GuestVa kRoot = 0, kParent = 64, kLocal = 128, kWorld = 192, kStack = 256;
constexpr uint32_t kLocals = kStack + kStackDepth * kMatrixSize + 15;

void multiply(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
    push32(b);
    push32(a);
    push32(out);
    rt.call_inline<guest::EngMatrixMultiply, 0, matrix_multiply_steps>(matrixproductsteps::kEngMatrixMultiply,
                                                                     gva::EngSkeletonUpdateMatrices);
    pop_args(12);
}

// P: the parent skeleton's matrix of the sub-skeleton's parent node; else the product of the
// modelling matrices of the attach node's ancestors (their world matrices are not read); else
// the identity. A skeleton that hangs on no node has no ancestors.
void root_matrix(Routine& rt, GuestVa s, GuestVa p, GuestVa scratch) {
    const uint32_t flags = load32(s + kFlags);
    const GuestVa parent_skeleton = load32(s + kParentSkeleton);
    const int32_t parent_node = static_cast<int32_t>(load32(s + kParentNode));
    const GuestVa attach = load32(s + kAttachNode);
    if ((flags & kFlagSub) && !(load32(parent_skeleton + kFlags) & kFlagNoMatrices) && parent_node != -1) {
        copy64(p, load32(parent_skeleton + kMatrices) + kMatrixSize * parent_node);
    } else if (attach != 0 && load32(attach + kNodeParent) != 0 && !(flags & kFlagNoAncestors)) {
        GuestVa a = load32(attach + kNodeParent);
        copy64(p, a + kNodeModelling);
        for (a = load32(a + kNodeParent); a != 0; a = load32(a + kNodeParent)) {
            copy64(scratch, p);
            multiply(rt, p, scratch, a + kNodeModelling);
        }
    } else {
        eng_matrix_steps::set_identity_cells(p);
        store32(p + eng_matrix::kFlags, eng_matrix::kFlagIdentity | eng_matrix::kTypeBits);
        store32(p + 28, 0);
        store32(p + 44, 0);
        store32(p + 60, 0);
    }
}

// Queues the attach node's root for an update of its attached objects only (flag value 2), at
// the front of the dirty-node list as EngNodeMarkDirty links a root; a queued root stays as it is.
void queue_root_for_objects(GuestVa attach) {
    if (attach == 0) return;
    const GuestVa root = load32(attach + kNodeRoot);
    const uint8_t root_flags = load8(root + kNodeFlagsByte);
    if (root_flags & (kRootWorldStale | kRootQueued)) return;
    const GuestVa link = root + kNodeLink, first = load32(kDirtyList);
    store32(link, first);
    store32(link + 4, kDirtyList);
    store32(first + 4, link);
    store32(kDirtyList, link);
    store8(root + kNodeFlagsByte, root_flags | kRootQueued);
}
}  // namespace
}  // namespace guest

// (skeleton) -> 1: every node's world matrix from its current key frame, in node order.
GUEST_FUNCTION(EngSkeletonUpdateMatrices, 0x19F71B) {
    using namespace skeleton_steps;
    constexpr GuestVa self = gva::EngSkeletonUpdateMatrices;
    frame_enter(kLocals);
    const GuestVa frame = (cpu.esp + 15) & ~15u;
    const GuestVa root = frame + kRoot, p = frame + kParent, l = frame + kLocal, w = frame + kWorld;
    const GuestVa stack = frame + kStack;

    const GuestVa s = arg32(0);
    const uint32_t flags = load32(s + kFlags);
    root_matrix(*this, s, p, w);
    copy64(root, p);
    if (flags & kFlagNodeWorld) queue_root_for_objects(load32(s + kAttachNode));

    const int32_t n = static_cast<int32_t>(load32(s + kNodeCount));
    const uint32_t key_size = load32(s + kKeyFrameSize);
    const GuestVa key_to_matrix = load32(s + kKeyToMatrix);
    uint32_t top = 0;
    for (int32_t i = 0; i < n; ++i) {
        const GuestVa info = node_info(s, i), key = s + kCurrentKeys + key_size * i;
        const uint32_t node_flags = load32(info + kNodeFlags);
        const GuestVa linked = load32(info + kLinkedNode);
        // A PUSH beyond the stack is not saved.
        if ((node_flags & kPush) && top < kStackDepth) copy64(stack + kMatrixSize * top++, p);

        if (key_to_matrix == gva::EngStdKeyFrameToMatrix) {
            keyframe_steps::std_key_to_matrix(l, key);
        } else {
            push32(key);
            push32(l);
            call_indirect(key_to_matrix, self);
            pop_args(8);
        }
        if (linked != 0 && (flags & kFlagNodeLocal)) {
            copy64(linked + kNodeModelling, l);
            if (!(flags & kFlagNodeWorld)) {
                push32(linked);
                call(gva::EngNodeMarkDirty, self);
                pop_args(4);
            }
        }
        multiply(*this, w, l, p);
        if (linked != 0 && (flags & kFlagNodeWorld)) {
            copy64(linked + kNodeWorld, w);
            store8(linked + kNodeFlagsByte, load8(linked + kNodeFlagsByte) | kNodeObjectsStale);
        }
        if (!(flags & kFlagNoMatrices)) copy64(load32(s + kMatrices) + kMatrixSize * i, w);
        if (node_flags & kPop)
            copy64(p, top != 0 ? stack + kMatrixSize * --top : root);
        else
            copy64(p, w);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
