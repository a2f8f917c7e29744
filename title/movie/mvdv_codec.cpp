// The 'MVDV' codec object: a class of the title shaped like a Video for Windows decompressor
// (query, output format, begin, decompress, end) over BITMAPINFOHEADER formats and ICDECOMPRESS
// requests, with the shared colour tables its base part builds, and the decode of one video
// chunk: LZRW1-A unpacked into the work buffer, then painted by the painter of the output form.
//
// Movie files are outside data: the unpacker is bounded by the work buffer (its size passed
// host-side with a parse bound) and by the chunk, and a frame outside the format's limits
// (codebook count, sizes, change map, indices) is not painted.
#include <cstdio>
#include <cstring>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/parse_bound.h"
#include "title/console/crt/crt_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
constexpr uint32_t kPainterModeUyvy = 0, kPainterModeYuy2 = 1, kPainterModeRgb16 = 2;
}  // namespace

namespace guest {
namespace {
int32_t field_s32(GuestVa codec, uint32_t f) { return load_s32(codec + f); }

// The work buffer for the codec's picture: one index byte per block, the header and codebook,
// the high-bit plane, the change map and 308 bytes of slack. The picture size is the file's: its
// products and sums wrap in 32 bits, as the guest's.
int32_t work_buffer_bytes(GuestVa codec) {
    const int32_t w = field_s32(codec, kCodecWidth), h = field_s32(codec, kCodecHeight);
    const int32_t blocks = static_cast<int32_t>(static_cast<uint32_t>(w / 2) * static_cast<uint32_t>(h));
    return static_cast<int32_t>(static_cast<uint32_t>(blocks / 2) + 6146 + static_cast<uint32_t>(blocks / 16) +
                                load32(codec + kCodecMapSize) + 300 + 8);
}

// Whether the input format is one the codec reads: 'MVDV', 24 bits, sides multiples of 4.
bool input_accepted(GuestVa in) {
    return load_s32(in + kBmpWidth) % 4 == 0 && load_s32(in + kBmpHeight) % 4 == 0 &&
           load32(in + kBmpCompression) == kMvdv && load16(in + kBmpBitCount) == 24;
}
// Whether an output format of the input's size has a painter.
bool output_accepted(GuestVa out) {
    const uint32_t bits = load16(out + kBmpBitCount);
    switch (load32(out + kBmpCompression)) {
        case kYuy2:
        case kUyvy:
        case kBiBitfields: return bits == 16;
        case kBiRgb: return bits == 24 || bits == 16;
        default: return false;
    }
}

// Logs each kind of damaged frame once: a damaged movie would otherwise log every picture.
void report_frame(const char* why) {
    static const char* reported[8] = {};
    for (const char*& seen : reported) {
        if (seen == why) return;
        if (seen == nullptr) {
            seen = why;
            break;
        }
    }
    std::fprintf(stderr, "  [MOVIE] a picture with %s is not painted (reported once)\n", why);
    std::fflush(stderr);
}

// The limits of a well-formed unpacked frame of `unpacked` bytes: 1 to 512 codebook entries,
// all its parts inside the bytes unpacked, a delta frame's count M four times its marked
// macroblocks, every index below N. Answers why a frame breaks them, or nullptr.
const char* frame_fault(GuestVa codec, GuestVa frame, uint64_t unpacked, bool key) {
    const int32_t w = field_s32(codec, kCodecWidth), h = field_s32(codec, kCodecHeight);
    if (w <= 0 || h <= 0) return "a picture size of no blocks";
    if (unpacked < kKeyHeader) return "a header cut short";
    const uint32_t n = load16(frame);
    if (n == 0 || n > kMaxCodebook) return "a codebook count of 0 or above 512";
    const uint64_t blocks = uint64_t(w / 2) * uint64_t(h / 2);
    uint64_t coded = blocks, codebook = kKeyHeader;
    GuestVa map = 0;
    if (!key) {
        const uint32_t pitch = static_cast<uint32_t>(field_s32(codec, kCodecMapPitch));
        const uint64_t map_bytes = static_cast<uint32_t>(field_s32(codec, kCodecMapSize));
        if (unpacked < kDeltaHeader + map_bytes) return "a change map cut short";
        map = frame + kDeltaHeader;
        uint64_t marked = 0;
        for (int32_t band = 0; band < h / 4; ++band)
            for (int32_t column = 0; column < w / 4; ++column)
                marked += (load8(map + band * pitch + column / 8) >> (column & 7)) & 1;
        coded = load32(frame + 4);
        if (coded != 4 * marked) return "a coded block count other than four per marked macroblock";
        codebook = kDeltaHeader + map_bytes;
    }
    const uint64_t plane = codebook + uint64_t{kEntryBytes} * n;
    const uint64_t plane_bytes = n > 256 ? (key ? uint64_t(w / 2) * h / 16 : (coded + 7) / 8) : 0;
    const uint64_t indices = plane + plane_bytes;
    if (indices + coded > unpacked) return "fewer index bytes than coded blocks";
    for (uint64_t i = 0; i < coded; ++i) {
        uint32_t index = load8(frame + static_cast<uint32_t>(indices + i));
        if (n > 256) index |= ((load8(frame + static_cast<uint32_t>(plane + i / 8)) >> (i & 7)) & 1) << 8;
        if (index >= n) return "an index past its codebook";
    }
    return nullptr;
}
}  // namespace
}  // namespace guest

