// The full-screen effect once per frame: its step (the corners drift by their deltas, the alpha
// fades or the corners wobble) until its frame count ends it, the service of the capture
// requests, and the quad drawn pre-transformed with the captured picture; the load-time set-up.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/files/loader_names.h"
#include "title/screens/screen_effect_names.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

// Routines of the flow beside this family.
GUEST_EXTERN(TaskResumeByKey, 0x12BFB0)

using namespace screen_effect;

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8, kFadeScale = 0x2311F4, kWobbleRate = 0x23F074, kWobbleAmplitude = 0x231354;
constexpr GuestVa kNearZOffset = 0x23F078;  // a double
constexpr int32_t kHoldMode = 6;
constexpr uint32_t kAlphaFull = 128;

// The eight wobble terms: the function and the phase of each, in the corners' order.
struct Wobble {
    bool sine;
    GuestVa phase;
};
constexpr Wobble kWobble[8] = {{true, 0x231238},  {false, 0x23F070}, {true, 0x23F06C},  {false, 0x231354},
                               {false, 0x2320E8}, {true, 0x2322F8},  {false, 0x23F068}, {true, 0x232090}};

// Render states and the values the draw sets and leaves.
constexpr uint32_t kPrimitiveTriangles = 3, kQuadVertices = 4, kQuadIndexCount = 6;

// The eight corner coordinates += their deltas.
void drift(Routine& rt, GuestVa r) {
    for (uint32_t j = 0; j < 8; ++j) {
        rt.fld_f32(r + kCorners + 4 * j);
        rt.fadd(loadf32(r + kDeltas + 4 * j));
        rt.fstp_f32(r + kCorners + 4 * j);
    }
}

// alpha = 128 - (counter / duration x K), truncated, as bytes.
void fade(Routine& rt, GuestVa r, GuestVa self) {
    rt.fild32(r + kCounter);
    rt.fdiv(static_cast<double>(load_s32(r + kDuration)));
    rt.fmul(K(kFadeScale));
    rt.call(gva::CrtFloatToInt, self);
    const uint8_t b = static_cast<uint8_t>(cpu.eax);
    store8(r + kAlpha, static_cast<uint8_t>(kAlphaFull - b));
}

// The eight terms F(counter x K + P) x A into `terms`, then added to the corners.
void wobble(Routine& rt, GuestVa r, GuestVa terms, GuestVa self) {
    for (uint32_t j = 0; j < 8; ++j) {
        rt.fild32(r + kCounter);
        rt.fmul(K(kWobbleRate));
        rt.fadd(K(kWobble[j].phase));
        cpu.esp -= 4;
        rt.fstp_f32(cpu.esp);
        rt.call(kWobble[j].sine ? gva::SinFast : gva::CosFast, self);
        pop_args(4);
        rt.fmul(K(kWobbleAmplitude));
        rt.fstp_f32(terms + 4 * j);
    }
    for (uint32_t j = 0; j < 8; ++j) {
        rt.fld_f32(r + kCorners + 4 * j);
        rt.fadd(loadf32(terms + 4 * j));
        rt.fstp_f32(r + kCorners + 4 * j);
    }
}

// The colour word alpha << 24 | red << 16 | green << 8 | blue.
uint32_t colour_word(GuestVa r) {
    return static_cast<uint32_t>(load8(r + kAlpha)) << 24 | static_cast<uint32_t>(load8(r + kColour)) << 16 |
           static_cast<uint32_t>(load8(r + kColour + 1)) << 8 | load8(r + kColour + 2);
}
}  // namespace
}  // namespace guest

