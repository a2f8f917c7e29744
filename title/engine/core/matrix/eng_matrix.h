#pragma once
// The engine's 64-byte affine matrix: rows right, up, at and pos of three floats at +0, +16,
// +32, +48; the flags word at +12 caches the kind (bit 0 normal, bit 1 orthogonal, 0x20000
// identity), the fourth words at +28, +44, +60 are pads. Points are row vectors.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/vector/eng_float.h"

GUEST_EXTERN(EngMatrixInvert, 0x1A519B)        // (out, in) -> out

GUEST_EXTERN(EngMatrixCreate, 0x1A60A9)
GUEST_EXTERN(EngMatrixDestroy, 0x1A6085)
GUEST_EXTERN(EngMatrixMultiply, 0x1A4502)
GUEST_EXTERN(EngMatrixRotate, 0x1A5093)
GUEST_EXTERN(EngMatrixTranslate, 0x1A5842)
GUEST_EXTERN(EngMatrixUpdateType, 0x1A43CA)        // (matrix, tolerances or 0)

namespace eng_matrix {
inline constexpr uint32_t kFlagNormal = 1, kFlagOrthogonal = 2, kFlagIdentity = 0x20000;
inline constexpr uint32_t kTypeBits = kFlagNormal | kFlagOrthogonal;  // orthonormal
inline constexpr uint32_t kKindBits = kTypeBits | kFlagIdentity;
inline constexpr GuestVa kFlags = 12;

// Module statics and the part's fields.
inline constexpr GuestVa kPartOffset = 0x3BD778, kOpenCount = 0x3BD77C;
inline constexpr GuestVa kFreeList = 0, kShortcutMask = 4, kProductFunction = 8, kTolerances = 12;

// The math core's one and zero.
inline constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;

// Combine modes and the code of a mode outside them.
inline constexpr int32_t kCombineReplace = 0, kCombinePre = 1, kCombinePost = 2;
inline constexpr uint32_t kErrBadArgument = 0x80000003;
}  // namespace eng_matrix

namespace guest::eng_matrix_steps {
using namespace ::eng_matrix;

inline GuestVa part() { return eng::kGlobals + load32(kPartOffset); }
// m[r][c]
inline GuestF32 cell(GuestVa m, unsigned r, unsigned c) { return loadf32(m + 16 * r + 4 * c); }
inline GuestVa at(GuestVa m, unsigned r, unsigned c) { return m + 16 * r + 4 * c; }

// Sixteen words in ascending order (a whole-record move).
inline void copy64(GuestVa dst, GuestVa src) {
    for (unsigned i = 0; i < 64; i += 4) store32(dst + i, load32(src + i));
}
// The identity in rows 0 to 3 (pads untouched); the flags word is the caller's.
inline void set_identity_cells(GuestVa m) {
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 3; ++c) storef32(at(m, r, c), r == c ? 1.0 : 0.0);
}
inline void and_flags(GuestVa m, uint32_t mask) { store32(m + kFlags, load32(m + kFlags) & mask); }
inline void or_flags(GuestVa m, uint32_t bits) { store32(m + kFlags, load32(m + kFlags) | bits); }

// The check of a combine mode that fails: {class 1, EngErrorCode(0x80000003, message)} goes
// to EngErrorSet from the local record at `record`.
inline void report_bad_mode(Routine& rt, GuestVa record, GuestVa message, GuestVa return_va) {
    eng_steps::report_error(rt, record, 1, kErrBadArgument, 1, message, return_va);
}
}  // namespace guest::eng_matrix_steps
