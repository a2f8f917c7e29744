// The colour-pack node: the lit colours, optionally modulated by the material colour, clamped to
// 0..255 and packed A << 24 | R << 16 | G << 8 | B into the output vertices.
#include <algorithm>

#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/render/instancing_records.h"
#include "title/engine/render/lighting_names.h"
#include "title/engine/render/render_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(FloatToIntTrunc, 0x076E70)  // (float) -> int, truncated

using namespace eng_lighting;

// () -> the colour-pack node's definition.
GUEST_FUNCTION(EngGetColourPackNodeDef, 0x194D0C) {
    cpu.eax = kColourPackNodeDef;
    ret();
}

namespace guest {
namespace {
// The arguments go on the stack last first and are popped here after the call; the opened array's
// address comes back in eax.
GuestVa open_for_write(Routine& rt, GuestVa set, uint32_t slot, GuestVa self) {
    push32(slot);
    push32(set);
    rt.call(gva::EngPipelineArrayOpenForWrite, self);
    pop_args(8);
    return cpu.eax;
}

// By its bits: above 255.0 (and NaNs) 255.0 with a clear sign, 0.0 with a set one.
void clamp_channel(GuestVa c) {
    // For positive floats the bit pattern orders like the value, and a set sign bit makes it
    // larger still, so one unsigned compare finds both cases: 300.0 (0x43960000) becomes 255.0,
    // -0.5 (0xBF000000) becomes 0.0.
    const uint32_t bits = load32(c);
    if (bits > 0x437F0000u) store32(c, (bits & 0x80000000u) ? 0 : 0x437F0000u);
}

// The float is pushed as its raw word, so no conversion touches it on the way.
uint32_t truncated(Routine& rt, GuestVa c, GuestVa self) {
    push32(load32(c));
    rt.call(gva::FloatToIntTrunc, self);
    pop_args(4);
    return cpu.eax;
}
}  // namespace
}  // namespace guest

// (node, &run data) -> 1.
GUEST_FUNCTION(EngColourPackNodeBody, 0x194760) {
    using namespace eng::pipe;
    using namespace eng_instancing;
    constexpr GuestVa self = gva::EngColourPackNodeBody;
    frame_enter(16);
    // The 16 reserved bytes hold four floats, one factor per colour channel.
    const GuestVa factors = cpu.ebp - 16;
    const GuestVa node = arg32(0);
    const GuestVa set = pipeline_steps::take_array_set();
    const GuestVa object =
        set != 0 ? load32(pipeline_steps::open_array_for_read(set, kPackSlotObject) + kArrCursor) : 0;
    if (object != 0 && load32(object + kLoLightsOff) == 0) {
        // The lit array is opened for writing too, because modulation and clamping change its
        // colours in place.
        const GuestVa in = open_for_write(*this, set, kPackSlotLit, self);
        const GuestVa out = open_for_write(*this, set, kPackSlotOut, self);
        const GuestVa steps = pipeline_steps::open_array_for_read(set, kPackSlotSteps);
        GuestVa c = load32(in + kArrCursor), o = load32(out + kArrCursor);
        const uint32_t in_stride = load16(in + kArrStride), out_stride = load16(out + kArrStride);
        // Neither cursor moves past the used count of its array.
        uint32_t left = std::min(load32(in + kArrUsed), load32(out + kArrUsed));
        uint32_t count = load32(object + kLoVertices);
        GuestVa step = 0;
        // The first step byte is the starting vertex and each later one the distance to the next,
        // so the used count equals the vertices to pack: bytes 2, 1, 3 pack vertices 2, 3 and 6.
        if (steps != 0 && load32(steps + kArrUsed) != 0) {
            count = load32(steps + kArrUsed);
            step = load32(steps + kArrData);
            const uint32_t first = load8(step++);
            if (first >= left) count = 0;
            left -= std::min(first, left);
            c += in_stride * first;
            o += out_stride * first;
        }
        // With steps, count is a number of entries, not a vertex range, so the loop checks each
        // advance against left instead.
        if (step == 0 && count > left) count = left;
        const bool modulate =
            (load32(object + kLoFormat) & kFormatModulate) != 0 && load32(object + kLoColour) != 0xFFFFFFFFu;
        if (modulate) {
            for (uint32_t i = 0; i < 4; ++i) {
                fld(static_cast<double>(load8(object + kLoColour + i)));
                fmul(K(kByteToFactor));
                fstp_f32(factors + 4 * i);
            }
        }
        for (uint32_t v = 0; v < count; ++v) {
            const GuestVa colour = c + kLitRed;
            for (uint32_t i = 0; i < 4; ++i) {
                if (modulate) {
                    fld_f32(colour + 4 * i);
                    fmul(loadf32(factors + 4 * i));
                    fstp_f32(colour + 4 * i);
                }
                clamp_channel(colour + 4 * i);
            }
            // Clamping came first, so each value fits its byte and cannot spill into a neighbour:
            // A 255, R 255, G 128, B 0 pack to 0xFFFF8000.
            const uint32_t a = truncated(*this, colour + 12, self), r = truncated(*this, colour + 0, self),
                           g = truncated(*this, colour + 4, self), b = truncated(*this, colour + 8, self);
            store32(o + kOutColour, a << 24 | r << 16 | g << 8 | b);
            // Leaving here keeps the step read below from running past the last entry.
            if (v + 1 == count) break;
            const uint32_t n = step != 0 ? load8(step++) : 1;
            // left counts the current vertex too, so an advance of left or more would land outside
            // an array.
            if (n >= left) break;
            left -= n;
            c += in_stride * n;
            o += out_stride * n;
        }
    }
    // The output is forwarded even when packing was skipped; eax is set afterwards because the
    // call may change it.
    pipeline_steps::forward_to_output(*this, node, 0, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}
