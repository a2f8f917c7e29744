// The engine's replaceable file table (eleven slots in the global block at +0xC4) with its
// defaults, and the thin wrappers over the driver's entry points in the device record (render
// states, immediate 2D drawing, the near and far screen z). Every slot and entry point is read
// at the moment of its call, so a replacement takes effect on the next call.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"

GUEST_EXTERN(EngFileExists, 0x1AFA02)

namespace guest {
namespace {
constexpr GuestVa kFileOpen = eng::kFileFuncs + 1 * 4, kFileClose = eng::kFileFuncs + 2 * 4;
constexpr GuestVa kExistsMode = 0x3348D0;  // the title's mode string for the existence test

// Device record entry points.
constexpr GuestVa kNearScreenZ = 0x3F3138, kFarScreenZ = 0x3F313C;
constexpr GuestVa kSetRenderState = 0x3F3140, kGetRenderState = 0x3F3144, kLine2D = 0x3F3148,
                  kTriangle2D = 0x3F314C, kPrimitive2D = 0x3F3150, kIndexedPrimitive2D = 0x3F3154;
constexpr uint32_t kErrNoViewUpdate = 0x10;

// Pushes the routine's first n argument words, last first.
void push_args(unsigned n) {
    for (unsigned i = n; i-- > 0;) push32(arg32(i));
}

// A wrapper that pushes its n arguments, calls the entry point read at the call and returns its
// eax.
void forward(Routine& rt, GuestVa entry, unsigned n, GuestVa return_va) {
    frame_enter();
    push_args(n);
    rt.call_indirect(load32(entry), return_va);
    pop_args(4 * n);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// () -> address of the file table.
GUEST_FUNCTION(EngGetFileFuncs, 0x1AF980) {
    cpu.eax = eng::kFileFuncs;
    ret();
}

// () -> 1; writes the eleven defaults, slot 0 first.
GUEST_FUNCTION(EngFileFuncsSetDefaults, 0x1AF98A) {
    const GuestVa defaults[11] = {gva::EngFileExists, gva::CrtFopen,  gva::CrtFclose, gva::CrtFread,
                                  gva::CrtFwrite,     gva::CrtFgets,  gva::CrtFputs,  gva::CrtFeof,
                                  gva::CrtFseek,      gva::CrtFflush, gva::CrtFtell};
    for (unsigned i = 0; i < 11; ++i) store32(eng::kFileFuncs + 4 * i, defaults[i]);
    cpu.eax = 1;
    ret();
}

// (file name) -> 1 when the file opens through slot 1 (and is closed at once through slot 2),
// else 0.
GUEST_FUNCTION(EngFileExists, 0x1AFA02) {
    frame_enter(8);
    const GuestVa handle = cpu.ebp - 8, result = cpu.ebp - 4;
    push32(kExistsMode);
    push32(arg32(0));
    call_indirect(load32(kFileOpen), 0x1AFA17);
    pop_args(8);
    store32(handle, cpu.eax);
    store32(result, load32(handle) != 0 ? 1 : 0);
    if (load32(handle) != 0) {
        push32(load32(handle));
        call_indirect(load32(kFileClose), 0x1AFA39);
        pop_args(4);
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// () -> st(0) = the device's near screen z.
GUEST_FUNCTION(EngGetNearScreenZ, 0x1AFA50) {
    fld_f32(kNearScreenZ);
    ret();
}

// () -> st(0) = the device's far screen z.
GUEST_FUNCTION(EngGetFarScreenZ, 0x1AFA5B) {
    fld_f32(kFarScreenZ);
    ret();
}

// (state, value) -> the driver's answer; 0 with {1, 0x10} recorded while no view update is open.
GUEST_FUNCTION(EngSetRenderState, 0x1AFA66) {
    frame_enter(8);
    if (load32(eng::kCurrentView) != 0) {
        push32(arg32(1));
        push32(arg32(0));
        call_indirect(load32(kSetRenderState), 0x1AFAAD);
    } else {
        const GuestVa err = cpu.ebp - 8;
        store32(err, 1);
        push32(kErrNoViewUpdate);
        call(gva::EngErrorCode, 0x1AFA83);
        pop_args(4);
        store32(err + 4, cpu.eax);
        push32(err);
        call(gva::EngErrorSet, 0x1AFA92);
        pop_args(4);
        cpu.eax = 0;
        cpu.ecx = 0;
    }
    frame_leave();
    ret();
}

// (state, address of the value) -> the driver's answer.
GUEST_FUNCTION(EngGetRenderState, 0x1AFAB4) { forward(*this, kGetRenderState, 2, 0x1AFAC5); }

// (vertices, count, index 1, index 2)
GUEST_FUNCTION(EngDraw2DLine, 0x1AFACA) { forward(*this, kLine2D, 4, 0x1AFAE3); }

// (vertices, count, index 1, index 2, index 3)
GUEST_FUNCTION(EngDraw2DTriangle, 0x1AFAE8) { forward(*this, kTriangle2D, 5, 0x1AFB05); }

// (primitive type, vertices, count)
GUEST_FUNCTION(EngDraw2DPrimitive, 0x1AFB0A) { forward(*this, kPrimitive2D, 3, 0x1AFB1F); }

// (primitive type, vertices, count, indices, index count); the entry point is kept in a local
// before the pushes and the result in a second one.
GUEST_FUNCTION(EngDraw2DIndexedPrimitive, 0x1AFB24) {
    frame_enter(8);
    store32(cpu.ebp - 4, load32(kIndexedPrimitive2D));
    push_args(5);
    call_indirect(load32(cpu.ebp - 4), 0x1AFB49);
    pop_args(20);
    store32(cpu.ebp - 8, cpu.eax);
    cpu.eax = load32(cpu.ebp - 8);
    frame_leave();
    ret();
}
