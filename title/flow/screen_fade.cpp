// The full-screen fade: one colour with alpha laid over every frame (and over movies) as a
// screen-sized quad textured with the auxiliary surface. A timed fade moves that colour over a
// number of frames; the colour stays drawn after the fade has ended until a caller changes it.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_calls.h"
#include "title/flow/overlay_neighbours.h"
#include "title/state/replay_names.h"


namespace guest {
namespace {
// FadeState.
constexpr GuestVa kDuration = 0x3B3F30, kCounter = 0x3B3F34, kRunning = 0x3B3F38, kKind = 0x3B3F3C,
                  kCurrent = 0x3B3F40, kTarget = 0x3B3F44, kStart = 0x3B3F48, kReplayMode = 0x3B3F4C,
                  kTrigger = 0x3B3F50;
constexpr GuestVa kFadeQuad = 0x3B3EC0, kFadeQuadIndices = 0x2B78C0, kAuxSurface = 0x339AF0;
constexpr uint32_t kVertexSize = 28, kVertexFormat = 0x144;
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;
constexpr uint32_t kRunningFade = 1, kEndedFade = 3, kEndedKind = 4;

// The byte as an integer on the x87 stack, through a frame local as the title loads it.
void fild_byte(Routine& rt, uint8_t value, GuestVa local) {
    store32(local, value);
    rt.fild32(local);
}

// int(st(0)) through the run-time's conversion (pops st(0)); the low byte is what is kept.
uint8_t to_byte(Routine& rt, GuestVa self) {
    rt.call(gva::CrtFloatToInt, self);
    return static_cast<uint8_t>(cpu.eax);
}
}  // namespace
}  // namespace guest

// (kind)
GUEST_FUNCTION(FadeSetKind, 0x135FA0) {
    store32(kKind, stack_arg32(0));
    ret();
}

// (colour R, G, B, A in memory order): the alpha passes through a float scale and truncation.
GUEST_FUNCTION(FadeSetColor, 0x135FAD) {
    frame_enter(4);
    const GuestVa colour = arg_addr(0);
    store8(kCurrent + 0, load8(colour + 0));
    store8(kCurrent + 1, load8(colour + 1));
    store8(kCurrent + 2, load8(colour + 2));
    fild_byte(*this, load8(colour + 3), cpu.ebp - 4);
    fmul(K(kOne));
    store8(kCurrent + 3, to_byte(*this, gva::FadeSetColor));
    frame_leave();
    ret();
}

// (value): the running word; a fade towards transparent white starts from the colour now drawn.
GUEST_FUNCTION(FadeSetActive, 0x135FF2) {
    store32(kRunning, stack_arg32(0));
    if (load32(kKind) == 3) store32(kStart, load32(kCurrent));
    ret();
}

// (frames)
GUEST_FUNCTION(FadeSetDuration, 0x136041) {
    store32(kDuration, stack_arg32(0));
    ret();
}

// () -> current alpha
GUEST_FUNCTION(FadeGetAlpha, 0x13604E) {
    cpu.eax = load8(kCurrent + 3);
    ret();
}

// (colour R, G, B, A in memory order)
GUEST_FUNCTION(FadeSetTargetColor, 0x13605A) {
    const GuestVa colour = cpu.esp + 4;
    for (uint32_t i = 0; i < 4; ++i) store8(kTarget + i, load8(colour + i));
    ret();
}

// (view): the overlay is drawn while its alpha is not 0, whether or not a fade runs.
GUEST_FUNCTION(DrawScreenFade, 0x136081) {
    frame_enter();
    if (load32(kAuxSurface) != 0 && load8(kCurrent + 3) != 0)
        call_cdecl(*this, gva::DrawFadeQuad, gva::DrawScreenFade, {arg32(0), load32(kAuxSurface), load32(kCurrent)});
    frame_leave();
    ret();
}

