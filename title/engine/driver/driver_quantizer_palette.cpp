// The quantiser's palette: one entry per leaf when the leaves fit, else boxes of colour space
// (5-bit positions per channel) cut along their best channel and position, the box of greatest
// variance first, each box's entry its leaves' mean colour. Every statistic is a walk over the
// tree from the root; no memory is taken.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/driver/driver_quantizer_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace eng_quantizer;
using eng_steps::leave_with;

constexpr uint32_t kStatsBytes = 28;
constexpr GuestVa kCutCases = 0x1C16C2;
constexpr GuestVa kCutBodies[4] = {0x1C1221, 0x1C1348, 0x1C1470, 0x1C1598};
constexpr uint32_t kMaxBoxes = 256;

// The tree walk shared by the sum and the index assignment: the leaf action runs on every leaf
// inside the box, children visited in order with their origins in a local.
template <class Leaf>
void walk_box(Routine& rt, GuestVa routine, GuestVa node, GuestVa origin, int32_t level, GuestVa box, uint32_t last_arg,
              Leaf&& at_leaf) {
    if (node == 0) return;
    const int32_t s = 1 << (level & 31);
    int32_t o[4], lo[4], hi[4];
    for (uint32_t k = 0; k < 4; ++k) {
        o[k] = load8(origin + k);
        lo[k] = load8(box + k);
        hi[k] = load8(box + 4 + k);
    }
    for (uint32_t k = 0; k < 4; ++k)
        if (o[k] - hi[k] >= 0) return;
    for (uint32_t k = 0; k < 4; ++k)
        if (lo[k] - o[k] >= s) return;
    bool inside = true;
    for (uint32_t k = 0; k < 4; ++k) inside = inside && o[k] - hi[k] <= -s && lo[k] - o[k] <= 0;
    if (inside && level == 0) return at_leaf(node);
    frame_enter(4);
    const GuestVa child_origin = cpu.ebp - 4;
    const int32_t l = level - 1;
    for (uint32_t i = 0; i < 16; ++i) {
        for (uint32_t k = 0; k < 4; ++k)
            store8(child_origin + k, static_cast<uint8_t>(o[k] + ((((i >> (3 - k)) & 1)) << (l & 31))));
        call_cdecl(rt, routine, routine, {load32(node + 4 * i), child_origin, static_cast<uint32_t>(l), box, last_arg});
    }
    frame_leave();
}

// st(0) = a0^2 + a1^2 + a2^2 + a3^2 of four f32 words, added in order.
void push_squares(Routine& rt, GuestVa a) {
    rt.fld_f32(a);
    rt.fmul(loadf32(a));
    for (uint32_t k = 1; k < 4; ++k) {
        rt.fld_f32(a + 4 * k);
        rt.fmul(loadf32(a + 4 * k));
        rt.faddp(1);
    }
}
bool above_zero(GuestVa f32) { return static_cast<double>(loadf32(f32)) > static_cast<double>(K(kZero)); }

// Palette bytes 4i..4i+3 = low bytes of the truncated sum j x f (f stored at `f`).
void write_entry(Routine& rt, GuestVa palette, uint32_t i, GuestVa sums, GuestVa f, bool f_first, GuestVa self) {
    for (uint32_t j = 0; j < 4; ++j) {
        if (f_first) {
            rt.fld_f32(f);
            rt.fmul(loadf32(sums + 4 * j));
        } else {
            rt.fld_f32(sums + 4 * j);
            rt.fmul(loadf32(f));
        }
        rt.call(gva::CrtFloatToInt, self);
        store8(palette + 4 * i + j, static_cast<uint8_t>(cpu.eax));
    }
}
// f = P / weight when the weight is above 0.0, else 0.0, stored at `f`.
void entry_scale(Routine& rt, GuestVa f, GuestVa weight) {
    if (above_zero(weight)) {
        rt.fld(K(kPaletteScale));
        rt.fdiv(loadf32(weight));
        rt.fstp_f32(f);
    } else {
        storef32(f, 0.0f);
    }
}
}  // namespace
}  // namespace guest

