// Two walker callbacks of the scene set-up (one clears a format bit of every scene model's
// geometry, one marks the surface of one named texture of the set-up's dictionary) and the
// lookup of a model of the general render list for the game flow.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/scene_records.h"

using namespace scene;

namespace guest {
namespace {
constexpr uint32_t kGeometryFormat = 8, kFormatBit20 = 0x20;
constexpr uint32_t kTextureName = 16;
constexpr GuestVa kMarkedTextureName = 0x2BC7AC;
// The graphics driver's extension offset in a surface; its 20-byte extension's last byte.
constexpr GuestVa kSurfaceExtensionOffset = 0x3F3048;
constexpr uint32_t kExtensionMarkByte = 19, kMarkValue = 3;
}  // namespace
}  // namespace guest

// (model, data) -> model.
GUEST_FUNCTION(ClearModelGeometryFlag20, 0x151177) {
    frame_enter();
    const GuestVa g = load32(arg32(0) + kModelGeometry);
    if (g != 0) store32(g + guest::kGeometryFormat, load32(g + guest::kGeometryFormat) & ~guest::kFormatBit20);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (texture, data) -> texture. The exact name (case counts) gets its surface marked 3, which the
// driver reads as a request for its filtered binding. A texture without a surface is passed
// over: the mark would land at a bare offset in guest memory.
GUEST_FUNCTION(MarkNamedTextureSurface, 0x150B5A) {
    frame_enter();
    if (call_cdecl(*this, gva::CrtStrcmp, gva::MarkNamedTextureSurface,
                   {arg32(0) + guest::kTextureName, guest::kMarkedTextureName}) == 0) {
        const GuestVa surface = load32(arg32(0));
        if (surface != 0)
            store8(surface + load32(guest::kSurfaceExtensionOffset) + guest::kExtensionMarkByte, guest::kMarkValue);
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (index) -> the model of entry index of the general list, 0 outside it.
GUEST_FUNCTION(GetRenderListModel, 0x150B31) {
    frame_enter();
    const int32_t index = static_cast<int32_t>(arg32(0));
    if (index >= load_s32(kList4C + 4) || index < 0)
        cpu.eax = 0;
    else
        cpu.eax = load32(load32(kList4C) + kEntryBytes * static_cast<uint32_t>(index) + kEntryModel);
    frame_leave();
    ret();
}
