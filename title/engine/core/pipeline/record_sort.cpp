// Sorting an array of fixed-size records in place by an unsigned 32-bit key inside each record.
// The main entry runs a non-recursive radix exchange on the key bits down to ranges of fewer
// than six records, moves the smallest record to the front and finishes with one insertion
// pass. Records move only by exchanges, a word at a time and then the bytes of a size that is
// not a multiple of 4, so every record stays whole. The insertion pass stops at the first
// record, so keys beyond maxKey's bit range are still ordered without walking below the array.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngHighestBitIndex, 0x1CDADD)
GUEST_EXTERN(EngRadixExchangeSort, 0x1CDB13)
GUEST_EXTERN(EngInsertionSortRecords, 0x1CDD16)

namespace guest {
namespace {
using pipe_steps::call_args;
using pipe_steps::leave_with;

constexpr uint32_t kFrames = 32, kFrameBytes = 12;

void exchange(GuestVa a, GuestVa b, uint32_t size) {
    uint32_t j = 0;
    for (; size - j >= 4; j += 4) {
        const uint32_t t = load32(a + j);
        store32(a + j, load32(b + j));
        store32(b + j, t);
    }
    for (; j < size; ++j) {
        const uint8_t t = load8(a + j);
        store8(a + j, load8(b + j));
        store8(b + j, t);
    }
}

// The sort's three early returns: no array, a key that does not fit, nothing to order.
bool nothing_to_sort(GuestVa base, uint32_t size, uint32_t key_offset, uint32_t min_key, uint32_t max_key) {
    return base == 0 || size < key_offset + 4 || min_key >= max_key;
}
}  // namespace
}  // namespace guest

// (base, count, size, keyOffset, minKey, maxKey): the records ordered by key, ascending.
GUEST_FUNCTION(EngSortRecords, 0x1CD970) {
    frame_enter();
    const GuestVa self = gva::EngSortRecords;
    const GuestVa base = arg32(0);
    const uint32_t count = arg32(1), size = arg32(2), key_offset = arg32(3);
    if (nothing_to_sort(base, size, key_offset, arg32(4), arg32(5))) {
        frame_leave();
        return ret();
    }
    if (count > 5) {
        const uint32_t bit = call_args(*this, gva::EngHighestBitIndex, self, arg32(5));
        call_args(*this, gva::EngRadixExchangeSort, self, base, base + (count - 1) * size, size, key_offset,
                  1u << (bit & 31));
    }
    if (count > 1) {
        const uint32_t k = count - 1 < 4 ? count - 1 : 4;
        uint32_t best = load32(base + k * size + key_offset), best_index = k;
        for (uint32_t i = k; i-- > 0;) {
            const uint32_t key = load32(base + i * size + key_offset);
            if (key < best) {
                best = key;
                best_index = i;
            }
        }
        if (best_index != 0) exchange(base, base + best_index * size, size);
        call_args(*this, gva::EngInsertionSortRecords, self, base, count, size, key_offset);
    }
    frame_leave();
    ret();
}

// (value) -> the index of its highest set bit, -1 for 0.
GUEST_FUNCTION(EngHighestBitIndex, 0x1CDADD) {
    frame_enter();
    uint32_t value = arg32(0);
    if (value == 0) return leave_with(0xFFFFFFFF);
    uint32_t n = 0;
    for (value >>= 1; value != 0; value >>= 1) ++n;
    leave_with(n);
}

// (first record, last record, size, keyOffset, mask of one bit): splits the range by the key
// bit, records without it first, and goes on with the lower bits in both halves; ranges of
// fewer than six records stay as they are. Pending ranges wait on a 32-frame stack.
GUEST_FUNCTION(EngRadixExchangeSort, 0x1CDB13) {
    frame_enter(kFrames * kFrameBytes);
    const GuestVa frames = cpu.ebp - kFrames * kFrameBytes;
    const uint32_t size = arg32(2), key_offset = arg32(3);
    auto has_bit = [&](GuestVa record, uint32_t mask) { return (load32(record + key_offset) & mask) != 0; };
    uint32_t pending = 0;
    auto push = [&](GuestVa first, GuestVa last, uint32_t mask) {
        const GuestVa frame = frames + kFrameBytes * pending++;
        store32(frame + 0, first);
        store32(frame + 4, last);
        store32(frame + 8, mask);
    };
    push(arg32(0), arg32(1), arg32(4));
    while (pending != 0) {
        const GuestVa frame = frames + kFrameBytes * --pending;
        GuestVa first = load32(frame + 0), last = load32(frame + 4);
        uint32_t mask = load32(frame + 8);
        for (;;) {
            const GuestVa lo = first, hi = last;
            while (last >= first) {
                if (!has_bit(first, mask)) {
                    first += size;
                    continue;
                }
                while (last >= first && has_bit(last, mask)) last -= size;
                if (last < first) break;
                exchange(first, last, size);
                first += size;
                last -= size;
            }
            mask >>= 1;
            if (mask == 0) break;
            if (hi >= last + size + 5 * size) push(last + size, hi, mask);
            last = first - size;
            first = lo;
            if (last < first + 5 * size) break;
        }
    }
    frame_leave();
    ret();
}

// (base, count, size, keyOffset): each record moved down past the larger keys before it;
// equal keys stop it, so the pass is stable.
GUEST_FUNCTION(EngInsertionSortRecords, 0x1CDD16) {
    frame_enter();
    const GuestVa base = arg32(0);
    const uint32_t count = arg32(1), size = arg32(2), key_offset = arg32(3);
    for (uint32_t cur = 1; cur < count; ++cur) {
        const uint32_t key = load32(base + cur * size + key_offset);
        for (uint32_t j = cur; j > 0 && key < load32(base + (j - 1) * size + key_offset); --j)
            exchange(base + (j - 1) * size, base + j * size, size);
    }
    frame_leave();
    ret();
}

// (base, count, size, keyOffset, minKey, maxKey): the same order by selection; the first of
// several equal smallest keys is taken.
GUEST_FUNCTION(EngSelectionSortRecords, 0x1CDDC2) {
    frame_enter();
    const GuestVa base = arg32(0);
    const uint32_t count = arg32(1), size = arg32(2), key_offset = arg32(3);
    if (nothing_to_sort(base, size, key_offset, arg32(4), arg32(5)) || count <= 1) {
        frame_leave();
        return ret();
    }
    for (uint32_t cur = 0; cur < count; ++cur) {
        uint32_t smallest = load32(base + cur * size + key_offset);
        GuestVa at = 0;
        for (uint32_t r = cur + 1; r < count; ++r) {
            const uint32_t key = load32(base + r * size + key_offset);
            if (key < smallest) {
                smallest = key;
                at = base + r * size;
            }
        }
        if (at != 0) exchange(base + cur * size, at, size);
    }
    frame_leave();
    ret();
}
