// Building and releasing the point field: the bounds block's area cut into 8 x 8 cells, each
// filled with 97 x 80 points jittered on a grid and coloured from a top view of the area
// rendered into the overlay surface just before.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/point_field_block.h"

// Routines of the screens beside this family.
GUEST_EXTERN(GetSceneBounds, 0x14F6B0)
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)

namespace guest {
namespace {
using namespace point_field;
constexpr GuestVa kUnit = 0x2311C8;         // C0: the pull-back at the edges, the flat-area limit
constexpr GuestVa kCellShare = 0x2313B8;    // C2: share of the extent per cell
constexpr GuestVa kJitterDiv = 0x2313B4;    // C3
constexpr GuestVa kCentreDiv = 0x2311DC;    // C5
constexpr GuestVa kByteToUnit = 0x2313BC;   // K
constexpr GuestVa kUnitToByte = 0x2313B0;   // C4
constexpr GuestVa kRound = 0x23120C;        // C1
constexpr GuestVa kTextureName = 0x249228;
constexpr GuestVa kProgramDecl = 0x249210, kProgramCode = 0x249150;

// True when the area is too flat in z (P2 - P5 < C0): then y is its depth axis.
bool depth_is_y(Routine& rt, GuestVa p) {
    rt.fld_f32(p + 8);
    rt.fsub(loadf32(p + 20));
    return rt.fcomp(K(kUnit)) == kBelow;
}

// One coordinate: origin + step x n + step x (RandomBelow(100) - 50) / C3, pulled back
// inside [min, max] by C0.
void jittered(Routine& rt, GuestVa dst, GuestVa origin, GuestVa step, GuestVa n, GuestVa draw, GuestVa max, GuestVa min,
              GuestVa self) {
    call_cdecl(rt, gva::RandomBelow, self, {100});
    store32(draw, cpu.eax - 50);
    rt.fild32(n);
    rt.fmul(loadf32(step));
    rt.fadd(loadf32(origin));
    rt.fild32(draw);
    rt.fmul(loadf32(step));
    rt.fdiv(K(kJitterDiv));
    rt.faddp(1);
    rt.fstp_f32(dst);
    rt.fld_f32(dst);
    if (rt.fcomp(loadf32(max)) == kAbove) {
        rt.fld_f32(max);
        rt.fsub(K(kUnit));
        rt.fstp_f32(dst);
    }
    rt.fld_f32(dst);
    if (rt.fcomp(loadf32(min)) == kBelow) {
        rt.fld(K(kUnit));
        rt.fadd(loadf32(min));
        rt.fstp_f32(dst);
    }
}
}  // namespace
}  // namespace guest

using namespace guest::point_field;

