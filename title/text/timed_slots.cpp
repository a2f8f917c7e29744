// The 14 timed overlay slots and the per-frame routine of the screens and overlays, which first
// draws the queued text and then counts the running slots down, drawing the pictures of slots
// 0..8. Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/files/loader_names.h"
#include "title/text/text_font.h"
#include "title/text/text_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(Draw2DIndexed, 0x0CA7F0)
GUEST_EXTERN(DrawScreenQuad, 0x0C9D67)

namespace guest {
namespace {
using namespace textfont;

constexpr GuestVa kTimers = 0x367558;          // f32[14]; running while above the threshold
constexpr GuestVa kSlotItems = 0x287FE0;       // ScreenItem[9], the pictures of slots 0..8
constexpr GuestVa kSlotStyles = 0x2874E0;
constexpr GuestVa kScreenFlags = 0x34B50C;     // bit 1 enables the slot update
constexpr GuestVa kSlotNineWord = 0x34E070;    // cleared when slot 9 runs out
constexpr GuestVa kRunningAbove = 0x2311D8;   // f32 threshold
constexpr GuestVa kTimerStep = 0x23224C;
constexpr uint32_t kSlotCount = 14, kPictureSlots = 9, kSlotNine = 9, kScreenItemBytes = 28;
constexpr uint32_t kSlotsEnabled = 2;
constexpr uint32_t kTimerOffBits = 0xBF800000;  // -1.0f
constexpr uint32_t kEffectIds[2] = {92, 91};

// Engine render states of the font texture and its texture mode word (created as 1).
constexpr uint32_t kStateTexture = 1, kStateTextureMode = 9, kFontTextureMode = 2;
constexpr uint32_t kTextureSurface = 0, kTextureModeWord = 84;
constexpr uint32_t kTriangleStrip = 4;

GuestVa timer(uint32_t i) { return kTimers + 4 * i; }

void set_render_state(Routine& rt, uint32_t state, uint32_t value) {
    textsteps::set_render_state(rt, state, value, gva::UpdateTimedSlots);
}

// Draws every queued text quad with the font texture, when there is one, and empties the queue.
void flush_text(Routine& rt, GuestVa indices) {
    const GuestVa texture = load32(kFontTexture);
    if (texture != 0) {
        set_render_state(rt, kStateTextureMode, kFontTextureMode);
        store32(texture + kTextureModeWord, kFontTextureMode);
        set_render_state(rt, kStateTexture, load32(texture + kTextureSurface));
        for (uint16_t k = 0; k < 4; ++k) store16(indices + 2 * k, k);
        for (uint32_t i = 0; i < load32(kTextQuadCount); ++i) {
            push32(4);
            push32(indices);
            push32(4);
            push32(kTextQuads + kQuadBytes * i);
            push32(kTriangleStrip);
            rt.call(gva::Draw2DIndexed, gva::UpdateTimedSlots);
            pop_args(20);
        }
    }
    rt.call(gva::TextFrameReset, gva::UpdateTimedSlots);
}
}  // namespace
}  // namespace guest

// (): switches every slot off and stops the effects 92 and 91 when they run.
GUEST_FUNCTION(ResetTimedSlots, 0x0E447A) {
    for (uint32_t i = 0; i < kSlotCount; ++i) store32(timer(i), kTimerOffBits);
    store32(kSlotNineWord, 0);
    for (uint32_t id : kEffectIds) {
        push32(id);
        call(gva::IsValidEffectId, gva::ResetTimedSlots);
        pop_args(4);
        if (cpu.eax != 0) {
            push32(cpu.eax);
            call(gva::StopEffect, gva::ResetTimedSlots);
            pop_args(4);
        }
    }
    ret();
}

// (): draws the queued text, then, while the screen code enables it, counts each running slot
// down and draws the pictures of slots 0..8, also in the update in which they run out.
GUEST_FUNCTION(UpdateTimedSlots, 0x0E44F4) {
    frame_enter(8);
    flush_text(*this, cpu.ebp - 8);
    if (load32(kScreenFlags) & kSlotsEnabled) {
        for (uint32_t i = 0; i < kSlotCount; ++i) {
            fld_f32(timer(i));
            if (!(fcomp(K(kRunningAbove)) & kAbove)) continue;
            fld_f32(timer(i));
            fsub(K(kTimerStep));
            fstp_f32(timer(i));
            if (i < kPictureSlots) {
                push32(kSlotStyles);
                push32(kSlotItems + kScreenItemBytes * i);
                call(gva::DrawScreenQuad, gva::UpdateTimedSlots);
                pop_args(8);
            } else if (i == kSlotNine) {
                fld_f32(timer(i));
                if (!(fcomp(K(kRunningAbove)) & kAbove)) store32(kSlotNineWord, 0);
            }
        }
    }
    frame_leave();
    ret();
}
