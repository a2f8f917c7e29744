// Conversion of one texture level between the library's swizzled order and plain rows. The
// level is cut into square blocks; inside a block the x bits of a pixel take the even bit
// positions of its element index and the y bits the odd ones, both looked up in one table of
// spread bits built on first use.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/core/translated.h"
#include "title/engine/driver/driver_surface_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

constexpr uint32_t kTableEntries = 4096, kTableBytes = 4 * kTableEntries;
constexpr uint32_t kErrBadDepth = 0x8000000C;
// Depth (4..32) -> byte index -> case body, one pair of tables per direction.
constexpr GuestVa kUnswizzleCaseIndex = 0x1A9E00, kUnswizzleCases = 0x1A9DF0;
constexpr GuestVa kSwizzleCaseIndex = 0x1AA58F, kSwizzleCases = 0x1AA57F;
constexpr uint32_t kFirstDepth = 4, kLastDepth = 32;

struct CaseBodies {
    GuestVa one, two, four, error;
};
constexpr CaseBodies kUnswizzleBodies{0x1A9AD8, 0x1A9BCF, 0x1A9CCC, 0x1A9DC3};
constexpr CaseBodies kSwizzleBodies{0x1AA24E, 0x1AA34C, 0x1AA453, 0x1AA552};

uint32_t table_at(const uint8_t* table, uint32_t i) {
    uint32_t v;
    std::memcpy(&v, table + 4 * i, 4);
    return v;
}

// One level, element size E, either direction. Addresses are formed as guest addresses so
// that they wrap as the guest's do; the copies go through host pointers.
template <uint32_t E, bool kToLinear>
void copy_level(GuestVa linear, GuestVa swizzled, int32_t across, int32_t down, int32_t bw, int32_t bh,
                uint32_t pitch) {
    const uint8_t* table = guest_ptr(load32(kSwizzleTable));
    uint8_t* const base = guest_ptr(0);
    for (int32_t by = 0; by < down; ++by) {
        for (int32_t bx = 0; bx < across; ++bx) {
            const GuestVa block = swizzled + E * static_cast<uint32_t>(bw) * static_cast<uint32_t>(bh) *
                                                 static_cast<uint32_t>(by * across + bx);
            for (int32_t y = 0; y < bh; ++y) {
                GuestVa row = linear + static_cast<uint32_t>(by * bh + y) * pitch + static_cast<uint32_t>(bx * bw) * E;
                const uint32_t ty = table_at(table, static_cast<uint32_t>(y)) * 2;
                for (int32_t x = 0; x < bw; ++x, row += E) {
                    const GuestVa element = block + (ty | table_at(table, static_cast<uint32_t>(x))) * E;
                    if constexpr (kToLinear)
                        std::memcpy(base + row, base + element, E);
                    else
                        std::memcpy(base + element, base + row, E);
                }
            }
        }
    }
    guest_barrier();
}

// The shared body of both directions: (linear, swizzled, width, height, depth, pitch) in
// `linear_arg` and `swizzled_arg` order as the direction takes its arguments.
template <bool kToLinear>
void convert(Routine& rt, GuestVa linear, GuestVa swizzled, GuestVa self, GuestVa case_index, GuestVa cases,
             const CaseBodies& bodies) {
    frame_enter(8);
    const GuestVa record = cpu.ebp - 8;
    auto done = [] {
        frame_leave();
        ret();
    };
    call_cdecl(rt, gva::EngDriverSwizzleTableInit, self, {});
    // No table: the initialisation recorded the shortage; nothing can be copied.
    if (load32(kSwizzleTable) == 0) return done();
    const int32_t width = static_cast<int32_t>(arg32(2)), height = static_cast<int32_t>(arg32(3));
    // Sizes below 1 have no pixels (and would divide by zero).
    if (width <= 0 || height <= 0) return done();
    int32_t across, down, bw, bh;
    if (height < width) {
        across = width / height;
        down = 1;
        bw = width / across;
        bh = height;
    } else {
        across = 1;
        down = height / width;
        bw = width;
        bh = height / down;
    }
    const uint32_t depth = arg32(4), pitch = arg32(5);
    GuestVa body = bodies.error;
    if (depth - kFirstDepth <= kLastDepth - kFirstDepth)
        body = jump_table_entry(cases, load8(case_index + depth - kFirstDepth));
    // A block side beyond the table cannot be addressed: refused like an unknown depth.
    if (bw > static_cast<int32_t>(kTableEntries) || bh > static_cast<int32_t>(kTableEntries)) body = bodies.error;
    if (body == bodies.one) {
        copy_level<1, kToLinear>(linear, swizzled, across, down, bw, bh, pitch);
    } else if (body == bodies.two) {
        copy_level<2, kToLinear>(linear, swizzled, across, down, bw, bh, pitch);
    } else if (body == bodies.four) {
        copy_level<4, kToLinear>(linear, swizzled, across, down, bw, bh, pitch);
    } else if (body == bodies.error) {
        report_code(rt, record, kErrBadDepth, self);
    } else {
        frame_leave();
        return rt.jump_indirect(body);
    }
    done();
}
}  // namespace
}  // namespace guest

// () : entry i holds the bits of i at the even positions. Adding 0x2AAAAAAB fills the odd
// positions so that the increment's carry runs through them; the mask takes them out again.
GUEST_FUNCTION(EngDriverSwizzleTableInit, 0x1A9E1D) {
    constexpr GuestVa self = gva::EngDriverSwizzleTableInit;
    if (load32(kSwizzleTable) != 0) return ret();
    frame_enter(8);
    const GuestVa table = eng_steps::mem_alloc(*this, kTableBytes, self);
    store32(kSwizzleTable, table);
    if (table == 0) {
        report_code(*this, cpu.ebp - 8, eng::kErrOutOfMemory, self);
    } else {
        uint32_t v = 0;
        for (uint32_t i = 0; i < kTableEntries; ++i) {
            store32(table + 4 * i, v);
            v = (v + 0x2AAAAAABu) & 0x55555555u;
        }
    }
    frame_leave();
    ret();
}

// (linear destination, swizzled source, width, height, depth, destination pitch)
GUEST_FUNCTION(EngDriverUnswizzle, 0x1A9A4D) {
    convert<true>(*this, stack_arg32(0), stack_arg32(1), gva::EngDriverUnswizzle, kUnswizzleCaseIndex, kUnswizzleCases,
                  kUnswizzleBodies);
}

// (swizzled destination, linear source, width, height, depth, source pitch)
GUEST_FUNCTION(EngDriverSwizzle, 0x1AA1C3) {
    convert<false>(*this, stack_arg32(1), stack_arg32(0), gva::EngDriverSwizzle, kSwizzleCaseIndex, kSwizzleCases,
                   kSwizzleBodies);
}
