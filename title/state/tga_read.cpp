// The TGA reader behind the engine's image-format list: the file's header read field by field,
// then one of three decoders by the image type: colour-mapped 8-bit pixels with a map of 24- or
// 32-bit entries (an 8-bit palettised image), true colour of 24 or 32 bits and run-length true
// colour taken as 24 bits (both 32-bit images). Any other type gives no image.
//
// Types 1 and 2 place the stored pixels by the descriptor: rows bottom to top unless bit 5 says
// top to bottom, columns left to right unless bit 4 says right to left. Type 10 ignores the
// descriptor: its first decoded pixel is the top left one.
//
// The files are outside input. The title trusted them; here a bad one gives no image and never
// writes outside the image it makes: a file that ends early (a short read of the header, the map
// or the pixels) gives 0 rather than an image of stale bytes; a run-length packet that would
// pass the end of the pixels stops the decoding there; a colour map longer than the palette's
// 256 entries fills the palette and the rest is read and dropped, so the pixels are still found;
// and a refused image, pixel block or work buffer gives 0 with what was made released.
#include <algorithm>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/state/tga_header.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)  // (tag, size, tag2, source texts and line) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)   // (block)

using namespace tga;

namespace {
// The diagnostic line printed with the file name before every read.
constexpr GuestVa kReadFormat = 0x2946B0;
// The line tags of the work buffers.
constexpr uint32_t kRleLine = 108, kTrueColourLine = 209, kMapLine = 308, kIndexLine = 345;

constexpr uint32_t kPaletteEntries = 256;
constexpr uint32_t kRunPacket = 0x80, kPacketCount = 0x7F;
}  // namespace

namespace guest {
namespace {
using eng_steps::leave_with;

// Bytes of a stored pixel or map entry of `bits`, or 0 for a size the reader does not take.
constexpr uint32_t stored_bytes(uint32_t bits) { return bits == 24 ? kRgbBytes : bits == 32 ? kRgbaBytes : 0; }

// A stored colour (blue, green, red, then alpha when it has four bytes) as image bytes red,
// green, blue, alpha.
void put_colour(GuestVa dst, GuestVa src, uint32_t stored) {
    store8(dst + 0, load8(src + 2));
    store8(dst + 1, load8(src + 1));
    store8(dst + 2, load8(src + 0));
    store8(dst + 3, stored == kRgbaBytes ? load8(src + 3) : kOpaque);
}

// The placement order of types 1 and 2: place(x, y, k) for the k-th stored pixel, rows the outer
// loop and columns the inner one, each in the direction the descriptor gives.
template <class Place>
void walk_placement(uint32_t width, uint32_t height, uint32_t descriptor, Place place) {
    uint32_t k = 0;
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t y = (descriptor & kTopToBottom) ? row : height - 1 - row;
        for (uint32_t column = 0; column < width; ++column) {
            const uint32_t x = (descriptor & kRightToLeft) ? width - 1 - column : column;
            place(x, y, k++);
        }
    }
}

// A block of the title heap for a work buffer, tagged with its line. Each is taken once the
// image's pixel block is, which the engine refuses past 32 bits, so no byte count wraps.
GuestVa work_buffer(Routine& rt, uint32_t bytes, uint32_t line, GuestVa self) {
    return call_cdecl(rt, gva::TitleAlloc, self, {kAllocTag, bytes, kAllocTag2, kNoSourceText, kNoSourceText, line});
}

// Whether the stream gave all the bytes asked for.
bool read_all(Routine& rt, GuestVa stream, GuestVa buffer, uint32_t bytes, GuestVa self) {
    return call_cdecl(rt, gva::EngStreamRead, self, {stream, buffer, bytes}) == bytes;
}

// A decoder that cannot finish: its work buffer freed, its image (with its pixels) destroyed; 0.
uint32_t give_up(Routine& rt, GuestVa image, GuestVa buffer, GuestVa self) {
    if (buffer != 0) call_cdecl(rt, gva::TitleFree, self, {buffer});
    if (image != 0) call_cdecl(rt, gva::EngImageDestroy, self, {image});
    return 0;
}

// A work buffer of `bytes` read whole from the stream, or 0 with the image (and the buffer, when
// the file ended first) released.
GuestVa filled_buffer(Routine& rt, GuestVa image, GuestVa stream, uint32_t bytes, uint32_t line, GuestVa self) {
    const GuestVa buffer = work_buffer(rt, bytes, line, self);
    if (buffer == 0) return give_up(rt, image, 0, self);
    if (!read_all(rt, stream, buffer, bytes, self)) return give_up(rt, image, buffer, self);
    return buffer;
}

// A new image of the header's sizes and `depth` with its pixel block, or 0 (nothing kept).
GuestVa new_image(Routine& rt, GuestVa header, uint32_t depth, GuestVa self) {
    const GuestVa image = call_cdecl(rt, gva::EngImageCreate, self, {load16(header + kWidth), load16(header + kHeight), depth});
    if (image == 0) return 0;
    if (call_cdecl(rt, gva::EngImageAllocatePixels, self, {image}) == 0) return give_up(rt, image, 0, self);
    return image;
}
}  // namespace
}  // namespace guest

