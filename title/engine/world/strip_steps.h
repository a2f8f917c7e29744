#pragma once
// Steps the strip helpers and builders share: the flag a pass reads, the open side of an edge,
// the degree lists, strip appends and the strip-node freelist of the mesh part.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/world/mesh_header_steps.h"
#include "title/engine/world/strip_names.h"

namespace guest::eng_steps {
// The consumed flag in the commit pass, the trial mark in a trial pass.
inline uint32_t strip_flag_offset(uint32_t pass) {
    return pass < eng_strip::kCommitPass ? eng_strip::kTriTrial : eng_strip::kTriConsumed;
}

// The triangle across the edge that the pass has not used yet (creator first), or 0.
inline GuestVa edge_open_triangle(GuestVa edge, uint32_t pass) {
    const uint32_t flag = strip_flag_offset(pass);
    const GuestVa a = load32(edge + eng_strip::kEdgeCreator), b = load32(edge + eng_strip::kEdgeSecond);
    if (a != 0 && load32(a + flag) == 0) return a;
    if (b != 0 && load32(b + flag) == 0) return b;
    return 0;
}
inline uint32_t edge_open_count(GuestVa edge, uint32_t pass) {
    const uint32_t flag = strip_flag_offset(pass);
    const GuestVa a = load32(edge + eng_strip::kEdgeCreator), b = load32(edge + eng_strip::kEdgeSecond);
    return (a != 0 && load32(a + flag) == 0 ? 1u : 0u) + (b != 0 && load32(b + flag) == 0 ? 1u : 0u);
}
inline GuestVa strip_side(GuestVa rec, uint32_t side) { return load32(rec + eng_strip::kTriSides + 4 * side); }

// The record out of the list of its degree, and pushed at the head of it.
inline void degree_unlink(GuestVa rec, GuestVa lists) {
    const GuestVa head = lists + 4 * load8(rec + eng_strip::kTriDegree);
    const GuestVa next = load32(rec + eng_strip::kTriNext), prev = load32(rec + eng_strip::kTriPrev);
    if (load32(head) == rec) {
        store32(head, next);
        if (next != 0) store32(next + eng_strip::kTriPrev, 0);
        return;
    }
    if (next != 0) store32(next + eng_strip::kTriPrev, prev);
    if (prev != 0) store32(prev + eng_strip::kTriNext, next);
}
inline void degree_push(GuestVa rec, GuestVa lists) {
    const GuestVa head = lists + 4 * load8(rec + eng_strip::kTriDegree);
    store32(rec + eng_strip::kTriPrev, 0);
    store32(rec + eng_strip::kTriNext, load32(head));
    if (load32(head) != 0) store32(load32(head) + eng_strip::kTriPrev, rec);
    store32(head, rec);
}

// Index i of a strip, and one index appended.
inline uint16_t strip_at(GuestVa strip, uint32_t i) { return load16(load32(strip + eng_strip::kStripData) + 2 * i); }
inline void strip_append(GuestVa strip, uint16_t v) {
    const uint32_t n = load32(strip + eng_strip::kStripCount);
    store16(load32(strip + eng_strip::kStripData) + 2 * n, v);
    store32(strip + eng_strip::kStripCount, n + 1);
}

// A node of the strip-node freelist with index data for `capacity` indices of `bytes_each`
// bytes (count 0, not linked), or 0 with nothing held.
inline GuestVa strip_node_take(Routine& rt, uint32_t capacity, uint32_t bytes_each, GuestVa self) {
    const GuestVa fl = load32(mesh_part() + eng_mesh::kPartStripNodes);
    const GuestVa node = call_slot1(rt, eng::kTakeHook, fl, self);
    if (node == 0) return 0;
    const GuestVa data = mem_alloc(rt, bytes_each * capacity, self);
    if (data == 0) {
        call_slot2(rt, eng::kReturnHook, fl, node, self);
        return 0;
    }
    store32(node + eng_strip::kStripData, data);
    store32(node + eng_strip::kStripCount, 0);
    store32(node + eng_strip::kStripCapacity, capacity);
    store32(node + eng_strip::kStripNext, 0);
    return node;
}
// The node's index data freed and the node given back.
inline void strip_node_release(Routine& rt, GuestVa node, GuestVa self) {
    mem_free(rt, load32(node + eng_strip::kStripData), self);
    store32(node + eng_strip::kStripData, 0);
    call_slot2(rt, eng::kReturnHook, load32(mesh_part() + eng_mesh::kPartStripNodes), node, self);
}
// Every node of the list at `head` released; the head word cleared.
inline void strip_list_release(Routine& rt, GuestVa head, GuestVa self) {
    while (load32(head) != 0) {
        const GuestVa node = load32(head);
        store32(head, load32(node + eng_strip::kStripNext));
        strip_node_release(rt, node, self);
    }
}
// A node for `count` indices, count and capacity set, pushed at the head of the list for the
// caller to fill; 0 when it cannot be had.
inline GuestVa strip_emit(Routine& rt, GuestVa head, uint32_t count, GuestVa self) {
    const GuestVa node = strip_node_take(rt, count, 2, self);
    if (node == 0) return 0;
    store32(node + eng_strip::kStripCount, count);
    store32(node + eng_strip::kStripNext, load32(head));
    store32(head, node);
    return node;
}
}  // namespace guest::eng_steps
