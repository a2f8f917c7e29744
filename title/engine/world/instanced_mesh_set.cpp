// Instanced mesh sets: built from a mesh header into one resource-cache entry, given a vertex
// buffer in one interleaved layout by the fill, and released with the entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/world/instanced_names.h"
#include "title/engine/world/instanced_steps.h"

using namespace eng_inst;

namespace guest {
namespace {
using inst_steps::align16;
using inst_steps::leave_with;

// One scan of the list as unsigned 16-bit values; `take_min` picks the result.
void index_list_scan(bool take_min) {
    frame_enter();
    const GuestVa list = arg32(0);
    const uint32_t count = arg32(1);
    // These starts let the first index replace both values. For the list 5, 9, 7 the scan ends
    // with lo 5 and hi 9, so the minimum is 5 and the range 9 - 5 + 1 = 5.
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = load16(list + 2 * i);
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    // An empty list leaves the starting values in place, and hi - lo + 1 would then wrap to 2,
    // hence the separate case for a zero count.
    store32(arg32(2), count == 0 ? 0 : (take_min ? lo : hi - lo + 1));
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (entry): the vertex buffer goes back to the graphics library.
GUEST_FUNCTION(EngInstancedMeshSetRelease, 0x18C190) {
    constexpr GuestVa self = gva::EngInstancedMeshSetRelease;
    frame_enter();
    const GuestVa set = arg32(0) + kEntryData;
    // A set that never got a buffer holds 0 here and is skipped. Storing 0 after the release keeps
    // a second call from releasing the same buffer again.
    if (load32(set + kSetBuffer) != 0) {
        call_stdcall(*this, gva::GfxResourceRelease, self, {load32(set + kSetBuffer)});
        store32(arg32(0) + kEntryData + kSetBuffer, 0);
    }
    frame_leave();
    ret();
}

// (client, owner, slot, mesh header, vertex count, callbacks) -> the cache entry, or 0 when the
// cache has no room or the fill callback refuses.
GUEST_FUNCTION(EngInstancedMeshSetBuild, 0x18C1C0) {
    constexpr GuestVa self = gva::EngInstancedMeshSetBuild;
    frame_enter(8);
    const GuestVa header = arg32(3);
    const uint32_t n = load16(header + kHeadMeshCount);
    uint32_t size = kSetHead + kMeshSize * n;
    // The rounding includes the entry's 24-byte head, so the first index list starts at a multiple
    // of 16 from the entry, not from the set. With one mesh, 40 + 28 + 24 = 92 rounds to 96 and
    // pad is 4.
    const uint32_t pad = call_cdecl(*this, gva::EngAlignUp16, self, {size + kEntryData}) - (size + kEntryData);
    size += pad;
    for (uint32_t i = 0; i < n; ++i) {
        const GuestVa rec = header + kHeadRecords + kHeadRecSize * i;
        // Indices take two bytes, and each list is rounded up separately: 5 indices are 10 bytes
        // and reserve 16.
        size += call_cdecl(*this, gva::EngAlignUp16, self, {2 * load32(rec + 4)});
    }
    const GuestVa entry = call_cdecl(*this, gva::EngResCacheAlloc, self, {arg32(1), arg32(2), size, gva::EngInstancedMeshSetRelease});
    if (entry == 0) return leave_with(0);

    const GuestVa set = entry + kEntryData;
    // Only the header and mesh records are cleared. The zero in the buffer word matters most: the
    // release tests it, and a fill can fail before any buffer exists.
    for (uint32_t i = 0; i < kSetHead + kMeshSize * n; i += 4) store32(set + i, 0);
    store32(set + kSetSize, size);
    store16(set + kSetSerial, load16(header + kHeadSerial));
    store16(set + kSetMeshCount, load16(header + kHeadMeshCount));
    store32(set + kSetVertices, arg32(4));
    const GuestVa part = eng::kGlobals + load32(kMeshPartOffset);
    // The low byte of the header's flags picks a kind byte in the part, and that byte in turn
    // picks the primitive-type word.
    const uint32_t kind = load8(part + kMeshPartPrimKinds + (load32(header + kHeadFlags) & 0xFF));
    store32(set + kSetPrimType, load32(kPrimTypes + 4 * kind));
    store32(set + kSetFirst, set + kSetHead);

    GuestVa cursor = set + kSetHead + kMeshSize * n + pad;
    // Both scans write their result to this one local, so each is copied into the record before
    // the next call overwrites it.
    const GuestVa out = cpu.ebp - 4;
    for (uint32_t i = 0; i < n; ++i) {
        const GuestVa rec = header + kHeadRecords + kHeadRecSize * i;
        const GuestVa r = set + kSetHead + kMeshSize * i;
        const GuestVa list = load32(rec + 0);
        const uint32_t count = load32(rec + 4);
        call_cdecl(*this, gva::EngIndexListRange, self, {list, count, out});
        store32(r + kMeshRange, load32(out));
        call_cdecl(*this, gva::EngIndexListMin, self, {list, count, out});
        store32(r + kMeshMin, load32(out));
        store32(r + kMeshMaterial, load32(rec + 8));
        store32(r + kMeshPixelShader, 0);
        store32(r + kMeshVertexShader, 0);
        store32(r + kMeshCount, count);
        store32(r + kMeshIndices, cursor);
        // The set keeps its own copy of the indices, with their values unchanged: the lowest index
        // is recorded beside them, not subtracted.
        for (uint32_t k = 0; k < count; ++k) store16(cursor + 2 * k, load16(list + 2 * k));
        // This rounds the address itself, while the size above was summed from the entry's start;
        // the two agree when the entry lies on a multiple of 16.
        cursor = align16(cursor + 2 * count);
    }
    store32(set + kSetEnd, set + kSetHead + kMeshSize * n);

    // The callback runs last because the standard fill reads the vertex count and walks the
    // records from first to end. With no callback the entry is returned without a vertex buffer.
    const GuestVa fill = load32(arg32(5) + kCbFill);
    if (fill != 0 && call_cdecl_indirect(*this, fill, self, {arg32(0), set, 0}) == 0) {
        call_cdecl(*this, gva::EngResCacheFree, self, {entry});
        return leave_with(0);
    }
    leave_with(entry);
}

// (list, count, out): the lowest index, 0 for an empty list.
GUEST_FUNCTION(EngIndexListMin, 0x18C47F) { index_list_scan(true); }

// (list, count, out): highest - lowest + 1, 0 for an empty list.
GUEST_FUNCTION(EngIndexListRange, 0x18C4EC) { index_list_scan(false); }

// Zeroes the slots without deleting what they hold, so it belongs before the first shader is
// created or after the cache's release.
GUEST_FUNCTION(EngVertexShaderCacheInit, 0x18C584) {
    for (uint32_t i = 0; i < kShaderCacheSize; ++i) store32(kShaderCache + 4 * i, 0);
    store32(kCacheReady, 1);
    ret();
}

// Deletes the shaders created so far and empties their slots, so a later request creates them
// anew. Mesh records hold copies of these handles, which are not cleared here.
GUEST_FUNCTION(EngVertexShaderCacheRelease, 0x18C5C1) {
    constexpr GuestVa self = gva::EngVertexShaderCacheRelease;
    for (uint32_t i = 0; i < kShaderCacheSize; ++i) {
        const uint32_t handle = load32(kShaderCache + 4 * i);
        if (handle != 0) call_stdcall(*this, gva::GfxDeleteVertexShader, self, {handle});
        store32(kShaderCache + 4 * i, 0);
    }
    store32(kCacheReady, 0);
    ret();
}

// (format) -> the shader of that vertex layout, created on first use; 0 when the library
// refuses the declaration.
GUEST_FUNCTION(EngVertexShaderGet, 0x18C61B) {
    constexpr GuestVa self = gva::EngVertexShaderGet;
    frame_enter(4 * kDeclWords);
    const uint32_t format = arg32(0);
    // The format is the index itself, with no range check, so it must stay below 512. The fill
    // uses only six bits, which keeps it below 64.
    const GuestVa slot = kShaderCache + 4 * format;
    if (load32(slot) != 0) return leave_with(load32(slot));
    const GuestVa decl = cpu.ebp - 4 * kDeclWords;
    GuestVa w = decl;
    auto token = [&w](uint32_t t) { store32(w, t); w += 4; };
    // Tokens follow the order in which the fill lays out a vertex. Format 11 (position, normal,
    // one texture set) gives stream, position, normal, one texture coordinate and end.
    token(kDeclStream0);
    if (format & kFmtPosition) token(kDeclPosition);
    if (format & kFmtNormal) token(kDeclNormal);
    if (format & kFmtColour) token(kDeclColour);
    const uint32_t sets = (format >> kFmtTexShift) & 7;
    for (uint32_t i = 0; i < sets; ++i) token(kDeclTexCoord | load32(kTexRegisters + 4 * i));
    token(kDeclEnd);
    // The library writes the new handle straight into the cache slot, where later calls find it; a
    // non-zero result means failure.
    if (call_stdcall(*this, gva::GfxCreateVertexShader, self, {decl, 0, slot, 0}) != 0) return leave_with(0);
    leave_with(load32(slot));
}

// (set, positions, normals, byte normals, colours, texture set count, texture sets, reuse) ->
// 1, or 0 when the vertex buffer cannot be created. Absent arrays are 0.
GUEST_FUNCTION(EngInstancedMeshSetFill, 0x18C759) {
    constexpr GuestVa self = gva::EngInstancedMeshSetFill;
    frame_enter(16);
    const GuestVa base_out = cpu.ebp - 4, normal = cpu.ebp - 16;
    const GuestVa set = arg32(0);
    int32_t tex_count = static_cast<int32_t>(arg32(5));
    if (tex_count > kMaxTexSets) tex_count = kMaxTexSets;
    uint32_t size;
    // A refill keeps the stride, format, shader and buffer of the earlier fill, so it must be
    // given the same kinds of array and the same texture set count.
    if (arg32(7) != 0) {
        size = load32(set + kSetVertices) * load32(set + kSetStride);
    } else {
        uint32_t format = 0;
        store32(set + kSetStride, 0);
        if (arg32(1) != 0) {
            format |= kFmtPosition;
            store32(set + kSetStride, 12);
        }
        if (arg32(2) != 0 || arg32(3) != 0) {
            format |= kFmtNormal;
            store32(set + kSetStride, load32(set + kSetStride) + 4);
        }
        if (arg32(4) != 0) {
            format |= kFmtColour;
            store32(set + kSetStride, load32(set + kSetStride) + 4);
        }
        for (int32_t s = 0; s < tex_count; ++s) store32(set + kSetStride, load32(set + kSetStride) + 8);
        // Positions, normals and two texture sets give format 1 + 2 + (2 << 3) = 19 and stride 12
        // + 4 + 16 = 32.
        format = (format & ~kFmtTexMask) | ((static_cast<uint32_t>(tex_count) & 7) << kFmtTexShift);
        store32(set + kSetFormat, format);
        const uint32_t shader = call_cdecl(*this, gva::EngVertexShaderGet, self, {format});
        for (GuestVa r = load32(set + kSetFirst); r < load32(set + kSetEnd); r += kMeshSize)
            store32(r + kMeshVertexShader, shader);
        size = load32(set + kSetVertices) * load32(set + kSetStride);
        if (call_stdcall(*this, gva::GfxCreateVertexBuffer, self, {size, 0, 0, 0, set + kSetBuffer}) != 0) return leave_with(0);
    }
    call_stdcall(*this, gva::GfxVertexBufferLock, self, {load32(set + kSetBuffer), 0, size, base_out, 0});

    const GuestVa base = load32(base_out);
    const uint32_t count = load32(set + kSetVertices), stride = load32(set + kSetStride);
    // Each block below writes one attribute across all vertices, then moves this offset past it.
    // The order must match the shader's declaration.
    uint32_t offset = 0;
    if (const GuestVa pos = arg32(1); pos != 0) {
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t c = 0; c < 12; c += 4) store32(base + offset + i * stride + c, load32(pos + 12 * i + c));
        offset += 12;
    }
    if (arg32(2) != 0) {
        for (uint32_t i = 0; i < count; ++i)
            store32(base + offset + i * stride, call_cdecl(*this, gva::EngPackNormal, self, {arg32(2) + 12 * i}));
        offset += 4;
    }
    if (arg32(3) != 0) {
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t c = 0; c < 3; ++c) {
                // Byte normals are signed and lie four bytes apart, with the fourth byte unread.
                // They are scaled to three singles because the packing routine takes an address of
                // singles.
                fld(static_cast<double>(load_s8(arg32(3) + 4 * i + c)));  // movsx; fild
                fmul(K(kByteNormalScale));
                fstp_f32(normal + 4 * c);
            }
            store32(base + offset + i * stride, call_cdecl(*this, gva::EngPackNormal, self, {normal}));
        }
        offset += 4;
    }
    if (const GuestVa col = arg32(4); col != 0) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t r = load8(col + 4 * i), g = load8(col + 4 * i + 1), b = load8(col + 4 * i + 2),
                           a = load8(col + 4 * i + 3);
            // Source bytes run red, green, blue, alpha, while the stored word has alpha on top: 11
            // 22 33 80 in hex becomes 0x80112233.
            store32(base + offset + i * stride, a << 24 | r << 16 | g << 8 | b);
            // One vertex with alpha below 255 marks the whole set. The fill only raises this flag;
            // the build is what zeroes it.
            if (a != 0xFF) store32(set + kSetTranslucent, 1);
        }
        offset += 4;
    }
    for (int32_t s = 0; s < tex_count; ++s) {
        // The argument is an array of pointers, one per texture set, and each coordinate pair is
        // copied as two raw words.
        const GuestVa uv = load32(arg32(6) + 4 * s);
        for (uint32_t i = 0; i < count; ++i) {
            store32(base + offset + i * stride, load32(uv + 8 * i));
            store32(base + offset + i * stride + 4, load32(uv + 8 * i + 4));
        }
        offset += 8;
    }
    call_stdcall(*this, gva::EngVertexBufferUnlock, self, {load32(set + kSetBuffer)});
    leave_with(1);
}

// (n) -> n rounded up to a multiple of 16.
GUEST_FUNCTION(EngAlignUp16, 0x18D690) {
    // Multiples of 16 are unchanged and 17 gives 32; values above 0xFFFFFFF0 wrap to 0.
    cpu.eax = align16(stack_arg32(0));
    ret();
}