// (view, texture surface, colour): the quad is drawn straight through the graphics library and
// then once more through the engine, with the engine's states set around both.
GUEST_FUNCTION(DrawFadeQuad, 0x1360B4) {
    constexpr GuestVa self = gva::DrawFadeQuad;
    frame_enter(8);
    const GuestVa packed = cpu.ebp - 4, saved = cpu.ebp - 8;
    const GuestVa colour = arg_addr(2);
    store32(packed, uint32_t{load8(colour + 3)} << 24 | uint32_t{load8(colour + 0)} << 16 |
                        uint32_t{load8(colour + 1)} << 8 | load8(colour + 2));
    for (uint32_t i = 0; i < 4; ++i) store32(kFadeQuad + kVertexSize * i + 16, load32(packed));
    set_engine_states(*this, {{9, 1}, {14, 0}, {6, 0}, {8, 0}, {1, arg32(1)}, {12, 1}, {10, 5}, {11, 6}}, self);
    call_cdecl(*this, gva::EngGetRenderState, self, {2, saved});
    set_engine_states(*this, {{2, 3}, {20, 1}}, self);
    call_cdecl(*this, gva::DrawFadeQuadDirect, self, {kFadeQuad, 4, kFadeQuadIndices, 6});
    call_cdecl(*this, gva::EngDraw2DIndexedPrimitive, self, {3, kFadeQuad, 4, kFadeQuadIndices, 6});
    set_engine_states(*this, {{2, load32(saved)}, {14, 0}, {6, 1}, {8, 1}, {1, 0}, {12, 0}, {10, 5}, {11, 6}}, self);
    frame_leave();
    ret();
}

// (vertices, vertex count, indices, index count): a textured, pre-transformed quad through the
// graphics library's fixed-function path.
GUEST_FUNCTION(DrawFadeQuadDirect, 0x136266) {
    constexpr GuestVa self = gva::DrawFadeQuadDirect;
    frame_enter();
    constexpr uint32_t stage0[][2] = {{12, 4}, {14, 0}, {15, 2}, {16, 2}, {18, 0}};
    for (const auto& s : stage0) call_cdecl(*this, gva::SetGfxTextureStageState, self, {0, s[0], s[1]});
    call_cdecl(*this, gva::SetGfxRenderState, self, {93, 0});
    push32(kVertexFormat);
    call(gva::GfxSetVertexShader, self);
    push32(0);
    call(gva::GfxSetPixelShader, self);
    push32(kVertexSize);
    push32(arg32(0));
    push32(arg32(2));
    push32(arg32(3));
    push32(5);
    call(gva::GfxDrawIndexedVertices, self);
    frame_leave();
    ret();
}

// (): steps a running fade once per frame; the trigger word restarts the match behaviour's fade.
GUEST_FUNCTION(UpdateScreenFade, 0x136706) {
    constexpr GuestVa self = gva::UpdateScreenFade;
    frame_enter(4);
    const GuestVa mode = cpu.ebp - 4;
    call(gva::StateBGetMode, self);
    store32(mode, cpu.eax);
    if (load32(kTrigger) != 0) {
        call_cdecl(*this, gva::FadeSetTargetColor, self, {0xCDAAAA00});  // R 0, G 170, B 170, A 205
        call_cdecl(*this, gva::FadeSetDuration, self, {45});
        call_cdecl(*this, gva::FadeSetActive, self, {kRunningFade});
    }
    if (load32(kRunning) == kRunningFade) call(gva::StepScreenFade, self);
    store32(kReplayMode, load32(mode));
    frame_leave();
    ret();
}

// (): one frame of the running fade. The fade ends once its counter has reached the duration;
// a fade restarted with a shorter duration than its running count thus ends too, instead of
// counting on for ever with ratios past 1.
GUEST_FUNCTION(StepScreenFade, 0x136780) {
    constexpr GuestVa self = gva::StepScreenFade;
    frame_enter(12);
    const GuestVa ratio = cpu.ebp - 4, local = cpu.ebp - 8, d = cpu.ebp - 12;
    if (load32(kRunning) != kRunningFade) {
        frame_leave();
        ret();
        return;
    }
    if (load_s32(kCounter) >= load_s32(kDuration)) {
        if (load32(kKind) == 3) store32(kCurrent, 0x00FFFFFF);
        call_cdecl(*this, gva::FadeSetActive, self, {kEndedFade});
        call_cdecl(*this, gva::FadeSetKind, self, {kEndedKind});
        store32(kCounter, 0);
        frame_leave();
        ret();
        return;
    }
    // ratio = counter / duration, left on the x87 stack.
    auto load_ratio = [&] {
        fild32(kCounter);
        fild32(kDuration);
        fdivp(1);
    };
    switch (load32(kKind)) {
    case 1:
        load_ratio();
        fild_byte(*this, load8(kTarget + 3), local);
        fmulp(1);
        store8(kCurrent + 3, to_byte(*this, self));
        break;
    case 2: {
        load_ratio();
        const uint8_t t = to_byte(*this, self);
        for (uint32_t c = 0; c < 3; ++c)
            store8(kCurrent + c, static_cast<uint8_t>((255u - t) * (255u - load8(kTarget + c))));
        load_ratio();
        fild_byte(*this, load8(kTarget + 3), local);
        fmulp(1);
        store8(kCurrent + 3, to_byte(*this, self));
        break;
    }
    case 3:
        load_ratio();
        fstp_f32(ratio);
        for (uint32_t c = 0; c < 3; ++c) {
            store32(d, static_cast<uint8_t>(load8(kTarget + c) - load8(kStart + c)));
            fild32(d);
            fmul(loadf32(ratio));
            store8(kCurrent + c, static_cast<uint8_t>(load8(kStart + c) + to_byte(*this, self)));
        }
        fild_byte(*this, load8(kStart + 3), local);
        fmul(loadf32(ratio));
        store8(kCurrent + 3, static_cast<uint8_t>(load8(kStart + 3) - to_byte(*this, self)));
        break;
    default:
        break;
    }
    store32(kCounter, load32(kCounter) + 1);
    frame_leave();
    ret();
}

