// The in-match overlay's blinking banner: one centred line near the top of the screen that
// alternates between two texts every two seconds and between two colours three times a second.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/screens_c_names.h"
#include "title/text/text_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetElapsedSinceMark, 0x0EA514)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(GetTextForm1, 0x0F0B69)

namespace guest {
namespace {
constexpr uint32_t kBlinkPeriod = 667, kBlinkOn = 333, kTextPeriod = 2000;
constexpr uint32_t kFirstText = 223, kSecondText = 248, kBlinkColour = 5;
constexpr uint32_t kX = 0x43A00000, kY = 0x42200000, kScale = 0x3FC00000, kWidth = 0x439B0000;  // 320, 40, 1.5, 310
constexpr uint32_t kCentred = 1, kBlockMode = 3;
}  // namespace
}  // namespace guest

// (): the banner at (320, 40) for the time since the flow's mark; nothing for a missing text.
GUEST_FUNCTION(DrawBlinkingBanner, 0x0C47AE) {
    using namespace guest;
    constexpr GuestVa self = gva::DrawBlinkingBanner;
    frame_enter(12);
    const GuestVa t = cpu.ebp - 4, colour = cpu.ebp - 8, text = cpu.ebp - 12;
    store32(t, call_cdecl(*this, gva::GetElapsedSinceMark, self));
    store32(colour, load32(t) % kBlinkPeriod < kBlinkOn ? 0 : kBlinkColour);
    store32(text, (load32(t) / kTextPeriod) % 2 == 0 ? call_cdecl(*this, gva::GetTextForm1, self, {kFirstText})
                                                      : call_cdecl(*this, gva::GetTextForm0, self, {kSecondText}));
    if (load32(text) != 0)
        call_cdecl(*this, gva::LayoutText, self, {kX, kY, load32(text), load32(colour), kScale, kCentred, kBlockMode, kWidth});
    frame_leave();
    ret();
}
