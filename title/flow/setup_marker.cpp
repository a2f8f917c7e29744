// The set-up marker: when the current set-up marks a point of the world, a row of textured
// sprites is drawn from the screen centre towards the point's projection. The first sprite
// fades with the angle between the view direction and the point, so the marker vanishes when
// the camera turns away. Each call inside a routine pushes the routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_calls.h"
#include "title/flow/overlay_neighbours.h"

// Routines of the screens beside this family.
GUEST_EXTERN(SetupGetWord50, 0x14FA5B)
GUEST_EXTERN(SetupGetEntry, 0x14FB1F)

namespace guest {
namespace {
// MarkerQuad.
constexpr GuestVa kCentreX = 0x3694E0, kCentreY = 0x3694E4, kVertices = 0x3694E8, kInitialised = 0x369558;
constexpr uint32_t kVertexSize = 28;
constexpr GuestVa kKindTable = 0x2B3BE0, kQuadIndices = 0x2B3A18;
constexpr uint32_t kKindRecordSize = 20;
// Title constants: the facing test's bounds, the fade's doubles, the minimum distance from the
// centre, the sprite size factor and the divisor that gives the centre.
constexpr GuestVa kLow = 0x2311D8, kHigh = 0x2311C8, kMinDistance = 0x2311E4, kSizeFactor = 0x231FD8,
                  kCentreDivisor = 0x2311DC, kFadeSlope = 0x232528, kFadeBase = 0x232520;
constexpr uint32_t kMarkerFlag = 0x10000000, kSituationPlay = 3, kMarkerKind = 2, kTextureSlot = 9;
constexpr uint32_t kReciprocalW = 0x3B5A740E;  // 1/300

}  // namespace
}  // namespace guest

// (): draws the marker of the current set-up with the 2D states it needs, and puts them back.
GUEST_FUNCTION(DrawSetupMarker, 0x0F0D50) {
    constexpr GuestVa self = gva::DrawSetupMarker;
    frame_enter(28);
    const GuestVa setup = cpu.ebp - 4, saved12 = cpu.ebp - 8, saved20 = cpu.ebp - 12, entry = cpu.ebp - 16,
                  point = cpu.ebp - 28;
    store32(setup, call_cdecl(*this, gva::GetSetupId, self));
    if ((call_cdecl(*this, gva::GetGameFlags, self) & kMarkerFlag) == 0 ||
        call_cdecl(*this, gva::GetMatchSituation, self) == kSituationPlay || load32(setup) == 0 ||
        call_cdecl(*this, gva::SetupGetWord50, self, {load32(setup)}) == 0) {
        frame_leave();
        ret();
        return;
    }
    call_cdecl(*this, gva::EngGetRenderState, self, {12, saved12});
    set_engine_states(*this, {{6, 0}, {8, 0}, {12, 1}, {10, 5}, {11, 2}, {9, 1}, {2, 3}}, self);
    call_cdecl(*this, gva::EngGetRenderState, self, {20, saved20});
    set_engine_states(*this, {{20, 1}}, self);
    store32(entry, call_cdecl(*this, gva::SetupGetEntry, self, {load32(setup)}));
    if (load32(entry) != 0) {
        store32(point + 0, load32(load32(entry) + 0));
        store32(point + 4, load32(load32(entry) + 8));
        store32(point + 8, load32(load32(entry) + 4));
        call_cdecl(*this, gva::DrawMarkerAtPoint, self, {kMarkerKind, point});
    }
    set_engine_states(
        *this, {{20, load32(saved20)}, {6, 1}, {8, 1}, {12, load32(saved12)}, {10, 5}, {11, 6}, {9, 6}, {2, 1}}, self);
    frame_leave();
    ret();
}

// (kind, world point): the marker for the point when it projects into the view.
GUEST_FUNCTION(DrawMarkerAtPoint, 0x0F0EBD) {
    constexpr GuestVa self = gva::DrawMarkerAtPoint;
    frame_enter(12);
    const GuestVa screen = cpu.ebp - 12;
    const uint32_t camera = call_cdecl(*this, gva::GetCurrentCamera, self);
    call_cdecl(*this, gva::ProjectPointToView, self, {camera, arg32(1), screen});
    if (cpu.eax == 0) call_cdecl(*this, gva::DrawMarkerQuad, self, {arg32(0), screen});
    frame_leave();
    ret();
}

