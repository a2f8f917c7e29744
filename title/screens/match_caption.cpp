// The match caption of the overlay while timed slot 11 runs: the current set-up's two names, each
// split into two lines at its first space with a joining text between them, or in mode 3 a card
// of the selected side. Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

// Routines of the flow, which stands beside this family in the layer order, of the text layer
// named by no header, and of this family's setup table, which no header names.
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(LayoutTextById, 0x0F0A3F)
GUEST_EXTERN(SetupGetHalf58, 0x154D56)
GUEST_EXTERN(SetupGetHalf5A, 0x154D7E)

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kCaptionStyles = 0x2874E0, kCaptionItems = 0x288880, kCaptionTextPairs = 0x288A40,
                  kCaptionKeys = 0x288A48;
constexpr GuestVa kTextBuffer = 0x34E138;
constexpr GuestVa kMenuMode = 0x368338, kSideSelector = 0x368460, kSideName0 = 0x34B4FC, kSideName1 = 0x34B5D4;
constexpr GuestVa kSideWordTexts = 0x2B4E7C, kCardGroup = 0x28C4A0;
constexpr uint32_t kSideCardMode = 3;
constexpr uint32_t kHeadingKey = 64, kFirstNameKey = 65, kJoinKey = 67, kSecondNameKey = 68;
constexpr uint32_t kHeadingText = 158, kJoinText = 609, kCardHeading = 322, kCardText = 301;
constexpr uint32_t kCentred = 1;

// The point of the item of key k (the key table holds every key the panel uses).
struct Point {
    uint32_t x, y;
};
Point item_point(Routine& rt, uint32_t key, GuestVa self) {
    const GuestVa item = item_for_key(rt, kCaptionItems, key, kCaptionKeys, self);
    return {load32(item + kItemX), load32(item + kItemY)};
}

// A set-up name copied into the text buffer, split at its first space, and drawn as two lines at
// the items of keys `key` and key + 1.
void name_lines(Routine& rt, uint32_t name_id, uint32_t key, uint32_t colour, GuestVa self) {
    const uint32_t text = call_cdecl(rt, gva::GetTextForm0, self, {name_id});
    call_cdecl(rt, gva::CrtStrcpy, self, {kTextBuffer, text});
    GuestVa second = kTextBuffer;
    while (load8(second) != 0 && load8(second) != ' ') ++second;
    if (load8(second) == ' ') store8(second++, 0);
    const Point first = item_point(rt, key, self);
    call_cdecl(rt, gva::DrawText, self, {first.x, first.y, kTextBuffer, colour, kCentred});
    const Point next = item_point(rt, key + 1, self);
    call_cdecl(rt, gva::DrawText, self, {next.x, next.y, second, colour, kCentred});
}
}  // namespace
}  // namespace guest

// (): the caption of the set-up, or in mode 3 the selected side's card.
GUEST_FUNCTION(DrawMatchCaptionPanel, 0x0C4854) {
    constexpr GuestVa self = gva::DrawMatchCaptionPanel;
    frame_enter(16);
    const GuestVa shift = cpu.ebp - 16;
    store32(kCurrentStyles, kCaptionStyles);
    store32(kCurrentItems, kCaptionItems);
    store32(kCurrentTextPairs, kCaptionTextPairs);
    store32(kCurrentKeyPairs, kCaptionKeys);
    if (load32(kMenuMode) != kSideCardMode) {
        call_cdecl(*this, gva::DrawScreenSprites, self);
        const uint32_t id = call_cdecl(*this, gva::GetSetupId, self);
        const uint32_t first = static_cast<uint32_t>(int32_t{static_cast<int16_t>(
            call_cdecl(*this, gva::SetupGetHalf58, self, {id}))});
        const Point heading = item_point(*this, kHeadingKey, self);
        call_cdecl(*this, gva::DrawTextById, self, {heading.x, heading.y, kHeadingText, 0, kCentred});
        name_lines(*this, first, kFirstNameKey, 5, self);
        const Point join = item_point(*this, kJoinKey, self);
        call_cdecl(*this, gva::DrawTextById, self, {join.x, join.y, kJoinText, 7, kCentred});
        const uint32_t second = static_cast<uint32_t>(int32_t{static_cast<int16_t>(
            call_cdecl(*this, gva::SetupGetHalf5A, self, {id}))});
        name_lines(*this, second, kSecondNameKey, 0, self);
    } else {
        const bool side0 = load_s32(kSideSelector) == -1;
        const uint32_t w = call_cdecl(*this, gva::GetMatchSideWord20, self, {side0 ? 0u : 1u});
        const uint32_t name = call_cdecl(*this, gva::TeamGetField08, self, {load32(side0 ? kSideName0 : kSideName1)});
        call_cdecl(*this, gva::DrawTextById, self, {float_arg(165.0f), float_arg(250.0f), kCardHeading, 0, kCentred});
        call_cdecl(*this, gva::DrawTextById, self, {float_arg(165.0f), float_arg(270.0f), name, 5, kCentred});
        call_cdecl(*this, gva::LayoutTextById, self, {float_arg(165.0f), float_arg(322.0f), kCardText, 0, kCentred, 4, float_arg(120.0f)});
        const uint32_t text = static_cast<uint32_t>(int32_t{load_s16(kSideWordTexts + 2 * w)});
        call_cdecl(*this, gva::DrawTextById, self, {float_arg(165.0f), float_arg(340.0f), text, 7, kCentred});
        call_cdecl(*this, gva::DrawScreenItemGroupAt, self, {shift, kCardGroup, float_arg(118.0f), float_arg(265.0f), 0});
    }
    frame_leave();
    ret();
}