// (header by value, stream) -> a 32-bit image, or 0. Packets: a header byte with bit 7 set
// repeats the one pixel behind it (byte & 0x7F) + 1 times, one with bit 7 clear is followed by
// byte + 1 raw pixels; every pixel is three bytes whatever the header's depth.
GUEST_FUNCTION(TgaReadRleTrueColour, 0x0EC0BF) {
    constexpr GuestVa self = gva::TgaReadRleTrueColour;
    frame_enter(16);
    const GuestVa header = arg_addr(0), image = cpu.ebp - 4, buffer = cpu.ebp - 8, packet = cpu.ebp - 12,
                  pixel = cpu.ebp - 16;
    const GuestVa stream = arg32(5);
    // The 16-bit sizes' product in 32 bits, as the guest's (65535 x 65535 is 0xFFFE0001).
    const uint32_t n = uint32_t{load16(header + kWidth)} * load16(header + kHeight);
    store32(image, new_image(*this, header, 32, self));
    if (load32(image) == 0) return leave_with(0);
    store32(buffer, work_buffer(*this, n * kRgbBytes, kRleLine, self));
    if (load32(buffer) == 0) return leave_with(give_up(*this, load32(image), 0, self));

    const auto file_ended = [&] { leave_with(give_up(*this, load32(image), load32(buffer), self)); };
    const uint32_t end = n * kRgbBytes;
    for (uint32_t i = 0; i < end;) {
        if (!read_all(*this, stream, packet, 1, self)) return file_ended();
        const uint32_t h = load8(packet);
        if (h & kRunPacket) {
            if (!read_all(*this, stream, pixel, kRgbBytes, self)) return file_ended();
            for (uint32_t copies = (h & kPacketCount) + 1; copies > 0 && i < end; --copies, i += kRgbBytes)
                for (uint32_t b = 0; b < kRgbBytes; ++b) store8(load32(buffer) + i + b, load8(pixel + b));
        } else {
            const uint32_t bytes = std::min((h + 1) * kRgbBytes, end - i);
            if (!read_all(*this, stream, load32(buffer) + i, bytes, self)) return file_ended();
            i += bytes;
        }
    }

    const GuestVa pixels = load32(load32(image) + eng_image::kPixels);
    for (uint32_t j = 0; j < n; ++j) put_colour(pixels + j * kRgbaBytes, load32(buffer) + j * kRgbBytes, kRgbBytes);
    call_cdecl(*this, gva::TitleFree, self, {load32(buffer)});
    leave_with(load32(image));
}

// (header by value, stream, pixel depth) -> a 32-bit image, or 0 for a depth other than 24 and
// 32 (nothing made). Pixel (x, y) lies at pixel block + (y x width + x) x 4.
GUEST_FUNCTION(TgaReadTrueColour, 0x0EC269) {
    constexpr GuestVa self = gva::TgaReadTrueColour;
    frame_enter(8);
    const GuestVa header = arg_addr(0), image = cpu.ebp - 4, buffer = cpu.ebp - 8;
    const GuestVa stream = arg32(5);
    const uint32_t stored = stored_bytes(arg32(6));
    if (stored == 0) return leave_with(0);
    const uint32_t width = load16(header + kWidth), height = load16(header + kHeight);
    const uint32_t n = width * height;
    store32(image, new_image(*this, header, 32, self));
    if (load32(image) == 0) return leave_with(0);
    store32(buffer, filled_buffer(*this, load32(image), stream, n * stored, kTrueColourLine, self));
    if (load32(buffer) == 0) return leave_with(0);

    const GuestVa pixels = load32(load32(image) + eng_image::kPixels), data = load32(buffer);
    walk_placement(width, height, load8(header + kDescriptor), [&](uint32_t x, uint32_t y, uint32_t k) {
        put_colour(pixels + (y * width + x) * kRgbaBytes, data + k * stored, stored);
    });
    call_cdecl(*this, gva::TitleFree, self, {load32(buffer)});
    leave_with(load32(image));
}

