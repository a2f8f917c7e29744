// The image chunk: a type-24 chunk holding a struct chunk {width, height, depth, stride}, the
// rows with their padding and, for depths of 8 or less, the palette. The reader lays the rows
// out by its own stride whatever the stored one was.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_block.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"

using namespace eng_image;

namespace guest {
namespace {
using eng_steps::field_s32;
using eng_steps::leave_with;

constexpr uint32_t kStructSize = 16;

// A stored header this reader can lay out: positive sizes, a palettised depth of 4 or 8 (other
// small depths would get no palette to read into), a stored stride that holds a row, and rows
// that fit 32 bits.
bool header_usable(int32_t width, int32_t height, int32_t depth, int32_t stored_stride) {
    if (width <= 0 || height <= 0 || depth <= 0) return false;
    if (depth <= 8 && !palettised(depth)) return false;
    const int64_t row = int64_t{bytes_per_pixel(depth)} * width;
    if (stored_stride < row) return false;
    return int64_t{stored_stride} * height <= 0xFFFFFFFF && pixel_block(width, height, depth).fits;
}
}  // namespace
}  // namespace guest

// (image) -> the image chunk's payload length.
GUEST_FUNCTION(EngImageStreamGetSize, 0x1B360D) {
    frame_enter();
    const GuestVa image = arg32(0);
    const uint32_t pixels = load32(image + kHeight) * load32(image + kStride);
    leave_with(eng_stream::kHeaderSize + kStructSize + pixels + chunk_palette_bytes(field_s32(image, kDepth)));
}

// (stream) -> a new image, or 0. The stream stands at or before the struct chunk (the caller has
// read the type-24 header). A header that cannot describe an image, or an image that cannot be
// made, gives 0 with nothing left allocated.
GUEST_FUNCTION(EngImageStreamRead, 0x1B3665) {
    constexpr GuestVa self = gva::EngImageStreamRead;
    frame_enter(40);
    const GuestVa header = cpu.ebp - 24, length = cpu.ebp - 28, version = cpu.ebp - 32, image = cpu.ebp - 36;
    const GuestVa stream = arg32(0);
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {stream, eng_stream::kChunkStruct, length, version}) == 0)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamRead, self, {stream, header, kStructSize}) != kStructSize) return leave_with(0);
    call_cdecl(*this, gva::EngMemKeepOrder, self, {header, kStructSize});
    const int32_t stored_stride = static_cast<int32_t>(load32(header + 12));
    if (!header_usable(static_cast<int32_t>(load32(header + 0)), static_cast<int32_t>(load32(header + 4)),
                       static_cast<int32_t>(load32(header + 8)), stored_stride)) {
        eng_steps::record_error(*this, kErrMissingData, self);
        return leave_with(0);
    }
    store32(image, call_cdecl(*this, gva::EngImageCreate, self, {load32(header + 0), load32(header + 4), load32(header + 8)}));
    if (load32(image) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngImageAllocatePixels, self, {load32(image)}) == 0) {
        call_cdecl(*this, gva::EngImageDestroy, self, {load32(image)});
        return leave_with(0);
    }
    const GuestVa img = load32(image);
    const int32_t stride = field_s32(img, kStride);
    if (stride == stored_stride) {
        call_cdecl(*this, gva::EngStreamRead, self, {stream, load32(img + kPixels), load32(img + kHeight) * static_cast<uint32_t>(stride)});
    } else {
        for (int32_t y = 0; y < static_cast<int32_t>(load32(header + 4)); ++y) {
            const GuestVa to = load32(img + kPixels) + static_cast<uint32_t>(y * stride);
            if (stride > stored_stride) {
                call_cdecl(*this, gva::EngStreamRead, self, {stream, to, static_cast<uint32_t>(stored_stride)});
            } else {
                call_cdecl(*this, gva::EngStreamRead, self, {stream, to, static_cast<uint32_t>(stride)});
                call_cdecl(*this, gva::EngStreamSkip, self, {stream, static_cast<uint32_t>(stored_stride - stride)});
            }
        }
    }
    if (field_s32(img, kDepth) <= 8)
        call_cdecl(*this, gva::EngStreamRead, self, {stream, load32(img + kPalette), chunk_palette_bytes(field_s32(img, kDepth))});
    leave_with(img);
}

// (image, stream) -> image, or 0 when a header cannot be written. The data writes are not
// tested.
GUEST_FUNCTION(EngImageStreamWrite, 0x1B37B3) {
    constexpr GuestVa self = gva::EngImageStreamWrite;
    frame_enter(24);
    const GuestVa header = cpu.ebp - 24;
    const GuestVa image = arg32(0), stream = arg32(1);
    const uint32_t size = call_cdecl(*this, gva::EngImageStreamGetSize, self, {image});
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {stream, eng_stream::kChunkImage, size, eng_stream::kChunkVersion, eng_stream::kChunkBuild}) == 0)
        return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self, {stream, eng_stream::kChunkStruct, kStructSize, eng_stream::kChunkVersion, eng_stream::kChunkBuild}) == 0)
        return leave_with(0);
    store32(header + 0, load32(image + kWidth));
    store32(header + 4, load32(image + kHeight));
    store32(header + 8, load32(image + kDepth));
    store32(header + 12, load32(image + kStride));
    call_cdecl(*this, gva::EngMemKeepOrder, self, {header, kStructSize});
    call_cdecl(*this, gva::EngStreamWrite, self, {stream, header, kStructSize});
    call_cdecl(*this, gva::EngStreamWrite, self, {stream, load32(image + kPixels), load32(image + kHeight) * load32(image + kStride)});
    if (field_s32(image, kDepth) <= 8)
        call_cdecl(*this, gva::EngStreamWrite, self, {stream, load32(image + kPalette), chunk_palette_bytes(field_s32(image, kDepth))});
    leave_with(image);
}
