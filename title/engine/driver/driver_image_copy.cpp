// Copies between surfaces and the engine's plain images: a surface read into a 32-bit image
// through its palette or the unpacking routine of its format, an image written into a surface
// as indices with its palette, or packed per pixel; true-colour images quantised first for
// palettised surfaces. Each function takes the locks it needs and gives back only those.
#include <algorithm>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/driver/driver_pixel_names.h"
#include "title/engine/driver/driver_pixel_steps.h"
#include "title/engine/driver/eng_driver.h"

GUEST_EXTERN(EngDriverImageFromSurface, 0x1C427F)
GUEST_EXTERN(EngDriverSurfaceFromImage, 0x1C47D7)

namespace guest {
namespace {
using namespace driver_steps;

constexpr uint32_t kErrBadDepth = 0x8000000C;
constexpr uint32_t kPalettised = 0x6000, kPalette128 = 0x4000;
constexpr uint32_t kModeRead = 2, kModeWrite = 5;  // lock modes (5: write, and 0x04 the lock ignores)
// Depth 4..32 -> byte index -> case body, one pair of tables per direction.
constexpr GuestVa kReadCaseIndex = 0x1C4612, kReadCases = 0x1C4602;
constexpr GuestVa kWriteCaseIndex = 0x1C4951, kWriteCases = 0x1C4941;
constexpr uint32_t kFirstDepth = 4, kLastDepth = 32;

uint32_t format_word(GuestVa s) { return uint32_t{load8(s + kSurfFormat)} << 8; }
GuestVa depth_case(GuestVa index, GuestVa cases, uint32_t depth, GuestVa error) {
    return depth - kFirstDepth <= kLastDepth - kFirstDepth ? jump_table_entry(cases, load8(index + depth - kFirstDepth))
                                                           : error;
}

// The packed copies of 16 and 32 bits: every pixel through the format's packing routine, from
// the image's palette entries or its own colour bytes (the routine's steps in place, with one
// test of the table for the whole copy).
template <uint32_t E>
void copy_packed(Routine& rt, GuestVa s, GuestVa image, GuestVa self) {
    const GuestVa f = call_cdecl(rt, gva::EngDriverPixelWriterFor, self, {format_word(s)});
    if (f == 0) return;
    const uint32_t depth = load32(image + eng_image::kDepth);
    if (depth != 4 && depth != 8 && depth != 32) return;
    const int32_t w = load_s32(s + kSurfWidth), h = load_s32(s + kSurfHeight);
    with_packer(rt, f, self, [&](auto pack_one) {
        for (int32_t y = 0; y < h; ++y) {
            GuestVa src = load32(image + eng_image::kPixels) + static_cast<uint32_t>(y) * load32(image + eng_image::kStride);
            GuestVa dst = load32(s + kSurfPixels) + static_cast<uint32_t>(y) * load32(s + kSurfPitch);
            for (int32_t x = 0; x < w; ++x, dst += E) {
                uint32_t v;
                if (depth == 32) {
                    v = pack_one(src);
                    src += 4;
                } else {
                    v = pack_one(load32(image + eng_image::kPalette) + 4 * uint32_t{load8(src)});
                    src += 1;
                }
                if constexpr (E == 2)
                    store16(dst, static_cast<uint16_t>(v));
                else
                    store32(dst, v);
            }
        }
    });
}
}  // namespace
}  // namespace guest

