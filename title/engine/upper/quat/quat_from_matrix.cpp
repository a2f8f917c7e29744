// The rotation part of a matrix as a quaternion: the trace picks the scalar branch, otherwise
// the largest diagonal element picks the component that is computed from a square root.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/upper/quat/quat_consts.h"

GUEST_EXTERN(EngQuatFromMatrixW, 0x17A439)
GUEST_EXTERN(EngQuatFromMatrixX, 0x17A4F1)
GUEST_EXTERN(EngQuatFromMatrixY, 0x17A5B7)
GUEST_EXTERN(EngQuatFromMatrixZ, 0x17A67D)
GUEST_EXTERN(EngQuatFromMatrixWBody, 0x17A443)
GUEST_EXTERN(EngQuatFromMatrixXBody, 0x17A4FB)
GUEST_EXTERN(EngQuatFromMatrixYBody, 0x17A5C1)
GUEST_EXTERN(EngQuatFromMatrixZBody, 0x17A687)

namespace guest {
namespace {
using namespace engquat;

// Element m_rc of the matrix row layout.
constexpr uint32_t m(unsigned r, unsigned c) { return 16 * r + 4 * c; }

struct Pair {
    uint32_t a, b;  // element offsets
    bool add;       // a + b, else a - b
    uint32_t out;   // component written
};

// The body's frame: radicand, root and scale as float locals. The radicand is in st(0) on
// entry; the dominant component is Khalf s, the three others (a +/- b) f with f = Khalf / s,
// each sum or difference stored before its product.
void finish_branch(Routine& rt, uint32_t dominant, const Pair (&pairs)[3]) {
    const GuestVa r = cpu.ebp - 4, s = cpu.ebp - 8, f = cpu.ebp - 12, t = cpu.ebp - 16;
    rt.fadd(K(kUnit));
    rt.fstp_f32(r);
    storef32(s, sqrt_single(r));
    rt.fld_f32(s);
    rt.fmul(K(kHalf));
    rt.fstp_f32(aligned_arg32(0) + dominant);
    rt.fld(K(kHalf));
    rt.fdiv(loadf32(s));
    rt.fstp_f32(f);
    for (const Pair& p : pairs) {
        const GuestVa mat = aligned_arg32(1);
        rt.fld_f32(mat + p.a);
        if (p.add)
            rt.fadd(loadf32(mat + p.b));
        else
            rt.fsub(loadf32(mat + p.b));
        rt.fstp_f32(t);
        rt.fld_f32(t);
        rt.fmul(loadf32(f));
        rt.fstp_f32(aligned_arg32(0) + p.out);
    }
    cpu.eax = aligned_arg32(0);
}

// (m_a - (m_b + m_c)) left in st(0): the radicand of a diagonal branch before Kunit.
void diagonal_excess(Routine& rt, uint32_t a, uint32_t b, uint32_t c) {
    const GuestVa mat = aligned_arg32(1);
    rt.fld_f32(mat + b);
    rt.fadd(loadf32(mat + c));
    rt.fld_f32(mat + a);
    rt.fsubrp(1);
}
}  // namespace
}  // namespace guest

// (out, m) -> 1, or 0 when either is null.
GUEST_FUNCTION(EngQuatFromMatrix, 0x17A350) {
    frame_enter(8);
    const GuestVa branch = cpu.ebp - 4, trace = cpu.ebp - 8;
    if (arg32(0) == 0 || arg32(1) == 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    const GuestVa mat = arg32(1);
    fld_f32(mat + guest::m(0, 0));
    fadd(loadf32(mat + guest::m(1, 1)));
    fadd(loadf32(mat + guest::m(2, 2)));
    fstp_f32(trace);
    fld_f32(trace);
    if (fcomp(K(guest::engquat::kZero)) == kAbove) {
        push32(load32(trace));
        push32(arg32(1));
        push32(arg32(0));
        call(gva::EngQuatFromMatrixW, 0x17A350);
        pop_args(12);
    } else {
        // A comparison with a NaN is not "greater": ties and NaNs go to the later axis.
        fld_f32(mat + guest::m(0, 0));
        if (fcomp(loadf32(mat + guest::m(1, 1))) == kAbove) {
            fld_f32(mat + guest::m(0, 0));
            store32(branch, fcomp(loadf32(mat + guest::m(2, 2))) == kAbove ? gva::EngQuatFromMatrixX
                                                                          : gva::EngQuatFromMatrixZ);
        } else {
            fld_f32(mat + guest::m(1, 1));
            store32(branch, fcomp(loadf32(mat + guest::m(2, 2))) == kAbove ? gva::EngQuatFromMatrixY
                                                                          : gva::EngQuatFromMatrixZ);
        }
        push32(arg32(1));
        push32(arg32(0));
        call_indirect(load32(branch), 0x17A350);
        pop_args(8);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (out, m, trace) -> out
GUEST_FUNCTION(EngQuatFromMatrixW, 0x17A439) {
    aligned_frame_enter();
    jump(gva::EngQuatFromMatrixWBody);
}
GUEST_FUNCTION(EngQuatFromMatrixWBody, 0x17A443) {
    using guest::m;
    frame_enter(16);
    fld(aligned_argf32(2));
    guest::finish_branch(*this, 12,
                         {{m(1, 2), m(2, 1), false, 0}, {m(2, 0), m(0, 2), false, 4}, {m(0, 1), m(1, 0), false, 8}});
    aligned_frame_leave();
}

// (out, m) -> out
GUEST_FUNCTION(EngQuatFromMatrixX, 0x17A4F1) {
    aligned_frame_enter();
    jump(gva::EngQuatFromMatrixXBody);
}
GUEST_FUNCTION(EngQuatFromMatrixXBody, 0x17A4FB) {
    using guest::m;
    frame_enter(16);
    guest::diagonal_excess(*this, m(0, 0), m(1, 1), m(2, 2));
    guest::finish_branch(*this, 0,
                         {{m(1, 2), m(2, 1), false, 12}, {m(0, 1), m(1, 0), true, 4}, {m(0, 2), m(2, 0), true, 8}});
    aligned_frame_leave();
}

// (out, m) -> out
GUEST_FUNCTION(EngQuatFromMatrixY, 0x17A5B7) {
    aligned_frame_enter();
    jump(gva::EngQuatFromMatrixYBody);
}
GUEST_FUNCTION(EngQuatFromMatrixYBody, 0x17A5C1) {
    using guest::m;
    frame_enter(16);
    guest::diagonal_excess(*this, m(1, 1), m(2, 2), m(0, 0));
    guest::finish_branch(*this, 4,
                         {{m(2, 0), m(0, 2), false, 12}, {m(1, 2), m(2, 1), true, 8}, {m(1, 0), m(0, 1), true, 0}});
    aligned_frame_leave();
}

// (out, m) -> out
GUEST_FUNCTION(EngQuatFromMatrixZ, 0x17A67D) {
    aligned_frame_enter();
    jump(gva::EngQuatFromMatrixZBody);
}
GUEST_FUNCTION(EngQuatFromMatrixZBody, 0x17A687) {
    using guest::m;
    frame_enter(16);
    guest::diagonal_excess(*this, m(2, 2), m(0, 0), m(1, 1));
    guest::finish_branch(*this, 8,
                         {{m(0, 1), m(1, 0), false, 12}, {m(2, 0), m(0, 2), true, 0}, {m(2, 1), m(1, 2), true, 4}});
    aligned_frame_leave();
}
