// The release of the texture dictionaries the screens load into object slots (the front end's
// in slot 1, the in-match overlay's in slot 3), each clearing what points into it first, and the
// setters of the ten overlay marker records, which the title reaches through its data only.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kScreenSlotFlags = 0x34B50C;
constexpr uint32_t kFrontEndLoaded = 0x1, kOverlayLoaded = 0x2;
constexpr uint32_t kFrontEndSlot = 1, kOverlaySlot = 3;
constexpr GuestVa kSlot3TextureA = 0x34E0FC, kSlot3TextureB = 0x34B514;
constexpr GuestVa kMarkers = 0x34D4F0, kMarkerQuad = 0x34B540;
constexpr uint32_t kMarkerBytes = 24;
constexpr uint32_t kOne = 0x3F800000;

GuestVa marker(uint32_t i) { return kMarkers + kMarkerBytes * i; }
}  // namespace
}  // namespace guest

// (): the front end's loaded bit cleared, then its slot released.
GUEST_FUNCTION(ReleaseFrontEnd, 0x0CA57E) {
    frame_enter();
    store32(kScreenSlotFlags, load32(kScreenSlotFlags) & ~kFrontEndLoaded);
    call_cdecl(*this, gva::SlotObjectRelease, gva::ReleaseFrontEnd, {kFrontEndSlot});
    frame_leave();
    ret();
}

// (): the overlay's two textures and its loaded bit cleared before its slot is released, so no
// reader finds a pointer into a released dictionary.
GUEST_FUNCTION(ReleaseSlot3Model, 0x0CA59A) {
    frame_enter();
    store32(kSlot3TextureB, 0);
    store32(kSlot3TextureA, 0);
    store32(kScreenSlotFlags, load32(kScreenSlotFlags) & ~kOverlayLoaded);
    call_cdecl(*this, gva::SlotObjectRelease, gva::ReleaseSlot3Model, {kOverlaySlot});
    frame_leave();
    ret();
}

// (index, three words): the marker's position; the marker quad's texture corners and w set again.
GUEST_FUNCTION(SetOverlayMarkerPosition, 0x0CA5CC) {
    frame_enter();
    for (uint32_t n = 0; n < 3; ++n) store32(marker(arg32(0)) + 4 * n, load32(arg32(1) + 4 * n));
    const uint32_t uv[4][2] = {{0, 0}, {kOne, 0}, {0, kOne}, {kOne, kOne}};
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa v = kMarkerQuad + kVertexBytes * k;
        store32(v + kVertexU, uv[k][0]);
        store32(v + kVertexV, uv[k][1]);
        store32(v + kVertexW, kW300);
    }
    frame_leave();
    ret();
}

// (index, a, b, c): the marker's three further values.
GUEST_FUNCTION(SetOverlayMarkerValues, 0x0CA683) {
    frame_enter();
    for (uint32_t n = 0; n < 3; ++n) store32(marker(arg32(0)) + 12 + 4 * n, arg32(1 + n));
    frame_leave();
    ret();
}