// MvdvCodecBaseConstruct(): the base vtable; when no codec has made them, the clamp table
// (256 zeros, the identity through the pointer at 0x264A44, 256 bytes of 255) and the 5-to-8 bit
// table; one base part more, no work buffer. This.
GUEST_FUNCTION(MvdvCodecBaseConstruct, 0x082449) {
    constexpr GuestVa self = gva::MvdvCodecBaseConstruct;
    const GuestVa codec = cpu.ecx;
    store32(codec + kCodecVtable, kCodecBaseVtable);
    if (load32(kBaseCount) == 0) {
        call_cdecl(*this, gva::CrtMemset, self, {kClampZeros, 0, 256});
        call_cdecl(*this, gva::CrtMemset, self, {kClampFull, 255, 256});
        for (uint32_t i = 0; i < 256; ++i) store8(load32(kClampPointer) + i, static_cast<uint8_t>(i));
        for (uint32_t i = 0; i < 32; ++i) store8(kFiveToEight + i, static_cast<uint8_t>((i * 255 + 16) / 31));
    }
    store32(kBaseCount, load32(kBaseCount) + 1);
    store32(codec + kCodecWorkBuffer, 0);
    cpu.eax = codec;
    ret();
}

// MvdvCodecBaseDestruct(): the base vtable again, one base part fewer, the work buffer freed.
// The tables stay.
GUEST_FUNCTION(MvdvCodecBaseDestruct, 0x082513) {
    const GuestVa codec = cpu.ecx;
    store32(codec + kCodecVtable, kCodecBaseVtable);
    store32(kBaseCount, load32(kBaseCount) - 1);
    call_cdecl(*this, gva::CrtOperatorDelete, gva::MvdvCodecBaseDestruct, {load32(codec + kCodecWorkBuffer)});
    ret();
}

// MvdvCodecBaseDelete(flags): destroyed, and freed when bit 0 is set. This.
GUEST_FUNCTION(MvdvCodecBaseDelete, 0x082720) {
    const GuestVa codec = cpu.ecx;
    call_thiscall(*this, gva::MvdvCodecBaseDestruct, codec, gva::MvdvCodecBaseDelete);
    if ((stack_arg32(0) & 1) != 0) call_cdecl(*this, gva::CrtOperatorDelete, gva::MvdvCodecBaseDelete, {codec});
    cpu.eax = codec;
    ret(4);
}

// MvdvGetOutputFormat(in, out): out = the input format as 24-bit BI_RGB of its size; 56 (the
// size of an output format) when out is 0. The copy takes the input's own biSize, at most 56
// bytes: a file's biSize cannot make it run over the records after out.
GUEST_FUNCTION(MvdvGetOutputFormat, 0x08303F) {
    const GuestVa in = stack_arg32(0), out = stack_arg32(1);
    if (out == 0) {
        cpu.eax = kOutputFormatBytes;
        ret(8);
        return;
    }
    const uint32_t size = load32(in + kBmpSize);
    call_cdecl(*this, gva::CrtMemcpy, gva::MvdvGetOutputFormat, {out, in, size < kOutputFormatBytes ? size : kOutputFormatBytes});
    store16(out + kBmpBitCount, 24);
    store32(out + kBmpCompression, kBiRgb);
    store32(out + kBmpSizeImage, load32(out + kBmpWidth) * load32(out + kBmpHeight) * 3);
    cpu.eax = kIcOk;
    ret(8);
}

