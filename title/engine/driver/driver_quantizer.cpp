// The colour quantiser's tree: colours counted in a tree of five levels of sixteen children, one
// bit of each of the four colour bytes choosing the child (top bit at the root), so that colours
// differing only in their three low bits share a leaf; leaves sum weights, scaled bytes and
// squares. Images are mapped to the palette index the palette builder gave each leaf.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/driver/driver_pixel_names.h"
#include "title/engine/driver/driver_quantizer_names.h"
#include "title/engine/driver/eng_driver.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngPaletteModuleOpen, 0x1C0250)
GUEST_EXTERN(EngPaletteModuleClose, 0x1C0265)

namespace guest {
namespace {
using namespace eng_quantizer;
using eng_steps::leave_with;

constexpr uint32_t kNodesPerBlock = 64;
constexpr uint32_t kFloatOne = 0x3F800000;

// Each pixel's colour of an image, in row order: palette entries for indexed images, the
// pixels themselves at 32 bits; nothing for other depths.
template <class F>
void for_each_colour(GuestVa image, F&& f) {
    const uint32_t depth = load32(image + eng_image::kDepth);
    if (depth != 4 && depth != 8 && depth != 32) return;
    const int32_t w = load_s32(image + eng_image::kWidth), h = load_s32(image + eng_image::kHeight);
    for (int32_t y = 0; y < h; ++y) {
        GuestVa p = load32(image + eng_image::kPixels) + static_cast<uint32_t>(y) * load32(image + eng_image::kStride);
        for (int32_t x = 0; x < w; ++x) {
            if (depth == 32) {
                f(p, y, x);
                p += 4;
            } else {
                f(load32(image + eng_image::kPalette) + 4 * uint32_t{load8(p)}, y, x);
                p += 1;
            }
        }
    }
}
}  // namespace
}  // namespace guest

