// The dark mark a particle leaves where it reaches the ground: its x and z mapped into the scene's
// bounds as a unit position and, when that lies on the overlay (bounds included; a NaN passes, as
// its compares reject nothing), a black spot at 0.625 opacity blended into the overlay surface.
// The overlay's lock draws its faint random spots too, from the engine's generator, so neither
// the effects' generator nor the run-time's rand moves. Not a kind function: the ground-impact
// kinds call it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/overlay_unit.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)     // (point, out): x and z as (u, v) in the scene's bounds
GUEST_EXTERN(DrawRandomSpots, 0x071FB7)       // (): locks the overlay surface, draws its random spots
GUEST_EXTERN(OverlayDrawSpot, 0x072533)       // (position, scratch, colour, mode)
GUEST_EXTERN(UnlockOverlaySurface, 0x07207B)  // ()

namespace guest {
namespace {
using overlay_unit::off_overlay;
constexpr float kMarkAlpha = 0.625f;
constexpr uint32_t kSpotMode = 17;
}  // namespace
}  // namespace guest

// (point): only its x and z are read, and nothing of it is written.
GUEST_FUNCTION(FxStampOverlayMark, 0x1190B0) {
    constexpr GuestVa self = gva::FxStampOverlayMark;
    frame_enter(40);
    const GuestVa colour = cpu.ebp - 16, scratch = cpu.ebp - 32, unit = cpu.ebp - 40;
    store32(colour + 0, 0);
    store32(colour + 4, 0);
    store32(colour + 8, 0);
    store32(colour + 12, f32_bits(kMarkAlpha));
    call_cdecl(*this, gva::WorldToBoundsUnit, self, {arg32(0), unit});
    if (!guest::off_overlay(*this, unit) && !guest::off_overlay(*this, unit + 4)) {
        call(gva::DrawRandomSpots, self);
        call_cdecl(*this, gva::OverlayDrawSpot, self, {unit, scratch, colour, guest::kSpotMode});
        call(gva::UnlockOverlaySurface, self);
    }
    frame_leave();
    ret();
}