// QueryMvdvFormat(in, out): 0 when the input is accepted and, with an output, the output has
// the input's width and height (sign too) and a painter; else -2.
GUEST_FUNCTION(QueryMvdvFormat, 0x0830AE) {
    const GuestVa in = stack_arg32(0), out = stack_arg32(1);
    uint32_t answer = kIcBadFormat;
    if (guest::input_accepted(in)) {
        if (out == 0) answer = kIcOk;
        else if (load32(out + kBmpWidth) == load32(in + kBmpWidth) && load32(out + kBmpHeight) == load32(in + kBmpHeight) &&
                 guest::output_accepted(out))
            answer = kIcOk;
    }
    cpu.eax = answer;
    ret(8);
}

// QueryMvdvDecompress(record, size): as QueryMvdvFormat on the record's formats, the output's
// height either the input's or its negation (a top-down picture).
GUEST_FUNCTION(QueryMvdvDecompress, 0x0831EF) {
    const GuestVa record = stack_arg32(0);
    const GuestVa in = load32(record + kIcInputFormat), out = load32(record + kIcOutputFormat);
    uint32_t answer = kIcBadFormat;
    if (guest::input_accepted(in)) {
        if (out == 0) {
            answer = kIcOk;
        } else {
            const int32_t height = load_s32(in + kBmpHeight), out_height = load_s32(out + kBmpHeight);
            // The negation wraps, as the guest's: -0x80000000 is 0x80000000.
            const uint32_t flipped = 0u - static_cast<uint32_t>(height);
            if (load32(out + kBmpWidth) == load32(in + kBmpWidth) &&
                (out_height == height || static_cast<uint32_t>(out_height) == flipped) &&
                guest::output_accepted(out))
                answer = kIcOk;
        }
    }
    cpu.eax = answer;
    ret(8);
}

// MvdvDecompressBegin(in, out): the picture's size, the change map's, the 16-bit layout of the
// output and a new work buffer; the frame count restarts. 0; -1 when the work buffer cannot be
// had (every decode then answers -1).
GUEST_FUNCTION(MvdvDecompressBegin, 0x08334C) {
    constexpr GuestVa self = gva::MvdvDecompressBegin;
    const GuestVa codec = cpu.ecx, in = stack_arg32(0), out = stack_arg32(1);
    store32(codec + kCodecWidth, load32(in + kBmpWidth));
    // The file's sizes in the guest's 32-bit arithmetic: the negation, the rounding sum and the
    // product wrap (a height of 0x80000000 stays 0x80000000).
    const int32_t height = load_s32(in + kBmpHeight);
    store32(codec + kCodecHeight, height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height));
    store32(codec + kCodecOutBits, load16(out + kBmpBitCount));
    store32(codec + kCodecMapPitch, static_cast<uint32_t>(static_cast<int32_t>(load32(codec + kCodecWidth) + 31) / 32));
    store32(codec + kCodecMapSize, load32(codec + kCodecMapPitch) * static_cast<uint32_t>(load_s32(codec + kCodecHeight) / 4));
    if (load_s32(codec + kCodecOutBits) == 16) {
        if (load32(out + kBmpCompression) == kBiRgb) {
            store8(codec + kCodecRedShift, 10);
            store8(codec + kCodecGreenShift, 5);
            store8(codec + kCodecBlueShift, 0);
            store8(codec + kCodecRedBits, 5);
            store8(codec + kCodecGreenBits, 5);
            store8(codec + kCodecBlueBits, 5);
        } else if (load32(out + kBmpCompression) == kBiBitfields) {
            struct Component {
                uint32_t mask, shift, bits;
            } components[] = {{kBmpRedMask, kCodecRedShift, kCodecRedBits},
                              {kBmpGreenMask, kCodecGreenShift, kCodecGreenBits},
                              {kBmpBlueMask, kCodecBlueShift, kCodecBlueBits}};
            for (const Component& c : components) {
                store8(codec + c.shift, static_cast<uint8_t>(call_thiscall(*this, gva::LowestSetBit, codec, self, {load32(out + c.mask)})));
                store8(codec + c.bits, static_cast<uint8_t>(call_thiscall(*this, gva::CountSetBits, codec, self, {load32(out + c.mask)})));
            }
        }
    }
    if (load32(codec + kCodecWorkBuffer) != 0)
        call_cdecl(*this, gva::CrtOperatorDelete, self, {load32(codec + kCodecWorkBuffer)});
    store32(codec + kCodecWorkBuffer,
            call_cdecl(*this, gva::CrtOperatorNew, self, {static_cast<uint32_t>(guest::work_buffer_bytes(codec))}));
    store32(codec + kCodecFramesPainted, 0);
    cpu.eax = load32(codec + kCodecWorkBuffer) != 0 ? kIcOk : kIcUnsupported;
    ret(8);
}

