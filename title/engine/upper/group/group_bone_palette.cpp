// A group member's bone matrices for one frame, in the form its skeleton asks for: engine
// matrices, or the three shader rows per bone that the group vertex shaders read.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/engine/core/matrix/matrix_product_steps.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/fx/fx_effect_draw_steps.h"
#include "title/engine/upper/group/group_skinned_names.h"

using namespace eng_group_skinned;

// (m, out): the matrix's three columns as rows (right.c, up.c, at.c, position.c) for c = x, y, z;
// the fourth words of the matrix rows are left out.
GUEST_FUNCTION(EngMatrixToShaderRows, 0xFE12440C) {
    const GuestVa m = stack_arg32(0), out = stack_arg32(1);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t r = 0; r < 4; ++r) store32(out + 16 * c + 4 * r, load32(m + 16 * r + 4 * c));
    ret();
}

namespace guest {
namespace {
// The products and the row copies run their steps in place while the table holds the routines.
void multiply(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
    call_cdecl_inline<guest::EngMatrixMultiply, 0, matrix_multiply_steps>(rt, matrixproductsteps::kEngMatrixMultiply,
                                                                         gva::EngGroupBuildBonePalette, {out, a, b});
}
void to_shader_rows(Routine& rt, GuestVa m, GuestVa out) {
    push_args({m, out});
    rt.call_inline<guest::EngMatrixToShaderRows>(gva::EngMatrixToShaderRows, gva::EngGroupBuildBonePalette);
    pop_args(8);
}
}  // namespace
}  // namespace guest

// (bind data, node, skeleton, output) -> output. A node-driven skeleton (flag 0x2) gives each
// bone inverse-bind x bone-node world x inverse(model world) as a 64-byte matrix; a skeleton of
// model-relative matrices (0x4000) gives inverse-bind x bone; any other gives inverse-bind x bone
// x inverse(model world) as shader rows from the output's first 16-byte boundary. Without bind
// data or a skeleton nothing is written, and no more bones are composed than the bind data has
// inverse matrices.
GUEST_FUNCTION(EngGroupBuildBonePalette, 0xFE124410) {
    aligned_frame_enter(16);
    frame_enter(0xD0);
    const GuestVa inverse_root = cpu.ebp - 0x40, product = cpu.ebp - 0x80, composed = cpu.ebp - 0xC0;
    const GuestVa count_slot = cpu.ebp - 0xC4, i_slot = cpu.ebp - 0xC8, dst_slot = cpu.ebp - 0xCC;
    const GuestVa self = gva::EngGroupBuildBonePalette;

    const GuestVa bind = aligned_arg32(0), skeleton = aligned_arg32(2);
    if (bind != 0 && skeleton != 0) {
        const uint32_t bones = load32(skeleton + kSkelCount), inverses = load32(bind + kSkinMatrixCount);
        store32(count_slot, static_cast<int32_t>(bones) < static_cast<int32_t>(inverses) ? bones : inverses);
        const GuestVa inv = load32(bind + kSkinInverseBind);
        const uint32_t flags = load32(skeleton + kSkelFlags);
        const auto more = [&] { return static_cast<int32_t>(load32(i_slot)) < static_cast<int32_t>(load32(count_slot)); };
        if (flags & kSkelNodeDriven) {
            call_cdecl(*this, gva::EngMatrixInvert, self, {inverse_root, call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {aligned_arg32(1)})});
            for (store32(i_slot, 0); more(); store32(i_slot, load32(i_slot) + 1)) {
                const uint32_t i = load32(i_slot);
                const GuestVa bone_node = load32(load32(skeleton + kSkelNodeInfo) + kNodeInfoSize * i + kNodeInfoNode);
                const GuestVa world = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {bone_node});
                guest::multiply(*this, product, inv + kMatrixSize * i, world);
                guest::multiply(*this, aligned_arg32(3) + kMatrixSize * i, product, inverse_root);
            }
        } else if (flags & kSkelModelRelative) {
            for (store32(i_slot, 0); more(); store32(i_slot, load32(i_slot) + 1)) {
                const uint32_t i = load32(i_slot);
                guest::multiply(*this, aligned_arg32(3) + kMatrixSize * i, inv + kMatrixSize * i,
                                load32(skeleton + kSkelMatrices) + kMatrixSize * i);
            }
        } else {
            store32(dst_slot, (aligned_arg32(3) + 15) & ~15u);
            call_cdecl(*this, gva::EngMatrixInvert, self, {inverse_root, call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {aligned_arg32(1)})});
            for (store32(i_slot, 0); more(); store32(i_slot, load32(i_slot) + 1)) {
                const uint32_t i = load32(i_slot);
                guest::multiply(*this, product, inv + kMatrixSize * i, load32(skeleton + kSkelMatrices) + kMatrixSize * i);
                guest::multiply(*this, composed, product, inverse_root);
                guest::to_shader_rows(*this, composed, load32(dst_slot));
                store32(dst_slot, load32(dst_slot) + kShaderRowsSize);
            }
        }
    }
    cpu.eax = aligned_arg32(3);
    aligned_frame_leave();
}