// () -> 1 when every missing cell got a vertex buffer, else 0.
GUEST_FUNCTION(PointFieldBuild, 0x06F9D0) {
    constexpr GuestVa self = gva::PointFieldBuild;
    frame_enter(20);
    const GuestVa previous = cpu.ebp - 4, i = cpu.ebp - 8, j = cpu.ebp - 12, data = cpu.ebp - 16, bounds = cpu.ebp - 20;
    call_cdecl(*this, gva::EngTextureRead, self, {kTextureName, 0});
    store32(kTexture, cpu.eax);
    store32(kXSteps, 97);
    store32(kZSteps, 80);
    store32(kHeight, 0x40800000);  // 4.0
    if (load32(cell(0, 0) + kBuffer) == 0)
        for (uint32_t n = 0; n < 64; ++n) store32(kCells + kCellBytes * n + kBuffer, 0);

    call(gva::GetSceneBounds, self);
    store32(bounds, cpu.eax);
    const GuestVa p = load32(bounds);
    call_cdecl(*this, gva::RenderScreenEffectView, self,
               {0, load32(p + 0), load32(depth_is_y(*this, p) ? p + 4 : p + 8)});
    call_cdecl(*this, gva::ScreenEffectGetWord18, self, {0});
    call_cdecl(*this, gva::SetOverlaySurface, self, {cpu.eax});
    store32(previous, cpu.eax);
    call(gva::DrawRandomSpots, self);

    for (store32(i, 0); load32(i) < 8; store32(i, load32(i) + 1)) {
        for (store32(j, 0); load32(j) < 8; store32(j, load32(j) + 1)) {
            const GuestVa c = cell(load32(i), load32(j));
            if (load32(c + kBuffer) != 0) continue;
            for (uint32_t arg : {c + kBuffer, 0u, 0u, 0u, kPointsPerCell * kVertexBytes}) push32(arg);
            call(gva::GfxCreateVertexBuffer, self);
            if (static_cast<int32_t>(cpu.eax) < 0) {
                // The overlay goes back as it was, unlocked, so later painting and sampling
                // meet the surface their callers chose.
                call(gva::UnlockOverlaySurface, self);
                call_cdecl(*this, gva::SetOverlaySurface, self, {load32(previous)});
                cpu.eax = 0;
                frame_leave();
                return ret();
            }
            for (uint32_t arg : {0u, data, 0u, 0u, load32(c + kBuffer)}) push32(arg);
            call(gva::GfxVertexBufferLock, self);
            call_cdecl(*this, gva::PointFieldFillCell, self, {load32(data), load32(i), load32(j)});
        }
    }
    call(gva::UnlockOverlaySurface, self);
    call_cdecl(*this, gva::SetOverlaySurface, self, {load32(previous)});
    if (load32(kProgram) == 0) {
        for (uint32_t arg : {0u, kProgram, kProgramCode, kProgramDecl}) push32(arg);
        call(gva::GfxCreateVertexShader, self);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (vertex address, i, j): the record of cell (i, j) and its 97 x 80 points, x outer.
GUEST_FUNCTION(PointFieldFillCell, 0x06FD0D) {
    constexpr GuestVa self = gva::PointFieldFillCell;
    if (load32(kTexture) == 0) return ret();
    frame_enter(96);
    const GuestVa b = cpu.ebp;
    const GuestVa w = b - 4, x0 = b - 8, dx = b - 12, d = b - 16, z0 = b - 20, dz = b - 24, r = b - 28, c = b - 32,
                  draw = b - 36, point = b - 48, unit = b - 56, bytes = b - 60, share = b - 64, out = b - 68,
                  bounds = b - 72, max = b - 76, min = b - 80, half_w = b - 84, half_d = b - 88, zero = b - 92,
                  vertex = b - 96;
    call(gva::GetSceneBounds, self);
    store32(bounds, cpu.eax);
    const GuestVa p = load32(bounds);
    const GuestVa cell_va = cell(arg32(1), arg32(2));
    // The bounds of the depth axis, copied so both axes read the same way.
    store32(max, load32(depth_is_y(*this, p) ? p + 4 : p + 8));
    store32(min, load32(depth_is_y(*this, p) ? p + 16 : p + 20));

    fld_f32(p + 0);
    fsub(loadf32(p + 12));
    fmul(K(kCellShare));
    fstp_f32(w);
    fild32(cpu.ebp + 12);  // i
    fmul(loadf32(w));
    fadd(loadf32(p + 12));
    fstp_f32(x0);
    fld_f32(w);
    fild32(kXSteps);
    fdivp(1);
    fstp_f32(dx);

    fld_f32(max);
    fsub(loadf32(min));
    fmul(K(kCellShare));
    fstp_f32(d);
    fild32(cpu.ebp + 16);  // j
    fmul(loadf32(d));
    fadd(loadf32(min));
    fstp_f32(z0);
    fld_f32(d);
    fild32(kZSteps);
    fdivp(1);
    fstp_f32(dz);

    store32(zero, 0);
    store32(cell_va + 0x00, load32(x0));
    store32(cell_va + 0x04, load32(zero));
    store32(cell_va + 0x08, load32(z0));
    store32(cell_va + 0x0C, load32(w));
    store32(cell_va + 0x10, load32(zero));
    store32(cell_va + 0x14, load32(d));
    fld_f32(w);
    fdiv(K(kCentreDiv));
    fstp_f32(half_w);
    fld_f32(d);
    fdiv(K(kCentreDiv));
    fstp_f32(half_d);
    fld_f32(x0);
    fadd(loadf32(half_w));
    fstp_f32(cell_va + kCentre + 0);
    store32(cell_va + kCentre + 4, load32(zero));
    fld_f32(z0);
    fadd(loadf32(half_d));
    fstp_f32(cell_va + kCentre + 8);
    fld_f32(half_w);
    fmul(loadf32(half_w));
    fld_f32(half_d);
    fmul(loadf32(half_d));
    faddp(1);
    cpu.esp -= 4;
    fstp_f32(cpu.esp);
    call(gva::SqrtF, self);
    pop_args(4);
    fstp_f32(cell_va + kRadius);

    // The x bounds sit at P0 and P3 of the block.
    const GuestVa x_max = p + 0, x_min = p + 12;
    store32(vertex, arg32(0));
    for (store32(r, 0); static_cast<int32_t>(load32(r)) < static_cast<int32_t>(load32(kXSteps)); store32(r, load32(r) + 1)) {
        for (store32(c, 0); static_cast<int32_t>(load32(c)) < static_cast<int32_t>(load32(kZSteps));
             store32(c, load32(c) + 1)) {
            jittered(*this, point + 0, x0, dx, r, draw, x_max, x_min, self);
            jittered(*this, point + 8, z0, dz, c, draw, max, min, self);
            store32(point + 4, load32(zero));
            call_cdecl(*this, gva::WorldToBoundsUnit, self, {point, unit});
            call_cdecl(*this, gva::OverlaySample, self, {unit, bytes});
            uint32_t colour = 0;
            for (unsigned k = 0; k < 3; ++k) {
                store32(share, load8(bytes + k));
                fild32(share);
                fmul(K(kByteToUnit));
                fstp_f32(share);
                fld_f32(share);
                fmul(K(kUnitToByte));
                fadd(K(kRound));
                call(gva::CrtFloatToInt, self);
                colour |= (cpu.eax & 0xFF) << (8 * (2 - k));  // red (b0) highest: bytes blue, green, red
            }
            store32(out, colour | 0xFF000000);
            const GuestVa v = load32(vertex);
            store32(v + 0, load32(point + 0));
            store32(v + 4, load32(point + 8));
            store32(v + 8, load32(out));
            store32(vertex, v + kVertexBytes);
        }
    }
    frame_leave();
    ret();
}

// () -> the result of the last buffer release, -1 when no cell had one.
GUEST_FUNCTION(PointFieldRelease, 0x06FC63) {
    uint32_t result = 0xFFFFFFFF;
    for (uint32_t n = 0; n < 64; ++n) {
        const GuestVa word = kCells + kCellBytes * n + kBuffer;
        if (load32(word) == 0) continue;
        push32(load32(word));
        call(gva::GfxResourceRelease, gva::PointFieldRelease);
        result = cpu.eax;
        store32(word, 0);
    }
    cpu.eax = result;
    ret();
}
