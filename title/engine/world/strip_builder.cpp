// Strip builder A: the triangles sorted by material, each material's group stripified from the
// triangle with the fewest free neighbours (optionally trying all three rotations), the group's
// strips joined into one, and the groups packed into a strip header. Also the per-triangle
// builder, which gives every triangle a three-index strip of its own.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/strip_builder_steps.h"
#include "title/engine/world/strip_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_strip;

namespace guest {
namespace {
using eng_steps::leave_with;

// Open counts of a record's sides under the consumed flag.
uint32_t open_side(GuestVa rec, uint32_t side) {
    return eng_steps::edge_open_count(eng_steps::strip_side(rec, side), kCommitPass);
}

// The rotation a strip from `t` starts with: towards the sides that lead to free neighbours.
uint32_t preferred_rotation(GuestVa t) {
    const uint32_t o0 = open_side(t, 0), o1 = open_side(t, 1), o2 = open_side(t, 2);
    if (o2 == 2 && o1 == 2) return 1;
    if (o0 == 2 && o2 == 2) return 2;
    if (o1 == 2 && o0 == 2) return 0;
    if (o0 > o1) return o0 > o2 ? 2 : 1;
    return o1 > o2 ? 0 : 1;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngMeshBuildStrips, 0x18787A) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngMeshBuildStripsEx, gva::EngMeshBuildStrips, {arg32(0), 0, 1}));
}
GUEST_FUNCTION(EngMeshBuildStripsAnyWinding, 0x18A03B) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngMeshBuildStripsEx, gva::EngMeshBuildStripsAnyWinding, {arg32(0), 0, 0}));
}
GUEST_FUNCTION(EngMeshBuildStripsRotated, 0x18A050) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngMeshBuildStripsEx, gva::EngMeshBuildStripsRotated, {arg32(0), 1, 1}));
}
GUEST_FUNCTION(EngMeshBuildStripsRotatedAnyWinding, 0x18A065) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngMeshBuildStripsEx, gva::EngMeshBuildStripsRotatedAnyWinding, {arg32(0), 1, 0}));
}

// (list, try rotations, winding) -> a strip header with one mesh per material, or 0 (nothing
// kept) when any allocation fails or the list has more than 65535 materials.
GUEST_FUNCTION(EngMeshBuildStripsEx, 0x18788F) {
    frame_enter(4);
    const uint32_t rotations = arg32(1), winding = arg32(2);
    leave_with(eng_steps::build_strip_header(*this, arg32(0), cpu.ebp - 4, gva::EngMeshBuildStripsEx, [&](GuestVa copy, uint32_t n, GuestVa list) {
        return call_cdecl(*this, gva::EngStripifyTriangles, gva::EngMeshBuildStripsEx, {copy, n, list, rotations}) != 0 &&
               call_cdecl(*this, gva::EngMeshJoinStrips, gva::EngMeshBuildStripsEx, {list, winding}) != 0;
    }));
}

// (triangles, n, &strip list, try rotations) -> 1 with every triangle in exactly one strip
// pushed on the list; 0 when an allocation fails (strips already pushed stay on the list).
GUEST_FUNCTION(EngStripifyTriangles, 0x188147) {
    constexpr GuestVa self = gva::EngStripifyTriangles;
    frame_enter(40);
    const GuestVa tris = arg32(0), out = arg32(2);
    const uint32_t n = arg32(1);
    eng_steps::StripWork work{};
    if (!eng_steps::strip_work_open(*this, work, tris, n, self)) return leave_with(0);
    const GuestVa lists = work.lists;

    uint32_t consumed = 0;
    bool ok = true;
    while (ok && consumed < n) {
        if (load32(lists) != 0) {
            ok = eng_steps::emit_lone(*this, work, tris, out, self);
            consumed += 1;
            continue;
        }
        GuestVa t = load32(lists + 4);
        if (t == 0) t = load32(lists + 8);
        if (t == 0) t = load32(lists + 12);
        uint32_t best = 0, pass_counter = arg32(3) != 0 ? 0 : 3;
        const uint32_t r0 = preferred_rotation(t), saved = consumed;
        uint32_t best_rotation = r0;
        for (;;) {
            consumed = saved;
            eng_steps::reset_trial_marks(work);
            const uint32_t k = pass_counter++, pass = pass_counter;
            const uint32_t r = k < 3 ? (r0 + k) % 3 : best_rotation;
            consumed += eng_steps::grow_forward(*this, work, t, r, tris, pass, self);
            consumed += eng_steps::grow_backward(*this, work, t, r, tris, pass, self);
            if (consumed > best) {
                best = consumed;
                best_rotation = r;
            }
            if (pass < kCommitPass) continue;
            ok = eng_steps::emit_grown(*this, work, out, self);
            break;
        }
    }
    eng_steps::strip_work_end(*this, work, self);
    leave_with(ok ? 1 : 0);
}

// (list, data) -> a strip header with one three-index mesh per triangle in list order, serial
// 0; 0 when the header cannot be had or the list holds more than 65535 triangles.
GUEST_FUNCTION(EngMeshBuildPerTriangle, 0x187730) {
    constexpr GuestVa self = gva::EngMeshBuildPerTriangle;
    frame_enter(4);
    const GuestVa list = arg32(0), header = cpu.ebp - 4;
    const uint32_t n = load32(list + eng_mesh::kListCount);
    if (n > 0xFFFF) return leave_with(0);
    store32(header, call_cdecl(*this, gva::EngMeshHeaderAlloc, self, {16 + 12 * n + 6 * n}));
    if (load32(header) == 0) return leave_with(0);
    const GuestVa h = load32(header);
    store32(h + eng_mesh::kHeadFlags, eng_mesh::kFlagsStrip);
    store16(h + eng_mesh::kHeadMeshCount, static_cast<uint16_t>(n));
    store16(h + eng_mesh::kHeadSerial, 0);
    store32(h + eng_mesh::kHeadTotal, 3 * n);
    store32(h + eng_mesh::kHeadRecordOffset, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const GuestVa rec = h + 16 + 12 * i, at = h + 16 + 12 * n + 6 * i;
        const GuestVa tri = load32(list + eng_mesh::kListArray) + eng_mesh::kTriSize * i;
        store32(rec + eng_mesh::kRecIndices, at);
        store32(rec + eng_mesh::kRecCount, 3);
        store32(rec + eng_mesh::kRecMaterial, load32(tri + eng_mesh::kTriMaterial));
        for (uint32_t c = 0; c < 3; ++c) store16(at + 2 * c, load16(tri + 2 * c));
    }
    leave_with(h);
}
