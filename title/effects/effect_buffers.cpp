// The vertex work buffers of the drawing pass: one block a group of n vertex slots a particle,
// the first slot of each particle's run seeded with its position. Groups of type 6 (rain, snow)
// first have their particles wrapped into a box centred ahead of the camera, and keep the
// wrapped positions.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/view/eng_view.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)  // (tag, size, tag2) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)   // (block)

using namespace effects;

namespace guest {
namespace {
// The block of the group's runs, or 0 (refused, or a group with no first particle: the block is
// freed again). The last three words are the allocator's unused arguments.
GuestVa allocate_runs(Routine& rt, GuestVa group, uint32_t n, GuestVa file, GuestVa where, uint32_t line, GuestVa self) {
    const uint32_t size = load32(group + kGroupChildren) * kVertexBytes * n;
    const GuestVa buffer = call_cdecl(rt, gva::TitleAlloc, self, {0, size, 4, file, where, line});
    if (buffer == 0) return 0;
    if (load32(group + kGroupFirst) == 0) {
        call_cdecl(rt, gva::TitleFree, self, {buffer});
        return 0;
    }
    return buffer;
}

// The particle's position into the first slot of its run.
inline void seed_run(GuestVa child, GuestVa run) {
    for (uint32_t c = 0; c < 12; c += 4) store32(run + c, load32(child + kChildPos + c));
}

// out.c = point.c + d x ceil(((centre.c - h) - point.c) / d), d = h + h, the ceil taken by the
// run-time on the double value: point.c moved by whole box widths into [centre.c - h, centre.c + h).
void wrap_coordinate(Routine& rt, uint32_t c, GuestVa d, GuestVa self) {
    rt.fld_f32(arg_addr(3));
    rt.fadd(argf32(3));
    rt.fstp_f32(d);
    rt.fld_f32(arg32(2) + c);
    rt.fsub(argf32(3));
    rt.fsub(loadf32(arg32(1) + c));
    rt.fdiv(loadf32(d));
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call(gva::CrtCeil, self);
    pop_args(8);
    rt.fmul(loadf32(d));
    rt.fadd(loadf32(arg32(1) + c));
    rt.fstp_f32(arg32(0) + c);
}
}  // namespace
}  // namespace guest

// FillEffectPositions(group, n) -> the seeded buffer, or 0.
GUEST_FUNCTION(FillEffectPositions, 0x07587E) {
    constexpr GuestVa self = gva::FillEffectPositions;
    frame_enter();
    const GuestVa group = arg32(0);
    const GuestVa buffer = guest::allocate_runs(*this, group, arg32(1), 0x264114, 0x2640EC, 758, self);
    if (buffer != 0) {
        GuestVa run = buffer;
        for (GuestVa child = load32(group + kGroupFirst); child != 0; child = load32(child + kChildNext)) {
            guest::seed_run(child, run);
            run += kVertexBytes * arg32(1);
        }
    }
    cpu.eax = buffer;
    frame_leave();
    ret();
}

// FillWrappedEffectPositions(group, n) -> the seeded buffer, or 0: the box centre lies group +0
// ahead of the camera along its viewing direction, the half-size is group +4; with flag 0x1 only
// x and z are wrapped. The particles keep their wrapped positions.
GUEST_FUNCTION(FillWrappedEffectPositions, 0x07591F) {
    constexpr GuestVa self = gva::FillWrappedEffectPositions;
    frame_enter(12);
    const GuestVa centre = cpu.ebp - 12;
    const GuestVa group = arg32(0);
    const GuestVa frame = load32(load32(eng::kCurrentView) + eng_view::kNode);
    call_cdecl(*this, gva::TransformScaleVec3, self, {centre, frame + kFrameAt, load32(group + kGroupPos)});
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(centre + c);
        fadd(loadf32(frame + kFramePos + c));
        fstp_f32(centre + c);
    }
    const GuestVa buffer = guest::allocate_runs(*this, group, arg32(1), 0x26414C, 0x264124, 812, self);
    if (buffer != 0) {
        const GuestVa wrap = (load16(group + kGroupFlags) & kFlagWrapXZ) != 0 ? gva::WrapPointInBoxXZ : gva::WrapPointInBox;
        GuestVa run = buffer;
        for (GuestVa child = load32(group + kGroupFirst); child != 0; child = load32(child + kChildNext)) {
            call_cdecl(*this, wrap, self, {child, child, centre, load32(group + 4)});
            guest::seed_run(child, run);
            run += kVertexBytes * arg32(1);
        }
    }
    cpu.eax = buffer;
    frame_leave();
    ret();
}

// WrapPointInBox(out, point, centre, h): x, y and z.
GUEST_FUNCTION(WrapPointInBox, 0x076D40) {
    frame_enter(4);
    for (uint32_t c = 0; c < 12; c += 4) guest::wrap_coordinate(*this, c, cpu.ebp - 4, gva::WrapPointInBox);
    frame_leave();
    ret();
}

// WrapPointInBoxXZ(out, point, centre, h): x and z; out's y is not written.
GUEST_FUNCTION(WrapPointInBoxXZ, 0x076DF0) {
    frame_enter(4);
    for (uint32_t c : {0u, 8u}) guest::wrap_coordinate(*this, c, cpu.ebp - 4, gva::WrapPointInBoxXZ);
    frame_leave();
    ret();
}