// (32-bit image, surface, ignored) -> 1, or 0 when a lock fails.
GUEST_FUNCTION(EngDriverImageFromSurface, 0x1C427F) {
    constexpr GuestVa self = gva::EngDriverImageFromSurface;
    frame_enter(8);
    const GuestVa image = arg32(0), s = arg32(1);
    const bool lock_pixels = (load8(s + kSurfLockFlags) & kLockRead) == 0;
    if (lock_pixels && call_cdecl(*this, gva::EngSurfaceLock, self, {s, 0, kModeRead}) == 0) return leave_with(0);
    const bool lock_palette = (format_word(s) & kPalettised) && (load8(s + kSurfLockFlags) & kLockPaletteRead) == 0;
    if (lock_palette && call_cdecl(*this, gva::EngSurfaceLockPalette, self, {s, kModeRead}) == 0) {
        if (lock_pixels) call_cdecl(*this, gva::EngSurfaceUnlock, self, {s});
        return leave_with(0);
    }
    if (load32(image + eng_image::kDepth) == 32)
        call_cdecl(*this, gva::EngDriverCopySurfaceToImage, self, {image, s});
    else
        report_code(*this, cpu.ebp - 8, 2, self);
    if (lock_palette) call_cdecl(*this, gva::EngSurfaceUnlockPalette, self, {s});
    if (lock_pixels) call_cdecl(*this, gva::EngSurfaceUnlock, self, {s});
    leave_with(1);
}

// (image, locked surface): every pixel as bytes R, G, B, A.
GUEST_FUNCTION(EngDriverCopySurfaceToImage, 0x1C4379) {
    constexpr GuestVa self = gva::EngDriverCopySurfaceToImage;
    frame_enter(8);
    const GuestVa image = arg32(0), s = arg32(1);
    const int32_t w = load_s32(s + kSurfWidth), h = load_s32(s + kSurfHeight);
    auto row_src = [&](int32_t y) { return load32(s + kSurfPixels) + static_cast<uint32_t>(y) * load32(s + kSurfPitch); };
    auto row_dst = [&](int32_t y) {
        return load32(image + eng_image::kPixels) + static_cast<uint32_t>(y) * load32(image + eng_image::kStride);
    };
    cpu.eax = 1;
    switch (GuestVa body = depth_case(kReadCaseIndex, kReadCases, load32(s + kSurfDepth), 0x1C45D5)) {
    case 0x1C43AC:  // indices through the palette
        for (int32_t y = 0; y < h; ++y) {
            GuestVa src = row_src(y), dst = row_dst(y);
            for (int32_t x = 0; x < w; ++x, ++src, dst += 4) {
                const uint32_t e = load32(load32(s + kSurfPaletteEntries) + 4 * uint32_t{load8(src)});
                store8(dst + 0, static_cast<uint8_t>(e >> 16));
                store8(dst + 1, static_cast<uint8_t>(e >> 8));
                store8(dst + 2, static_cast<uint8_t>(e));
                store8(dst + 3, static_cast<uint8_t>(e >> 24));
            }
        }
        break;
    case 0x1C4489:
    case 0x1C4531: {
        const uint32_t e = body == 0x1C4489 ? 2 : 4;
        const GuestVa f = call_cdecl(*this, gva::EngDriverPixelReaderFor, self, {format_word(s)});
        if (f == 0) break;
        for (int32_t y = 0; y < h; ++y) {
            GuestVa src = row_src(y), dst = row_dst(y);
            for (int32_t x = 0; x < w; ++x, src += e, dst += 4)
                call_cdecl_indirect(*this, f, self, {dst, e == 2 ? uint32_t{load16(src)} : load32(src)});
        }
        cpu.eax = 1;
        break;
    }
    case 0x1C45D5:
        report_code(*this, cpu.ebp - 8, kErrBadDepth, self);
        cpu.eax = 0;
        break;
    default:
        frame_leave();
        return jump_indirect(body);
    }
    frame_leave();
    ret();
}

