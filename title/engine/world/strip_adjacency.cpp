// The strip builders' adjacency: one record per triangle of a material group, one edge per side
// walked (paired with the triangle walking it back), degree lists of the unconsumed records, and
// the strip extension that crosses edges while it consumes triangles.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/world/strip_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_strip;

namespace guest {
namespace {
using eng_steps::leave_with;
}  // namespace
}  // namespace guest

// (n, freelist pair, edge head, records) -> 0: every edge and record given back (entries not
// taken are 0 and skipped), both freelists destroyed and their words cleared, the array freed.
GUEST_FUNCTION(EngStripAdjacencyDestroy, 0x188FE2) {
    constexpr GuestVa self = gva::EngStripAdjacencyDestroy;
    frame_enter();
    const GuestVa pair = arg32(1), array = arg32(3);
    if (load32(pair + 4) != 0) {
        for (GuestVa e = arg32(2); e != 0;) {
            const GuestVa next = load32(e + kEdgeNext);
            eng_steps::call_slot2(*this, eng::kReturnHook, load32(pair + 4), e, self);
            e = next;
        }
        call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(pair + 4)});
        store32(pair + 4, 0);
    }
    if (load32(pair) != 0) {
        for (uint32_t i = 0; i < arg32(0); ++i) {
            if (load32(array + 4 * i) != 0)
                eng_steps::call_slot2(*this, eng::kReturnHook, load32(pair), load32(array + 4 * i), self);
            store32(array + 4 * i, 0);
        }
        call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(pair)});
        store32(pair, 0);
    }
    eng_steps::mem_free(*this, array, self);
    leave_with(0);
}

// (n, pair out, &edge head, triangles) -> the record array with every side's edge found or
// added. 0 when any allocation fails, with everything taken given back.
GUEST_FUNCTION(EngStripAdjacencyCreate, 0x1890A7) {
    constexpr GuestVa self = gva::EngStripAdjacencyCreate;
    frame_enter(4);
    const uint32_t n = arg32(0);
    const GuestVa pair = arg32(1), head = arg32(2), tris = arg32(3), array = cpu.ebp - 4;
    store32(pair, 0);
    store32(pair + 4, 0);
    store32(array, n <= 0x3FFFFFFFu ? eng_steps::mem_alloc(*this, 4 * n, self) : 0);
    if (load32(array) == 0) return leave_with(0);
    for (uint32_t i = 0; i < n; ++i) store32(load32(array) + 4 * i, 0);
    auto fail = [&] {
        call_cdecl(*this, gva::EngStripAdjacencyDestroy, self, {n, pair, load32(head), load32(array)});
        store32(head, 0);
        leave_with(0);
    };
    store32(pair, call_cdecl(*this, gva::EngFreeListCreate, self, {kTriRecordSize, n, 0}));
    store32(pair + 4, call_cdecl(*this, gva::EngFreeListCreate, self, {kEdgeSize, n / 2 + 1, 0}));
    if (load32(pair) == 0 || load32(pair + 4) == 0) return fail();
    for (uint32_t i = 0; i < n; ++i) {
        const GuestVa rec = eng_steps::call_slot1(*this, eng::kTakeHook, load32(pair), self);
        if (rec == 0) return fail();
        store32(load32(array) + 4 * i, rec);
        store8(rec + kTriDegree, 0);
        store32(rec + kTriIndex, i);
        store32(rec + kTriPrev, 0);
        store32(rec + kTriNext, 0);
        store32(rec + kTriConsumed, 0);
        for (uint32_t side = 0; side < 3; ++side) store32(rec + kTriSides + 4 * side, 0);
        const GuestVa tri = tris + 12 * i;
        for (uint32_t side = 0; side < 3; ++side) {
            const uint32_t a = load16(tri + 2 * side), b = load16(tri + 2 * ((side + 1) % 3));
            const GuestVa edge =
                call_cdecl(*this, gva::EngStripEdgeFindOrAdd, self, {load32(pair + 4), head, a, b, i, load32(array)});
            if (edge == 0) return fail();
            store32(rec + kTriSides + 4 * side, edge);
        }
    }
    leave_with(load32(array));
}

// (edge freelist, &head, a, b, triangle i, records) -> the unpaired edge walking b to a, now
// paired with record i (both degrees raised), or a new edge a to b at the head of the list; 0
// when no edge can be taken.
GUEST_FUNCTION(EngStripEdgeFindOrAdd, 0x189251) {
    constexpr GuestVa self = gva::EngStripEdgeFindOrAdd;
    frame_enter();
    const GuestVa head = arg32(1);
    const uint16_t a = static_cast<uint16_t>(arg32(2)), b = static_cast<uint16_t>(arg32(3));
    const GuestVa rec = load32(arg32(5) + 4 * arg32(4));
    for (GuestVa e = load32(head); e != 0; e = load32(e + kEdgeNext)) {
        if (load16(e + kEdgeA) == b && load16(e + kEdgeB) == a && load32(e + kEdgeSecond) == 0) {
            const GuestVa creator = load32(e + kEdgeCreator);
            store8(creator + kTriDegree, static_cast<uint8_t>(load8(creator + kTriDegree) + 1));
            store8(rec + kTriDegree, static_cast<uint8_t>(load8(rec + kTriDegree) + 1));
            store32(e + kEdgeSecond, rec);
            return leave_with(e);
        }
    }
    const GuestVa e = eng_steps::call_slot1(*this, eng::kTakeHook, arg32(0), self);
    if (e == 0) return leave_with(0);
    store16(e + kEdgeA, a);
    store16(e + kEdgeB, b);
    store32(e + kEdgeCreator, rec);
    store32(e + kEdgeSecond, 0);
    store32(e + kEdgeNext, load32(head));
    store32(head, e);
    leave_with(e);
}

