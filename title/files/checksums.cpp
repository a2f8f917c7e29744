// Checksums over guest memory: an 8-bit byte sum, a CRC-16 shifted most-significant bit first
// and a reflected CRC-32, both table-driven from the title image's tables, starting from 0 and
// never inverted. The save files protect their 24-byte head with the CRC-32.
#include "host/core/translated.h"
#include "title/files/save_names.h"

using namespace saves;

namespace guest {
namespace {
// ByteSum8's frame: the running sum, the data cursor, and the remaining count in its argument
// slot.
inline GuestVa sum_byte() { return cpu.ebp - 1; }
inline GuestVa cursor() { return cpu.ebp - 8; }
inline GuestVa count_slot() { return arg_addr(1); }

// The end of ByteSum8: the sum in al, the frame removed.
void byte_sum_finish() {
    cpu.eax = (cpu.eax & 0xFFFFFF00u) | load8(sum_byte());
    frame_leave();
    ret();
}

// The loop from its count test: while the count, taken and then decremented, was not 0, add
// the byte under the cursor and step the cursor.
void byte_sum_from_count_test() {
    for (;;) {
        const uint32_t count = load32(count_slot());
        store32(count_slot(), count - 1);
        if (count == 0) break;
        store8(sum_byte(), static_cast<uint8_t>(load8(sum_byte()) + load8(load32(cursor()))));
        store32(cursor(), load32(cursor()) + 1);
    }
    byte_sum_finish();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(ByteSum8, 0x040150) {
    frame_enter(8);
    store8(sum_byte(), 0);
    if (arg32(0) == 0) {
        byte_sum_finish();
        return;
    }
    store32(cursor(), arg32(0));
    byte_sum_from_count_test();
}

// The two further entries of ByteSum8's loop, on a frame its first entry built.
GUEST_FUNCTION(ByteSum8CountTest, 0x040166) { byte_sum_from_count_test(); }

GUEST_FUNCTION(ByteSum8PointerStep, 0x040185) {
    store32(cursor(), load32(cursor()) + 1);
    byte_sum_from_count_test();
}

GUEST_FUNCTION(Crc16, 0x040197) {
    frame_enter();
    uint32_t crc = 0;
    if (const GuestVa data = arg32(0)) {
        const uint32_t count = arg32(1);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = ((crc >> 8) ^ load8(data + i)) & 0xFF;
            crc = ((crc << 8) ^ load16(kCrc16Table + 2 * index)) & 0xFFFF;
        }
    }
    cpu.eax = (cpu.eax & 0xFFFF0000u) | crc;
    frame_leave();
    ret();
}

GUEST_FUNCTION(Crc32, 0x0401F6) {
    frame_enter();
    uint32_t crc = 0;
    if (const GuestVa data = arg32(0)) {
        const uint32_t count = arg32(1);
        for (uint32_t i = 0; i < count; ++i) crc = load32(kCrc32Table + 4 * ((crc ^ load8(data + i)) & 0xFF)) ^ (crc >> 8);
    }
    cpu.eax = crc;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetCrc16Table, 0x040254) {
    frame_enter();
    cpu.eax = kCrc16Table;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetCrc32Table, 0x04025E) {
    frame_enter();
    cpu.eax = kCrc32Table;
    frame_leave();
    ret();
}
