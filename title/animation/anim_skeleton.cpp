// The skeleton's node matrices from its keys: each key's rotation and position become a local
// matrix, multiplied by the matrix of the node's parent, the parents kept on a stack that the
// nodes' push and pop flags drive; the parent of the first node is the skeleton node's own
// parent chain. The tree of the skeleton's engine node is queued as dirty.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"

using namespace anim;
using guest::anim_frame::leave;

namespace guest {
using namespace anim_model;
namespace {
constexpr uint32_t kPushParent = 0x2, kPopParent = 0x1;
constexpr uint32_t kQueuedBits = eng_node::kStale | eng_node::kQueued;
// The stack of parents: the parent matrix of the skeleton first, then up to 32 pushes.
constexpr uint32_t kStackEntries = 33;

// The identity with its kind cached (identity, orthonormal).
void set_identity(GuestVa m) {
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 3; ++c) store32(m + 16 * r + 4 * c, r == c ? kOneBits : 0);
    store32(m + eng_matrix::kFlags, eng_matrix::kFlagIdentity | eng_matrix::kTypeBits);
}

// The root of the skeleton node's tree at the front of the engine's dirty-node list, unless it
// is queued or stale already.
void queue_tree(GuestVa node) {
    const GuestVa root = load32(node + eng_node::kRoot);
    if (load8(root + eng_node::kFlags) & kQueuedBits) return;
    const GuestVa link = root + eng_node::kDirtyNext, head = eng_node::kDirtyHead;
    store32(link, load32(head));
    store32(link + 4, head);
    store32(load32(head) + 4, link);
    store32(head, link);
    store8(root + eng_node::kFlags, static_cast<uint8_t>(load8(root + eng_node::kFlags) | eng_node::kQueued));
}

// to = a · b, and st(0) = a ± b: the steps of the quaternion conversions, every intermediate
// stored as a float.
void product(Routine& rt, GuestVa to, GuestVa a, GuestVa b) {
    rt.fld_f32(a);
    rt.fmul(loadf32(b));
    rt.fstp_f32(to);
}
void push_sum(Routine& rt, GuestVa a, GuestVa b, bool minus) {
    rt.fld_f32(a);
    if (minus)
        rt.fsub(loadf32(b));
    else
        rt.fadd(loadf32(b));
}
}  // namespace
}  // namespace guest

using guest::product;
using guest::push_sum;

// SkeletonComputeMatricesScaled(skeleton, scales or 0): every node's matrix, node i's the local
// matrix of its key (scaled by scales[i] when given) times its parent's.
//
// The stack of parents keeps to its 33 entries: a push beyond 32 nested is not saved, and a pop
// with nothing pushed gives the skeleton's parent matrix.
GUEST_FUNCTION(SkeletonComputeMatricesScaled, 0x018D77) {
    constexpr GuestVa self = gva::SkeletonComputeMatricesScaled;
    frame_enter(3 * kMatrixBytes + 4 * guest::kStackEntries);
    const GuestVa m = cpu.ebp - 64, t = cpu.ebp - 128, local = cpu.ebp - 192,
                  stack = cpu.ebp - 192 - 4 * guest::kStackEntries;
    const GuestVa skeleton = arg32(0);
    GuestVa key = skeleton + kSkKeys;
    GuestVa p = load32(load32(skeleton + kSkNode) + eng_node::kParent);
    if (p != 0) {
        guest::copy_words(m, p + eng_node::kModelling, 16);
        for (p = load32(p + eng_node::kParent); p != 0; p = load32(p + eng_node::kParent)) {
            guest::copy_words(t, m, 16);
            call_cdecl(*this, gva::EngMatrixMultiply, self, {m, t, p + eng_node::kModelling});
        }
    } else {
        guest::set_identity(m);
    }
    GuestVa parent = m;
    store32(stack, m);
    uint32_t top = 1;
    guest::queue_tree(load32(skeleton + kSkNode));
    for (int32_t i = 0; i < load_s32(skeleton + kSkNodeCount); ++i) {
        const uint32_t flags = load32(load32(skeleton + kSkNodeInfo) + 16 * static_cast<uint32_t>(i) + 8);
        if ((flags & guest::kPushParent) && top < guest::kStackEntries) store32(stack + 4 * top++, parent);
        if (arg32(1) == 0) {
            call_cdecl(*this, gva::QuatToMatrix, self, {key + kKeyRot, local});
            guest::copy_words(local + 48, key + kKeyPos, 3);
        } else {
            call_cdecl(*this, gva::QuatToMatrixScaled, self, {key + kKeyRot, local, key + kKeyPos, arg32(1)});
            store32(arg_addr(1), arg32(1) + 4);
        }
        const GuestVa matrix = load32(skeleton + kSkMatrices) + kMatrixBytes * static_cast<uint32_t>(i);
        call_cdecl(*this, gva::EngMatrixMultiply, self, {matrix, local, parent});
        if (flags & guest::kPopParent)
            parent = top > 1 ? load32(stack + 4 * --top) : m;
        else
            parent = matrix;
        key += load32(skeleton + kSkKeyStride);
    }
    leave();
}

// SkeletonComputeMatrices(skeleton): the same without scales.
GUEST_FUNCTION(SkeletonComputeMatrices, 0x018D64) {
    frame_enter();
    call_cdecl(*this, gva::SkeletonComputeMatricesScaled, gva::SkeletonComputeMatrices, {arg32(0), 0});
    leave();
}