// MvdvBeginFromRecord(record, size): the begin of vtable slot 1 with the record's formats.
GUEST_FUNCTION(MvdvBeginFromRecord, 0x083556) {
    const GuestVa codec = cpu.ecx, record = stack_arg32(0);
    call_thiscall_indirect(*this, load32(load32(codec + kCodecVtable) + kCodecSlotBegin), codec, gva::MvdvBeginFromRecord,
                           {load32(record + kIcInputFormat), load32(record + kIcOutputFormat)});
    ret(8);
}

// MvdvDecompress(record, size), also the title's copy MvdvDecompressEx: the frame of the
// record decoded.
GUEST_FUNCTION(MvdvDecompress, 0x08358A, 0x0835E1) {
    const GuestVa codec = cpu.ecx, r = stack_arg32(0);
    call_thiscall(*this, gva::MvdvDecompressFrame, codec, gva::MvdvDecompress,
                  {load32(r + kIcFlags), load32(r + kIcInputFormat), load32(r + kIcInput), load32(r + kIcOutputFormat),
                   load32(r + kIcOutput)});
    ret(8);
}

// MvdvDecompressFrame(flags, in, data, out, dest): one video chunk (biSizeImage of in bytes at
// data, behind an 8-byte prefix holding the packed length when its first word is above 1)
// unpacked into the work buffer and painted into dest by the painter of out's form. The painter's
// 0, or -1 for a form no painter draws or without a work buffer; 0 with dest untouched for a
// frame outside the format's limits.
GUEST_FUNCTION(MvdvDecompressFrame, 0x08363F) {
    constexpr GuestVa self = gva::MvdvDecompressFrame;
    const GuestVa codec = cpu.ecx, in = stack_arg32(1), out = stack_arg32(3), dest = stack_arg32(4);
    GuestVa data = stack_arg32(2);
    const GuestVa work = load32(codec + kCodecWorkBuffer);
    auto answer = [&](uint32_t v) {
        cpu.eax = v;
        ret(20);
    };
    if (work == 0) return answer(kIcUnsupported);
    const uint32_t chunk = load32(in + kBmpSizeImage);
    uint32_t packed = chunk;
    if (static_cast<int32_t>(call_cdecl(*this, gva::ReadU32LE, self, {data})) > 1) {
        packed = call_cdecl(*this, gva::ReadU32LE, self, {data});
        data += 8;
        // The packed block stays inside the chunk: biSizeImage is all the decode knows of the
        // chunk's size (the player writes it for every picture), and a prefix is file data.
        const uint32_t room = chunk > 8 ? chunk - 8 : 0;
        if (packed > room) packed = room;
    }
    const int32_t work_bytes = guest::work_buffer_bytes(codec);
    bounds::parse_bound_open(work, work_bytes > 0 ? static_cast<uint32_t>(work_bytes) : 0);
    const uint32_t unpacked = call_thiscall(*this, gva::MvdvUnpackPayload, codec, self, {data, packed, work});
    const bool overflowed = bounds::parse_bound_failed(work);
    bounds::parse_bound_close(work);
    const bool key = (call_cdecl(*this, gva::ReadU16LE, self, {work + 2}) & 0xFFFF) != 0;

    // The painter of the output form: 32-bit for 24 bits of RGB, else one of three 16-bit modes.
    const uint32_t form = load32(out + kBmpCompression), bits = load16(out + kBmpBitCount);
    const bool rgb = form == kBiRgb || form == kBiBitfields;
    const GuestVa painter16 = key ? gva::PaintKeyFrame16 : gva::PaintDeltaFrame16;
    GuestVa painter = 0;
    uint32_t mode = 0;
    if (form == kYuy2) {
        painter = painter16, mode = kPainterModeYuy2;
    } else if (form == kUyvy) {
        painter = painter16, mode = kPainterModeUyvy;
    } else if (rgb && bits == 24) {
        painter = key ? gva::PaintKeyFrame32 : gva::PaintDeltaFrame32;
    } else if (rgb && bits == 16) {
        painter = painter16, mode = kPainterModeRgb16;
    }
    if (painter == 0) return answer(kIcUnsupported);

    const char* fault = overflowed ? "more bytes than its work buffer holds" : guest::frame_fault(codec, work, unpacked, key);
    if (fault != nullptr) {
        guest::report_frame(fault);
        return answer(kIcOk);
    }
    if (painter == gva::PaintKeyFrame32 || painter == gva::PaintDeltaFrame32)
        call_thiscall(*this, painter, codec, self, {in, data, out, dest});
    else
        call_thiscall(*this, painter, codec, self, {in, data, mode, out, dest});
    ret(20);
}

