// Node lists: the nodes of one tree in a flat array, so that a tree can be stored with parent
// links as indices and attached objects can name their node by index. The order is the given
// node, then after any node N the subtrees of N's following siblings, and only then N's
// children, so every parent comes before its children.
//
// List (8 bytes, the caller's): +0 array of node addresses from the memory table, +4 count.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"

GUEST_EXTERN(EngNodeCountSubtree, 0x1AF04C)
GUEST_EXTERN(EngNodeListFill, 0x1B547E)

namespace guest {
namespace {
using namespace eng_node_steps;
constexpr uint32_t kNodes = 0, kCount = 4;
}  // namespace
}  // namespace guest

// (list, root) -> list, or 0 with the list unwritten when memory runs out.
GUEST_FUNCTION(EngNodeListCreate, 0x1B53EE) {
    constexpr GuestVa self = gva::EngNodeListCreate;
    frame_enter(16);  // [ebp-4] count, [ebp-8] cursor, [ebp-16] error record
    store32(cpu.ebp - 4, call_cdecl(*this, gva::EngNodeCountSubtree, self, {arg32(1)}));
    const GuestVa array = eng_steps::mem_alloc(*this, load32(cpu.ebp - 4) * 4, self);
    if (array == 0) {
        eng_steps::report_error(*this, cpu.ebp - 16, 1, eng::kErrOutOfMemory, 1, load32(cpu.ebp - 4) * 4, self);
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(array, arg32(1));
    store32(cpu.ebp - 8, array + 4);
    call_cdecl(*this, gva::EngNodeListFill, self, {cpu.ebp - 8, load32(arg32(1) + kFirstChild)});
    store32(arg32(0) + kCount, load32(cpu.ebp - 4));
    store32(arg32(0) + kNodes, array);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (cursor address, node) -> 1. Stores node and advances the cursor, then the following
// siblings' subtrees, then node's children.
GUEST_FUNCTION(EngNodeListFill, 0x1B547E) {
    constexpr GuestVa self = gva::EngNodeListFill;
    frame_enter();
    if (arg32(1) != 0) {
        const GuestVa cursor = arg32(0);
        store32(load32(cursor), arg32(1));
        store32(cursor, load32(cursor) + 4);
        call_cdecl(*this, gva::EngNodeListFill, self, {arg32(0), load32(arg32(1) + kNextSibling)});
        call_cdecl(*this, gva::EngNodeListFill, self, {arg32(0), load32(arg32(1) + kFirstChild)});
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (list, node, index out) -> 1 with the index stored, or 0 with the output untouched.
GUEST_FUNCTION(EngNodeListFindIndex, 0x1B54D1) {
    const GuestVa list = stack_arg32(0);
    for (int32_t i = 0; i < static_cast<int32_t>(load32(list + kCount)); ++i) {
        if (load32(load32(list + kNodes) + 4 * i) == stack_arg32(1)) {
            store32(stack_arg32(2), static_cast<uint32_t>(i));
            cpu.eax = 1;
            return ret();
        }
    }
    cpu.eax = 0;
    ret();
}

// (list) -> list. The array goes back to the memory table when the count is not 0; the fields
// keep their values.
GUEST_FUNCTION(EngNodeListDestroy, 0x1B5519) {
    frame_enter();
    if (load32(arg32(0) + kCount) != 0) eng_steps::mem_free(*this, load32(arg32(0) + kNodes), gva::EngNodeListDestroy);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
