// The image module (id 0x406): image records from a free list whose entry size is the image
// registry's object size, their pixel blocks from the memory table, and the module's part with
// the gamma tables, the search path, the name buffer and the format list.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_block.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/world/world_names.h"

using namespace eng_image;

namespace guest {
namespace {
using eng_steps::field_s32;
using eng_steps::leave_with;
using eng_steps::image_part;
using eng_steps::mem_alloc;
using eng_steps::mem_free;

constexpr uint32_t kBufferSize = 256;

// The part's free-list word at `field` destroyed (when there is one) and cleared.
void destroy_list(Routine& rt, uint32_t field, GuestVa self) {
    if (load32(image_part() + field) != 0) call_cdecl(rt, gva::EngFreeListDestroy, self, {load32(image_part() + field)});
    store32(image_part() + field, 0);
}

// The part's buffer word at `field` freed and cleared with its size word.
void free_buffer(Routine& rt, uint32_t field, uint32_t size_field, GuestVa self) {
    mem_free(rt, load32(image_part() + field), self);
    store32(image_part() + field, 0);
    store32(image_part() + size_field, 0);
}

}  // namespace
}  // namespace guest

// (object, offset, size) -> object, or 0 with everything made so far released.
GUEST_FUNCTION(EngImageModuleOpen, 0x1B1E30) {
    constexpr GuestVa self = gva::EngImageModuleOpen;
    frame_enter();
    store32(kPartOffset, arg32(1));
    store32(image_part() + kImageFreeList, call_cdecl(*this, gva::EngFreeListCreate, self, {load32(kRegistry), 20, 0}));
    if (load32(image_part() + kImageFreeList) == 0) return leave_with(0);
    store32(image_part() + kFormatFreeList, call_cdecl(*this, gva::EngFreeListCreate, self, {kFormatSize, 3, 0}));
    if (load32(image_part() + kFormatFreeList) == 0) {
        destroy_list(*this, kImageFreeList, self);
        return leave_with(0);
    }
    store32(image_part() + kPathSize, kBufferSize);
    store32(image_part() + kPath, mem_alloc(*this, kBufferSize, self));
    if (load32(image_part() + kPath) == 0) {
        destroy_list(*this, kFormatFreeList, self);
        destroy_list(*this, kImageFreeList, self);
        return leave_with(0);
    }
    store8(load32(image_part() + kPath), 0);
    store32(kOpenCount, load32(kOpenCount) + 1);
    call_cdecl(*this, gva::EngImageSetGamma, self, {0x3F800000});  // 1.0
    store32(image_part() + kFormats, 0);
    store32(image_part() + kNameBufferSize, kBufferSize);
    store32(image_part() + kNameBuffer, mem_alloc(*this, kBufferSize, self));
    if (load32(image_part() + kNameBuffer) != 0) return leave_with(arg32(0));
    free_buffer(*this, kPath, kPathSize, self);
    destroy_list(*this, kFormatFreeList, self);
    destroy_list(*this, kImageFreeList, self);
    leave_with(0);
}

// (object, offset, size) -> object; the buffers, the format records and both lists released.
GUEST_FUNCTION(EngImageModuleClose, 0x1B2055) {
    constexpr GuestVa self = gva::EngImageModuleClose;
    frame_enter();
    if (load32(image_part() + kNameBuffer) != 0) free_buffer(*this, kNameBuffer, kNameBufferSize, self);
    if (load32(image_part() + kPath) != 0) free_buffer(*this, kPath, kPathSize, self);
    while (const GuestVa format = load32(image_part() + kFormats)) {
        store32(image_part() + kFormats, load32(format + kNext));
        eng_steps::call_slot2(*this, eng::kReturnHook, load32(image_part() + kFormatFreeList), format, self);
    }
    destroy_list(*this, kFormatFreeList, self);
    destroy_list(*this, kImageFreeList, self);
    store32(kOpenCount, load32(kOpenCount) - 1);
    leave_with(arg32(0));
}

// (width, height, depth) -> a record without pixels, its plug-ins constructed, or 0.
GUEST_FUNCTION(EngImageCreate, 0x1B229E) {
    constexpr GuestVa self = gva::EngImageCreate;
    frame_enter(4);
    const GuestVa image = cpu.ebp - 4;
    store32(image, eng_steps::call_slot1(*this, eng::kTakeHook, load32(image_part() + kImageFreeList), self));
    if (load32(image) == 0) return leave_with(0);
    store32(load32(image) + kWidth, arg32(0));
    store32(load32(image) + kHeight, arg32(1));
    store32(load32(image) + kDepth, arg32(2));
    store32(load32(image) + kPixels, 0);
    store32(load32(image) + kPalette, 0);
    store32(load32(image) + kFlags, 0);
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kRegistry, load32(image)});
    leave_with(load32(image));
}