// MvdvDecompressEnd(): the work buffer freed. 0.
GUEST_FUNCTION(MvdvDecompressEnd, 0x0845BB) {
    const GuestVa codec = cpu.ecx;
    if (load32(codec + kCodecWorkBuffer) != 0) {
        call_cdecl(*this, gva::CrtOperatorDelete, gva::MvdvDecompressEnd, {load32(codec + kCodecWorkBuffer)});
        store32(codec + kCodecWorkBuffer, 0);
    }
    cpu.eax = kIcOk;
    ret();
}

// MvdvPackPayload(source, length, destination) and MvdvUnpackPayload: LZRW1-A; the length written.
GUEST_FUNCTION(MvdvPackPayload, 0x084C60) {
    frame_enter(4);
    const GuestVa n = cpu.ebp - 4;
    call_cdecl(*this, gva::Lzrw1aCompress, gva::MvdvPackPayload, {arg32(0), arg32(1), arg32(2), n});
    cpu.eax = load32(n);
    frame_leave();
    ret(12);
}
GUEST_FUNCTION(MvdvUnpackPayload, 0x0851FB) {
    frame_enter(4);
    const GuestVa n = cpu.ebp - 4;
    call_cdecl(*this, gva::Lzrw1aDecompress, gva::MvdvUnpackPayload, {arg32(0), arg32(1), arg32(2), n});
    cpu.eax = load32(n);
    frame_leave();
    ret(12);
}

// MvdvCodecConstruct(): the base part (tables, no work buffer), the codec's vtable, the 8-to-5
// bit table when no codec has made it, no extra block. This.
GUEST_FUNCTION(MvdvCodecConstruct, 0x087100) {
    const GuestVa codec = cpu.ecx;
    call_thiscall(*this, gva::MvdvCodecBaseConstruct, codec, gva::MvdvCodecConstruct);
    store32(codec + kCodecVtable, kCodecVtableAddress);
    if (load32(kDerivedCount) == 0)
        for (uint32_t i = 0; i < 256; ++i) store8(kEightToFive + i, static_cast<uint8_t>((31 * i + 128) / 255));
    store32(kDerivedCount, load32(kDerivedCount) + 1);
    store32(codec + kCodecExtraBlock, 0);
    cpu.eax = codec;
    ret();
}

// MvdvCodecDestruct(): the extra block freed, one codec fewer, then the base part.
GUEST_FUNCTION(MvdvCodecDestruct, 0x08717A) {
    constexpr GuestVa self = gva::MvdvCodecDestruct;
    const GuestVa codec = cpu.ecx;
    store32(codec + kCodecVtable, kCodecVtableAddress);
    call_cdecl(*this, gva::CrtOperatorDelete, self, {load32(codec + kCodecExtraBlock)});
    store32(kDerivedCount, load32(kDerivedCount) - 1);
    call_thiscall(*this, gva::MvdvCodecBaseDestruct, codec, self);
    ret();
}

// LowestSetBit(mask): the index of the lowest set bit, 0 for no bit.
GUEST_FUNCTION(LowestSetBit, 0x0871E9) {
    uint32_t mask = stack_arg32(0), n = 0;
    if (mask != 0)
        for (; (mask & 1) == 0; mask >>= 1) ++n;
    cpu.eax = n;
    ret(4);
}

// CountSetBits(mask): the bits set.
GUEST_FUNCTION(CountSetBits, 0x087229) {
    uint32_t n = 0;
    for (uint32_t mask = stack_arg32(0); mask != 0; mask >>= 1) n += mask & 1;
    cpu.eax = n;
    ret(4);
}

// MvdvCodecDelete(flags): destroyed, and freed when bit 0 is set. This.
GUEST_FUNCTION(MvdvCodecDelete, 0x087270) {
    const GuestVa codec = cpu.ecx;
    call_thiscall(*this, gva::MvdvCodecDestruct, codec, gva::MvdvCodecDelete);
    if ((stack_arg32(0) & 1) != 0) call_cdecl(*this, gva::CrtOperatorDelete, gva::MvdvCodecDelete, {codec});
    cpu.eax = codec;
    ret(4);
}