// (surface, image, ignored) -> 1, or 0 when a lock fails.
GUEST_FUNCTION(EngDriverSurfaceFromImage, 0x1C47D7) {
    constexpr GuestVa self = gva::EngDriverSurfaceFromImage;
    frame_enter(8);
    const GuestVa s = arg32(0), image = arg32(1);
    const bool held_pixels = (load8(s + kSurfLockFlags) & kLockWrite) != 0;
    if (!held_pixels && call_cdecl(*this, gva::EngSurfaceLock, self, {s, 0, kModeWrite}) == 0) return leave_with(0);
    const bool palettised = (format_word(s) & kPalettised) != 0;
    bool held_palette = false;
    if (palettised) {
        held_palette = (load8(s + kSurfLockFlags) & kLockPaletteWrite) != 0;
        if (!held_palette && call_cdecl(*this, gva::EngSurfaceLockPalette, self, {s, kModeWrite}) == 0) {
            if (!held_pixels) call_cdecl(*this, gva::EngSurfaceUnlock, self, {s});
            return leave_with(0);
        }
    }
    switch (GuestVa body = depth_case(kWriteCaseIndex, kWriteCases, load32(s + kSurfDepth), 0x1C48DF)) {
        case 0x1C48A9:
            call_cdecl(*this, gva::EngDriverCopyImageToSurface8, self, {s, image});
            break;
        case 0x1C48BB:
            call_cdecl(*this, gva::EngDriverCopyImageToSurface16, self, {s, image});
            break;
        case 0x1C48CD:
            call_cdecl(*this, gva::EngDriverCopyImageToSurface32, self, {s, image});
            break;
        case 0x1C48DF:
            report_code(*this, cpu.ebp - 8, kErrBadDepth, self);
            break;
        default:
            frame_leave();
            return jump_indirect(body);
    }
    if (palettised && !held_palette) call_cdecl(*this, gva::EngSurfaceUnlockPalette, self, {s});
    if (!held_pixels) call_cdecl(*this, gva::EngSurfaceUnlock, self, {s});
    leave_with(1);
}

// (locked surface, image): palettised images give their indices and, written at level 0, their
// palette (no more entries than the surface's palette holds); others are quantised first.
GUEST_FUNCTION(EngDriverCopyImageToSurface8, 0x1C496E) {
    constexpr GuestVa self = gva::EngDriverCopyImageToSurface8;
    const GuestVa s = stack_arg32(0), image = stack_arg32(1);
    const uint32_t depth = load32(image + eng_image::kDepth);
    if (depth != 4 && depth != 8) {
        const GuestVa q = call_cdecl(*this, gva::EngImageQuantize, self, {image, load32(s + kSurfDepth)});
        if (q != 0) {
            call_cdecl(*this, self, self, {s, q});
            call_cdecl(*this, gva::EngImageDestroy, self, {q});
        }
        return ret();
    }
    const int32_t w = load_s32(s + kSurfWidth), h = load_s32(s + kSurfHeight);
    for (int32_t y = 0; y < h; ++y) {
        const GuestVa src = load32(image + eng_image::kPixels) + static_cast<uint32_t>(y) * load32(image + eng_image::kStride);
        const GuestVa dst = load32(s + kSurfPixels) + static_cast<uint32_t>(y) * load32(s + kSurfPitch);
        for (int32_t x = 0; x < w; ++x) store8(dst + static_cast<uint32_t>(x), load8(src + static_cast<uint32_t>(x)));
    }
    const uint32_t fmt = format_word(s);
    if (load8(ext_of(load32(s + kSurfParent)) + kExtLevel) == 0 && (fmt & kPalettised)) {
        const uint32_t held = (fmt & kPalette128) ? 128 / 4 : 1024 / 4;
        const uint32_t n = std::min(1u << depth, held);
        const GuestVa from = load32(image + eng_image::kPalette), to = load32(s + kSurfPaletteEntries);
        for (uint32_t i = 0; i < n; ++i) {
            const GuestVa e = from + 4 * i;
            store32(to + 4 * i, uint32_t{load8(e + 3)} << 24 | uint32_t{load8(e + 0)} << 16 |
                                    uint32_t{load8(e + 1)} << 8 | load8(e + 2));
        }
    }
    ret();
}

// (locked surface, image): 16-bit pixels packed by the surface's format.
GUEST_FUNCTION(EngDriverCopyImageToSurface16, 0x1C4AF5) {
    copy_packed<2>(*this, stack_arg32(0), stack_arg32(1), gva::EngDriverCopyImageToSurface16);
    ret();
}

// (locked surface, image): 32-bit pixels packed by the surface's format.
GUEST_FUNCTION(EngDriverCopyImageToSurface32, 0x1C4D31) {
    copy_packed<4>(*this, stack_arg32(0), stack_arg32(1), gva::EngDriverCopyImageToSurface32);
    ret();
}
