#pragma once
// Steps both strip builders share: the material groups of a build list packed into a strip
// header, and the stripifiers' working state (adjacency, degree lists, forward and backward
// strips) with the growth and emission of one strip.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/world/strip_steps.h"
#include "title/engine/world/world_steps.h"

namespace guest::eng_steps {

// A stripifier's working state; every field but n is the address of a word in its frame.
struct StripWork {
    uint32_t n;
    GuestVa pair, head, lists, records, forward, backward;
};

inline GuestVa strip_record(const StripWork& w, uint32_t i) { return load32(load32(w.records) + 4 * i); }

// A stripifier's state in its frame (40 bytes of locals below ebp): the adjacency of the n
// triangles built, the records linked into the degree lists and the two working strips taken.
// false, with nothing held, when any of it cannot be had.
inline bool strip_work_open(Routine& rt, StripWork& w, GuestVa tris, uint32_t n, GuestVa self);

// The records linked into the degree lists (index order, each at the head of its list) and the
// two working strips taken; false, with the adjacency released, when a strip cannot be had.
inline bool strip_work_begin(Routine& rt, const StripWork& w, GuestVa self) {
    for (uint32_t d = 0; d < 4; ++d) store32(w.lists + 4 * d, 0);
    for (uint32_t i = 0; i < w.n; ++i) degree_push(strip_record(w, i), w.lists);
    store32(w.forward, strip_node_take(rt, 2 * w.n + 2, 2, self));
    store32(w.backward, load32(w.forward) != 0 ? strip_node_take(rt, 2 * w.n + 2, 2, self) : 0);
    if (load32(w.backward) != 0) return true;
    if (load32(w.forward) != 0) strip_node_release(rt, load32(w.forward), self);
    call_cdecl(rt, gva::EngStripAdjacencyDestroy, self, {w.n, w.pair, load32(w.head), load32(w.records)});
    return false;
}
inline bool strip_work_open(Routine& rt, StripWork& w, GuestVa tris, uint32_t n, GuestVa self) {
    w = StripWork{n, cpu.ebp - 8, cpu.ebp - 12, cpu.ebp - 28, cpu.ebp - 32, cpu.ebp - 36, cpu.ebp - 40};
    store32(w.head, 0);
    store32(w.records, call_cdecl(rt, gva::EngStripAdjacencyCreate, self, {n, w.pair, w.head, tris}));
    return load32(w.records) != 0 && strip_work_begin(rt, w, self);
}
inline void strip_work_end(Routine& rt, const StripWork& w, GuestVa self) {
    strip_node_release(rt, load32(w.forward), self);
    strip_node_release(rt, load32(w.backward), self);
    call_cdecl(rt, gva::EngStripAdjacencyDestroy, self, {w.n, w.pair, load32(w.head), load32(w.records)});
}

// Before every pass: each record's trial mark = its consumed flag.
inline void reset_trial_marks(const StripWork& w) {
    for (uint32_t i = 0; i < w.n; ++i) {
        const GuestVa rec = strip_record(w, i);
        store32(rec + eng_strip::kTriTrial, load32(rec + eng_strip::kTriConsumed));
    }
}

// The forward strip started from t at rotation r (corners r, r + 1, r + 2), t consumed by the
// pass and the strip grown across side r + 1; the triangles it took, t included.
inline uint32_t grow_forward(Routine& rt, const StripWork& w, GuestVa t, uint32_t r, GuestVa tris, uint32_t pass,
                             GuestVa self) {
    const GuestVa f = load32(w.forward), entry = tris + 12 * load32(t + eng_strip::kTriIndex);
    store32(f + eng_strip::kStripCount, 0);
    for (uint32_t k = 0; k < 3; ++k) strip_append(f, load16(entry + 2 * ((r + k) % 3)));
    call_cdecl(rt, gva::EngStripTriangleConsume, self, {t, w.lists, pass});
    return 1 + call_cdecl(rt, gva::EngStripExtend, self, {f, strip_side(t, (r + 1) % 3), w.lists, tris, pass});
}
// The backward strip (F1, F0) grown across side r of t when that side still leads somewhere,
// its count then made even; count 0 when it does not. The triangles it took.
inline uint32_t grow_backward(Routine& rt, const StripWork& w, GuestVa t, uint32_t r, GuestVa tris, uint32_t pass,
                              GuestVa self) {
    const GuestVa f = load32(w.forward), b = load32(w.backward), edge = strip_side(t, r);
    store32(b + eng_strip::kStripCount, 0);
    if (edge_open_count(edge, pass) == 0) return 0;
    strip_append(b, strip_at(f, 1));
    strip_append(b, strip_at(f, 0));
    const uint32_t added = call_cdecl(rt, gva::EngStripExtend, self, {b, edge, w.lists, tris, pass});
    const uint32_t count = load32(b + eng_strip::kStripCount);
    if (count & 1) strip_append(b, strip_at(b, count - 2));
    return added;
}

// The grown strip pushed on the out list: the forward strip alone, or the backward strip from
// its last index down to its third followed by the whole forward strip. false when no node.
inline bool emit_grown(Routine& rt, const StripWork& w, GuestVa out, GuestVa self) {
    const GuestVa f = load32(w.forward), b = load32(w.backward);
    const uint32_t fc = load32(f + eng_strip::kStripCount), bc = load32(b + eng_strip::kStripCount);
    const uint32_t count = bc == 0 ? fc : bc + fc - 2;
    const GuestVa node = strip_emit(rt, out, count, self);
    if (node == 0) return false;
    uint32_t at = 0;
    for (uint32_t i = bc; i > 2; --i) store16(load32(node + eng_strip::kStripData) + 2 * at++, strip_at(b, i - 1));
    for (uint32_t i = 0; i < fc; ++i) store16(load32(node + eng_strip::kStripData) + 2 * at++, strip_at(f, i));
    return true;
}

// The head of the degree-0 list becomes a strip of its own corners; it is consumed and marked
// and leaves the list. false when no node.
inline bool emit_lone(Routine& rt, const StripWork& w, GuestVa tris, GuestVa out, GuestVa self) {
    const GuestVa t = load32(w.lists), entry = tris + 12 * load32(t + eng_strip::kTriIndex);
    store32(t + eng_strip::kTriConsumed, 1);
    store32(t + eng_strip::kTriTrial, 1);
    store32(w.lists, load32(t + eng_strip::kTriNext));
    if (load32(w.lists) != 0) store32(load32(w.lists) + eng_strip::kTriPrev, 0);
    const GuestVa node = strip_emit(rt, out, 3, self);
    if (node == 0) return false;
    for (uint32_t k = 0; k < 3; ++k) store16(load32(node + eng_strip::kStripData) + 2 * k, load16(entry + 2 * k));
    return true;
}

// The build both strip builders share: the list's triangle addresses sorted by material, one
// group per material, `strip_group`(group copy, count, list head address) leaving one strip
// node on the list, and the groups' strips packed into a header of flags 1 that takes the next
// serial. `head` is a word of the caller's frame. 0, with everything released and the
// strip-node freelist destroyed, when an allocation or a group fails, or for more than 65535
// groups.
template <class StripGroup>
uint32_t build_strip_header(Routine& rt, GuestVa list, GuestVa head, GuestVa self, StripGroup&& strip_group) {
    using namespace eng_mesh;
    const uint32_t n = load32(list + kListCount);
    if (n == 0 || n > 0x3FFFFFFFu / kTriSize) return 0;
    const GuestVa pointers = mem_alloc(rt, 4 * n, self);
    if (pointers == 0) return 0;
    for (uint32_t i = 0; i < n; ++i) store32(pointers + 4 * i, load32(list + kListArray) + kTriSize * i);
    call_cdecl(rt, gva::CrtQsort, self, {pointers, n, 4, gva::EngMeshCompareMaterials});
    auto material_at = [&](uint32_t i) { return load32(load32(pointers + 4 * i) + kTriMaterial); };

    uint32_t groups = 1;
    for (uint32_t i = 1; i < n; ++i)
        if (material_at(i) != material_at(i - 1)) ++groups;
    GuestVa slots = 0, runs = 0;
    uint32_t meshes = 0;
    const GuestVa part = mesh_part();
    auto fail = [&]() -> uint32_t {
        for (uint32_t m = 0; m < meshes; ++m) mem_free(rt, load32(slots + 4 * m), self);
        if (load32(part + kPartStripNodes) != 0) {
            call_cdecl(rt, gva::EngFreeListDestroy, self, {load32(part + kPartStripNodes)});
            store32(part + kPartStripNodes, 0);
        }
        if (runs != 0) mem_free(rt, runs, self);
        if (slots != 0) mem_free(rt, slots, self);
        mem_free(rt, pointers, self);
        return 0;
    };
    if (groups > 0xFFFF) return fail();
    slots = mem_alloc(rt, 4 * groups, self);
    runs = slots != 0 ? mem_alloc(rt, 12 * groups, self) : 0;
    if (runs == 0) return fail();
    for (uint32_t g = 0, i = 0; g < groups; ++g) {
        const uint32_t start = i;
        while (++i < n && material_at(i) == material_at(start)) {}
        store32(runs + 12 * g + 0, 0);
        store32(runs + 12 * g + 4, i - start);
        store32(runs + 12 * g + 8, material_at(start));
    }
    store32(part + kPartStripNodes, call_cdecl(rt, gva::EngFreeListCreate, self, {16, n / 10 + 5, 0}));
    if (load32(part + kPartStripNodes) == 0) return fail();

    for (uint32_t g = 0, first = 0; g < groups; first += load32(runs + 12 * g + 4), ++g) {
        const uint32_t count = load32(runs + 12 * g + 4);
        const GuestVa copy = mem_alloc(rt, kTriSize * count, self);
        if (copy == 0) return fail();
        for (uint32_t k = 0; k < count; ++k)
            call_cdecl(rt, gva::CrtMemcpy, self, {copy + kTriSize * k, load32(pointers + 4 * (first + k)), kTriSize});
        store32(head, 0);
        bool ok = strip_group(copy, count, head);
        for (GuestVa node = load32(head); ok && node != 0; node = load32(node + eng_strip::kStripNext)) {
            const uint32_t indices = load32(node + eng_strip::kStripCount);
            const GuestVa block = meshes < groups ? mem_alloc(rt, 12 + 2 * indices, self) : 0;
            if (block == 0) {
                ok = false;
                break;
            }
            store32(block + kRecIndices, block + 12);
            store32(block + kRecCount, indices);
            store32(block + kRecMaterial, load32(runs + 12 * g + 8));
            call_cdecl(rt, gva::CrtMemcpy, self, {block + 12, load32(node + eng_strip::kStripData), 2 * indices});
            store32(slots + 4 * meshes++, block);
        }
        strip_list_release(rt, head, self);
        mem_free(rt, copy, self);
        if (!ok) return fail();
    }
    call_cdecl(rt, gva::EngFreeListDestroy, self, {load32(part + kPartStripNodes)});
    store32(part + kPartStripNodes, 0);

    uint32_t total = 0;
    for (uint32_t m = 0; m < meshes; ++m) total += load32(load32(slots + 4 * m) + kRecCount);
    const uint32_t bytes = kHeadSize + 12 * meshes + 2 * total;
    const GuestVa h = call_cdecl(rt, gva::EngMeshHeaderAlloc, self, {bytes});
    if (h == 0) return fail();
    store32(h + kHeadFlags, kFlagsStrip);
    store16(h + kHeadMeshCount, static_cast<uint16_t>(meshes));
    store16(h + kHeadSerial, load16(part + kPartSerial));
    store32(h + kHeadRecordOffset, 0);
    store32(h + kHeadTotal, total);
    store16(part + kPartSerial, static_cast<uint16_t>(load16(part + kPartSerial) + 1));
    GuestVa at = h + kHeadSize + kRecSize * meshes;
    for (uint32_t m = 0; m < meshes; ++m) {
        const GuestVa block = load32(slots + 4 * m), rec = h + kHeadSize + kRecSize * m;
        const uint32_t indices = load32(block + kRecCount);
        store32(rec + kRecIndices, at);
        store32(rec + kRecCount, indices);
        store32(rec + kRecMaterial, load32(block + kRecMaterial));
        call_cdecl(rt, gva::CrtMemcpy, self, {at, block + 12, 2 * indices});
        at += 2 * indices;
        mem_free(rt, block, self);
        store32(slots + 4 * m, 0);
    }
    mem_free(rt, pointers, self);
    mem_free(rt, slots, self);
    mem_free(rt, runs, self);
    return h;
}
}  // namespace guest::eng_steps
