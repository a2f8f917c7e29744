// The engine's string table (sixteen slots in the global block at +0xF0): eleven run-time
// routines and five of the engine's own, which work on signed bytes. Only A-Z and a-z are
// folded; bytes from 0x80 up are negative and compare below every ASCII character.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"

GUEST_EXTERN(EngStringFindLastChar, 0x1C0201)
GUEST_EXTERN(EngStringFindChar, 0x1C01BA)
GUEST_EXTERN(EngStringCompareNoCase, 0x1C004A)
GUEST_EXTERN(EngStringToUpper, 0x1C0106)
GUEST_EXTERN(EngStringToLower, 0x1C0160)

namespace guest {
namespace {
int32_t fold_upper_to_lower(int8_t c) { return c >= 0x41 && c <= 0x5A ? c + 0x20 : c; }

// Rewrites the bytes of s in [lo, hi] by delta, up to the terminator.
void shift_case(GuestVa s, int8_t lo, int8_t hi, int delta) {
    for (; load8(s) != 0; ++s) {
        const int8_t c = static_cast<int8_t>(load8(s));
        if (c >= lo && c <= hi) store8(s, static_cast<uint8_t>(c + delta));
    }
}
// Walks s comparing each byte with c before testing for the terminator, which thus takes part:
// the first match, or with `last` the last one; 0 when none.
GuestVa find_char(GuestVa s, uint8_t c, bool last) {
    GuestVa found = 0;
    for (GuestVa p = s;; ++p) {
        const uint8_t b = load8(p);
        if (b == c) {
            found = p;
            if (!last) break;
        }
        if (b == 0) break;
    }
    return found;
}
}  // namespace
}  // namespace guest

// () -> 1; writes the sixteen defaults, slot 0 first.
GUEST_FUNCTION(EngStringFuncsInit, 0x1BFFA0) {
    const GuestVa defaults[16] = {
        gva::CrtSprintf,        gva::CrtVsprintf,        gva::CrtStrcpy, gva::CrtStrncpy,
        gva::CrtStrcat,         gva::CrtStrncat,         gva::EngStringFindLastChar, gva::EngStringFindChar,
        gva::CrtStrstr,         gva::CrtStrcmp,          gva::EngStringCompareNoCase, gva::CrtStrlen,
        gva::EngStringToUpper,  gva::EngStringToLower,   gva::CrtStrtok, gva::CrtSscanf};
    for (unsigned i = 0; i < 16; ++i) store32(eng::kStringFuncs + 4 * i, defaults[i]);
    cpu.eax = 1;
    ret();
}

// (a, b) -> difference of the first differing folded bytes; 0 when equal or either is null.
GUEST_FUNCTION(EngStringCompareNoCase, 0x1C004A) {
    GuestVa a = stack_arg32(0), b = stack_arg32(1);
    int32_t result = 0;
    if (a != 0 && b != 0) {
        for (;; ++a, ++b) {
            const int32_t c1 = fold_upper_to_lower(static_cast<int8_t>(load8(a)));
            const int32_t c2 = fold_upper_to_lower(static_cast<int8_t>(load8(b)));
            if (c1 != c2) {
                result = c1 - c2;
                break;
            }
            if (c1 == 0) break;
        }
    }
    cpu.eax = static_cast<uint32_t>(result);
    ret();
}

// (s) -> s; a-z raised to A-Z in place.
GUEST_FUNCTION(EngStringToUpper, 0x1C0106) {
    const GuestVa s = stack_arg32(0);
    if (s != 0) shift_case(s, 0x61, 0x7A, -0x20);
    cpu.eax = s;
    ret();
}

// (s) -> s; A-Z lowered to a-z in place.
GUEST_FUNCTION(EngStringToLower, 0x1C0160) {
    const GuestVa s = stack_arg32(0);
    if (s != 0) shift_case(s, 0x41, 0x5A, 0x20);
    cpu.eax = s;
    ret();
}

// (s, c) -> address of the first byte equal to the low byte of c (the terminator included), or 0.
GUEST_FUNCTION(EngStringFindChar, 0x1C01BA) {
    cpu.eax = find_char(stack_arg32(0), static_cast<uint8_t>(stack_arg32(1)), false);
    ret();
}

// (s, c) -> address of the last byte equal to the low byte of c (the terminator included), or 0.
GUEST_FUNCTION(EngStringFindLastChar, 0x1C0201) {
    cpu.eax = find_char(stack_arg32(0), static_cast<uint8_t>(stack_arg32(1)), true);
    ret();
}
