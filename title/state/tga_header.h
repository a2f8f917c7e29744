#pragma once
// TGA image files as the title reads and writes them through the engine's image layer.
//
// The file's 18-byte header is moved one field at a time, little-endian, into and out of the
// title's 20-byte header record (`TgaHeader`), which the reader fills on its own stack and hands
// to its decoders by value (five words), as the writer hands its record to the pixel encoder:
// +0 ID length, +1 colour-map type, +2 image type, +4 first colour-map index (16-bit),
// +6 colour-map length (16-bit), +8 colour-map entry size in bits, +10 x origin (16-bit),
// +12 y origin (16-bit), +14 width (16-bit), +16 height (16-bit), +18 pixel depth in bits,
// +19 descriptor; +3 and +9 carry nothing. The colour map or the pixels follow the 18 bytes at
// once: the title never skips an image-ID field, and it never applies the first colour-map
// index, as its own files have neither.
//
// Files store colours as blue, green, red (and alpha for 32 bits); images and palettes hold
// red, green, blue, alpha.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/stream/stream_names.h"

namespace tga {
inline constexpr uint32_t kHeaderRecordBytes = 20, kHeaderRecordWords = 5, kHeaderFileBytes = 18;
inline constexpr uint32_t kIdLength = 0, kMapType = 1, kImageType = 2, kMapFirst = 4, kMapLength = 6,
                          kMapEntryBits = 8, kXOrigin = 10, kYOrigin = 12, kWidth = 14, kHeight = 16, kDepth = 18,
                          kDescriptor = 19;

// The header's fields in file order: where each lies in the record and its size in the file.
struct HeaderField {
    uint32_t offset, size;
};
inline constexpr HeaderField kHeaderFields[12] = {{kIdLength, 1}, {kMapType, 1},     {kImageType, 1}, {kMapFirst, 2},
                                                  {kMapLength, 2}, {kMapEntryBits, 1}, {kXOrigin, 2},   {kYOrigin, 2},
                                                  {kWidth, 2},     {kHeight, 2},       {kDepth, 1},     {kDescriptor, 1}};

// Image types the reader decodes, and the one the writer stores.
inline constexpr uint32_t kTypeColourMapped = 1, kTypeTrueColour = 2, kTypeRleTrueColour = 10;
// Descriptor bits: columns stored right to left, rows stored top to bottom.
inline constexpr uint32_t kRightToLeft = 0x10, kTopToBottom = 0x20;
// Alpha of pixels and map entries stored without one.
inline constexpr uint8_t kOpaque = 255;

// Bytes of a colour as files store it without and with alpha, and as images hold it.
inline constexpr uint32_t kRgbBytes = 3, kRgbaBytes = 4;

// The title heap's tag words for the work buffers (a line tag follows them). The two source
// texts, which the heap never reads, are pushed as 0.
inline constexpr uint32_t kAllocTag = 0, kAllocTag2 = 4;
inline constexpr GuestVa kNoSourceText = 0;

// The stream kind and access modes the pair opens its files with.
inline constexpr uint32_t kStreamFileName = eng_stream::kTypeFileName, kAccessRead = eng_stream::kModeRead,
                          kAccessWrite = eng_stream::kModeWrite;
}  // namespace tga

namespace guest::tga_steps {
// The record by value: its five words pushed, the last one first, as a caller copies it onto
// its stack behind the arguments that follow it.
inline void push_header(GuestVa header) {
    for (uint32_t i = tga::kHeaderRecordWords; i-- > 0;) push32(load32(header + 4 * i));
}

// The twelve fields from the stream into the record, one read each in file order; false at the
// first read that gives fewer bytes than its field holds (the file ended).
inline bool read_header(Routine& rt, GuestVa stream, GuestVa header, GuestVa self) {
    for (const tga::HeaderField& f : tga::kHeaderFields)
        if (call_cdecl(rt, gva::EngStreamRead, self, {stream, header + f.offset, f.size}) != f.size) return false;
    return true;
}

// The twelve fields from the record to the stream, one write each in file order; false at the
// first write that fails.
inline bool write_header(Routine& rt, GuestVa stream, GuestVa header, GuestVa self) {
    for (const tga::HeaderField& f : tga::kHeaderFields)
        if (call_cdecl(rt, gva::EngStreamWrite, self, {stream, header + f.offset, f.size}) == 0) return false;
    return true;
}
}  // namespace guest::tga_steps
