// The overlay surface: choosing it, its random spot count, the faint random spots drawn into
// it under a lock, and the unlock. The texel pointer of the lock outlives the unlock, so code
// that paints later goes on through it.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_block.h"

using namespace guest::overlay;

// (surface) -> the previous surface. A new surface takes its size and a fresh swizzle record
// and restarts with no spots; the same surface again changes nothing.
GUEST_FUNCTION(SetOverlaySurface, 0x071F3C) {
    const uint32_t previous = load32(kSurface);
    const uint32_t surface = stack_arg32(0);
    if (surface != previous) {
        store32(kSurface, surface);
        if (surface != 0) {
            store32(kWidth, load32(surface + 12));
            store32(kHeight, load32(surface + 16));
            push32(0);
            push32(load32(kHeight));
            push32(load32(kWidth));
            cpu.ecx = kSwizzle;
            call(gva::SwizzleRecordInit, gva::SetOverlaySurface);
        }
        store32(kSpotCount, 0);
    }
    cpu.eax = previous;
    ret();
}

// Size, texel pointer and swizzle record stay; nothing reads them without a surface.
GUEST_FUNCTION(ClearOverlaySurface, 0x071F9E) {
    store32(kSurface, 0);
    store32(kSpotCount, 0);
    ret();
}

GUEST_FUNCTION(ResetSpotCount, 0x071F20) {
    store32(kSpotCount, 0);
    ret();
}

GUEST_FUNCTION(SetSpotCount, 0x071F2F) {
    store32(kSpotCount, stack_arg32(0));
    ret();
}

// Locks the surface (level 0, flags 8), keeps the texel pointer and paints the spot count's
// worth of faint white spots at random places, x drawn before y. The surface stays locked.
GUEST_FUNCTION(DrawRandomSpots, 0x071FB7) {
    constexpr GuestVa self = gva::DrawRandomSpots;
    constexpr GuestVa kDivisor = 0x231248;
    if (load32(kSurface) == 0) return ret();
    frame_enter(48);
    const GuestVa colour = cpu.ebp - 16, blended = cpu.ebp - 32, position = cpu.ebp - 40,
                  drawn = cpu.ebp - 44, i = cpu.ebp - 48;
    call_cdecl(*this, gva::EngSurfaceLock, self, {load32(kSurface), 0, 8});
    store32(kTexels, cpu.eax);
    for (store32(i, 0); static_cast<int32_t>(load32(i)) < static_cast<int32_t>(load32(kSpotCount));
         store32(i, load32(i) + 1)) {
        store32(colour + 0, 0x3F800000);  // 1.0
        store32(colour + 4, 0x3F800000);
        store32(colour + 8, 0x3F800000);
        store32(colour + 12, 0x3EBD70A4);  // 0.37
        call_cdecl(*this, gva::RandomBelow, self, {1000});
        store32(drawn, cpu.eax);
        fild32(drawn);
        fdiv(K(kDivisor));
        fstp_f32(position);
        call_cdecl(*this, gva::RandomBelow, self, {1000});
        store32(drawn, cpu.eax);
        fild32(drawn);
        fdiv(K(kDivisor));
        fstp_f32(position + 4);
        call_cdecl(*this, gva::OverlayDrawSpot, self, {position, blended, colour, 17});
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(UnlockOverlaySurface, 0x07207B) {
    if (load32(kSurface) != 0) call_cdecl(*this, gva::EngSurfaceUnlock, gva::UnlockOverlaySurface, {load32(kSurface)});
    ret();
}
