#pragma once
// What every light routine of the lighting node shares: the walk over the lit vertices (every
// one, or those a step list names), the light factor, and the accumulation of a contribution
// into a vertex colour.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/render/lighting_names.h"
#include "title/engine/world/world_names.h"

namespace guest::light_steps {
using namespace eng_lighting;

// The walk's place: the current object-space vertex and lit vertex, and the elements left in
// each array from there on. A walk never moves past the used count of an array it walks.
struct VertexWalk {
    GuestVa vtx = 0, outp = 0;
    uint32_t stride = 0;
    uint32_t vtx_left = 0, out_left = 0;
    GuestVa steps = 0;  // the next step byte, 0 without a step list
    uint32_t count = 0;
    bool reads_vertices = false;

    // Moves `n` elements on; false when that leaves an array walked.
    bool advance(uint32_t n) {
        if (n >= out_left || (reads_vertices && n >= vtx_left)) return false;
        out_left -= n;
        outp += kLitSize * n;
        if (reads_vertices) {
            vtx_left -= n;
            vtx += stride * n;
        }
        return true;
    }

    // Calls light(vtx, outp) for every visited vertex, in order.
    template <class Light>
    void each(Light&& light) {
        for (uint32_t i = 0; i < count; ++i) {
            light(vtx, outp);
            if (i + 1 == count || !advance(steps != 0 ? load8(steps++) : 1)) return;
        }
    }
};

// Steps 1 to 5 of every routine: slot 1 rewound (when the routine reads vertices), slot 2 opened
// for writing (the node passed as a third word, which the opener does not read), slot 4 rewound,
// the first vertex and the count chosen.
inline VertexWalk open_walk(Routine& rt, GuestVa node, GuestVa set, bool reads_vertices, GuestVa self) {
    using namespace eng::pipe;
    VertexWalk w;
    w.reads_vertices = reads_vertices;
    if (reads_vertices) {
        const GuestVa v = pipeline_steps::open_array_for_read(set, kSlotVertices);
        w.vtx = load32(v + kArrCursor);
        w.stride = load16(v + kArrStride);
        w.vtx_left = load32(v + kArrUsed);
    }
    push32(node);
    push32(kSlotLit);
    push32(set);
    rt.call(gva::EngPipelineArrayOpenForWrite, self);
    pop_args(12);
    const GuestVa out = cpu.eax;
    w.outp = load32(out + kArrCursor);
    w.out_left = load32(out + kArrUsed);
    w.count = w.out_left;
    const GuestVa steps = pipeline_steps::open_array_for_read(set, kSlotSteps);
    if (steps != 0 && (load16(steps + kArrFlags) & kArrHasData) != 0) {
        w.count = load32(steps + kArrUsed);
        w.steps = load32(steps + kArrCursor);
        if (w.count != 0) {
            const uint32_t first = load8(w.steps++);
            // The first visited vertex lies inside both arrays, or nothing is visited.
            if (first >= w.out_left || (reads_vertices && first >= w.vtx_left)) {
                w.count = 0;
            } else {
                w.out_left -= first;
                w.outp += kLitSize * first;
                if (reads_vertices) {
                    w.vtx_left -= first;
                    w.vtx += w.stride * first;
                }
            }
        }
    } else if (w.count > w.vtx_left && reads_vertices) {
        w.count = w.vtx_left;
    }
    return w;
}

inline bool is_grey(GuestVa light) { return (load8(light + eng_world::kLightGrey) & 1) != 0; }

// k: coefficient * lighting scale for a coloured light, coefficient * (red * lighting scale) for
// a grey one; stored as a single at `k`.
inline void light_factor(Routine& rt, GuestVa light, GuestVa coefficient, GuestVa k) {
    if (is_grey(light)) {
        rt.fld_f32(light + eng_world::kLightRed);
        rt.fmul(K(kLightingScale));
        rt.fmul(loadf32(coefficient));
    } else {
        rt.fld_f32(coefficient);
        rt.fmul(K(kLightingScale));
    }
    rt.fstp_f32(k);
}

// Adds t (st(0), left there) to the lit vertex: colour * t per channel for a coloured light,
// one * t for a grey one; alpha gets zero * t. Each sum is stored as a single.
inline void accumulate(Routine& rt, GuestVa light, bool grey, GuestVa outp) {
    for (uint32_t c = 0; c < 3; ++c) {
        if (grey)
            rt.fld_f32(kOne);
        else
            rt.fld_f32(light + eng_world::kLightRed + 4 * c);
        rt.fmul(rt.st(1));
        rt.fadd(loadf32(outp + kLitRed + 4 * c));
        rt.fstp_f32(outp + kLitRed + 4 * c);
    }
    rt.fld_f32(kZero);
    rt.fmul(rt.st(1));
    rt.fadd(loadf32(outp + kLitRed + 12));
    rt.fstp_f32(outp + kLitRed + 12);
}

// Copies the 12 bytes of a matrix row into a local.
inline void copy_row(GuestVa to, GuestVa from) {
    for (uint32_t i = 0; i < 12; i += 4) store32(to + i, load32(from + i));
}

// The light node's world matrix.
inline GuestVa light_world_matrix(Routine& rt, GuestVa light, GuestVa self) {
    push32(load32(light + eng_world::kLightNode));
    rt.call(gva::EngNodeGetWorldMatrix, self);
    pop_args(4);
    return cpu.eax;
}
}  // namespace guest::light_steps