// (view) -> 1 when the quad was built for the view's frame buffer, 0 without an auxiliary surface.
GUEST_FUNCTION(SetupFadeQuad, 0x1369FD) {
    frame_enter(16);
    const GuestVa rect = cpu.ebp - 16;
    const GuestVa buffer = load32(arg32(0) + 96);
    store32(rect + 0, 0);
    store32(rect + 4, 0);
    store32(rect + 8, load32(buffer + 12));
    store32(rect + 12, load32(buffer + 16));
    cpu.eax = 0;
    if (load32(kAuxSurface) != 0) {
        call_cdecl(*this, gva::BuildFadeQuad, gva::SetupFadeQuad, {arg32(0), rect});
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// (view, rect): the screen rectangle inset by two pixels, textured with the auxiliary surface's
// texels (pre-transformed vertices, so texel units), every vertex white and opaque.
GUEST_FUNCTION(BuildFadeQuad, 0x136A5D) {
    constexpr GuestVa self = gva::BuildFadeQuad;
    frame_enter(24);
    const GuestVa left = cpu.ebp - 4, top = cpu.ebp - 8, right = cpu.ebp - 12, bottom = cpu.ebp - 16,
                  tex_right = cpu.ebp - 20, tex_bottom = cpu.ebp - 24;
    const GuestVa rect = arg32(1), surface = load32(kAuxSurface);
    fld_f32(kZero);
    fadd(2.0);
    fstp_f32(left);
    fld_f32(kZero);
    fadd(2.0);
    fstp_f32(top);
    fild32(rect + 8);
    fsub(2.0);
    fstp_f32(right);
    fild32(rect + 12);
    fsub(2.0);
    fstp_f32(bottom);
    fild32(surface + 12);
    fsub(K(kOne));
    fstp_f32(tex_right);
    fild32(surface + 16);
    fsub(K(kOne));
    fstp_f32(tex_bottom);
    // Corners top-left, bottom-left, bottom-right, top-right; the texture's left and top are
    // the screen's (both K0 + 2).
    const GuestVa xs[4] = {left, left, right, right}, ys[4] = {top, bottom, bottom, top};
    const GuestVa us[4] = {left, left, tex_right, tex_right}, vs[4] = {top, tex_bottom, tex_bottom, top};
    for (uint32_t i = 0; i < 4; ++i) {
        const GuestVa v = kFadeQuad + kVertexSize * i;
        storef32(v + 0, loadf32(xs[i]));
        storef32(v + 4, loadf32(ys[i]));
        call(gva::EngGetNearScreenZ, self);
        fstp_f32(v + 8);
        fld_f32(kOne);
        fdiv(loadf32(arg32(0) + 128));
        fstp_f32(v + 12);
        store32(v + 16, 0xFFFFFFFF);
        storef32(v + 20, loadf32(us[i]));
        storef32(v + 24, loadf32(vs[i]));
    }
    frame_leave();
    ret();
}

// () -> 1 when the auxiliary surface was destroyed, else 0.
GUEST_FUNCTION(ReleaseFadeSurface, 0x136C21) {
    cpu.eax = 0;
    if (load32(kAuxSurface) != 0) {
        call_cdecl(*this, gva::EngSurfaceDestroy, gva::ReleaseFadeSurface, {load32(kAuxSurface)});
        store32(kAuxSurface, 0);
        cpu.eax = 1;
    }
    ret();
}