// QuatToMatrix(q, out): the rotation of q as a row-vector matrix of any length of q (divided by
// its squared length), the position row 0, the kind orthonormal.
GUEST_FUNCTION(QuatToMatrix, 0x0190A5) {
    frame_enter(52);
    const GuestVa q = arg32(0);
    const GuestVa x = q, y = q + 4, z = q + 8, w = q + 12;
    const GuestVa n = cpu.ebp - 4, s = cpu.ebp - 8, xs = cpu.ebp - 12, ys = cpu.ebp - 16, zs = cpu.ebp - 20,
                  wx = cpu.ebp - 24, wy = cpu.ebp - 28, wz = cpu.ebp - 32, xx = cpu.ebp - 36, yy = cpu.ebp - 40,
                  zz = cpu.ebp - 44, yz = cpu.ebp - 48, xz = cpu.ebp - 52, xy = cpu.ebp - 56;
    fld_f32(x);
    fmul(loadf32(x));
    fld_f32(y);
    fmul(loadf32(y));
    faddp(1);
    fld_f32(z);
    fmul(loadf32(z));
    faddp(1);
    fld_f32(w);
    fmul(loadf32(w));
    faddp(1);
    fstp_f32(n);
    fld(K(kQuatScale));
    fdiv(loadf32(n));
    fstp_f32(s);
    product(*this, xs, x, s);
    product(*this, ys, y, s);
    product(*this, zs, z, s);
    product(*this, wx, w, xs);
    product(*this, wy, w, ys);
    product(*this, wz, w, zs);
    product(*this, xx, x, xs);
    product(*this, yy, y, ys);
    product(*this, zz, z, zs);
    product(*this, yz, y, zs);
    product(*this, xz, z, xs);
    product(*this, xy, x, ys);
    const GuestVa out = arg32(1);
    auto one_minus = [&](GuestVa to, GuestVa a, GuestVa b) {
        push_sum(*this, a, b, false);
        fsubr(K(kUnit));
        fstp_f32(to);
    };
    auto sum = [&](GuestVa to, GuestVa a, GuestVa b, bool minus) {
        push_sum(*this, a, b, minus);
        fstp_f32(to);
    };
    one_minus(out + 0, yy, zz);
    sum(out + 4, xy, wz, false);
    sum(out + 8, xz, wy, true);
    sum(out + 16, xy, wz, true);
    one_minus(out + 20, xx, zz);
    sum(out + 24, yz, wx, false);
    sum(out + 32, xz, wy, false);
    sum(out + 36, yz, wx, true);
    one_minus(out + 40, xx, yy);
    store32(out + 48, 0);
    store32(out + 52, 0);
    store32(out + 56, 0);
    store32(out + eng_matrix::kFlags, eng_matrix::kFlagOrthogonal);
    leave();
}

// QuatToMatrixScaled(q, out, position, scale): the rotation of the unit quaternion q scaled by
// S = *scale, the position row position · S; the kind orthonormal, and normal too when S is one.
GUEST_FUNCTION(QuatToMatrixScaled, 0x019234) {
    frame_enter(60);
    const GuestVa x = cpu.ebp - 4, y = cpu.ebp - 8, z = cpu.ebp - 12, w = cpu.ebp - 16, sv = cpu.ebp - 20,
                  d = cpu.ebp - 24, xx = cpu.ebp - 28, yy = cpu.ebp - 32, zz = cpu.ebp - 36, yz = cpu.ebp - 40,
                  zx = cpu.ebp - 44, xy = cpu.ebp - 48, wx = cpu.ebp - 52, wy = cpu.ebp - 56, wz = cpu.ebp - 60;
    const GuestVa q = arg32(0), out = arg32(1), position = arg32(2);
    store32(sv, load32(arg32(3)));
    fld_f32(sv);
    fadd(loadf32(sv));
    fstp_f32(d);
    for (uint32_t c = 0; c < 4; ++c) store32(x - 4 * c, load32(q + 4 * c));
    product(*this, xx, x, x);
    product(*this, yy, y, y);
    product(*this, zz, z, z);
    product(*this, yz, y, z);
    product(*this, zx, z, x);
    product(*this, xy, x, y);
    product(*this, wx, w, x);
    product(*this, wy, w, y);
    product(*this, wz, w, z);
    auto diagonal = [&](GuestVa to, GuestVa a, GuestVa b) {
        push_sum(*this, a, b, false);
        fmul(loadf32(d));
        fsubr(loadf32(sv));
        fstp_f32(to);
    };
    auto twice = [&](GuestVa to, GuestVa a, GuestVa b, bool minus) {
        push_sum(*this, a, b, minus);
        fmul(loadf32(d));
        fstp_f32(to);
    };
    diagonal(out + 0, yy, zz);
    twice(out + 4, xy, wz, false);
    twice(out + 8, zx, wy, true);
    twice(out + 16, xy, wz, true);
    diagonal(out + 20, xx, zz);
    twice(out + 24, yz, wx, false);
    twice(out + 32, zx, wy, false);
    twice(out + 36, yz, wx, true);
    diagonal(out + 40, xx, yy);
    for (uint32_t c = 0; c < 3; ++c) {
        fld_f32(position + 4 * c);
        fmul(loadf32(sv));
        fstp_f32(out + 48 + 4 * c);
    }
    fld_f32(arg32(3));
    const bool one = fcomp(K(kUnit)) == kEqual;
    store32(out + eng_matrix::kFlags, one ? eng_matrix::kTypeBits : eng_matrix::kFlagOrthogonal);
    leave();
}
