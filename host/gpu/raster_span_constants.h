#pragma once
// The vectorised spans' integer vector constants, read from memory beside the operation that
// takes them: put together in a register for every group (the compiler's choice for a repeated
// pattern) each costs a move and a broadcast on the shuffle unit. They are defined in a file of
// their own, so the spans do not know their values and take them as memory operands where they
// are needed, instead of holding them (or their addresses) in registers that the groups are
// short of, spilled and loaded again.
#include <cstdint>

namespace span_simd {
// 64 bytes, for the sixteen-wide spans as well.
struct alignas(64) VectorConstant {
    uint64_t q[8];
};
extern const VectorConstant kLow16;      // 0x0000FFFF in every 32 bits
extern const VectorConstant kRgb;        // 0x00FFFFFF in every 32 bits
extern const VectorConstant kBytes80;    // 0x80 in every byte
extern const VectorConstant kHighBytes;  // 0xFF00 in every 16 bits
extern const VectorConstant kWords8000;  // 0x8000 in every 16 bits
extern const VectorConstant kWords257;   // 0x0101 in every 16 bits
extern const VectorConstant kNibbles;    // 0x000F in every 16 bits
}  // namespace span_simd