// (image) -> 1; its own pixels freed, its plug-ins destructed, the record given back.
GUEST_FUNCTION(EngImageDestroy, 0x1B2314) {
    constexpr GuestVa self = gva::EngImageDestroy;
    frame_enter();
    if (load32(arg32(0) + kFlags) & kOwnsPixels) call_cdecl(*this, gva::EngImageFreePixels, self, {arg32(0)});
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kRegistry, arg32(0)});
    eng_steps::call_slot2(*this, eng::kReturnHook, load32(image_part() + kImageFreeList), arg32(0), self);
    leave_with(1);
}

// (image) -> image, or 0: a pixel block by the block rule, the palette behind the rows. Sizes
// whose block would not fit 32 bits are refused as out of memory, leaving the image as it was.
GUEST_FUNCTION(EngImageAllocatePixels, 0x1B2361) {
    constexpr GuestVa self = gva::EngImageAllocatePixels;
    frame_enter(8);
    const GuestVa image = arg32(0);
    const int32_t depth = field_s32(image, kDepth);
    const PixelBlock block = pixel_block(field_s32(image, kWidth), field_s32(image, kHeight), depth);
    if (!block.fits) {
        eng_steps::record_error_with(*this, eng::kErrOutOfMemory, block.total, self);
        return leave_with(0);
    }
    store32(image + kStride, static_cast<uint32_t>(block.stride));
    const GuestVa pixels = mem_alloc(*this, block.total, self);
    store32(image + kPixels, pixels);
    if (pixels == 0) {
        eng_steps::record_error_with(*this, eng::kErrOutOfMemory, block.total, self);
        return leave_with(0);
    }
    store32(image + kPalette, palettised(depth) ? pixels + block.pixel_bytes : 0);
    store32(image + kFlags, load32(image + kFlags) | kOwnsPixels);
    leave_with(image);
}

// (image) -> image, without pixels or palette.
GUEST_FUNCTION(EngImageFreePixels, 0x1B248C) {
    frame_enter();
    mem_free(*this, load32(arg32(0) + kPixels), gva::EngImageFreePixels);
    store32(arg32(0) + kPixels, 0);
    store32(arg32(0) + kPalette, 0);
    store32(arg32(0) + kFlags, load32(arg32(0) + kFlags) & ~kOwnsPixels);
    leave_with(arg32(0));
}

// (image, width, height) -> image, or 0 with the image unchanged. An image with its own block
// gets a new one holding the palette and the rows and columns both sizes share; any other
// image only takes the new sizes.
GUEST_FUNCTION(EngImageResize, 0x1B24C5) {
    constexpr GuestVa self = gva::EngImageResize;
    frame_enter(8);
    const GuestVa image = arg32(0);
    const int32_t width = static_cast<int32_t>(arg32(1)), height = static_cast<int32_t>(arg32(2));
    if ((load32(image + kFlags) & kOwnsPixels) && load32(image + kPixels) != 0) {
        const int32_t depth = field_s32(image, kDepth);
        const PixelBlock block = pixel_block(width, height, depth);
        if (!block.fits) {
            eng_steps::record_error_with(*this, eng::kErrOutOfMemory, block.total, self);
            return leave_with(0);
        }
        const GuestVa pixels = mem_alloc(*this, block.total, self);
        if (pixels == 0) {
            eng_steps::record_error_with(*this, eng::kErrOutOfMemory, block.total, self);
            return leave_with(0);
        }
        const GuestVa palette = palettised(depth) ? pixels + block.pixel_bytes : 0;
        if (palettised(depth))
            call_cdecl(*this, gva::CrtMemcpy, self, {palette, load32(image + kPalette), block.palette_bytes});
        const int32_t rows = height < field_s32(image, kHeight) ? height : field_s32(image, kHeight);
        const int32_t columns = width < field_s32(image, kWidth) ? width : field_s32(image, kWidth);
        const uint32_t row_bytes = static_cast<uint32_t>(bytes_per_pixel(depth) * columns);
        for (int32_t y = 0; y < rows; ++y)
            call_cdecl(*this, gva::CrtMemcpy, self, {pixels + static_cast<uint32_t>(y * block.stride),
                         load32(image + kPixels) + static_cast<uint32_t>(y * field_s32(image, kStride)), row_bytes});
        mem_free(*this, load32(image + kPixels), self);
        store32(image + kPixels, pixels);
        store32(image + kPalette, palette);
        store32(image + kStride, static_cast<uint32_t>(block.stride));
    }
    store32(image + kWidth, arg32(1));
    store32(image + kHeight, arg32(2));
    leave_with(image);
}