// (engine object, offset, size) -> the engine object: the module owns no bytes of its own.
GUEST_FUNCTION(EngPaletteModuleOpen, 0x1C0250) {
    store32(kModuleOpenCount, load32(kModuleOpenCount) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngPaletteModuleClose, 0x1C0265) {
    store32(kModuleOpenCount, load32(kModuleOpenCount) - 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// (colour) -> key: nibble n the child index at depth n, bit 3 from byte 0 down to bit 0 from byte 3.
GUEST_FUNCTION(EngQuantizerColorKey, 0x1C05EF) {
    const GuestVa c = stack_arg32(0);
    auto t = [&](unsigned byte) { return load32(kKeyTable + 4 * uint32_t{static_cast<uint8_t>(load8(c + byte) >> 3)}); };
    cpu.eax = t(0) << 3 | t(1) << 2 | t(2) << 1 | t(3);
    ret();
}

namespace guest {
void EngQuantizerInsert();
namespace {
// How many nested EngQuantizerInsert calls run their steps in place: the image add's walk of
// kLevels levels and its last call, which answers the leaf; deeper ones go through the table.
constexpr int kInsertDepthInPlace = static_cast<int>(eng_quantizer::kLevels) + 1;

// A cdecl call of a frameless callee whose steps (Steps, or the body of Callee's GUEST_FUNCTION)
// run in place while the table holds it: they read their arguments from the stack, so the words
// are pushed as call_cdecl pushes them and the Routine keeps no record of them.
template <GuestFn Callee, void (*Steps)(Routine&) = nullptr>
uint32_t call_frameless_inline(Routine& rt, GuestVa target, GuestVa ret_va, std::initializer_list<uint32_t> args) {
    push_args(args);
    rt.call_inline<Callee, 0, Steps>(target, ret_va);
    pop_args(arg_bytes(args));
    return cpu.eax;
}

// EngQuantizerInsert(quantizer, node, key, levels) -> the node `levels` below along the key, made
// where missing; 0 when a node cannot be had. Depth counts the calls of it running in place
// around these steps: its call of itself runs in place too up to kInsertDepthInPlace.
template <int Depth>
void quantizer_insert_steps(Routine& rt) {
    constexpr GuestVa self = 0x1C0655;
    const GuestVa q = stack_arg32(0), node = stack_arg32(1);
    const uint32_t key = stack_arg32(2), levels = stack_arg32(3);
    if (levels == 0) {
        cpu.eax = node;
        return ret();
    }
    const GuestVa slot = node + 4 * (key & 0xF);
    if (load32(slot) == 0) {
        const GuestVa child = call_cdecl(rt, gva::EngQuantizerAllocNode, self, {load32(q + kNodes)});
        if (child == 0) {
            cpu.eax = 0;
            return ret();
        }
        store32(slot, child);
        call_cdecl(rt, levels == 1 ? gva::EngQuantizerInitLeaf : gva::EngQuantizerClearNode, self, {child});
    }
    if constexpr (Depth < kInsertDepthInPlace)
        call_frameless_inline<guest::EngQuantizerInsert, quantizer_insert_steps<Depth + 1>>(
            rt, self, self, {q, load32(slot), key >> 4, levels - 1});
    else
        call_cdecl(rt, self, self, {q, load32(slot), key >> 4, levels - 1});
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngQuantizerInsert, 0x1C0655) { guest::quantizer_insert_steps<1>(*this); }

// (node) -> node: a leaf without weight or index.
GUEST_FUNCTION(EngQuantizerInitLeaf, 0x1C06DF) {
    const GuestVa n = stack_arg32(0);
    store8(n + kLeafIndex, 0xFF);
    for (uint32_t i = 0; i < 6; ++i) store32(n + 4 * i, 0);
    cpu.eax = n;
    ret();
}

// (node) -> node: an inner node without children.
GUEST_FUNCTION(EngQuantizerClearNode, 0x1C0729) {
    const GuestVa n = stack_arg32(0);
    for (uint32_t i = 0; i < 16; ++i) store32(n + 4 * i, 0);
    cpu.eax = n;
    ret();
}

// (free list) -> a node from it, or 0.
GUEST_FUNCTION(EngQuantizerAllocNode, 0x1C075B) {
    eng_steps::call_slot1(*this, eng::kTakeHook, stack_arg32(0), gva::EngQuantizerAllocNode);
    ret();
}

// (quantizer) -> 1, or 0 when its memory cannot be had (what was taken is given back).
GUEST_FUNCTION(EngQuantizerCreate, 0x1C1C97) {
    constexpr GuestVa self = gva::EngQuantizerCreate;
    const GuestVa q = stack_arg32(0);
    for (uint32_t i = 0; i < 32; ++i) {
        uint32_t e = 0;
        for (uint32_t j = 0; j < 5; ++j) e |= ((i >> j) & 1) << (4 * (4 - j));
        store32(kKeyTable + 4 * i, e);
    }
    store32(q + kBoxes, eng_steps::call_slot2(*this, eng::kMemCalloc, 8, 256, self));
    store32(q + kVariances, eng_steps::call_slot2(*this, eng::kMemCalloc, 4, 256, self));
    store32(q + kNodes, call_cdecl(*this, gva::EngFreeListCreate, self, {kNodeBytes, kNodesPerBlock, 0}));
    store32(q + kRoot, 0);
    if (load32(q + kBoxes) != 0 && load32(q + kVariances) != 0 && load32(q + kNodes) != 0)
        store32(q + kRoot, call_cdecl(*this, gva::EngQuantizerAllocNode, self, {load32(q + kNodes)}));
    if (load32(q + kRoot) == 0) {
        if (load32(q + kNodes) != 0) call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(q + kNodes)});
        if (load32(q + kVariances) != 0) eng_steps::mem_free(*this, load32(q + kVariances), self);
        if (load32(q + kBoxes) != 0) eng_steps::mem_free(*this, load32(q + kBoxes), self);
        for (uint32_t i = 0; i < kRecordBytes; i += 4) store32(q + i, 0);
        cpu.eax = 0;
        return ret();
    }
    call_cdecl(*this, gva::EngQuantizerClearNode, self, {load32(q + kRoot)});
    cpu.eax = 1;
    ret();
}

// (quantizer, image, weight f32): every pixel's colour counted in its leaf, in single precision:
// the bytes scaled by K, the weight added, the scaled bytes weighted and added, then the weight
// times the sum of their squares. A colour whose nodes cannot be had is not counted.
GUEST_FUNCTION(EngQuantizerAddImage, 0x1C0280) {
    constexpr GuestVa self = gva::EngQuantizerAddImage;
    frame_enter(16);
    const GuestVa s = cpu.ebp - 16;
    const GuestVa q = arg32(0);
    const GuestVa weight = cpu.ebp + 16;  // the f32 argument
    for_each_colour(arg32(1), [&](GuestVa colour, int32_t, int32_t) {
        // The key and the walk down run their steps in place while the table holds them.
        const uint32_t key =
            guest::call_frameless_inline<guest::EngQuantizerColorKey>(*this, gva::EngQuantizerColorKey, self, {colour});
        const GuestVa leaf = guest::call_frameless_inline<guest::EngQuantizerInsert, guest::quantizer_insert_steps<1>>(
            *this, gva::EngQuantizerInsert, self, {q, load32(q + kRoot), key, kLevels});
        if (leaf == 0) return;
        for (uint32_t k = 0; k < 4; ++k) {
            fld(static_cast<double>(load8(colour + k)));
            fmul(K(kScale));
            fstp_f32(s + 4 * k);
        }
        fld_f32(leaf + kLeafWeight);
        fadd(loadf32(weight));
        fstp_f32(leaf + kLeafWeight);
        for (uint32_t k = 0; k < 4; ++k) {
            fld_f32(s + 4 * k);
            fmul(loadf32(weight));
            fstp_f32(s + 4 * k);
        }
        for (uint32_t k = 0; k < 4; ++k) {
            fld_f32(leaf + kLeafSums + 4 * k);
            fadd(loadf32(s + 4 * k));
            fstp_f32(leaf + kLeafSums + 4 * k);
        }
        fld_f32(s + 0);
        fmul(loadf32(s + 0));
        for (uint32_t k = 1; k < 4; ++k) {
            fld_f32(s + 4 * k);
            fmul(loadf32(s + 4 * k));
            faddp(1);
        }
        fmul(loadf32(weight));
        fadd(loadf32(leaf + kLeafSquares));
        fstp_f32(leaf + kLeafSquares);
    });
    frame_leave();
    ret();
}

// (quantizer, node or 0, levels): the children first, then the node, back to the free list.
GUEST_FUNCTION(EngQuantizerFreeTree, 0x1C1DE6) {
    constexpr GuestVa self = gva::EngQuantizerFreeTree;
    const GuestVa q = stack_arg32(0), node = stack_arg32(1);
    const int32_t levels = static_cast<int32_t>(stack_arg32(2));
    if (node == 0) return ret();
    if (levels > 0)
        for (uint32_t i = 0; i < 16; ++i)
            call_cdecl(*this, self, self, {q, load32(node + 4 * i), static_cast<uint32_t>(levels - 1)});
    eng_steps::call_slot2(*this, eng::kReturnHook, load32(q + kNodes), node, self);
    ret();
}

// (quantizer): tree, node free list and work blocks given back.
GUEST_FUNCTION(EngQuantizerDestroy, 0x1C1D94) {
    constexpr GuestVa self = gva::EngQuantizerDestroy;
    const GuestVa q = stack_arg32(0);
    call_cdecl(*this, gva::EngQuantizerFreeTree, self, {q, load32(q + kRoot), kLevels});
    store32(q + kRoot, 0);
    call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(q + kNodes)});
    eng_steps::mem_free(*this, load32(q + kVariances), self);
    eng_steps::mem_free(*this, load32(q + kBoxes), self);
    ret();
}

// (node, key, levels) -> the palette index of the key's leaf; 0 where the path has no node.
GUEST_FUNCTION(EngQuantizerLookup, 0x1C1C55) {
    constexpr GuestVa self = gva::EngQuantizerLookup;
    const GuestVa node = stack_arg32(0);
    const uint32_t key = stack_arg32(1), levels = stack_arg32(2);
    if (levels == 0) {
        cpu.eax = load8(node + kLeafIndex);
        return ret();
    }
    const GuestVa child = load32(node + 4 * (key & 0xF));
    if (child == 0) {
        cpu.eax = 0;
        return ret();
    }
    call_cdecl(*this, self, self, {child, key >> 4, levels - 1});
    ret();
}

// (dst, dst stride, dst depth, 0, quantizer, src): one index byte per source pixel.
GUEST_FUNCTION(EngQuantizerMapImage, 0x1C1858) {
    constexpr GuestVa self = gva::EngQuantizerMapImage;
    const GuestVa src = stack_arg32(5), q = stack_arg32(4);
    const GuestVa dst = stack_arg32(0);
    const uint32_t dst_stride = stack_arg32(1);
    for_each_colour(src, [&](GuestVa colour, int32_t y, int32_t x) {
        const uint32_t key = call_cdecl(*this, gva::EngQuantizerColorKey, self, {colour});
        const uint32_t index = call_cdecl(*this, gva::EngQuantizerLookup, self, {load32(q + kRoot), key, kLevels});
        store8(dst + static_cast<uint32_t>(y) * dst_stride + static_cast<uint32_t>(x), static_cast<uint8_t>(index));
    });
    ret();
}

// (32-bit image, depth 4 or 8) -> a new palettised image of the same size, or 0.
GUEST_FUNCTION(EngImageQuantize, 0x1C471A) {
    constexpr GuestVa self = gva::EngImageQuantize;
    frame_enter(kRecordBytes);
    const GuestVa q = cpu.ebp - kRecordBytes;
    const GuestVa image = arg32(0);
    const uint32_t depth = arg32(1);
    const GuestVa fresh = call_cdecl(*this, gva::EngImageCreate, self,
                                     {load32(image + eng_image::kWidth), load32(image + eng_image::kHeight), depth});
    if (fresh == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngImageAllocatePixels, self, {fresh}) == 0 ||
        call_cdecl(*this, gva::EngQuantizerCreate, self, {q}) == 0) {
        call_cdecl(*this, gva::EngImageDestroy, self, {fresh});
        return leave_with(0);
    }
    call_cdecl(*this, gva::EngQuantizerAddImage, self, {q, image, kFloatOne});
    call_cdecl(*this, gva::EngQuantizerBuildPalette, self,
               {load32(fresh + eng_image::kPalette), 1u << (depth & 31), q});
    call_cdecl(*this, gva::EngQuantizerMapImage, self,
               {load32(fresh + eng_image::kPixels), load32(fresh + eng_image::kStride),
                load32(fresh + eng_image::kDepth), 0, q, image});
    call_cdecl(*this, gva::EngQuantizerDestroy, self, {q});
    leave_with(fresh);
}
