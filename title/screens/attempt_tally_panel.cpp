// The attempt-tally panel of match period 4: for each of the ten alternating attempts one of its
// two markers (success or failure, neither before the attempt), the two side badges and each
// side's count of successes beside them. Each call pushes the panel's own entry as its return
// address.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_d_names.h"

// Routines of other families named by no header of this one.
GUEST_EXTERN(DrawText, 0x0E36BE)

namespace guest {
namespace {
using namespace screens;


constexpr GuestVa kPauseOwner = 0x34AF9C, kLanguage = 0x389AD8, kTextBuffer = 0x34E138;
constexpr uint32_t kLanguageWithOwnPairs = 3;
constexpr GuestVa kTallyItems = 0x288E30, kTallyStyles = 0x2874E0, kTallyKeys = 0x289230;
constexpr GuestVa kTallyTextPairs = 0x28B37C, kTallyTextPairsLanguage3 = 0x28B388;

// AttemptTally: ten entries of 8 bytes, the success and failure items' indexes and the state
// (-1 not yet taken, 0 failed, else succeeded); the success counts of the two sides.
constexpr GuestVa kTally = 0x28C518, kSide0Count = 0x34B504, kSide1Count = 0x34E108;
constexpr uint32_t kTallyEntries = 10, kTallyEntryBytes = 8, kSuccessItem = 0, kFailureItem = 2, kTallyState = 6;
constexpr int16_t kNotTaken = -1, kFailed = 0;

// The badges: quads 2 and 3 at their layout places moved by the title's offsets, both at quad
// 2's x.
constexpr uint32_t kBadge0 = 2, kBadge1 = 3;
constexpr GuestVa kBadge0X = 0x28C2F0, kBadge0Y = 0x28C2F4, kBadge1X = 0x28C320, kBadge1Y = 0x28C324;
constexpr GuestVa kBadgeDx = 0x232034, kBadge0Dy = 0x232330, kBadge1Dy = 0x23232C;
constexpr GuestVa kSide0CountFormat = 0x28C568, kSide1CountFormat = 0x28C56C;
constexpr uint32_t kCentred = 1;

void show_item(uint32_t index, bool shown) {
    const GuestVa flags = load32(kCurrentItems) + kItemBytes * index + kItemFlags;
    store32(flags, shown ? load32(flags) | kShown : load32(flags) & ~kShown);
}
}  // namespace
}  // namespace guest

// (): nothing while a pause menu is open; else the texts, each attempt's marker by its state, the
// sprites, the badges moved beside the counts and put back at their layout places.
GUEST_FUNCTION(DrawAttemptTallyPanel, 0x0C4C00) {
    using namespace guest;
    constexpr GuestVa self = gva::DrawAttemptTallyPanel;
    if (load32(kPauseOwner) != 0) return ret();
    frame_enter(12);
    const GuestVa i = cpu.ebp - 4, x = cpu.ebp - 8, y = cpu.ebp - 12;
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) {
        return call_cdecl(*this, va, self, args);
    };
    store32(kCurrentStyles, kTallyStyles);
    store32(kCurrentItems, kTallyItems);
    store32(kCurrentTextPairs, load32(kLanguage) == kLanguageWithOwnPairs ? kTallyTextPairsLanguage3 : kTallyTextPairs);
    store32(kCurrentKeyPairs, kTallyKeys);
    c(gva::DrawScreenTexts);

    for (store32(i, 0); load32(i) < kTallyEntries; store32(i, load32(i) + 1)) {
        const GuestVa e = kTally + kTallyEntryBytes * load32(i);
        const int16_t state = static_cast<int16_t>(load16(e + kTallyState));
        show_item(load16(e + kSuccessItem), state != kNotTaken && state != kFailed);
        show_item(load16(e + kFailureItem), state == kFailed);
    }
    c(gva::DrawScreenSprites);

    const auto place_badge = [&](uint32_t q, GuestVa badge_y, GuestVa dy) {
        fld_f32(kBadge0X);
        fadd(K(kBadgeDx));
        fstp_f32(x);
        fld_f32(badge_y);
        fadd(K(dy));
        fstp_f32(y);
        c(gva::PlaceScreenQuad, {q, load32(x), load32(y)});
        c(gva::RenderScreenQuad, {quad(q)});
    };
    place_badge(kBadge0, kBadge0Y, kBadge0Dy);
    place_badge(kBadge1, kBadge1Y, kBadge1Dy);

    c(gva::CrtSprintf, {kTextBuffer, kSide0CountFormat, load32(kSide0Count)});
    c(gva::DrawText, {float_arg(223.0f), float_arg(96.0f), kTextBuffer, 0, kCentred});
    c(gva::CrtSprintf, {kTextBuffer, kSide1CountFormat, load32(kSide1Count)});
    c(gva::DrawText, {float_arg(223.0f), float_arg(138.0f), kTextBuffer, 0, kCentred});

    c(gva::PlaceScreenQuad, {kBadge0, load32(kBadge0X), load32(kBadge0Y)});
    c(gva::PlaceScreenQuad, {kBadge1, load32(kBadge1X), load32(kBadge1Y)});
    frame_leave();
    ret();
}
