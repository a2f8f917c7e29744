// The TGA writer behind the engine's image-format list: a 32-bit image stored as uncompressed
// true colour of 24 bits, the header (type 2, descriptor 0) written field by field and then the
// pixels in one write, in memory order. The header declares the rows bottom to top while row 0
// is stored first, so the title's own reader gives such a file back upside down; the title's
// files are that way, and it stays.
//
// The writer refuses, before any file is made, an image it would store wrongly: one of a depth
// other than 32 (the encoder takes four bytes a pixel and would read past a smaller block), one
// whose width or height does not fit the header's 16-bit fields (the file's header would
// disagree with its data), and one whose pixel bytes would not fit 32 bits. A failed write or a
// refused work buffer gives 0 rather than the image, so a caller never takes a broken file for
// a written one.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/state/tga_header.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)  // (tag, size, tag2, source texts and line) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)   // (block)

using namespace tga;

namespace {
constexpr uint32_t kPixelsLine = 506;
constexpr uint32_t kWrittenDepth = 24, kSideLimit = 0xFFFF;
}  // namespace

namespace guest {
namespace {
// Whether the writer stores the image as it is.
bool writable(GuestVa image) {
    const uint32_t width = load32(image + eng_image::kWidth), height = load32(image + eng_image::kHeight);
    return load32(image + eng_image::kDepth) == 32 && width <= kSideLimit && height <= kSideLimit &&
           uint64_t{width} * height * kRgbaBytes <= 0xFFFFFFFFu;
}
}  // namespace
}  // namespace guest

// (image, header by value as written, stream) -> the image, or 0 when the work buffer is
// refused or the write fails. The pixel count is the header's width x height; pixel j's bytes 2,
// 1, 0 become file bytes 3j, 3j + 1, 3j + 2.
GUEST_FUNCTION(TgaWritePixels, 0x0EC8F5) {
    constexpr GuestVa self = gva::TgaWritePixels;
    frame_enter(8);
    const GuestVa header = arg_addr(1), buffer = cpu.ebp - 4, written = cpu.ebp - 8;
    const GuestVa stream = arg32(6);
    const uint32_t n = uint32_t{load16(header + kWidth)} * load16(header + kHeight);  // in 32 bits, as the guest's
    store32(buffer, call_cdecl(*this, gva::TitleAlloc, self,
                               {kAllocTag, n * kRgbBytes, kAllocTag2, kNoSourceText, kNoSourceText, kPixelsLine}));
    if (load32(buffer) == 0) return eng_steps::leave_with(0);
    const GuestVa pixels = load32(arg32(0) + eng_image::kPixels), data = load32(buffer);
    for (uint32_t j = 0; j < n; ++j) {
        store8(data + j * kRgbBytes + 0, load8(pixels + j * kRgbaBytes + 2));
        store8(data + j * kRgbBytes + 1, load8(pixels + j * kRgbaBytes + 1));
        store8(data + j * kRgbBytes + 2, load8(pixels + j * kRgbaBytes + 0));
    }
    store32(written, call_cdecl(*this, gva::EngStreamWrite, self, {stream, load32(buffer), n * kRgbBytes}));
    call_cdecl(*this, gva::TitleFree, self, {load32(buffer)});
    eng_steps::leave_with(load32(written) != 0 ? arg32(0) : 0);
}

// (image, file name) -> the image, or 0 when the image is refused, the file cannot be opened or
// its writing fails. The stream is closed whatever the writing gave.
GUEST_FUNCTION(TgaImageWrite, 0x0EC775) {
    constexpr GuestVa self = gva::TgaImageWrite;
    frame_enter(kHeaderRecordBytes + 8);
    const GuestVa header = cpu.ebp - kHeaderRecordBytes, stream = header - 4, result = header - 8;
    if (!writable(arg32(0))) return eng_steps::leave_with(0);
    store32(stream, call_cdecl(*this, gva::EngStreamOpen, self, {kStreamFileName, kAccessWrite, arg32(1)}));
    if (load32(stream) == 0) return eng_steps::leave_with(0);

    store8(header + kIdLength, 0);
    store8(header + kMapType, 0);
    store8(header + kImageType, kTypeTrueColour);
    store16(header + kMapFirst, 0);
    store16(header + kMapLength, 0);
    store8(header + kMapEntryBits, 0);
    store16(header + kXOrigin, 0);
    store16(header + kYOrigin, 0);
    store16(header + kWidth, static_cast<uint16_t>(load32(arg32(0) + eng_image::kWidth)));
    store16(header + kHeight, static_cast<uint16_t>(load32(arg32(0) + eng_image::kHeight)));
    store8(header + kDepth, kWrittenDepth);
    store8(header + kDescriptor, 0);
    store32(result, 0);
    if (tga_steps::write_header(*this, load32(stream), header, self)) {
        push32(load32(stream));
        tga_steps::push_header(header);
        push32(arg32(0));
        call(gva::TgaWritePixels, self);
        pop_args(kHeaderRecordBytes + 8);
        store32(result, cpu.eax);
    }
    call_cdecl(*this, gva::EngStreamClose, self, {load32(stream), 0});
    eng_steps::leave_with(load32(result));
}
