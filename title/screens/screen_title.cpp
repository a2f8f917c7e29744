// Drawing over the sprite quads: an item's sprite at an offset, the screen title (its panel and
// its text in double size over a black shadow, both items of the shared title array) and a text
// at an item's point. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_steps.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"

// A routine of the flow family, which stands beside this one in the layer order: named here
// rather than by including its header.
GUEST_EXTERN(DrawTextByIdScaledDefault, 0x0F06D0)

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kTitlePanelKey = 0x3000, kTitleTextKey = 19;
constexpr uint32_t kTitleScale = 0x40000000;  // 2.0
constexpr uint32_t kShadowColour = 1, kTitleColour = 0;
constexpr GuestVa kShadowDistance = 0x231288;
}  // namespace
}  // namespace guest

// (item, style table, dx, dy, two unread words): the sprite drawn with the item moved by the
// offset, then moved back by subtracting it again (so the stored point keeps the rounding).
GUEST_FUNCTION(DrawScreenQuadAt, 0x0CA219) {
    constexpr GuestVa self = gva::DrawScreenQuadAt;
    frame_enter();
    move_screen_item(*this, arg32(0), arg_addr(2), arg_addr(3), false);
    call_cdecl(*this, gva::DrawScreenQuad, self, {arg32(0), arg32(1)});
    move_screen_item(*this, arg32(0), arg_addr(2), arg_addr(3), true);
    frame_leave();
    ret();
}

// (item, text id, scale, colour code): the text left-aligned at the item's point whatever the
// item's flags say; nothing for a negative id.
GUEST_FUNCTION(DrawTextAtScreenItem, 0x0C8ED4) {
    constexpr GuestVa self = gva::DrawTextAtScreenItem;
    frame_enter();
    if (static_cast<int32_t>(arg32(1)) >= 0)
        call_cdecl(*this, gva::DrawTextByIdScaledDefault, self,
                   {load32(arg32(0) + kItemX), load32(arg32(0) + kItemY), arg32(1), arg32(3), arg32(2)});
    frame_leave();
    ret();
}

// (text id): the title panel unless the current screen is the shared array itself, then the
// text twice at scale 2: black at the text item's point, in the default colour k pixels up and
// left of it; the item is moved back by k afterwards. A key the shared table lacks names no item
// and its element is left out.
GUEST_FUNCTION(DrawScreenTitle, 0x0C8D9D) {
    constexpr GuestVa self = gva::DrawScreenTitle;
    frame_enter();
    if (load32(kCurrentItems) != kSharedItems) {
        const uint32_t panel = call_cdecl(*this, gva::FindScreenItem, self, {kTitlePanelKey, kSharedKeyPairs});
        if (panel != kNoItem)
            call_cdecl(*this, gva::DrawScreenQuad, self, {kSharedItems + kItemBytes * panel, kSharedStyles});
    }
    const uint32_t index = call_cdecl(*this, gva::FindScreenItem, self, {kTitleTextKey, kSharedKeyPairs});
    if (index != kNoItem) {
        const GuestVa text = kSharedItems + kItemBytes * index;
        call_cdecl(*this, gva::DrawTextAtScreenItem, self, {text, arg32(0), kTitleScale, kShadowColour});
        move_screen_item(*this, text, kShadowDistance, kShadowDistance, true);
        call_cdecl(*this, gva::DrawTextAtScreenItem, self, {text, arg32(0), kTitleScale, kTitleColour});
        move_screen_item(*this, text, kShadowDistance, kShadowDistance, false);
    }
    frame_leave();
    ret();
}