// (i) -> 2: the running effect's step; in the frame its counter reaches the duration the record
// is released first (the step still runs, on the released record).
GUEST_FUNCTION(UpdateScreenEffect, 0x15DBAF) {
    constexpr GuestVa self = gva::UpdateScreenEffect;
    frame_enter(32);
    const GuestVa terms = cpu.ebp - 32;
    const GuestVa r = record(arg32(0));
    const uint32_t state = load32(r + kState);
    if (state != 1 && state != 2) {
        cpu.eax = 2;
        frame_leave();
        return ret();
    }
    if (load32(r + kDuration) == load32(r + kCounter)) {
        store32(r + kCounter, 0);
        store32(r + kShown, 0);
        call_cdecl(*this, gva::ReleaseScreenEffectSlot, self, {arg32(0)});
        if (load_s32(r + kMode) == guest::kHoldMode) call_cdecl(*this, gva::ScreenEffectSetContinuous, self, {0});
    }
    const uint32_t k = load32(r + kMode) - 1;
    if (k <= 5) {
        switch (const GuestVa target = jump_table_entry(kUpdateSteps, k)) {
        case kStepDrift:
            guest::drift(*this, r);
            break;
        case kStepFade:
            guest::fade(*this, r, self);
            break;
        case kStepDriftFade:
            guest::drift(*this, r);
            guest::fade(*this, r, self);
            break;
        case kStepWobbleDrift:
            guest::wobble(*this, r, terms, self);
            guest::drift(*this, r);
            break;
        case kStepNone:
            break;
        default:
            jump_indirect(target);
            return;
        }
    }
    store32(r + kCounter, load32(r + kCounter) + 1);
    cpu.eax = 2;
    frame_leave();
    ret();
}

// Once per pass of the main loop: the step of every effect record.
GUEST_FUNCTION(UpdateScreenEffects, 0x15E4D5) {
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    for (store32(i, 0); load_s32(i) < 1; store32(i, load32(i) + 1))
        call_cdecl(*this, gva::UpdateScreenEffect, gva::UpdateScreenEffects, {load32(i)});
    frame_leave();
    ret();
}

// Every rendered frame: a requested (or held) capture rendered and the one-shot request cleared,
// the capture view kept at the camera, and the tasks waiting for a capture woken when none is
// requested.
GUEST_FUNCTION(UpdateScreenCapture, 0x15E503) {
    constexpr GuestVa self = gva::UpdateScreenCapture;
    frame_enter(4);
    const GuestVa n = cpu.ebp - 4;
    if (call_cdecl(*this, gva::ScreenEffectIsCaptureRequested, self) == 1) {
        for (store32(n, 0); load_s32(n) < 1; store32(n, load32(n) + 1)) {
            call_cdecl(*this, gva::ScreenEffectFollowCamera, self, {load32(n)});
            call_cdecl(*this, gva::ScreenEffectRenderCapture, self, {load32(n)});
        }
        call_cdecl(*this, gva::ScreenEffectSetCaptureRequest, self, {0});
    }
    for (store32(n, 0); load_s32(n) < 1; store32(n, load32(n) + 1))
        call_cdecl(*this, gva::ScreenEffectFollowCamera, self, {load32(n)});
    if (call_cdecl(*this, gva::ScreenEffectIsCaptureRequested, self) == 0)
        call_cdecl(*this, gva::TaskResumeByKey, self, {kCaptureTaskKey});
    frame_leave();
    ret();
}

// After the frame's passes: the quad of every shown effect.
GUEST_FUNCTION(DrawScreenEffects, 0x15E58A) {
    constexpr GuestVa self = gva::DrawScreenEffects;
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    for (store32(i, 0); load_s32(i) < 1; store32(i, load32(i) + 1)) {
        if (load32(record(load32(i)) + kShown) != 1) continue;
        call_cdecl(*this, gva::BuildScreenEffectQuad, self, {load32(i)});
        call_cdecl(*this, gva::DrawScreenEffectQuad, self, {load32(i)});
    }
    frame_leave();
    ret();
}

// At load: the capture views, then the record idle with a white half-transparent colour.
GUEST_FUNCTION(InitScreenEffects, 0x15E5DB) {
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    call(gva::ScreenEffectSetupCaptures, gva::InitScreenEffects);
    for (store32(i, 0); load_s32(i) < 1; store32(i, load32(i) + 1)) {
        const GuestVa r = record(load32(i));
        store32(r + kSlot, 0xFFFFFFFF);
        store32(r + kState, 0);
        store32(r + kMode, 0xFFFFFFFF);
        store32(r + kDuration, 0);
        store32(r + kCounter, 0);
        store32(r + kShown, 0);
        store32(r + kCapture, 0xFFFFFFFF);
        store8(r + kColour + 0, 255);
        store8(r + kColour + 1, 255);
        store8(r + kColour + 2, 255);
        store8(r + kAlpha, guest::kAlphaFull);
        for (uint32_t w = 0; w < 4; ++w) store32(r + kParams + 4 * w, 0);
    }
    frame_leave();
    ret();
}

