// The in-match side panels under the scoreboard: for each side the featured player's number and
// name, the side's set-up text, four labels, a bar for that player's meter and a four-segment
// gauge of the side meter. A rising side meter starts the gauge's screen effects and, once per
// rise above one, the side's crowd cues. Side 1 draws its partly filled segments mirrored so they
// grow to the left.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow beside this family and the text layer's DrawText, which no header names.
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetSideMeter, 0x0E9E1C)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawText, 0x0E36BE)

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kPanelItems = 0x288A88, kPanelStyles = 0x2874E0;
constexpr GuestVa kPanelDrawn = 0x34E120, kControlled = 0x34B518, kMeterPrevious = 0x34E0E8;
constexpr GuestVa kTextBuffer = 0x34E138, kSetupTexts = 0x28C65C;
constexpr uint32_t kTextBufferBytes = 256, kSetupTextCount = 6;
constexpr uint32_t kOwnIndex = 0, kPlayerMeter = 544, kPlayerSide = 688, kPlayerPad = 692;
constexpr uint32_t kSidePlayers = 11, kPads = 4, kNoNameText = 463;
constexpr uint32_t kNameColour = 0, kSetupColour = 5, kLabelColour = 1, kFromX = 0, kCentred = 1;
// one, the segment ends T1-T4 (T1 also the span every partly filled segment is divided by).
constexpr GuestVa kOne = 0x2311C8, kT1 = 0x2313B4, kT2 = 0x231F4C, kT3 = 0x232338, kT4 = 0x23122C;
constexpr uint32_t kMirrored = 0xBF800000, kUpright = 0x3F800000;

// The index words of the items (each holds the item's index in the panel's item array).
constexpr GuestVa kBackground[3] = {0x34B5D8, 0x34B4F4, 0x34B5D0};
constexpr GuestVa kBetween[3] = {0x34B528, 0x34E0F0, 0x34B508};

// The name line's formats of a side and case: with the name, generic (text 463), no player.
struct NameFormats {
    GuestVa named, generic, none;
};
struct SideLayout {
    GuestVa name, setup, labels[4], bar, segments[4], anchors[4];
    GuestVa label_texts;
    NameFormats controlled, free;
    uint32_t effects[4];
    uint32_t effect_x, effect_y;
};
constexpr SideLayout kSides[2] = {
    {0x34B520, 0x34D5E8, {0x34B4F8, 0x34E0F4, 0x34B5BC, 0x34B524}, 0x34B52C,
     {0x34E114, 0x34B4E4, 0x34B4E0, 0x34B530}, {0, 0, 0, 0}, 0x28C698,
     {0x28C67C, 0x28C674, 0}, {0x28C690, 0x28C688, 0x28C684}, {0, 113, 114, 115}, 0x3C000000, 0x3C5B6DB7},
    {0x34E0F8, 0x34D5E0, {0x34D5E4, 0x34B5B8, 0x34E110, 0x34B5C8}, 0x34B5E0,
     {0x34E114, 0x34B4E4, 0x34B4E0, 0x34B530}, {0x34E104, 0x34E100, 0x34B4F0, 0x34B534}, 0x28C6CC,
     {0x28C6B0, 0x28C6A8, 0}, {0x28C6C4, 0x28C6BC, 0x28C6B8}, {0, 117, 118, 119}, 0xBC000000, 0x3C75C28F},
};
constexpr uint32_t kFullEffect[2] = {116, 120};

GuestVa item(GuestVa index_word) { return kPanelItems + kItemBytes * load32(index_word); }
GuestVa first_style_width(GuestVa it) {
    return kPanelStyles + kStyleBytes * load32(it + kItemStyle) + kStyleWidth;
}
}  // namespace
}  // namespace guest

