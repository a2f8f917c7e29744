// LZRW1-A, the packing of the movies' frames: after a 4-byte method field (1 = stored), groups
// of a 16-bit control word and up to 16 items, each a literal byte (bit clear) or a copy of 3 to
// 18 bytes from 1 to 4,095 bytes back in the output (bit set: offset's high nibble and length - 3
// in the first byte, offset's low byte in the second).
//
// The unpacker stops at the end of its input (an item cut off there ends it), refuses a copy
// that would reach before the output's start, and inside an open parse bound (the codec's work
// buffer) writes nothing past the bound's end: the bound is marked failed instead.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/parse_bound.h"
#include "title/console/crt/crt_names.h"
#include "title/movie/movie_names.h"

namespace {
constexpr uint32_t kMethodBytes = 4, kStored = 1;
constexpr uint32_t kGroupItems = 16, kLongestCopy = 18, kFarthestCopy = 4095;
constexpr uint32_t kHashEntries = 0x8000;
}  // namespace

// Lzrw1aDecompress(source, length, destination, address of the length written)
GUEST_FUNCTION(Lzrw1aDecompress, 0x085225) {
    const GuestVa src = stack_arg32(0), dst = stack_arg32(2);
    const uint32_t len = stack_arg32(1);
    GuestVa out = dst;
    if (len > 0 && load8(src) == kStored) {
        const uint32_t n = len > kMethodBytes ? len - kMethodBytes : 0;
        if (bounds::parse_bound_allows(dst, n)) {
            call_cdecl(*this, gva::CrtMemcpy, gva::Lzrw1aDecompress, {dst, src + kMethodBytes, n});
            out = dst + n;
        }
    } else {
        const uint64_t end = uint64_t{src} + len;
        uint64_t p = uint64_t{src} + kMethodBytes;
        uint32_t control = 1;
        while (p < end) {
            if (control == 1) {
                if (p + 2 > end) break;
                control = 0x10000 | load8(static_cast<GuestVa>(p)) | uint32_t{load8(static_cast<GuestVa>(p + 1))} << 8;
                p += 2;
                if (p >= end) break;
            }
            if ((control & 1) != 0) {
                if (p + 2 > end) break;
                const uint32_t b0 = load8(static_cast<GuestVa>(p)), b1 = load8(static_cast<GuestVa>(p + 1));
                p += 2;
                const uint32_t offset = (b0 & 0xF0) << 4 | b1, length = (b0 & 0x0F) + 3;
                if (offset > out - dst || !bounds::parse_bound_allows(out, length)) break;
                for (uint32_t i = 0; i < length; ++i, ++out) store8(out, load8(out - offset));
            } else {
                if (!bounds::parse_bound_allows(out, 1)) break;
                store8(out++, load8(static_cast<GuestVa>(p++)));
            }
            control >>= 1;
        }
    }
    store32(stack_arg32(3), out - dst);
    ret();
}

// Lzrw1aCompress(source, length, destination, address of the length written): method 0 and the
// items, through a hash table of the last position of each 3-byte prefix (32,768 entries, made
// for the call); copies only of prefixes found 1 to 4,095 bytes back, none while fewer than 18
// bytes remain; groups of 16 items while 288 bytes remain, single items after. The last control
// word's unused bits are 1 and a last control word without items is dropped. When the output
// passes the input's length at the start of a group, the stored form instead.
GUEST_FUNCTION(Lzrw1aCompress, 0x084C8A) {
    constexpr GuestVa self = gva::Lzrw1aCompress;
    const GuestVa src = stack_arg32(0), dst = stack_arg32(2);
    const uint32_t len = stack_arg32(1);
    const GuestVa src_end = src + len;
    const GuestVa table = call_cdecl(*this, gva::CrtOperatorNew, self, {kHashEntries * 4});
    store32(dst, 0);
    GuestVa out = dst + kMethodBytes, p = src;
    GuestVa control_at = out;
    out += 2;
    uint32_t control = 0, bits = 0;
    bool stored = false;
    auto item = [&](bool copies_allowed) {
        if (copies_allowed) {
            const uint32_t key = (((uint32_t{load8(p)} << 4 ^ load8(p + 1)) << 4) ^ load8(p + 2));
            const uint32_t h = ((40543u * key) >> 4) & (kHashEntries - 1);
            const GuestVa prev = load32(table + 4 * h);
            store32(table + 4 * h, p);
            const uint32_t offset = p - prev;
            if (prev >= src && prev < p && offset <= kFarthestCopy && load8(prev) == load8(p) &&
                load8(prev + 1) == load8(p + 1) && load8(prev + 2) == load8(p + 2)) {
                uint32_t n = 3;
                while (n < kLongestCopy && load8(prev + n) == load8(p + n)) ++n;
                store8(out++, static_cast<uint8_t>((offset & 0xF00) >> 4 | (n - 3)));
                store8(out++, static_cast<uint8_t>(offset));
                p += n;
                control |= 1u << bits++;
                return;
            }
        }
        store8(out++, load8(p++));
        ++bits;
    };
    for (;;) {
        if (out > dst + len) {
            stored = true;
            break;
        }
        const uint32_t left = src_end - p;
        if (left >= kGroupItems * kLongestCopy) {
            for (uint32_t i = 0; i < kGroupItems; ++i) item(true);
        } else if (left == 0) {
            break;
        } else {
            item(left >= kLongestCopy);
        }
        if (bits == kGroupItems) {
            store16(control_at, static_cast<uint16_t>(control));
            control_at = out;
            out += 2;
            control = bits = 0;
        }
    }
    if (stored) {
        store32(dst, kStored);
        call_cdecl(*this, gva::CrtMemcpy, self, {dst + kMethodBytes, src, len});
        store32(stack_arg32(3), len + kMethodBytes);
    } else {
        store16(control_at, static_cast<uint16_t>(control | 0xFFFFu << bits));
        if (bits == 0) out -= 2;
        store32(stack_arg32(3), out - dst);
    }
    call_cdecl(*this, gva::CrtOperatorDelete, self, {table});
    ret();
}