// (i): the four vertices at the corners, at the near screen z, textured corner to corner.
GUEST_FUNCTION(BuildScreenEffectQuad, 0x15E8B3) {
    constexpr GuestVa self = gva::BuildScreenEffectQuad;
    frame_enter(12);
    const GuestVa camera = cpu.ebp - 4, z = cpu.ebp - 8, v = cpu.ebp - 12;
    store32(camera, call_cdecl(*this, gva::GetCurrentCamera, self));
    call(gva::EngGetNearScreenZ, self);
    fadd(KD(guest::kNearZOffset));
    fstp_f32(z);
    const GuestVa r = record(arg32(0));
    if (load_s32(r + kCapture) == -1) {
        frame_leave();
        return ret();
    }
    constexpr float kU[4] = {0, 0, 1, 1}, kV[4] = {0, 1, 1, 0};
    for (store32(v, 0); load_s32(v) < 4; store32(v, load32(v) + 1)) {
        const GuestVa p = r + kVertexBytes * load32(v);
        store32(p + kVertexX, load32(r + kCorners + 8 * load32(v)));
        store32(p + kVertexY, load32(r + kCorners + 8 * load32(v) + 4));
        store32(p + kVertexZ, load32(z));
        fld(K(guest::kOne));
        fdiv(loadf32(load32(camera) + 0x80));
        fstp_f32(p + kVertexRhw);
        storef32(p + kVertexU, kU[load32(v)]);
        storef32(p + kVertexV, kV[load32(v)]);
        store32(p + kVertexColour, guest::colour_word(r));
    }
    frame_leave();
    ret();
}

// (i): the quad drawn with the capture's picture under the effect's render states; the states
// are put back, six of them to fixed values.
GUEST_FUNCTION(DrawScreenEffectQuad, 0x15ECBD) {
    constexpr GuestVa self = gva::DrawScreenEffectQuad;
    frame_enter(24);
    const GuestVa saved14 = cpu.ebp - 4, saved12 = cpu.ebp - 8, saved2 = cpu.ebp - 12, saved20 = cpu.ebp - 16,
                  surface = cpu.ebp - 20, v = cpu.ebp - 24;
    const GuestVa r = record(arg32(0));
    if (load_s32(r + kCapture) == -1) {
        frame_leave();
        return ret();
    }
    store32(surface, load32(call_cdecl(*this, gva::ScreenEffectGetWord18, self, {load32(r + kCapture)})));
    for (store32(v, 0); load_s32(v) < 4; store32(v, load32(v) + 1))
        store32(r + kVertexBytes * load32(v) + kVertexColour, guest::colour_word(r));
    const auto get = [&](uint32_t state, GuestVa out) { call_cdecl(*this, gva::EngGetRenderState, self, {state, out}); };
    const auto set = [&](uint32_t state, uint32_t value) {
        call_cdecl(*this, gva::EngSetRenderState, self, {state, value});
    };
    get(14, saved14);
    get(12, saved12);
    set(14, 0);
    set(12, 1);
    set(6, 0);
    set(8, 0);
    set(1, load32(surface));
    set(9, 1);
    set(9, 2);
    get(2, saved2);
    get(20, saved20);
    set(2, 3);
    set(20, 1);
    if (load32(r + kMode) != 4 && load32(r + kMode) != 5) {
        set(10, 2);
        set(11, 1);
    }
    call_cdecl(*this, gva::EngDraw2DIndexedPrimitive, self,
               {guest::kPrimitiveTriangles, r, guest::kQuadVertices, kQuadIndices, guest::kQuadIndexCount});
    set(14, load32(saved14));
    set(12, load32(saved12));
    set(6, 1);
    set(8, 1);
    set(1, 0);
    set(9, 6);
    set(10, 5);
    set(11, 6);
    set(2, load32(saved2));
    set(20, load32(saved20));
    frame_leave();
    ret();
}

// (i) -> the record's capture slot.
GUEST_FUNCTION(ScreenEffectGetCaptureSlot, 0x15EFFC) {
    frame_enter();
    cpu.eax = load32(record(arg32(0)) + kCapture);
    frame_leave();
    ret();
}