// (): both side panels, each drawn after its background sprites; the controlled players latched
// first. The set-up text of an index outside the six is left out, and the name line is formatted
// within the text buffer's 256 bytes.
GUEST_FUNCTION(DrawSideMeterPanel, 0x0C5774) {
    constexpr GuestVa self = gva::DrawSideMeterPanel;
    frame_enter(20);
    const GuestVa meter = cpu.ebp - 4, args = cpu.ebp - 12, saved = cpu.ebp - 16, formed = cpu.ebp - 20;
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> a = {}) { return call_cdecl(*this, va, self, a); };
    const auto quad = [&](GuestVa it) { c(gva::DrawScreenQuad, {it, kPanelStyles}); };
    const auto text = [&](GuestVa it, GuestVa s, uint32_t colour, uint32_t align) {
        c(gva::DrawText, {load32(it + kItemX), load32(it + kItemY), s, colour, align});
    };
    // Every difference, product and quotient of the widths is single as it is formed, whatever the
    // precision control says: st(0) goes through a float local.
    const auto to_single = [&] {
        fstp_f32(formed);
        fld_f32(formed);
    };
    // The item drawn with its first style's width scaled by st(0) / divisor, then the width put back.
    const auto partly = [&](GuestVa it, GuestVa divisor) {
        const GuestVa width = first_style_width(it);
        store32(saved, load32(width));
        fmul(K(saved));
        to_single();
        fdiv(K(divisor));
        fstp_f32(width);
        quad(it);
        store32(width, load32(saved));
    };
    store8(kPanelDrawn, 1);
    for (uint32_t s = 0; s < 2; ++s) {
        for (uint32_t i = kSidePlayers * s; i < kSidePlayers * s + kSidePlayers; ++i) {
            const GuestVa p = c(gva::GetPlayer, {i});
            const int32_t pad = load_s32(p + kPlayerPad);
            if (pad != -1 && pad < static_cast<int32_t>(kPads)) store32(kControlled + 4 * s, p);
        }
    }
    for (GuestVa w : kBackground) quad(item(w));
    for (uint32_t s = 0; s < 2; ++s) {
        const SideLayout& L = kSides[s];
        if (s == 1)
            for (GuestVa w : kBetween) quad(item(w));
        // The name line.
        GuestVa p = load32(kControlled + 4 * s);
        const NameFormats& formats = p != 0 ? L.controlled : L.free;
        if (p == 0) {
            const GuestVa q = c(gva::GetBallOwnerPlayer);
            if (c(gva::IsPlayer, {q}) != 0 && load32(q + kPlayerSide) == s) p = q;
            if (p == 0) p = c(gva::NearestFreePlayerToBall, {s});
        }
        GuestVa format;
        if (p != 0) {
            const uint32_t team = c(gva::GetSideTeamId, {load32(p + kPlayerSide)});
            const uint32_t k = static_cast<uint32_t>(load_s32(p + kOwnIndex) % static_cast<int32_t>(kSidePlayers));
            const GuestVa m = c(gva::TeamGetMember, {team, k});
            store32(args, c(gva::TeamMemberGetByte13, {team, k}) & 0xFF);
            if ((c(gva::TeamMemberGetByte15, {team, k}) & 0xFF) != 0) {
                store32(args + 4, m);
                format = formats.named;
            } else {
                store32(args + 4, c(gva::GetText, {kNoNameText, 0}));
                format = formats.generic;
            }
        } else {
            store32(args, c(gva::GetText, {kNoNameText, 0}));
            format = formats.none;
        }
        guest_barrier();
        guest_vsnprintf(kTextBuffer, kTextBufferBytes, format, args);
        guest_barrier();
        text(item(L.name), kTextBuffer, kNameColour, kFromX);
        // The set-up text and the labels.
        const uint32_t setup = c(gva::GetMatchSideWord04, {s});
        if (setup < kSetupTextCount) text(item(L.setup), load32(kSetupTexts + 4 * setup), kSetupColour, kCentred);
        for (uint32_t n = 0; n < 4; ++n) text(item(L.labels[n]), L.label_texts + 4 * n, kLabelColour, kCentred);
        // The player-meter bar: the latched player, else the side's ball owner while no pad plays
        // the side.
        GuestVa bar = load32(kControlled + 4 * s);
        if (bar == 0) {
            const GuestVa q = c(gva::GetBallOwnerPlayer);
            if (c(gva::IsPlayer, {q}) != 0 && load32(q + kPlayerSide) == s &&
                c(gva::CountControlledSidePlayers, {s}) == 0)
                bar = q;
        }
        if (bar != 0) {
            fld_f32(bar + kPlayerMeter);
            partly(item(L.bar), kT4);
        } else {
            quad(item(L.bar));
        }
        // The gauge.
        c(gva::GetSideMeter, {s});
        fstp_f32(meter);
        const GuestVa previous = kMeterPrevious + 4 * s;
        fld_f32(meter);
        if (fcomp(K(kOne)) == kAbove) {
            fld_f32(previous);
            if (fcomp(K(kOne)) == kBelow) c(gva::PlayMatchClockCues, {s});
        }
        const auto start = [&](uint32_t id) {
            if (const GuestVa e = c(gva::IsValidEffectId, {id})) {
                c(gva::SetEffectPos, {e, L.effect_x, L.effect_y, 0});
                c(gva::SetEffectActive, {e, 1});
            }
        };
        const GuestVa lower[4] = {0, kT1, kT2, kT3}, upper[4] = {kT1, kT2, kT3, kT4};
        for (uint32_t k = 0; k < 4; ++k) {
            const GuestVa seg = item(L.segments[k]);
            const GuestVa anchor = s == 1 ? item(L.anchors[k]) : 0;
            uint32_t x = 0;
            if (s == 1) {
                store32(seg + kItemScaleX, kMirrored);
                x = load32(seg + kItemX);
                fld_f32(anchor + kItemX);
                fsub(K(kOne));
                fstp_f32(seg + kItemX);
            }
            enum { kEmpty, kPartly, kFull } fill;
            fld_f32(meter);
            if (k == 0) {
                fill = fcomp(K(kT1)) == kBelow ? kPartly : kFull;
            } else {
                const X87Outcome to_upper = fcom(K(upper[k]));
                if (to_upper & (kAbove | kEqual)) fill = kFull;
                else fill = fcom(K(lower[k])) == kAbove ? kPartly : kEmpty;
                fpop();
            }
            fld_f32(previous);
            const X87Outcome prev_to_lower = k == 0 ? kUnordered : fcom(K(lower[k]));
            const X87Outcome prev_to_t4 = fcomp(K(kT4));
            const bool rise_into = fill == kPartly && (prev_to_lower & (kBelow | kEqual));
            if (fill == kFull) {
                quad(s == 0 ? seg : anchor);
                if (k == 3 && prev_to_t4 == kBelow) start(kFullEffect[s]);
            } else if (fill == kPartly) {
                if (rise_into && s == 0 && k == 1) start(L.effects[k]);
                fld_f32(meter);
                if (k != 0) {
                    fsub(K(lower[k]));
                    to_single();
                }
                partly(seg, kT1);
                if (rise_into && !(s == 0 && k == 1)) start(L.effects[k]);
            }
            if (s == 1) {
                store32(seg + kItemScaleX, kUpright);
                store32(seg + kItemX, x);
            }
        }
        store32(previous, load32(meter));
    }
    frame_leave();
    ret();
}
