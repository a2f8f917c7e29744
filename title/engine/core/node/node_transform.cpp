// The six ways the title moves a node: each changes the modelling matrix in place through the
// matrix module and then marks the node dirty (also when the matrix routine refused its mode),
// so the world matrices from the node down are recomputed at the next update.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"

GUEST_EXTERN(EngMatrixScale, 0x1A5587)
GUEST_EXTERN(EngMatrixTransform, 0x1A5A4D)
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)

namespace guest {
namespace {
using namespace eng_node_steps;

// (node, a, b[, c]) -> node: routine(node + 16, a, b[, c]), then the node marked dirty.
void transform_and_mark(Routine& rt, GuestVa routine, unsigned extra_args, GuestVa self) {
    frame_enter();
    for (unsigned i = extra_args; i >= 1; --i) push32(arg32(i));
    push32(arg32(0) + kModelling);
    rt.call(routine, self);
    pop_args(4 + 4 * extra_args);
    call_cdecl(rt, gva::EngNodeMarkDirty, self, {arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (node, vector, mode) -> node
GUEST_FUNCTION(EngNodeTranslate, 0x1AF092) {
    transform_and_mark(*this, gva::EngMatrixTranslate, 2, gva::EngNodeTranslate);
}

// (node, vector, mode) -> node
GUEST_FUNCTION(EngNodeScale, 0x1AF0BD) { transform_and_mark(*this, gva::EngMatrixScale, 2, gva::EngNodeScale); }

// (node, matrix, mode) -> node
GUEST_FUNCTION(EngNodeTransform, 0x1AF0E8) {
    transform_and_mark(*this, gva::EngMatrixTransform, 2, gva::EngNodeTransform);
}

// (node, axis, angle as float bits, mode) -> node
GUEST_FUNCTION(EngNodeRotate, 0x1AF113) { transform_and_mark(*this, gva::EngMatrixRotate, 3, gva::EngNodeRotate); }

// (node) -> node. The modelling matrix becomes the identity; its flags word keeps the bits other
// than the identity and type bits.
GUEST_FUNCTION(EngNodeSetIdentity, 0x1AF142) {
    frame_enter();
    const GuestVa m = arg32(0) + kModelling;
    eng_matrix_steps::set_identity_cells(m);
    eng_matrix_steps::or_flags(m, eng_matrix::kKindBits);
    call_cdecl(*this, gva::EngNodeMarkDirty, gva::EngNodeSetIdentity, {arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (node) -> node; the modelling matrix is both output and input.
GUEST_FUNCTION(EngNodeOrthoNormalize, 0x1AF1EA) {
    constexpr GuestVa self = gva::EngNodeOrthoNormalize;
    frame_enter();
    call_cdecl(*this, gva::EngMatrixOrthoNormalize, self, {arg32(0) + kModelling, arg32(0) + kModelling});
    call_cdecl(*this, gva::EngNodeMarkDirty, self, {arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