// (header by value, stream) -> an 8-bit image, or 0 for a map entry size other than 24 and 32
// (nothing made). Stored map entry i becomes palette entry i; pixel (x, y) lies at pixel block
// + y x stride + x.
GUEST_FUNCTION(TgaReadColourMapped, 0x0EC4A0) {
    constexpr GuestVa self = gva::TgaReadColourMapped;
    frame_enter(8);
    const GuestVa header = arg_addr(0), image = cpu.ebp - 4, buffer = cpu.ebp - 8;
    const GuestVa stream = arg32(5);
    const uint32_t stored = stored_bytes(load8(header + kMapEntryBits));
    if (stored == 0) return leave_with(0);
    store32(image, new_image(*this, header, 8, self));
    if (load32(image) == 0) return leave_with(0);

    const uint32_t entries = load16(header + kMapLength);
    store32(buffer, filled_buffer(*this, load32(image), stream, entries * stored, kMapLine, self));
    if (load32(buffer) == 0) return leave_with(0);
    const GuestVa palette = load32(load32(image) + eng_image::kPalette);
    for (uint32_t i = 0; i < std::min(entries, kPaletteEntries); ++i)
        put_colour(palette + i * kRgbaBytes, load32(buffer) + i * stored, stored);
    call_cdecl(*this, gva::TitleFree, self, {load32(buffer)});

    const uint32_t width = load16(header + kWidth), height = load16(header + kHeight);
    store32(buffer, filled_buffer(*this, load32(image), stream, width * height, kIndexLine, self));
    if (load32(buffer) == 0) return leave_with(0);
    const GuestVa pixels = load32(load32(image) + eng_image::kPixels), data = load32(buffer);
    const uint32_t stride = load32(load32(image) + eng_image::kStride);
    walk_placement(width, height, load8(header + kDescriptor),
                   [&](uint32_t x, uint32_t y, uint32_t k) { store8(pixels + y * stride + x, load8(data + k)); });
    call_cdecl(*this, gva::TitleFree, self, {load32(buffer)});
    leave_with(load32(image));
}

// (file name) -> an EngImage, or 0. The stream is closed whatever the decoder gave.
GUEST_FUNCTION(TgaImageRead, 0x0EBF10) {
    constexpr GuestVa self = gva::TgaImageRead;
    frame_enter(kHeaderRecordBytes + 8);
    const GuestVa header = cpu.ebp - kHeaderRecordBytes, stream = header - 4, image = header - 8;
    call_cdecl(*this, gva::CrtPrintf, self, {kReadFormat, arg32(0)});
    store32(stream, call_cdecl(*this, gva::EngStreamOpen, self, {kStreamFileName, kAccessRead, arg32(0)}));
    if (load32(stream) == 0) return leave_with(0);

    store32(image, 0);
    if (tga_steps::read_header(*this, load32(stream), header, self)) {
        switch (load8(header + kImageType)) {
        case kTypeColourMapped:
            push32(load32(stream));
            tga_steps::push_header(header);
            call(gva::TgaReadColourMapped, self);
            pop_args(kHeaderRecordBytes + 4);
            store32(image, cpu.eax);
            break;
        case kTypeTrueColour:
            push32(load8(header + kDepth));
            push32(load32(stream));
            tga_steps::push_header(header);
            call(gva::TgaReadTrueColour, self);
            pop_args(kHeaderRecordBytes + 8);
            store32(image, cpu.eax);
            break;
        case kTypeRleTrueColour:
            push32(load32(stream));
            tga_steps::push_header(header);
            call(gva::TgaReadRleTrueColour, self);
            pop_args(kHeaderRecordBytes + 4);
            store32(image, cpu.eax);
            break;
        default: break;
        }
    }
    call_cdecl(*this, gva::EngStreamClose, self, {load32(stream), 0});
    leave_with(load32(image));
}
