// The pool quads in pairs from quad 4 up (pair n: the base quad 2n + 4 and the second quad 2n + 5,
// placed a fixed distance below it and turned by an angle), shown, hidden and placed by the
// effect triggers; and the stop of the side meter panel's effects 113 to 120.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

namespace guest {
namespace {
// The pivot's offset from the base quad's point, and the second quad's distance below it.
constexpr GuestVa kPivotOffset = 0x232034, kSecondQuadDrop = 0x2313C0;
constexpr uint32_t kFirstPairQuad = 4;
constexpr uint32_t kBaseOnly = 2, kSecondOnly = 1;
constexpr uint32_t kFirstOverlayEffect = 113, kLastOverlayEffect = 120;

// (n, which): which 2 the base quad, 1 the second, any other both, through `set` (first, last).
void pair_quads(Routine& rt, GuestVa set, GuestVa self) {
    const uint32_t base = 2 * stack_arg32(0) + kFirstPairQuad;
    switch (stack_arg32(1)) {
        case kBaseOnly: call_cdecl(rt, set, self, {base, base}); break;
        case kSecondOnly: call_cdecl(rt, set, self, {base + 1, base + 1}); break;
        default: call_cdecl(rt, set, self, {base, base + 1}); break;
    }
}
}  // namespace
}  // namespace guest

// (n, which): pair n hidden: which 2 the base quad only, 1 the second only, else both.
GUEST_FUNCTION(HideQuadPair, 0x0C4341) {
    pair_quads(*this, gva::HideScreenQuads, gva::HideQuadPair);
    ret();
}

// (n, which): pair n shown, as HideQuadPair chooses the quads.
GUEST_FUNCTION(ShowQuadPair, 0x0C439C) {
    pair_quads(*this, gva::ShowScreenQuads, gva::ShowQuadPair);
    ret();
}

// (x, y, angle, n): pair n's base quad at (x, y), its second quad placed again below it and turned
// by the angle about (x + P, y + P), so the angle alone sets the second quad's turn.
GUEST_FUNCTION(PlaceQuadPair, 0x0C4475) {
    constexpr GuestVa self = gva::PlaceQuadPair;
    frame_enter(12);
    const GuestVa pivot = cpu.ebp - 12;
    fld_f32(arg_addr(0));
    fadd(K(kPivotOffset));
    fstp_f32(pivot);
    fld_f32(arg_addr(1));
    fadd(K(kPivotOffset));
    fstp_f32(pivot + 4);
    const uint32_t base = 2 * arg32(3) + kFirstPairQuad;
    call_cdecl(*this, gva::PlaceScreenQuad, self, {base, arg32(0), arg32(1)});
    fld_f32(arg_addr(1));
    fadd(K(kSecondQuadDrop));
    const uint32_t below = f32_bits(static_cast<float>(st(0)));
    fpop();
    call_cdecl(*this, gva::PlaceScreenQuad, self, {base + 1, arg32(0), below});
    call_cdecl(*this, gva::RotateScreenQuad, self, {base + 1, arg32(2), pivot});
    frame_leave();
    ret();
}

// (id): the effect of the id stopped when it runs.
GUEST_FUNCTION(StopEffectById, 0x0C444C) {
    constexpr GuestVa self = gva::StopEffectById;
    if (const uint32_t effect = call_cdecl(*this, gva::IsValidEffectId, self, {stack_arg32(0)}))
        call_cdecl(*this, gva::StopEffect, self, {effect});
    ret();
}

// (): the side meter panel's effects 113 to 120 stopped, in order.
GUEST_FUNCTION(StopOverlayEffects, 0x0C43F7) {
    for (uint32_t id = kFirstOverlayEffect; id <= kLastOverlayEffect; ++id)
        call_cdecl(*this, gva::StopEffectById, gva::StopOverlayEffects, {id});
    ret();
}