// (record, degree lists, pass): a trial pass only marks the record; the commit pass consumes it,
// takes it out of its list and moves each unconsumed neighbour one degree down.
GUEST_FUNCTION(EngStripTriangleConsume, 0x189332) {
    frame_enter();
    const GuestVa rec = arg32(0), lists = arg32(1);
    if (arg32(2) < kCommitPass) {
        store32(rec + kTriTrial, 1);
        frame_leave();
        return ret();
    }
    store32(rec + kTriConsumed, 1);
    eng_steps::degree_unlink(rec, lists);
    for (uint32_t side = 0; side < 3; ++side) {
        const GuestVa e = eng_steps::strip_side(rec, side);
        const GuestVa creator = load32(e + kEdgeCreator), second = load32(e + kEdgeSecond);
        GuestVa other = 0;
        if (creator != rec && load32(creator + kTriConsumed) == 0)
            other = creator;
        else if (second != 0 && load32(second + kTriConsumed) == 0)
            other = second;
        if (other == 0) continue;
        eng_steps::degree_unlink(other, lists);
        store8(other + kTriDegree, static_cast<uint8_t>(load8(other + kTriDegree) - 1));
        eng_steps::degree_push(other, lists);
    }
    frame_leave();
    ret();
}

// (record, a, b) -> the record's first side joining a and b in either direction, or 0.
GUEST_FUNCTION(EngStripTriangleFindEdge, 0x189B09) {
    const GuestVa rec = stack_arg32(0);
    const uint16_t a = static_cast<uint16_t>(stack_arg32(1)), b = static_cast<uint16_t>(stack_arg32(2));
    cpu.eax = 0;
    for (uint32_t side = 0; side < 3; ++side) {
        const GuestVa e = eng_steps::strip_side(rec, side);
        if ((load16(e + kEdgeA) == a && load16(e + kEdgeB) == b) || (load16(e + kEdgeA) == b && load16(e + kEdgeB) == a)) {
            cpu.eax = e;
            break;
        }
    }
    ret();
}

// (strip, edge, degree lists, triangles, pass) -> the number of triangles the strip grew by,
// crossing from its last two indices into each open triangle in turn; where the way on is
// blocked and the count is even, a repeated index swaps onto the triangle's third side.
GUEST_FUNCTION(EngStripExtend, 0x189567) {
    constexpr GuestVa self = gva::EngStripExtend;
    frame_enter(8);
    const GuestVa strip = arg32(0), lists = arg32(2), tris = arg32(3), edge = cpu.ebp - 4, added = cpu.ebp - 8;
    const uint32_t pass = arg32(4);
    store32(added, 0);
    store32(edge, arg32(1));
    if (load32(edge) == 0) return leave_with(0);
    for (;;) {
        const GuestVa t = eng_steps::edge_open_triangle(load32(edge), pass);
        if (t == 0) return leave_with(load32(added));
        store32(added, load32(added) + 1);
        call_cdecl(*this, gva::EngStripTriangleConsume, self, {t, lists, pass});
        const uint32_t count = load32(strip + kStripCount);
        const uint16_t last = eng_steps::strip_at(strip, count - 1), before = eng_steps::strip_at(strip, count - 2);
        const GuestVa entry = tris + 12 * load32(t + kTriIndex);
        uint16_t c = 0;
        bool found = false;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint16_t v = load16(entry + 2 * k);
            if (v != last && v != before) c = v, found = true;
        }
        // A degenerate triangle entered across its one real side brings no new vertex: the
        // strip takes it as a repeated last index and ends, rather than draw to a vertex 0 that
        // the triangle does not have.
        if (!found) {
            eng_steps::strip_append(strip, last);
            return leave_with(load32(added));
        }
        const GuestVa prev = load32(edge);
        store32(edge, call_cdecl(*this, gva::EngStripTriangleFindEdge, self, {t, last, c}));
        if (load32(edge) != 0 && eng_steps::edge_open_count(load32(edge), pass) > 0) {
            eng_steps::strip_append(strip, c);
            continue;
        }
        GuestVa other = 0;
        for (uint32_t side = 0; side < 3 && other == 0; ++side) {
            const GuestVa e = eng_steps::strip_side(t, side);
            if (e != prev && e != load32(edge)) other = e;
        }
        if (other != 0 && eng_steps::edge_open_count(other, pass) > 0 && (count & 1) == 0) {
            eng_steps::strip_append(strip, before);
            eng_steps::strip_append(strip, c);
            store32(edge, other);
            continue;
        }
        eng_steps::strip_append(strip, c);
        return leave_with(load32(added));
    }
}
