#pragma once
// The billboard field's build steps: plain host functions over guest records, each calling the
// engine as the routine `self` that runs it.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::eng_billboard_steps {
// Room on the guest stack for a build step's own records, given back at the end of the scope.
struct GuestLocals {
    explicit GuestLocals(uint32_t bytes) : saved(cpu.esp) { cpu.esp -= (bytes + 15) & ~15u; }
    ~GuestLocals() { cpu.esp = saved; }
    GuestVa at(uint32_t offset) const { return cpu.esp + offset; }
    uint32_t saved;
};
// The module's out-of-memory report {0x125, 0x80000013} with the byte count.
void report_no_memory(Routine& rt, uint32_t bytes, GuestVa self);

// Quad pairing: the source geometry's triangles rewritten into quads (2k, 2k + 1) grouped by
// material, its mesh index lists to match. false, with the geometry untouched, for a geometry
// that cannot be paired (a triangle without a partner, a mesh of an odd triangle count, meshes
// that do not hold the triangles, a quad whose v values do not split two and two) or when memory
// runs out.
bool pair_quads(Routine& rt, GuestVa geometry, GuestVa self);

// Slice sets and materials; the creators answer false with nothing left behind.
bool slice_textures(Routine& rt, GuestVa field, GuestVa self);
void release_slices(Routine& rt, GuestVa field, GuestVa self);
bool create_materials(Routine& rt, GuestVa field, GuestVa self);
void destroy_materials(Routine& rt, GuestVa field, GuestVa self);

// The strip geometry of the field's source model (field +0x3C), or 0.
GuestVa build_geometry(Routine& rt, GuestVa field, GuestVa self);
}  // namespace guest::eng_billboard_steps