// (node, origin, level, box, statistics): the six floats of every leaf inside the box added.
GUEST_FUNCTION(EngQuantizerNodeSum, 0x1C0D2E) {
    const GuestVa stats = stack_arg32(4);
    walk_box(*this, gva::EngQuantizerNodeSum, stack_arg32(0), stack_arg32(1), static_cast<int32_t>(stack_arg32(2)),
             stack_arg32(3), stats, [this, stats](GuestVa leaf) {
                 for (uint32_t i = 0; i < 6; ++i) {
                     fld_f32(stats + 4 * i);
                     fadd(loadf32(leaf + 4 * i));
                     fstp_f32(stats + 4 * i);
                 }
             });
    ret();
}

// (node, origin, level, box, index): every leaf inside the box gets the index.
GUEST_FUNCTION(EngQuantizerNodeAssignIndex, 0x1C0AF1) {
    const uint32_t index = stack_arg32(4);
    walk_box(*this, gva::EngQuantizerNodeAssignIndex, stack_arg32(0), stack_arg32(1),
             static_cast<int32_t>(stack_arg32(2)), stack_arg32(3), index,
             [index](GuestVa leaf) { store8(leaf + kLeafIndex, static_cast<uint8_t>(index)); });
    ret();
}

// (statistics, root, box) -> statistics of the leaves inside the box.
GUEST_FUNCTION(EngQuantizerBoxSum, 0x1C0CED) {
    constexpr GuestVa self = gva::EngQuantizerBoxSum;
    frame_enter(4);
    const GuestVa origin = cpu.ebp - 4;
    call_cdecl(*this, gva::EngQuantizerInitLeaf, self, {arg32(0)});
    store32(origin, 0);
    call_cdecl(*this, gva::EngQuantizerNodeSum, self, {arg32(1), origin, kLevels, arg32(2), arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (index, root, box)
GUEST_FUNCTION(EngQuantizerBoxAssignIndex, 0x1C0ABF) {
    constexpr GuestVa self = gva::EngQuantizerBoxAssignIndex;
    frame_enter(4);
    const GuestVa origin = cpu.ebp - 4;
    store32(origin, 0);
    call_cdecl(*this, gva::EngQuantizerNodeAssignIndex, self, {arg32(1), origin, kLevels, arg32(2), arg32(0)});
    frame_leave();
    ret();
}

// (root, box) -> st(0): squares - (sum0^2 + sum1^2 + sum2^2 + sum3^2) / weight (0/0 for no weight).
GUEST_FUNCTION(EngQuantizerBoxVariance, 0x1C0FAC) {
    frame_enter(kStatsBytes);
    const GuestVa stats = cpu.ebp - kStatsBytes;
    call_cdecl(*this, gva::EngQuantizerBoxSum, gva::EngQuantizerBoxVariance, {stats, arg32(0), arg32(1)});
    push_squares(*this, stats + kLeafSums);
    fdiv(loadf32(stats + kLeafWeight));
    fsubr(loadf32(stats + kLeafSquares));
    frame_leave();
    ret();
}

// (root, box, channel + 1, cut out, total statistics) -> st(0): the best gain of a cut on the
// channel, its position through `cut` (-1 when none). The scan stops once the gain falls.
GUEST_FUNCTION(EngQuantizerBoxBestCut, 0x1C11D4) {
    constexpr GuestVa self = gva::EngQuantizerBoxBestCut;
    constexpr uint32_t kLocals = kStatsBytes + 8 + 4 * 4 + 20;
    frame_enter(kLocals);
    const GuestVa lower = cpu.ebp - kStatsBytes, sub = lower - 8, upper = sub - 20, best = upper - 4,
                  previous = best - 4, gain = previous - 4;
    const GuestVa root = arg32(0), box = arg32(1), cut = arg32(3), total = arg32(4);
    const uint32_t c = arg32(2) - 1;
    storef32(best, 0.0f);
    storef32(previous, 0.0f);
    store32(cut, 0xFFFFFFFFu);
    store32(sub, load32(box));
    store32(sub + 4, load32(box + 4));
    auto done = [&] {
        fld_f32(best);
        frame_leave();
        ret();
    };
    if (c > 3) return done();
    const GuestVa body = jump_table_entry(kCutCases, c);
    uint32_t k = 4;
    for (uint32_t i = 0; i < 4; ++i)
        if (body == kCutBodies[i]) k = i;
    if (k == 4) {
        frame_leave();
        return jump_indirect(body);
    }
    for (uint32_t p = load8(box + k); p < load8(box + 4 + k); ++p) {
        store8(sub + 4 + k, static_cast<uint8_t>(p));
        call_cdecl(*this, gva::EngQuantizerBoxSum, self, {lower, root, sub});
        for (uint32_t j = 0; j < 5; ++j) {  // upper weight and sums
            fld_f32(total + 4 * j);
            fsub(loadf32(lower + 4 * j));
            fstp_f32(upper + 4 * j);
        }
        if (!above_zero(lower + kLeafWeight) || !above_zero(upper + kLeafWeight)) continue;
        push_squares(*this, lower + kLeafSums);
        fdiv(loadf32(lower + kLeafWeight));
        push_squares(*this, upper + kLeafSums);
        fdiv(loadf32(upper + kLeafWeight));
        faddp(1);
        fstp_f32(gain);
        if (loadf32(gain) > loadf32(best)) {
            store32(best, load32(gain));
            store32(cut, p);
        } else if (loadf32(gain) < loadf32(previous)) {
            break;
        }
        store32(previous, load32(gain));
    }
    done();
}

// (root, box, new box) -> 1 with the box cut in two along the channel of greatest gain (the
// lower channel on equal gains), the new box taking the upper part; 0 when no cut gains.
GUEST_FUNCTION(EngQuantizerBoxSplit, 0x1C0FEE) {
    constexpr GuestVa self = gva::EngQuantizerBoxSplit;
    frame_enter(kStatsBytes + 32);
    const GuestVa total = cpu.ebp - kStatsBytes, gains = total - 16, cuts = gains - 16;
    const GuestVa root = arg32(0), box = arg32(1), fresh = arg32(2);
    call_cdecl(*this, gva::EngQuantizerBoxSum, self, {total, root, box});
    for (uint32_t k = 0; k < 4; ++k) {
        call_cdecl(*this, gva::EngQuantizerBoxBestCut, self, {root, box, k + 1, cuts + 4 * k, total});
        fstp_f32(gains + 4 * k);
    }
    float g[4];
    bool any = false;
    for (uint32_t k = 0; k < 4; ++k) {
        g[k] = loadf32(gains + 4 * k);
        any = any || g[k] != loadf32(kZero);
    }
    if (!any) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(fresh, load32(box));
    store32(fresh + 4, load32(box + 4));
    const uint32_t k = g[0] >= g[1] ? (g[0] >= g[2] ? (g[0] >= g[3] ? 0 : 3) : (g[2] >= g[3] ? 2 : 3))
                                    : (g[1] >= g[2] ? (g[1] >= g[3] ? 1 : 3) : (g[2] >= g[3] ? 2 : 3));
    const uint8_t c = load8(cuts + 4 * k);
    store8(fresh + k, c);
    store8(box + 4 + k, c);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (node, depth) -> leaves depth levels below.
GUEST_FUNCTION(EngQuantizerCountLeaves, 0x1C16D2) {
    constexpr GuestVa self = gva::EngQuantizerCountLeaves;
    const GuestVa node = stack_arg32(0);
    const int32_t depth = static_cast<int32_t>(stack_arg32(1));
    if (node == 0) {
        cpu.eax = 0;
        return ret();
    }
    if (depth <= 0) {
        cpu.eax = 1;
        return ret();
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < 16; ++i)
        n += call_cdecl(*this, self, self, {load32(node + 4 * i), static_cast<uint32_t>(depth - 1)});
    cpu.eax = n;
    ret();
}

// (node, palette, next, depth) -> next free index: each leaf, depth first, its own entry.
GUEST_FUNCTION(EngQuantizerExactPalette, 0x1C1736) {
    constexpr GuestVa self = gva::EngQuantizerExactPalette;
    frame_enter(4);
    const GuestVa f = cpu.ebp - 4;
    const GuestVa node = arg32(0), palette = arg32(1);
    uint32_t next = arg32(2);
    const int32_t depth = static_cast<int32_t>(arg32(3));
    if (node != 0 && depth > 0) {
        for (uint32_t i = 0; i < 16; ++i)
            next =
                call_cdecl(*this, self, self, {load32(node + 4 * i), palette, next, static_cast<uint32_t>(depth - 1)});
    } else if (node != 0) {
        entry_scale(*this, f, node + kLeafWeight);
        write_entry(*this, palette, next, node + kLeafSums, f, true, self);
        store8(node + kLeafIndex, static_cast<uint8_t>(next));
        ++next;
    }
    cpu.eax = next;
    frame_leave();
    ret();
}

// (palette, entries, quantizer) -> the entries made: the leaf count in exact mode, else entries.
GUEST_FUNCTION(EngQuantizerBuildPalette, 0x1C0776) {
    constexpr GuestVa self = gva::EngQuantizerBuildPalette;
    frame_enter(kStatsBytes + 4);
    const GuestVa stats = cpu.ebp - kStatsBytes, f = stats - 4;
    const GuestVa palette = arg32(0), q = arg32(2);
    const int32_t n = static_cast<int32_t>(arg32(1));
    const GuestVa root = load32(q + kRoot), boxes = load32(q + kBoxes), variances = load32(q + kVariances);
    const int32_t count = static_cast<int32_t>(call_cdecl(*this, gva::EngQuantizerCountLeaves, self, {root, kLevels}));
    if (n >= count) {
        const uint32_t r = call_cdecl(*this, gva::EngQuantizerExactPalette, self, {root, palette, 0, kLevels});
        for (int32_t i = static_cast<int32_t>(r); i < n; ++i) store32(palette + 4 * static_cast<uint32_t>(i), 0);
        return leave_with(static_cast<uint32_t>(count));
    }
    // The work blocks hold 256 boxes; more entries than that have no box of their own.
    const int32_t limit = n < static_cast<int32_t>(kMaxBoxes) ? n : static_cast<int32_t>(kMaxBoxes);
    auto box = [&](int32_t i) { return boxes + 8 * static_cast<uint32_t>(i); };
    auto variance = [&](int32_t i) { return variances + 4 * static_cast<uint32_t>(i); };
    store32(box(0), 0);
    store32(box(0) + 4, 0x20202020);
    call_cdecl(*this, gva::EngQuantizerBoxVariance, self, {root, box(0)});
    fstp_f32(variance(0));
    int32_t k = 1;
    while (k < limit) {
        int32_t best = -1;
        float top = loadf32(kZero);
        for (int32_t i = 0; i < k; ++i)
            if (loadf32(variance(i)) > top) {
                top = loadf32(variance(i));
                best = i;
            }
        if (best == -1) break;
        if (call_cdecl(*this, gva::EngQuantizerBoxSplit, self, {root, box(best), box(k)}) == 0) {
            storef32(variance(best), 0.0f);
            continue;
        }
        call_cdecl(*this, gva::EngQuantizerBoxVariance, self, {root, box(best)});
        fstp_f32(variance(best));
        call_cdecl(*this, gva::EngQuantizerBoxVariance, self, {root, box(k)});
        fstp_f32(variance(k));
        ++k;
    }
    for (int32_t i = 0; i < limit; ++i) {
        call_cdecl(*this, gva::EngQuantizerBoxAssignIndex, self, {static_cast<uint32_t>(i), root, box(i)});
        call_cdecl(*this, gva::EngQuantizerBoxSum, self, {stats, root, box(i)});
        entry_scale(*this, f, stats + kLeafWeight);
        write_entry(*this, palette, static_cast<uint32_t>(i), stats + kLeafSums, f, false, self);
    }
    leave_with(static_cast<uint32_t>(n));
}