// (kind, screen point): the row of sprites of the kind's table row, laid from the centre along
// the direction to the point, the first sprite faded by the camera's facing.
GUEST_FUNCTION(DrawMarkerQuad, 0x0F0EF1) {
    constexpr GuestVa self = gva::DrawMarkerQuad;
    frame_enter(76);
    const GuestVa px = cpu.ebp - 68, py = cpu.ebp - 72, h = cpu.ebp - 76;
    const GuestVa z = cpu.ebp - 4, look = cpu.ebp - 8, a = cpu.ebp - 12, entry = cpu.ebp - 16, d = cpu.ebp - 28,
                  c = cpu.ebp - 32, fade = cpu.ebp - 36, v = cpu.ebp - 44, len = cpu.ebp - 48, i = cpu.ebp - 52,
                  texture = cpu.ebp - 56, colour = cpu.ebp - 60, local = cpu.ebp - 64;
    call(gva::EngGetFarScreenZ, self);
    fstp_f32(z);
    const uint32_t camera = call_cdecl(*this, gva::GetCurrentCamera, self);
    store32(look, load32(camera + 4) + 48);
    store32(a, call_cdecl(*this, gva::GetCameraPointA, self));
    const uint32_t setup = call_cdecl(*this, gva::GetSetupId, self);
    store32(entry, call_cdecl(*this, gva::SetupGetEntry, self, {setup}));
    for (uint32_t k = 0; k < 3; ++k) {
        fld_f32(load32(entry) + 4 * k);
        fsub(loadf32(load32(a) + 4 * k));
        fstp_f32(d + 4 * k);
    }
    call_cdecl(*this, gva::EngVec3Normalize, self, {d, d});
    fpop();
    fld_f32(load32(look) + 0);
    fmul(loadf32(d + 0));
    fld_f32(load32(look) + 4);
    fmul(loadf32(d + 4));
    faddp(1);
    fld_f32(load32(look) + 8);
    fmul(loadf32(d + 8));
    faddp(1);
    fstp_f32(c);
    fld_f32(c);
    if (fcomp(K(kLow)) & kBelow) {
        storef32(fade, K(kLow));
    } else {
        fld_f32(c);
        if (fcomp(K(kHigh)) & kAbove) storef32(c, 1.0f);
        cpu.esp -= 8;
        fld_f32(c);
        fstp_f64(cpu.esp);
        call(gva::CrtAcos, self);
        pop_args(8);
        fmul(KD(kFadeSlope));
        fsubr(KD(kFadeBase));
        fstp_f32(fade);
        fld_f32(fade);
        if (fcomp(K(kLow)) & kBelow) storef32(fade, K(kLow));
    }
    fld_f32(fade);
    if (fcomp(K(kLow)) & kEqual) {
        frame_leave();
        ret();
        return;
    }
    if (load32(kInitialised) == 0) store32(kInitialised, call_cdecl(*this, gva::InitMarkerQuad, self));

    const GuestVa screen = arg32(1);
    fld_f32(screen + 0);
    fsub(K(kCentreX));
    fstp_f32(v + 0);
    fld_f32(screen + 4);
    fsub(K(kCentreY));
    fstp_f32(v + 4);
    call_cdecl(*this, gva::EngVec2Length, self, {v});
    fstp_f32(len);
    fld_f32(len);
    if (fcomp(K(kMinDistance)) & (kBelow | kEqual)) {
        storef32(v + 0, K(kLow));
        storef32(v + 4, K(kLow));
    } else {
        call_cdecl(*this, gva::EngVec2Normalize, self, {v, v});
        fpop();
    }

    const GuestVa row = kKindTable + kKindRecordSize * arg32(0);
    for (store32(i, 0); load32(i) < load32(row + 0); store32(i, load32(i) + 1)) {
        const uint32_t n = load32(i);
        call_cdecl(*this, gva::SlotObjectFindChild, self, {kTextureSlot, load32(load32(row + 12) + 4 * n)});
        store32(texture, cpu.eax);
        if (load32(texture) == 0) break;
        store32(colour, load32(load32(row + 16) + 4 * n));
        call_cdecl(*this, gva::EngSetRenderState, self, {1, load32(load32(texture))});
        if (n == 0) {
            call_cdecl(*this, gva::EngSetRenderState, self, {6, 0});
            store32(local, load8(colour + 3));
            fild32(local);
            fmul(loadf32(fade));
            call(gva::CrtFloatToInt, self);
            store8(colour + 3, static_cast<uint8_t>(cpu.eax));
        } else {
            call_cdecl(*this, gva::EngSetRenderState, self, {6, 1});
        }
        const GuestVa factor = load32(row + 4) + 4 * n;
        fld_f32(factor);
        fmul(loadf32(len));
        fmul(loadf32(v + 0));
        fadd(K(kCentreX));
        fstp_f32(px);
        fld_f32(factor);
        fmul(loadf32(len));
        fmul(loadf32(v + 4));
        fadd(K(kCentreY));
        fstp_f32(py);
        fld_f32(load32(row + 8) + 4 * n);
        fmul(K(kSizeFactor));
        fstp_f32(h);
        const uint32_t packed = uint32_t{load8(colour + 3)} << 24 | uint32_t{load8(colour + 0)} << 16 |
                                uint32_t{load8(colour + 1)} << 8 | load8(colour + 2);
        // Corners (-h, -h), (+h, -h), (+h, +h), (-h, +h) around the sprite's position.
        constexpr bool right[4] = {false, true, true, false}, down[4] = {false, false, true, true};
        for (uint32_t k = 0; k < 4; ++k) {
            const GuestVa vertex = kVertices + kVertexSize * k;
            fld_f32(px);
            if (right[k]) fadd(loadf32(h)); else fsub(loadf32(h));
            fstp_f32(vertex + 0);
            fld_f32(py);
            if (down[k]) fadd(loadf32(h)); else fsub(loadf32(h));
            fstp_f32(vertex + 4);
            store32(vertex + 8, load32(z));
            store32(vertex + 16, packed);
        }
        call_cdecl(*this, gva::EngDraw2DIndexedPrimitive, self, {3, kVertices, 4, kQuadIndices, 6});
    }
    frame_leave();
    ret();
}

// () -> 1: the screen centre from the frame buffer's size, the texture corners and 1/w.
GUEST_FUNCTION(InitMarkerQuad, 0x0F130E) {
    constexpr GuestVa self = gva::InitMarkerQuad;
    frame_enter(4);
    const GuestVa local = cpu.ebp - 4;
    store32(local, call_cdecl(*this, gva::GetCameraBufferWidth, self));
    fild32(local);
    fdiv(K(kCentreDivisor));
    fstp_f32(kCentreX);
    store32(local, call_cdecl(*this, gva::GetCameraBufferHeight, self));
    fild32(local);
    fdiv(K(kCentreDivisor));
    fstp_f32(kCentreY);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa vertex = kVertices + kVertexSize * k;
        storef32(vertex + 20, uv[k][0]);
        storef32(vertex + 24, uv[k][1]);
        store32(vertex + 12, kReciprocalW);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
